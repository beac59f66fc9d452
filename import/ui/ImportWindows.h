#pragma once

namespace dedizo {

// Installs the import window behind the import entries of the books,
// readers and publishers lists.
void registerImportWindows();

} // namespace dedizo
