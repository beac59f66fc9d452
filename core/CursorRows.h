#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

class QSqlQuery;

namespace dedizo {

class Connection;

// Reading a long select front to back through one server-side cursor: the
// statement (its joins and its sort) runs once, the rows come `chunk` at a
// time, each chunk read straight from the client's result (DirectRows,
// DirectCells), so the client holds one chunk, never the whole result. Runs
// inside the open transaction, or in a read-only one of its own.
namespace CursorRows {

// Calls `readChunk` with the query of each chunk fetched (executed, not yet
// moved, run as DirectRows::wantsScrollable says), which reads its rows and
// returns how many it read, or -1 having stopped. Returns false, having read
// nothing, where the database kind reads such a select as it stands (no
// cursor). Throws DatabaseError when reading fails.
bool read(Connection& c, const QString& select, int chunk, const std::function<int(QSqlQuery&)>& readChunk);

// Calls `row` with each row of `select` packed with its first `columns`
// columns until it returns false or the rows end; otherwise as above.
bool read(Connection& c, const QString& select, int columns, int chunk,
          const std::function<bool(QByteArray&&)>& row);

} // namespace CursorRows

} // namespace dedizo
