/*
 * Seeds a test database with reader categories, readers, titles, copies and loan rows through
 * plain SQL on a shared connection, and returns each new row's key so tests can link rows to each
 * other. Each add method inserts one row and then reads its key back as the largest value in the
 * table's key column. That read is only correct when rows are added one at a time and keys grow.
 * addCopy also raises its title's TotalCount. count and value run any scalar query for assertions.
 * The connection is held by reference and must outlive the fixture.
 */
#pragma once

#include "core/Connection.h"

#include <QDate>
#include <QString>
#include <QVariant>

namespace dedizo::test {

// Readers, categories, titles and copies written straight into a test database.
class LoanFixture
{
public:
    explicit LoanFixture(Connection& c) : m_c(c) {}

    // NULL for a rule given as -1.
    int addCategory(const QString& name, int limitBooks, int limitDays, int reloanTimes = 0,
                    int reloanDays = 0)
    {
        // A negative rule becomes a typed null Int, so the column stores NULL rather than -1. For
        // example, addCategory("x", -1, 30) leaves LimitBooksCount NULL and stores LimitDays as
        // 30, and zero is stored as zero.
        auto v = [](int n) { return n < 0 ? QVariant(QMetaType(QMetaType::Int)) : QVariant(n); };
        m_c.execute(QStringLiteral("INSERT INTO ReaderCate_tab (ReaderCateName, LimitBooksCount, LimitDays, "
                                   "ReLoanTimes, ReLoanDays) VALUES (?, ?, ?, ?, ?)"),
                    {name, v(limitBooks), v(limitDays), v(reloanTimes), v(reloanDays)});
        return lastId(QStringLiteral("ReaderCate_tab"), QStringLiteral("ReaderCateID"));
    }
    // cateId 0: no category.
    int addReader(const QString& name, int cateId, const QString& cardId = {}, const QString& room = {})
    {
        // The input code is the name's first four characters upper-cased, and the card id fills
        // both ReaderCode and CardID. A cateId of 0 stores a NULL category. IDCard ends with the
        // card id's last four characters, right-aligned and padded with '0': card "C001" gives
        // "C001", card "7" gives "0007", and an empty card gives "0000".
        m_c.execute(
            QStringLiteral("INSERT INTO Readers_tab (ReaderName, ReaderInputCode, ReaderCode, CardID, "
                           "ReaderCateID, Sex, IDCard, HomePhone) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
            {name, name.left(4).toUpper(), cardId, cardId,
             cateId ? QVariant(cateId) : QVariant(QMetaType(QMetaType::Int)), 1,
             QStringLiteral("11010119900101%1").arg(cardId.right(4), 4, QLatin1Char('0')), room});
        return lastId(QStringLiteral("Readers_tab"), QStringLiteral("ReaderID"));
    }
    int addTitle(const QString& name, const QString& isbn = {})
    {
        // Titles start with both counts at zero; only addCopy raises TotalCount.
        m_c.execute(
            QStringLiteral("INSERT INTO Books_tab (BookName, BookInputCode, ISBNISSN, BookType, TotalCount, "
                           "LoanCount) VALUES (?, ?, ?, ?, 0, 0)"),
            {name, QStringLiteral("CODE"), isbn, QStringLiteral("中文图书")});
        return lastId(QStringLiteral("Books_tab"), QStringLiteral("BookID"));
    }
    int addCopy(int bookId, const QString& barcode, const QString& room = QStringLiteral("一室"),
                const QString& state = QStringLiteral("可借"))
    {
        m_c.execute(
            QStringLiteral("INSERT INTO Copies_tab (BookID, BookBarCode, BookState, BookRoom, BookPos) "
                           "VALUES (?, ?, ?, ?, ?)"),
            {bookId, barcode, state, room, QStringLiteral("A01")});
        // TotalCount matches the number of copies added through this fixture; copies inserted any
        // other way are not counted.
        m_c.execute(QStringLiteral("UPDATE Books_tab SET TotalCount = TotalCount + 1 WHERE BookID = ?"),
                    {bookId});
        return lastId(QStringLiteral("Copies_tab"), QStringLiteral("CopyID"));
    }
    // A loan row as the desk writes it, without touching copy state or LoanCount.
    int addLoanRow(int copyId, int readerId, const QDate& loanDate, const QDate& due,
                   const QDate& returned = {})
    {
        const SqlDialect& d = m_c.dialect();
        // The BookID is taken from the copy so the loan row agrees with Copies_tab, so the copy
        // must already exist.
        const int bookId =
            m_c.scalar(QStringLiteral("SELECT BookID FROM Copies_tab WHERE CopyID = %1").arg(copyId)).toInt();
        // A valid returned date marks the row returned with IsReturn 1 and a 10:00 return time. An
        // invalid date leaves IsReturn 0 and a null string return time. Loan time and operator are
        // fixed.
        m_c.execute(
            QStringLiteral("INSERT INTO LoanList_tab (CopyID, BookID, ReaderID, LoanDate, LoanTime, "
                           "ShouldReturnDate, IsReturn, FactReturnDate, FactReturnTime, LoanOperator) "
                           "VALUES (?, ?, ?, ?, '09:00:00', ?, ?, ?, ?, 'lib1')"),
            {copyId, bookId, readerId, d.dateValue(loanDate), d.dateValue(due), returned.isValid() ? 1 : 0,
             d.dateValue(returned),
             returned.isValid() ? QVariant(QStringLiteral("10:00:00"))
                                : QVariant(QMetaType(QMetaType::QString))});
        return lastId(QStringLiteral("LoanList_tab"), QStringLiteral("LoanListID"));
    }
    // Converts the first value of any scalar query to int, which suits COUNT queries in
    // assertions.
    int count(const QString& sql) { return m_c.scalar(sql).toInt(); }
    QVariant value(const QString& sql) { return m_c.scalar(sql); }

private:
    int lastId(const QString& table, const QString& key)
    {
        // Relies on the newest row holding the highest key, so it is only right for single inserts
        // on a growing key.
        return m_c.scalar(QStringLiteral("SELECT MAX(%1) FROM %2").arg(key, table)).toInt();
    }
    Connection& m_c;
};

} // namespace dedizo::test
