#pragma once

namespace dedizo {

// Registers the books list (11) and the copies list (under the rights of 11).
void registerBooksWindows();

} // namespace dedizo
