#include "admin/migrate/MigrationInvariants.h"

#include "core/Connection.h"

#include <QSqlQuery>

namespace dedizo {

namespace {

struct Rule
{
    QString what;
    QString select; // its rows
    // How a row is named, from the row's values.
    QString (*name)(const QSqlQuery&);
};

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

const QString kOpenLoans =
    QStringLiteral("(SELECT COUNT(*) FROM LoanList_tab l WHERE l.CopyID = c.CopyID AND l.IsReturn = 0)");

QList<Rule> rules()
{
    return {
        {QStringLiteral("总册数与副本数不符"),
         QStringLiteral(
             "SELECT b.BookID, b.BookName, b.TotalCount, COUNT(c.CopyID) FROM Books_tab b "
             "LEFT JOIN Copies_tab c ON c.BookID = b.BookID GROUP BY b.BookID, b.BookName, b.TotalCount "
             "HAVING b.TotalCount <> COUNT(c.CopyID) ORDER BY b.BookID"),
         totalCountRow},
        {QStringLiteral("借出册数与未归还的借阅记录不符"),
         QStringLiteral(
             "SELECT b.BookID, b.BookName, b.LoanCount, COUNT(l.LoanListID) FROM Books_tab b "
             "LEFT JOIN LoanList_tab l ON l.BookID = b.BookID AND l.IsReturn = 0 "
             "GROUP BY b.BookID, b.BookName, b.LoanCount HAVING b.LoanCount <> COUNT(l.LoanListID) "
             "ORDER BY b.BookID"),
         loanCountRow},
        {QStringLiteral("副本状态与借阅记录不符（“借出”的副本应有且只有一条未归还的借阅记录）"),
         QStringLiteral("SELECT c.CopyID, c.BookBarCode, c.BookState, %1 FROM Copies_tab c "
                        "WHERE (COALESCE(c.BookState, '') = '借出' AND %1 <> 1) "
                        "OR (COALESCE(c.BookState, '') <> '借出' AND %1 > 0) ORDER BY c.CopyID")
             .arg(kOpenLoans),
         copyStateRow},
    };
}

} // namespace

QList<InvariantBreach> checkLibraryInvariants(Connection& connection, int rowsNamed)
{
    QList<InvariantBreach> out;
    for (const Rule& rule : rules()) {
        QSqlQuery q = connection.select(rule.select);
        InvariantBreach breach{rule.what, {}, 0};
        while (q.next()) {
            if (breach.count < rowsNamed)
                breach.rows << rule.name(q);
            ++breach.count;
        }
        if (breach.count > 0)
            out << breach;
    }
    return out;
}

} // namespace dedizo
