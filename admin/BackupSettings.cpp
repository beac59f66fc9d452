#include "admin/BackupSettings.h"

#include "core/ConfigManager.h"

#include <algorithm>

namespace dedizo {

namespace {
const QString kSection = QStringLiteral("Backup");
}

int BackupSettings::clampReminderCount(int count)
{
    return std::clamp(count, 1, 99);
}

BackupSettings BackupSettings::read(const ConfigManager& config)
{
    BackupSettings s;
    s.backupPath = config.ReadString(kSection, QStringLiteral("BackupPath"), QString());
    s.reminder = config.ReadBoolean(kSection, QStringLiteral("Reminder"), false);
    s.reminderCount = clampReminderCount(config.ReadInteger(kSection, QStringLiteral("ReminderCount"), 3));
    return s;
}

void BackupSettings::writeReminder(ConfigManager& config) const
{
    config.WriteBoolean(kSection, QStringLiteral("Reminder"), reminder);
    config.WriteInteger(kSection, QStringLiteral("ReminderCount"), clampReminderCount(reminderCount));
}

void BackupSettings::writeBackupPath(ConfigManager& config, const QString& folder)
{
    config.WriteString(kSection, QStringLiteral("BackupPath"), folder);
}

} // namespace dedizo
