#pragma once

#include "core/DbKind.h"

#include <QStringList>

namespace dedizo {

// CREATE statements of the library database for one kind: every table with
// its key, types and defaults, the lookup indexes and the three views.
QStringList schemaCreateStatements(DbKind kind);

// CREATE statements of one table of the column catalogue on `kind`: the
// table, its indexes, and on the file database its search and date triggers.
QStringList tableCreateStatements(const QString& table, DbKind kind);

// Statements that give a text column of an existing database the length the
// column catalogue now has, on the server kinds (the file database rebuilds
// the table instead: SQLite cannot change a column's check).
QStringList textColumnLengthStatements(const QString& table, const QString& column, DbKind kind);
// Drops the foreign key of `column` of `table` where there is one (the server kinds; the file
// database changes no constraint in place: its table is made again).
QStringList dropForeignKeyStatements(const QString& table, const QString& column, DbKind kind);

// The statement that adds a column of the column catalogue to an existing table on `kind`
// (type, default and length check as a new database has them).
QString addColumnStatement(const QString& table, const QString& column, DbKind kind);

// The views (Books_view, Readers_view, LoanList_view) dropped and made again
// as the column catalogue describes them now: what a new column of a viewed
// table needs on an existing database.
QStringList viewRecreateStatements(DbKind kind);

// On the file database, the date triggers of a table dropped and made again
// for the date columns it has now (after a date column was added); nothing
// on the other kinds.
QStringList dateTriggerRecreateStatements(const QString& table, DbKind kind);

// The index of Books_tab's ISBN/ISSN key (standardNumberKeySql) on `kind`,
// part of the statements above; also what brings an older database there.
QStringList standardNumberIndexStatements(DbKind kind);

// The search index of `table` made again as the column catalogue describes
// it now, over the rows the table holds: on the file database its search
// table and triggers dropped, made again and filled; on PostgreSQL the
// trigram index of each searched column that has none yet.
QStringList searchIndexRecreateStatements(const QString& table, DbKind kind);

// The statement that creates the optional card store table on `kind`.
QString cardStoreCreateStatement(DbKind kind);

} // namespace dedizo
