#pragma once

namespace dedizo {

// Registers the reader windows: the reader list (key 21) and, without a key,
// the windows opened from it (editor, card store, batch editor,
// synchronisation) and the picture windows; installs the picture windows
// into PicManager and the identity card reader's signal.
void registerReaderWindows();

} // namespace dedizo
