#pragma once

namespace dedizo {

// Installs the import window behind the import entries of the books,
// readers and publishers lists, and its pictures for the screenshot mode.
void registerImportWindows();

} // namespace dedizo
