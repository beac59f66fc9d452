#pragma once

#include <QString>

namespace dedizo {

class ConfigManager;

// Config.ini section "Backup" as the backup window keeps it.
struct BackupSettings
{
    QString backupPath;    // the folder of the last successful backup
    bool reminder = false; // remind to back up when the program closes
    int reminderCount = 3; // every this many runs, 1..99

    static int clampReminderCount(int count);
    static BackupSettings read(const ConfigManager& config);
    // The reminder settings; "BackupPath" is written only after a backup.
    void writeReminder(ConfigManager& config) const;
    static void writeBackupPath(ConfigManager& config, const QString& folder);
};

} // namespace dedizo
