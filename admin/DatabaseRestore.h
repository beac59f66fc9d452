#pragma once

#include "admin/DatabaseBackup.h"

namespace dedizo {

// Why `file` cannot be restored as the file database (missing, not a
// database, a backup of another kind, damaged, another program's, or of a
// newer version of this program), or empty when it can.
QString CheckFileDatabaseBackup(const QString& file);
// The same for a PostgreSQL backup ("pg_restore --list" reads it and it
// holds the library's tables).
QString CheckPostgresBackup(const QString& file, const ConnectParams& params);
// The layout version of a PostgreSQL backup (1 for one without the version
// table, 0 when unreadable).
int PostgresBackupSchemaVersion(const QString& file, const ConnectParams& params);

// "DedIzo-before-restore-20240305-140509.DB" beside the database file.
QString BeforeRestoreFileName(const QString& databaseFile, const QDateTime& now);
// How many copies of replaced databases a restore keeps beside the database.
constexpr int kKeptBeforeRestoreCopies = 3;

// Restores the file database of `connection` from `backupFile`:
// checks the file, closes the connection, takes the database for itself
// (refused while any other program has it open), keeps the replaced file as
// "<name>-before-restore-<suffix>.DB" beside it (the last three are kept),
// puts the backup in place, reconnects and upgrades a backup of an older
// layout. When the restored file cannot be opened or upgraded the replaced
// one goes back. The connection is open again afterwards in every case.
BackupOutcome RestoreFileDatabase(Connection& connection, const QString& backupFile, const QDateTime& now);

// Restores a PostgreSQL database from a "pg_dump --format=custom" file into
// the database of `connection`, replacing its tables, all or nothing
// ("pg_restore --clean --single-transaction"). It waits at most
// pgTools().restoreLockTimeoutSeconds for other sessions' locks and then
// names the sessions that hold the database.
BackupOutcome RestorePostgres(Connection& connection, const QString& backupFile);

} // namespace dedizo
