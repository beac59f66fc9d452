/*
 * Reads and writes the backup window's Config.ini settings through ConfigManager. The reminder
 * count is forced into 1..99 on both read and write.
 */
#include "admin/BackupSettings.h"

#include "core/ConfigManager.h"

#include <algorithm>

namespace dedizo {

int BackupSettings::clampReminderCount(int count)
{
    // For example, 0 becomes 1 and 150 becomes 99, so a hand-edited Config.ini cannot give a count
    // outside the range.
    return std::clamp(count, 1, 99);
}

BackupSettings BackupSettings::read(const ConfigManager& config)
{
    BackupSettings s;
    s.backupPath = config.text(Setting::BackupPath);
    s.reminder = config.flag(Setting::BackupReminder);
    s.reminderCount = clampReminderCount(config.number(Setting::BackupReminderCount));
    return s;
}

void BackupSettings::writeReminder(ConfigManager& config) const
{
    config.setValue(Setting::BackupReminder, reminder);
    config.setValue(Setting::BackupReminderCount, clampReminderCount(reminderCount));
}

void BackupSettings::writeBackupPath(ConfigManager& config, const QString& folder)
{
    config.setValue(Setting::BackupPath, folder);
}

} // namespace dedizo
