#pragma once

namespace dedizo {

// Registers "学年升级" (function key 24).
void registerSchoolYearWindows();

} // namespace dedizo
