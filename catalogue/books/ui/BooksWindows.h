#pragma once

namespace dedizo {

// Registers the books list (11), the copies list (under the rights of 11) and,
// for the screenshot mode, the editor and the smaller copy windows.
void registerBooksWindows();

} // namespace dedizo
