/*
 * Extends LoanFixture for stock-taking tests. After the base class creates a row, plain UPDATEs
 * add a class number to the title in Books_tab.CateCode, and a shelf position and call number to
 * the copy in Copies_tab. The fixture keeps a reference to the connection, so it must not outlive
 * it.
 */
#pragma once

#include "core/Connection.h"
#include "tests/circulation/loans/LoanFixture.h"

#include <QString>

namespace dedizo::test {

// Titles and copies placed in rooms and on shelves, with call numbers and
// class numbers, written straight into a test database.
class StockTakeFixture : public LoanFixture
{
public:
    explicit StockTakeFixture(Connection& c) : LoanFixture(c), m_c(c) {}

    int addTitle(const QString& name, const QString& classNumber)
    {
        const int id = LoanFixture::addTitle(name);
        m_c.execute(QStringLiteral("UPDATE Books_tab SET CateCode = ? WHERE BookID = ?"), {classNumber, id});
        return id;
    }
    int addCopy(int bookId, const QString& barcode, const QString& room, const QString& pos,
                const QString& callNumber, const QString& state = QStringLiteral("可借"))
    {
        const int id = LoanFixture::addCopy(bookId, barcode, room, state);
        m_c.execute(QStringLiteral("UPDATE Copies_tab SET BookPos = ?, BookCode = ? WHERE CopyID = ?"),
                    {pos, callNumber, id});
        return id;
    }
    // One title and one copy.
    int addBook(const QString& barcode, const QString& room, const QString& pos, const QString& callNumber,
                const QString& state = QStringLiteral("可借"))
    {
        // The class number is the call number up to its first slash: I247.5/9 gives I247.5, and a
        // call number without a slash is used whole.
        const QString cls = callNumber.section(QLatin1Char('/'), 0, 0);
        return addCopy(addTitle(QStringLiteral("书") + barcode, cls), barcode, room, pos, callNumber, state);
    }
    QString state(int copyId)
    {
        // Reads the copy's current BookState as text.
        return value(QStringLiteral("SELECT BookState FROM Copies_tab WHERE CopyID = %1").arg(copyId))
            .toString();
    }

private:
    Connection& m_c;
};

} // namespace dedizo::test
