#pragma once

namespace dedizo {

// Registers "催还通知" (function key 33) with the function windows.
void registerNoticeWindows();

} // namespace dedizo
