#pragma once

#include "schema/ColumnCatalog.h"

#include <QString>
#include <QVariant>
#include <QVector>
#include <functional>

class QSqlQuery;

namespace dedizo {

// Reading rows of one select as the texts a list shows (what an export
// writes), built straight from the SQLite statement or the PostgreSQL result
// the query holds: only the chosen columns are read, and a value becomes its
// text without a packed row or a typed value in between. A value of a form
// without a direct text (an unexpected storage type, a date out of range) is
// handed to the caller's own conversion with the value Qt Sql would give
// (as a packed row gives it back), so the texts are those of the slow way.
namespace DirectCells {

// How one column of the select shows.
struct Column
{
    int source = 0; // column of the select
    ColumnType type = ColumnType::Text;
    bool sex = false; // a Bool column shown as 男/女 rather than 是/否
};

// The text of a value that has no direct form here: `cell` is the index into
// the chosen columns, `raw` the database value (null for NULL).
using SlowText = std::function<QString(int cell, const QVariant& raw)>;

// Calls `row` with the texts of the chosen columns of each remaining row of
// `q` (just executed, not yet moved; on PostgreSQL either scrollable, one
// result with every row, or forward-only, streamed a row at a time) until it
// returns false or the rows end. Returns the rows given, or -1 when `row`
// stopped. The query is finished afterwards. Throws DatabaseError when
// reading fails.
int read(QSqlQuery& q, const QVector<Column>& columns, const SlowText& slow,
         const std::function<bool(const QVariantList& cells)>& row);

// "yyyy/MM/dd" without the format parser; the year must have four digits.
QString slashDate(int year, int month, int day);

} // namespace DirectCells

} // namespace dedizo
