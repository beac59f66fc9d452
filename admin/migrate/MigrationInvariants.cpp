/*
 * Checks a library database against three consistency rules, each written as one SELECT that
 * returns only the rows breaking it. A Rule pairs its heading with its query and a formatter for
 * one result row. checkLibraryInvariants runs the queries in turn, counting every row but naming
 * only the first few.
 */
#include "admin/migrate/MigrationInvariants.h"

#include "core/Connection.h"

#include <QSqlQuery>

namespace dedizo {

namespace {

struct Rule
{
    // Shown as the breach's heading in the report.
    QString what;
    QString select; // its rows
    // How a row is named, from the row's values.
    QString (*name)(const QSqlQuery&);
};

// In both title rules, columns 0 and 1 are the book id and its name; the formatters below append
// columns 2 and 3, the stored count and the count actually found.
QString titleName(const QSqlQuery& q)
{
    return QStringLiteral("书刊序号 %1《%2》").arg(q.value(0).toString(), q.value(1).toString());
}

QString totalCountRow(const QSqlQuery& q)
{
    return titleName(q) +
           QStringLiteral("：总册数 %1，实有副本 %2 册").arg(q.value(2).toString(), q.value(3).toString());
}

QString loanCountRow(const QSqlQuery& q)
{
    return titleName(q) + QStringLiteral("：借出册数 %1，未归还的借阅记录 %2 条")
                              .arg(q.value(2).toString(), q.value(3).toString());
}

QString copyStateRow(const QSqlQuery& q)
{
    return QStringLiteral("副本 %1（条码 %2）：状态“%3”，未归还的借阅记录 %4 条")
        .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString());
}

// Open loans counted once per copy or title (a derived table read in one
// pass), never looked up per row: the planner of the file database, without
// statistics on a new file, would otherwise walk the open loans for each one.
const QString kOpenByCopy =
    QStringLiteral("(SELECT CopyID, COUNT(*) AS n FROM LoanList_tab WHERE IsReturn = 0 GROUP BY CopyID)");
const QString kOpenByTitle =
    QStringLiteral("(SELECT BookID, COUNT(*) AS n FROM LoanList_tab WHERE IsReturn = 0 GROUP BY BookID)");

// COALESCE turns a title with no copies or no open loans into 0, so a title whose stored count is
// also 0 is not reported. In the copy rule a NULL state counts as not lent: a lent copy with 0 or
// 2 open loans breaks it, and so does any other state with 1.
QList<Rule> rules()
{
    return {
        {QStringLiteral("总册数与副本数不符"),
         QStringLiteral(
             "SELECT b.BookID, b.BookName, b.TotalCount, COALESCE(k.n, 0) FROM Books_tab b LEFT JOIN "
             "(SELECT BookID, COUNT(*) AS n FROM Copies_tab GROUP BY BookID) k ON k.BookID = b.BookID "
             "WHERE b.TotalCount <> COALESCE(k.n, 0) ORDER BY b.BookID"),
         totalCountRow},
        {QStringLiteral("借出册数与未归还的借阅记录不符"),
         QStringLiteral(
             "SELECT b.BookID, b.BookName, b.LoanCount, COALESCE(o.n, 0) FROM Books_tab b LEFT JOIN %1 o "
             "ON o.BookID = b.BookID WHERE b.LoanCount <> COALESCE(o.n, 0) ORDER BY b.BookID")
             .arg(kOpenByTitle),
         loanCountRow},
        {QStringLiteral("副本状态与借阅记录不符（“借出”的副本应有且只有一条未归还的借阅记录）"),
         QStringLiteral(
             "SELECT c.CopyID, c.BookBarCode, c.BookState, COALESCE(o.n, 0) FROM Copies_tab c LEFT JOIN %1 o "
             "ON o.CopyID = c.CopyID WHERE (COALESCE(c.BookState, '') = '借出' AND COALESCE(o.n, 0) <> 1) "
             "OR (COALESCE(c.BookState, '') <> '借出' AND COALESCE(o.n, 0) > 0) ORDER BY c.CopyID")
             .arg(kOpenByCopy),
         copyStateRow},
    };
}

} // namespace

QList<InvariantBreach> checkLibraryInvariants(Connection& connection, int rowsNamed)
{
    QList<InvariantBreach> out;
    // Every row is counted but only the first rowsNamed are formatted: with rowsNamed 20 and 25
    // breaking rows, the breach lists 20 lines and has count 25.
    for (const Rule& rule : rules()) {
        QSqlQuery q = connection.select(rule.select);
        InvariantBreach breach{rule.what, {}, 0};
        while (q.next()) {
            if (breach.count < rowsNamed)
                breach.rows << rule.name(q);
            ++breach.count;
        }
        // A rule with no breaking rows adds no entry, so an empty list means every rule holds.
        if (breach.count > 0)
            out << breach;
    }
    return out;
}

} // namespace dedizo
