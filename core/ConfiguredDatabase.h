#pragma once

#include "core/ConfigManager.h"

class QSqlDatabase;

namespace dedizo {

// Database/DBType values Config.ini may hold: 0 file database, 1 SQL Server,
// 2 PostgreSQL.
bool isKnownDatabaseType(int dbType);

// Why the database that Config.ini names cannot be used, found before
// connecting: an unknown Database/DBType, or a file database that is no
// SQLite file (empty, or another program's file). Empty when nothing is
// against it; every program checks this before it connects.
QString configuredDatabaseProblem(const ConfigManager& config, const CurrentDBInfo& info);

// The same for a file database alone.
QString fileDatabaseHeaderProblem(const QString& path);

// Sets `db` (QSQLITE) up to read the file database at `path` without ever
// writing: read-only, and — when its folder cannot be written, where SQLite
// could not make the shared-memory file a write-ahead log needs — as an
// unchanging file. A database the user may only read can so still be read.
void setUpReadOnlyFileDatabase(QSqlDatabase& db, const QString& path, const QString& moreOptions = {});

} // namespace dedizo
