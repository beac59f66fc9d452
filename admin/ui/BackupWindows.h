#pragma once

namespace dedizo {

// Registers the advanced management window (key 55) and the backup window
// "TBackupDBForm" (opened by the main window's "备份与恢复" and the backup
// reminder, under the rights of key 55: restoring replaces the database).
void registerBackupWindows();

} // namespace dedizo
