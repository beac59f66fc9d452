#pragma once

#include <functional>

namespace dedizo {

class ConfigManager;

// The backup reminder counted at every closing of the program (Config.ini
// section Backup: Reminder, ReminderCount, RunningTimes). When the backup is
// due, `openBackup` runs; the count starts again only when it returns true
// (a backup window was there to open), otherwise the reminder stays due.
// Returns whether the backup was due.
bool runBackupReminder(ConfigManager& config, const std::function<bool()>& openBackup);
// The counting alone, as if a backup window opened whenever due: true when due.
bool backupReminderDue(ConfigManager& config);

} // namespace dedizo
