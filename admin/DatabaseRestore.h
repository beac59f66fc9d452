#pragma once

#include "admin/DatabaseBackup.h"

namespace dedizo {

// Why `file` cannot be restored as the file database (not a database, damaged,
// or not one of this program), or empty when it can.
QString CheckFileDatabaseBackup(const QString& file);
// The same for a PostgreSQL backup ("pg_restore --list" reads it and it
// holds the library's tables).
QString CheckPostgresBackup(const QString& file, const ConnectParams& params);

// "DedIzo-before-restore-20240305-140509.DB" beside the database file.
QString BeforeRestoreFileName(const QString& databaseFile, const QDateTime& now);

// Restores the file database of `connection` from `backupFile`:
// checks the file, closes the connection, takes the database for itself
// (refused while any other program has it open), keeps the replaced file as
// "<name>-before-restore-<suffix>.DB" beside it, puts the backup in place
// and reconnects. When the restored file cannot be opened the replaced one
// goes back. The connection is open again afterwards in every case; the
// replaced file is removed once the restored one is connected.
BackupOutcome RestoreFileDatabase(Connection& connection, const QString& backupFile, const QDateTime& now);

// Restores a PostgreSQL database from a "pg_dump --format=custom" file into
// the database of `connection`, replacing its tables, all or nothing
// ("pg_restore --clean --single-transaction").
BackupOutcome RestorePostgres(Connection& connection, const QString& backupFile);

} // namespace dedizo
