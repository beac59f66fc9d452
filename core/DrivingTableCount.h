#pragma once

#include <QString>
#include <functional>

namespace dedizo {

// What the count of a list needs to know of the tables and views it reads.
struct RowSourceFacts
{
    // The column whose values are unique in a table or view; empty when none
    // is known. A view qualifies only when it holds one row per row of its table.
    std::function<QString(const QString& tableOrView)> uniqueKey;
    // Whether the table or view has the column (any letter case).
    std::function<bool(const QString& tableOrView, const QString& column)> hasColumn;
};

// The facts of the library's tables and the two edited views, from the column catalogue.
const RowSourceFacts& catalogueFacts();

// A list's rows are often one driving table's rows with columns of other
// tables beside them: "A LEFT JOIN B ON A.x = B.key ...", where each LEFT
// JOIN on the joined table's unique key neither drops nor repeats a row. When
// the list's conditions name only the driving table's columns (directly or
// through a derived table that passes them on under their own names), its
// count is that of the driving table under the same conditions, which the
// database answers without the joins:
//
//   SELECT * FROM ( SELECT ... FROM ((LoanList_tab LEFT JOIN Books_tab ON ...) ...) ) AS X
//   WHERE IsReturn = 0 AND CopyID IN(SELECT CopyID FROM Copies_tab WHERE BookRoom = '一室')
//     -> SELECT COUNT(*) FROM LoanList_tab
//        WHERE IsReturn = 0 AND CopyID IN(SELECT CopyID FROM Copies_tab WHERE BookRoom = '一室')
//
// `select` is the list's statement without its ORDER BY. Returns the
// counting statement, or an empty text whenever anything leaves a doubt (an
// inner join, a join not on a known unique key, a column of another table, a
// name not known, a comment, a quoted name, grouping): the caller then counts
// the whole statement.
QString drivingTableCount(const QString& select, const RowSourceFacts& facts = catalogueFacts());

} // namespace dedizo
