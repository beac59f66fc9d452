/*
 * Fills an empty library database with sample titles, copies, readers, two loans and a second
 * operator. Each add function writes one row with SQL built as text and keeps the Books_tab
 * counters in step: TotalCount rises per copy and LoanCount per loan. It then returns the new
 * row's key by reading the table's largest key. insertSampleLibrary chains these calls, feeding
 * each returned key into the later inserts.
 */
#include "app/SampleData.h"

#include "admin/PasswordDigest.h"
#include "core/Connection.h"

namespace dedizo::SampleData {

namespace {

QString q(const QString& text)
{
    // Every text value passes through the dialect's quoting before being spliced into the SQL
    // text, since these inserts are not bound except the password.
    return SqlDialect::quote(text);
}

int lastKey(Connection& c, const QString& table, const QString& key)
{
    // The largest key stands for the row just inserted, as long as keys increase and no other
    // writer inserts in between.
    return c.scalar(QStringLiteral("SELECT MAX(%1) FROM %2").arg(key, table)).toInt();
}

} // namespace

int addBook(Connection& c, const QString& name, const QString& author, const QString& publisher,
            const QString& isbn)
{
    c.execute(
        QStringLiteral("INSERT INTO Books_tab (ISBNISSN, BookName, Author, Publisher, BookType, TotalCount, "
                       "LoanCount, RegDate, Operator) VALUES (%1, %2, %3, %4, '图书', 0, 0, %5, 'Admin')")
            .arg(q(isbn), q(name), q(author), q(publisher), c.dialect().dateLiteral(QDate::currentDate())));
    return lastKey(c, QStringLiteral("Books_tab"), QStringLiteral("BookID"));
}

int addCopy(Connection& c, int bookId, const QString& barcode, const QString& room)
{
    c.execute(
        QStringLiteral("INSERT INTO Copies_tab (BookID, BookBarCode, BookState, BookRoom, RegDate, Operator) "
                       "VALUES (%1, %2, '可借', %3, %4, 'Admin')")
            .arg(bookId)
            .arg(q(barcode), q(room), c.dialect().dateLiteral(QDate::currentDate())));
    c.execute(
        QStringLiteral("UPDATE Books_tab SET TotalCount = TotalCount + 1 WHERE BookID = %1").arg(bookId));
    return lastKey(c, QStringLiteral("Copies_tab"), QStringLiteral("CopyID"));
}

int addReader(Connection& c, const QString& name, const QString& code, const QString& room)
{
    // The reader gets the lowest existing category ID. The reader code fills both ReaderCode and
    // CardID, because %2 appears twice in the statement.
    const int category = c.scalar(QStringLiteral("SELECT MIN(ReaderCateID) FROM ReaderCate_tab")).toInt();
    c.execute(QStringLiteral(
                  "INSERT INTO Readers_tab (ReaderName, ReaderCode, CardID, ReaderCateID, Sex, HomePhone, "
                  "RegDate, Operator) VALUES (%1, %2, %2, %3, 1, %4, %5, 'Admin')")
                  .arg(q(name), q(code))
                  .arg(category)
                  .arg(q(room), c.dialect().dateLiteral(QDate::currentDate())));
    return lastKey(c, QStringLiteral("Readers_tab"), QStringLiteral("ReaderID"));
}

int addLoan(Connection& c, int copyId, int readerId, const QDate& loanDate, const QDate& dueDate)
{
    // The title is looked up from the copy, so that the loan row and the LoanCount update point at
    // the same book.
    const int bookId =
        c.scalar(QStringLiteral("SELECT BookID FROM Copies_tab WHERE CopyID = %1").arg(copyId)).toInt();
    c.execute(QStringLiteral("INSERT INTO LoanList_tab (CopyID, BookID, ReaderID, LoanDate, LoanTime, "
                             "ShouldReturnDate, ReLoanTimes, IsReturn, LoanOperator) "
                             "VALUES (%1, %2, %3, %4, '09:30:00', %5, 0, 0, 'Admin')")
                  .arg(copyId)
                  .arg(bookId)
                  .arg(readerId)
                  .arg(c.dialect().dateLiteral(loanDate), c.dialect().dateLiteral(dueDate)));
    // The copy is marked lent and its title's LoanCount is raised, so the counters match the loan
    // rows written with IsReturn 0.
    c.execute(QStringLiteral("UPDATE Copies_tab SET BookState = '借出' WHERE CopyID = %1").arg(copyId));
    c.execute(QStringLiteral("UPDATE Books_tab SET LoanCount = LoanCount + 1 WHERE BookID = %1").arg(bookId));
    return lastKey(c, QStringLiteral("LoanList_tab"), QStringLiteral("LoanListID"));
}

// An operator besides the administrator, for the user and rights windows.
void addSampleOperator(Connection& c)
{
    // The password digest is passed as a bound parameter rather than spliced into the statement
    // text.
    c.execute(QStringLiteral("INSERT INTO Users_tab (UserCode, UserName, UserPwd, Title, Dept) "
                             "VALUES ('lib1', '王老师', ?, '第一书室', '流通部')"),
              {EmptyPasswordDigest()});
}

bool insertSampleLibrary(Connection& c, const QDate& today)
{
    // Any existing title means the database is not empty, so nothing is inserted and false is
    // returned. Repeating the call therefore never adds a second sample set.
    if (c.scalar(QStringLiteral("SELECT COUNT(*) FROM Books_tab")).toInt() > 0)
        return false;
    // The whole sample set is written inside inTransaction. The keys returned by earlier steps
    // feed the later ones: b1 to b3 go to the copies, and c1, c3, r1 and r2 go to the loans.
    inTransaction(c, [&] {
        const QString room = QStringLiteral("第一书室");
        const int b1 = addBook(c, QStringLiteral("红楼梦"), QStringLiteral("曹雪芹"),
                               QStringLiteral("人民文学出版社"), QStringLiteral("9787020002207"));
        const int b2 = addBook(c, QStringLiteral("三国演义"), QStringLiteral("罗贯中"),
                               QStringLiteral("人民文学出版社"), QStringLiteral("9787020008735"));
        const int b3 = addBook(c, QStringLiteral("平凡的世界"), QStringLiteral("路遥"),
                               QStringLiteral("北京十月文艺出版社"), QStringLiteral("9787530216781"));
        // Each title gets two copies, so every title ends with TotalCount 2.
        const int c1 = addCopy(c, b1, QStringLiteral("A000001"), room);
        addCopy(c, b1, QStringLiteral("A000002"), room);
        const int c3 = addCopy(c, b2, QStringLiteral("A000003"), room);
        addCopy(c, b2, QStringLiteral("A000004"), room);
        addCopy(c, b3, QStringLiteral("A000005"), room);
        addCopy(c, b3, QStringLiteral("A000006"), room);
        const int r1 = addReader(c, QStringLiteral("张明"), QStringLiteral("R0001"), room);
        const int r2 = addReader(c, QStringLiteral("李华"), QStringLiteral("R0002"), room);
        addReader(c, QStringLiteral("王芳"), QStringLiteral("R0003"), room);
        // Both loans span 30 days. The first ran from 40 days ago to a due date 10 days ago, so it
        // is overdue; the second runs from 3 days ago to 27 days ahead. Afterwards the first two
        // titles have LoanCount 1 and the third has 0.
        addLoan(c, c1, r1, today.addDays(-40), today.addDays(-10));
        addLoan(c, c3, r2, today.addDays(-3), today.addDays(27));
        addSampleOperator(c);
    });
    return true;
}

} // namespace dedizo::SampleData
