#pragma once

namespace dedizo {

// Registers the desk (31), loan records (32), overdue list (41) and loan
// statistics (42) with the function windows.
void registerLoanWindows();

} // namespace dedizo
