/*
 * Writes catalogue rows straight into the database through one Connection so tests can set up
 * titles, copies, readers, loans and classes without going through the editors. Each add helper
 * inserts a row and returns its key, read back as the largest key of its table. addCopy, and
 * addLoan for an open loan, also raise the title's TotalCount and LoanCount themselves, so the
 * stored counters match the rows. A title must exist before its copies, and a copy and a reader
 * before a loan.
 */
#pragma once

#include "core/Connection.h"

#include <QDate>

namespace dedizo::test {

// Titles, copies, readers and loans written straight into the database.
struct BookFixtures
{
    // Held by reference and not owned, so the connection must outlive the fixtures; the test
    // resets them before ending its session.
    Connection& c;

    int lastKey(const QString& table, const QString& key)
    {
        // Takes MAX of the key column rather than a driver's last insert id, so the result is the
        // new row's key only while each insert gets the largest key.
        return c.scalar(QStringLiteral("SELECT MAX(%1) FROM %2").arg(key, table)).toInt();
    }
    // Also used for single integer lookups that are not counts, such as a copy's BookID.
    int count(const QString& sql) { return c.scalar(sql).toInt(); }
    QString value(const QString& sql) { return c.scalar(sql).toString(); }

    int addBook(const QString& name, const QString& isbn = QString(), const QString& cateCode = QString())
    {
        // TotalCount and LoanCount start at 0 and are raised only by addCopy and addLoan.
        c.execute(QStringLiteral(
                      "INSERT INTO Books_tab (ISBNISSN, BookName, Author, BookType, CateCode, "
                      "TotalCount, LoanCount, Operator) VALUES (?, ?, '某著者', '图书', ?, 0, 0, 'Admin')"),
                  {isbn, name, cateCode});
        return lastKey(QStringLiteral("Books_tab"), QStringLiteral("BookID"));
    }
    int addCopy(int bookId, const QString& barcode, const QString& room = QStringLiteral("一室"),
                const QString& bookCode = QString())
    {
        c.execute(
            QStringLiteral("INSERT INTO Copies_tab (BookID, BookBarCode, BookState, BookRoom, BookCode, "
                           "Operator) VALUES (?, ?, '可借', ?, ?, 'Admin')"),
            {bookId, barcode, room, bookCode});
        // Keeps TotalCount equal to the number of copies written through these helpers.
        c.execute(
            QStringLiteral("UPDATE Books_tab SET TotalCount = TotalCount + 1 WHERE BookID = %1").arg(bookId));
        return lastKey(QStringLiteral("Copies_tab"), QStringLiteral("CopyID"));
    }
    int addReader(const QString& code)
    {
        // Takes the smallest existing reader category; a NULL MIN converts to 0 through toInt.
        const int category = count(QStringLiteral("SELECT MIN(ReaderCateID) FROM ReaderCate_tab"));
        c.execute(
            QStringLiteral("INSERT INTO Readers_tab (ReaderName, ReaderCode, CardID, ReaderCateID, Sex) "
                           "VALUES ('读者', ?, ?, ?, 1)"),
            {code, code, category});
        return lastKey(QStringLiteral("Readers_tab"), QStringLiteral("ReaderID"));
    }
    // A loan of the copy; an open one marks the copy lent and raises LoanCount.
    int addLoan(int copyId, int readerId, bool returned)
    {
        // The loan row carries the copy's title, so that title is looked up first.
        const int bookId =
            count(QStringLiteral("SELECT BookID FROM Copies_tab WHERE CopyID = %1").arg(copyId));
        // Both dates go through the dialect's date literal because date syntax differs between the
        // two engines.
        c.execute(
            QStringLiteral("INSERT INTO LoanList_tab (CopyID, BookID, ReaderID, LoanDate, LoanTime, "
                           "ShouldReturnDate, ReLoanTimes, IsReturn, LoanOperator) VALUES (%1, %2, %3, %4, "
                           "'09:30:00', %5, 0, %6, 'Admin')")
                .arg(copyId)
                .arg(bookId)
                .arg(readerId)
                .arg(c.dialect().dateLiteral(QDate(2024, 3, 1)), c.dialect().dateLiteral(QDate(2024, 4, 1)))
                .arg(returned ? 1 : 0));
        // A returned loan leaves the copy's state and the title's LoanCount as they were.
        if (!returned) {
            c.execute(
                QStringLiteral("UPDATE Copies_tab SET BookState = '借出' WHERE CopyID = %1").arg(copyId));
            c.execute(QStringLiteral("UPDATE Books_tab SET LoanCount = LoanCount + 1 WHERE BookID = %1")
                          .arg(bookId));
        }
        return lastKey(QStringLiteral("LoanList_tab"), QStringLiteral("LoanListID"));
    }
    void addClass(const QString& code, const QString& name)
    {
        // Deleting first lets a test add the same code again and replace its name instead of
        // adding a second row.
        c.execute(QStringLiteral("DELETE FROM BookCate_tab WHERE BookCateCode = ?"), {code});
        c.execute(QStringLiteral("INSERT INTO BookCate_tab (BookCateParentID, BookCateCode, BookCateName) "
                                 "VALUES (0, ?, ?)"),
                  {code, name});
    }
};

} // namespace dedizo::test
