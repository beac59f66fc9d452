#pragma once

#include <QDateTime>
#include <QString>

namespace dedizo {

class Connection;

// What a library database holds, shown before a restore replaces it.
struct DatabaseSummary
{
    bool read = false; // false when the database could not be read
    QDateTime taken;   // a backup's date; invalid for the live database
    qint64 titles = 0;
    qint64 copies = 0;
    qint64 readers = 0;
    qint64 openLoans = 0;
};

// The date of a backup: from the "-YYYYMMDD-HHMMSS" its name ends with,
// else the time the file was last written.
QDateTime BackupDate(const QString& file);

// The counts of the database of `connection`.
DatabaseSummary ReadDatabaseSummary(Connection& connection);
// The counts and date of a file-database backup (opened read-only).
DatabaseSummary ReadFileBackupSummary(const QString& file);

// The question before a file-database restore: the backup's date and counts
// beside the current ones, and where the replaced database is kept.
QString RestoreQuestion(const QString& backupFile, const DatabaseSummary& backup,
                        const DatabaseSummary& current, const QString& keptFile);

} // namespace dedizo
