#pragma once

#include "core/Connection.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

namespace dedizo {

// The result of a backup or a restore: what was written, or why not.
struct BackupOutcome
{
    bool ok = false;
    QString file; // the backup file written
    QString error;
    QString keptFile; // a restore: where the replaced file database was kept
};

// "-20240305-140509": the suffix that dates every backup file.
QString BackupSuffix(const QDateTime& now);
// The folder text with one trailing separator ("\" for a Windows path).
QString WithTrailingSeparator(const QString& folder);
// Why a folder cannot take a backup ("请选择或输入数据库备份文件夹。",
// "您设置的数据库备份文件夹不存在。"), or empty when it can.
QString CheckBackupFolder(const QString& folder);
// SQL Server backs itself up into a folder of the server's machine.
QString SqlServerBackupStatement(const QString& database, const QString& folder, const QString& suffix);

// The PostgreSQL client programs; tests point them at stand-ins.
struct PgTools
{
    QString pgDump = QStringLiteral("pg_dump");
    QString pgRestore = QStringLiteral("pg_restore");
    // How long a restore waits for another session's lock before it gives up.
    int restoreLockTimeoutSeconds = 10;
};
PgTools& pgTools();
// Arguments and environment that reach the server of `params` (password
// through PGPASSWORD, never on the command line; without one the user's
// ~/.pgpass; a service through PGSERVICE, without --host, --port, --username).
QStringList PgConnectionArguments(const ConnectParams& params);
// What the user is told when a PostgreSQL client program failed: a missing
// program and a server newer than the client get their own explanation.
QString PgToolFailureMessage(const QString& program, bool started, const QString& errorOutput);
// Runs a PostgreSQL client program against the server of `params`; false
// with the message when it could not start or failed. The program's
// sessions carry `applicationName` when given; `whileRunning` is called
// about four times a second until the program ends.
bool RunPgTool(const QString& program, const QStringList& arguments, const ConnectParams& params,
               QString* error, QString* output = nullptr, const QString& applicationName = {},
               const std::function<void()>& whileRunning = {});

// File database: a consistent snapshot taken while this and other programs
// keep writing (VACUUM INTO inside one read transaction), named after the
// database file with the suffix and ".DB". An existing file is never replaced.
BackupOutcome BackupFileDatabase(const QString& databaseFile, const QString& folder, const QDateTime& now);
// PostgreSQL: "pg_dump --format=custom" into "<database><suffix>.dump".
BackupOutcome BackupPostgres(const ConnectParams& params, const QString& folder, const QDateTime& now);
// Removes the older backups of the same database as `newest` (same name
// before the date, same extension) in its folder: beyond the `keep` newest
// (0 = no limit by number) and those dated more than `keepDays` days before
// `now` (0 = no limit by age). The newest is never removed. Returns the files
// removed.
QStringList RotateBackups(const QString& newest, int keep, int keepDays, const QDateTime& now);

// Backs up the database of `connection` in the way of its kind. On SQL Server
// the BACKUP statement runs on the connection (a failure throws DatabaseError).
BackupOutcome BackupDatabase(Connection& connection, const QString& folder, const QDateTime& now);

} // namespace dedizo
