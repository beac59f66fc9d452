#pragma once

namespace dedizo {

// Installs the preview and capture windows into PicManager (call once at
// start-up, after the application object exists).
void installPictureWindows();

} // namespace dedizo
