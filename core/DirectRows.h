#pragma once

#include <QByteArray>
#include <functional>

class QSqlQuery;

namespace dedizo {

// Reading many rows of one select at the cost of the database client rather
// than of Qt Sql's per-value QVariants: the rows of an executed query are
// packed (PackedRow) straight from the SQLite statement or the PostgreSQL
// result the query holds, with the same bytes PackedRow::pack gives for the
// values Qt Sql would return. Other drivers, and values of types without a
// direct form, go through QSqlQuery. Qt Sql stays the connection layer: the
// statement is prepared, bound and run by QSqlQuery.
namespace DirectRows {

// Whether selects for read() through this Qt Sql driver should be run
// scrollable (PostgreSQL: one result holding every row, read directly,
// instead of one result per row, which pays where the rows are few).
bool wantsScrollable(const QString& driverName);

// Calls `row` with each remaining row of `q` (just executed, not yet moved)
// packed with its first `columns` columns, until it returns false or the rows
// end; the query is finished afterwards. Throws DatabaseError when reading fails.
void read(QSqlQuery& q, int columns, const std::function<bool(QByteArray&&)>& row);

// The same for a forward-only query read a part at a time: gives up to
// `limit` further rows and leaves the query where it stopped. On PostgreSQL
// the driver streams such a select (one result a row, the server sending on
// while earlier rows are used). Returns the rows given (fewer than `limit`:
// the rows have ended), or -1 when `row` stopped.
int readOn(QSqlQuery& q, int columns, int limit, const std::function<bool(QByteArray&&)>& row);

} // namespace DirectRows

} // namespace dedizo
