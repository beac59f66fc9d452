#pragma once

namespace dedizo {

// Registers "书刊盘点" (function key 14) with the function windows, and the
// report window and the samples for the screenshot mode.
void registerStockTakeWindows();

} // namespace dedizo
