/*
 * Helpers that put circulation traffic on a library database through a `Connection`, plus a check
 * that the circulation tables still agree. `seedLibrary` has to run first so that `lend` and
 * `giveBack` have copies to work on. Each of those helpers wraps its statements in
 * `inTransaction`, so the loan list, the title's count and the copy's state change together.
 * `circulationProblems` then counts the rows where these three have drifted apart.
 */
#pragma once

#include "core/Connection.h"

#include <QDate>
#include <QStringList>

namespace dedizo::test {

// Circulation traffic for the backup tests: a lend is one transaction that
// inserts the loan, adds 1 to the title's LoanCount and marks the copy
// "借出"; a return reverses all three.

// `titles` titles with `copies` copies each, all "可借".
inline void seedLibrary(Connection& c, int titles, int copies)
{
    // All titles and copies go in as one transaction.
    inTransaction(c, [&] {
        for (int t = 1; t <= titles; ++t) {
            c.execute(
                QStringLiteral("INSERT INTO Books_tab(BookName, TotalCount, LoanCount) VALUES (?, ?, 0)"),
                {QStringLiteral("书刊%1").arg(t), copies});
            // The new title's key is read back as the largest BookID, so its copies attach to it.
            // This holds only while no title with a larger key already exists.
            const int bookId = c.scalar(QStringLiteral("SELECT MAX(BookID) FROM Books_tab")).toInt();
            // Barcodes are built from the title and copy numbers, so title 2, copy 3 becomes
            // "B2-3".
            for (int k = 1; k <= copies; ++k)
                c.execute(
                    QStringLiteral("INSERT INTO Copies_tab(BookID, BookBarCode, BookState) VALUES (?, ?, ?)"),
                    {bookId, QStringLiteral("B%1-%2").arg(t).arg(k), QStringLiteral("可借")});
        }
    });
}

inline void lend(Connection& c, int copyId, int bookId, int readerId = 1)
{
    inTransaction(c, [&] {
        // The loan is due 30 days after today and is stored open (IsReturn 0). Both dates go
        // through the dialect so each database kind gets its own date form.
        c.execute(QStringLiteral("INSERT INTO LoanList_tab(CopyID, BookID, ReaderID, LoanDate, LoanTime, "
                                 "ShouldReturnDate, IsReturn, LoanOperator) VALUES (?, ?, ?, ?, ?, ?, 0, ?)"),
                  {copyId, bookId, readerId, c.dialect().dateValue(QDate::currentDate()),
                   QStringLiteral("10:00:00"), c.dialect().dateValue(QDate::currentDate().addDays(30)),
                   QStringLiteral("load")});
        c.execute(QStringLiteral("UPDATE Books_tab SET LoanCount = LoanCount + 1 WHERE BookID = ?"),
                  {bookId});
        c.execute(QStringLiteral("UPDATE Copies_tab SET BookState = ? WHERE CopyID = ?"),
                  {QStringLiteral("借出"), copyId});
    });
}

inline void giveBack(Connection& c, int copyId, int bookId)
{
    inTransaction(c, [&] {
        // Only loans of this copy that are still open are closed, so a loan already returned keeps
        // its own return date.
        c.execute(
            QStringLiteral("UPDATE LoanList_tab SET IsReturn = 1, FactReturnDate = ?, ReturnOperator = ? "
                           "WHERE CopyID = ? AND IsReturn = 0"),
            {c.dialect().dateValue(QDate::currentDate()), QStringLiteral("load"), copyId});
        c.execute(QStringLiteral("UPDATE Books_tab SET LoanCount = LoanCount - 1 WHERE BookID = ?"),
                  {bookId});
        c.execute(QStringLiteral("UPDATE Copies_tab SET BookState = ? WHERE CopyID = ?"),
                  {QStringLiteral("可借"), copyId});
    });
}

// The circulation invariants; empty when they hold, else what is broken.
inline QStringList circulationProblems(Connection& c)
{
    QStringList problems;
    // Each query returns a count of offending rows. A nonzero count is recorded as "what: n", for
    // example "open loans of copies not lent: 2".
    const auto check = [&](const char* what, const QString& sql) {
        const int n = c.scalar(sql).toInt();
        if (n != 0)
            problems << QStringLiteral("%1: %2").arg(QString::fromUtf8(what)).arg(n);
    };
    // A copy marked lent with zero open loans, or with two, is counted here.
    check("lent copies without exactly one open loan",
          QStringLiteral(
              "SELECT COUNT(*) FROM Copies_tab c WHERE c.BookState = '借出' AND "
              "(SELECT COUNT(*) FROM LoanList_tab l WHERE l.CopyID = c.CopyID AND l.IsReturn = 0) <> 1"));
    check("open loans of copies not lent",
          QStringLiteral("SELECT COUNT(*) FROM LoanList_tab l JOIN Copies_tab c ON c.CopyID = l.CopyID "
                         "WHERE l.IsReturn = 0 AND c.BookState <> '借出'"));
    // Each title's LoanCount is compared with its own open loans. A title with 2 open loans and a
    // LoanCount of 1 counts once.
    check(
        "titles whose LoanCount differs from their open loans",
        QStringLiteral("SELECT COUNT(*) FROM Books_tab b WHERE b.LoanCount <> "
                       "(SELECT COUNT(*) FROM LoanList_tab l WHERE l.BookID = b.BookID AND l.IsReturn = 0)"));
    return problems;
}

} // namespace dedizo::test
