/*
 * Counts program closings toward the backup reminder and asks the caller to open the backup window
 * once the configured count is reached.
 */
#include "app/BackupReminder.h"

#include "core/ConfigManager.h"

#include <algorithm>

namespace dedizo {

bool runBackupReminder(ConfigManager& config, const std::function<bool()>& openBackup)
{
    if (!config.flag(Setting::BackupReminder))
        return false;
    const int every = std::clamp(config.number(Setting::BackupReminderCount), 1, 99);
    const int runs = config.number(Setting::BackupRunningTimes) + 1;
    if (runs < every) {
        config.setValue(Setting::BackupRunningTimes, runs);
        return false;
    }
    // Storing `every` when no window opened keeps the next closing due (every 5, nothing opened:
    // stored 5, the next run counts 6).
    config.setValue(Setting::BackupRunningTimes, openBackup() ? 0 : every);
    return true;
}

bool backupReminderDue(ConfigManager& config)
{
    return runBackupReminder(config, [] { return true; });
}

} // namespace dedizo
