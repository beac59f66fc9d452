/*
 * Runs the SQL fragments of a connection's dialect against a real database and checks that their
 * results agree on each kind. Private helpers insert a title when it is missing, a copy and a
 * loan, using the dialect's identity-insert and date-literal statements, so the setup exercises
 * them too. Each test starts from a new TestDatabase created in init and released in cleanup. The
 * tests cover overdue days, date comparisons and arithmetic, call-number maxima, assorted
 * statement builders, explicit identity keys, the copies join and case-insensitive LIKE.
 */
#include "core/Connection.h"
#include "tests/support/TestDatabase.h"

#include <QSqlRecord>
#include <QtTest>

using namespace dedizo;

// Dialect texts run against a real database of the kind under test.
class TestDialectDb : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDatabase> m_db;
    Connection& c() { return m_db->connection(); }
    const SqlDialect& d() { return c().dialect(); }
    // Expected overdue counts are taken relative to this date.
    QDate today() { return QDate::currentDate(); }

    // Inserts a copy of title bookId and returns its CopyID, taken as the largest CopyID after the
    // insert. The title row is created first only when it is missing, with its explicit BookID
    // wrapped in the dialect's identity-insert begin and end statements.
    int insertCopy(int bookId, const QString& barcode, const QString& callNumber)
    {
        // A copy names an existing title.
        if (c().scalar(QStringLiteral("SELECT COUNT(*) FROM Books_tab WHERE BookID = %1").arg(bookId))
                .toInt() == 0) {
            for (const QString& s : d().identityInsertBegin(QStringLiteral("Books_tab")))
                c().execute(s);
            c().execute(
                QStringLiteral("INSERT INTO Books_tab (BookID, BookName) VALUES (%1, 'b%1')").arg(bookId));
            for (const QString& s :
                 d().identityInsertEnd(QStringLiteral("Books_tab"), QStringLiteral("BookID")))
                c().execute(s);
        }
        // The copy is stored as 可借 with the call number as given, often an empty QString.
        c().execute(QStringLiteral(
                        "INSERT INTO Copies_tab (BookID, BookBarCode, BookState, BookCode) VALUES (?,?,?,?)"),
                    {bookId, barcode, QStringLiteral("可借"), callNumber});
        return c().scalar(QStringLiteral("SELECT MAX(CopyID) FROM Copies_tab")).toInt();
    }
    // Adds a loan of copyId for book 1 and reader 1; both dates go in through dateLiteral, so each
    // kind reads them as dates.
    void insertLoan(int copyId, const QDate& loanDate, const QDate& due)
    {
        c().execute(
            QStringLiteral("INSERT INTO LoanList_tab (CopyID, BookID, ReaderID, LoanDate, LoanTime, "
                           "ShouldReturnDate, LoanOperator) VALUES (%1, 1, 1, %2, '10:00:00', %3, 'Admin')")
                .arg(copyId)
                .arg(d().dateLiteral(loanDate), d().dateLiteral(due)));
    }

private Q_SLOTS:
    void init() { m_db = std::make_unique<test::TestDatabase>(); }
    void cleanup() { m_db.reset(); }

    void overdueDaysAgreeOnEveryKind_data()
    {
        QTest::addColumn<int>("dueOffset");
        QTest::addColumn<int>("expected");
        // dueOffset is the number of days from today to the due date, and the expected overdue
        // count is its negation: a future due date gives a negative count, and today gives 0.
        QTest::newRow("due yesterday") << -1 << 1;
        QTest::newRow("due three days ago") << -3 << 3;
        QTest::newRow("due today") << 0 << 0;
        QTest::newRow("due in two days") << 2 << -2;
    }
    void overdueDaysAgreeOnEveryKind()
    {
        QFETCH(int, dueOffset);
        QFETCH(int, expected);
        insertLoan(insertCopy(1, QStringLiteral("B1"), QString()), today().addDays(-20),
                   today().addDays(dueOffset));
        // The expression is evaluated per loan row, and the single loan gives a single value.
        const QVariant days =
            c().scalar(QStringLiteral("SELECT %1 FROM LoanList_tab").arg(d().overdueDaysExpression()));
        QCOMPARE(days.toInt(), expected);
    }

    void returnedLoanCountsToItsReturnDate()
    {
        insertLoan(insertCopy(1, QStringLiteral("B1"), QString()), today().addDays(-30),
                   today().addDays(-10));
        // Once a loan is returned, days count up to FactReturnDate: due 10 days ago and returned 4
        // days ago gives 6, not the 10 counted to today.
        c().execute(QStringLiteral("UPDATE LoanList_tab SET IsReturn = 1, FactReturnDate = %1")
                        .arg(d().dateLiteral(today().addDays(-4))));
        QCOMPARE(c().scalar(QStringLiteral("SELECT %1 FROM LoanList_tab").arg(d().overdueDaysExpression()))
                     .toInt(),
                 6);
    }

    void betweenAndComparisonsWithLiterals()
    {
        // base is fixed so the loans fall on known dates: loan i is dated base+i and due
        // base+i+30, for i from 0 to 4.
        const QDate base(2026, 3, 10);
        for (int i = 0; i < 5; ++i)
            insertLoan(insertCopy(1, QStringLiteral("B%1").arg(i), QString()), base.addDays(i),
                       base.addDays(i + 30));
        auto count = [&](const QString& where) {
            return c().scalar(QStringLiteral("SELECT COUNT(*) FROM LoanList_tab WHERE ") + where).toInt();
        };
        // BETWEEN includes both ends, so loans dated base+1, base+2 and base+3 give 3.
        QCOMPARE(count(QStringLiteral("LoanDate BETWEEN %1 AND %2")
                           .arg(d().dateLiteral(base.addDays(1)), d().dateLiteral(base.addDays(3)))),
                 3);
        // Only due dates base+30 and base+31 are at most base+31, giving 2 loans.
        QCOMPARE(count(QStringLiteral("ShouldReturnDate <= %1").arg(d().dateLiteral(base.addDays(31)))), 2);
        // A midnight date-time literal equals the stored date of loan 0 only, so date columns
        // compare with dateTimeLiteral values.
        QCOMPARE(
            count(QStringLiteral("LoanDate = %1").arg(d().dateTimeLiteral(QDateTime(base, QTime(0, 0))))), 1);
    }

    void dateArithmetic()
    {
        insertLoan(insertCopy(1, QStringLiteral("B1"), QString()), QDate(2026, 2, 25), QDate(2026, 2, 27));
        // addDays with a column and a day count updates in place: 2026-02-27 plus 5 is 2026-03-04,
        // since February 2026 has 28 days.
        c().execute(QStringLiteral("UPDATE LoanList_tab SET ShouldReturnDate = %1")
                        .arg(d().addDays(QStringLiteral("ShouldReturnDate"), QStringLiteral("5"))));
        const QVariant due = c().scalar(QStringLiteral("SELECT ShouldReturnDate FROM LoanList_tab"));
        // Only the date part, the first ten characters, is compared, whatever time text the kind
        // may append.
        QCOMPARE(QDate::fromString(due.toString().left(10), Qt::ISODate), QDate(2026, 3, 4));
        // dayDifference counts from LoanDate 2026-02-25 to the new due date 2026-03-04, which is 7
        // days.
        QCOMPARE(c().scalar(QStringLiteral("SELECT %1 FROM LoanList_tab")
                                .arg(d().dayDifference(QStringLiteral("LoanDate"),
                                                       QStringLiteral("ShouldReturnDate"))))
                     .toInt(),
                 7);
        // A negative count subtracts: 2026-02-25 minus 26 days is 2026-01-30.
        QCOMPARE(c().scalar(QStringLiteral("SELECT %1 FROM LoanList_tab")
                                .arg(d().addDays(QStringLiteral("LoanDate"), QStringLiteral("-26"))))
                     .toString()
                     .left(10),
                 QStringLiteral("2026-01-30"));
    }

    void callNumberMaximum_data()
    {
        QTest::addColumn<QStringList>("callNumbers");
        QTest::addColumn<int>("expected");
        QTest::newRow("none") << QStringList{} << 0;
        // The maximum is numeric: 12 beats 3, although '3' sorts after '12' as text.
        QTest::newRow("plain numbers")
            << QStringList{QStringLiteral("TP311/1"), QStringLiteral("TP311/12"), QStringLiteral("TP311/3")}
            << 12;
        // Only the digits right after the slash count, up to the first non-digit, so 7:2 gives 7
        // and 5-1 gives 5.
        QTest::newRow("digits up to the first non-digit")
            << QStringList{QStringLiteral("TP311/7:2"), QStringLiteral("TP311/5-1")} << 7;
        // Only call numbers whose class is exactly TP311 count; TP3 and TP3111 are skipped,
        // leaving 2.
        QTest::newRow("other classes ignored")
            << QStringList{QStringLiteral("TP3/99"), QStringLiteral("TP3111/50"), QStringLiteral("TP311/2")}
            << 2;
    }
    void callNumberMaximum()
    {
        QFETCH(QStringList, callNumbers);
        QFETCH(int, expected);
        int n = 0;
        // Each copy gets a distinct barcode X1, X2 and so on, together with the call number under
        // test.
        for (const QString& cn : callNumbers)
            insertCopy(1, QStringLiteral("X%1").arg(++n), cn);
        QCOMPARE(c().scalar(d().callNumberMaxQuery(QStringLiteral("TP311"))).toInt(), expected);
    }

    void statementsRun()
    {
        insertCopy(1, QStringLiteral("B1"), QString());
        insertCopy(2, QStringLiteral("B2"), QString());
        // selectTop takes the rest of a SELECT after the column list; ordered by randomOrder, it
        // must still return one valid value from the two copies.
        QCOMPARE(c().scalar(d().selectTop(1, QStringLiteral("CopyID FROM Copies_tab ORDER BY ") +
                                                 d().randomOrder()))
                     .isValid(),
                 true);
        c().execute(QStringLiteral("INSERT INTO Bylaw_tab (BylawTitle, BylawContent) VALUES ('t', 'c')"));
        // nullToEmpty turns the unset Memo into an empty string.
        QCOMPARE(
            c().scalar(
                   QStringLiteral("SELECT %1 FROM Bylaw_tab").arg(d().nullToEmpty(QStringLiteral("Memo"))))
                .toString(),
            QString());
        c().execute(QStringLiteral("INSERT INTO Books_tab (BookName, Author, BookType, CateCode) VALUES "
                                   "('b', 'a', '图书', 'TP311')"));
        c().execute(
            QStringLiteral("INSERT INTO BookCate_tab (BookCateParentID, BookCateCode, BookCateName) VALUES "
                           "(0, 'TP311', '程序设计')"));
        // The UPDATE is assembled around fixed SET and WHERE parts, with the dialect naming
        // BookCate_tab wherever its kind places a second table. The join copies 程序设计 into
        // CateName.
        c().execute(QStringLiteral("UPDATE Books_tab ") +
                    d().updateSecondTable(QStringLiteral("BookCate_tab")) +
                    QStringLiteral(" SET CateName = BookCateName ") +
                    d().updateFromPart(QStringLiteral("BookCate_tab")) +
                    QStringLiteral(" WHERE CateCode = BookCateCode "));
        QCOMPARE(c().scalar(QStringLiteral("SELECT CateName FROM Books_tab WHERE BookName = 'b'")).toString(),
                 QStringLiteral("程序设计"));
        // emptyTable yields a statement that leaves Copies_tab with no rows.
        c().execute(d().emptyTable(QStringLiteral("Copies_tab")));
        QCOMPARE(c().scalar(QStringLiteral("SELECT COUNT(*) FROM Copies_tab")).toInt(), 0);
    }

    void explicitKeysThenIdentityContinues()
    {
        for (const QString& s : d().identityInsertBegin(QStringLiteral("ReaderCate_tab")))
            c().execute(s);
        // The explicit key 40 goes in between identityInsertBegin and identityInsertEnd, whose end
        // statements take the key column. The next generated ReaderCateID must exceed 40.
        c().execute(
            QStringLiteral("INSERT INTO ReaderCate_tab (ReaderCateID, ReaderCateName) VALUES (40, '教师')"));
        for (const QString& s :
             d().identityInsertEnd(QStringLiteral("ReaderCate_tab"), QStringLiteral("ReaderCateID")))
            c().execute(s);
        c().execute(QStringLiteral("INSERT INTO ReaderCate_tab (ReaderCateName) VALUES ('学生')"));
        QVERIFY(c().scalar(QStringLiteral(
                               "SELECT ReaderCateID FROM ReaderCate_tab WHERE ReaderCateName = '学生'"))
                    .toInt() > 40);
    }

    void copiesJoinOffersTheDuplicateColumns()
    {
        c().execute(QStringLiteral("INSERT INTO Books_tab (BookName, Author, BookType, Operator) VALUES "
                                   "('b', 'a', '图书', 'bookop')"));
        const int bookId = c().scalar(QStringLiteral("SELECT MAX(BookID) FROM Books_tab")).toInt();
        c().execute(QStringLiteral(
                        "INSERT INTO Copies_tab (BookID, BookBarCode, Operator) VALUES (%1, 'B1', 'copyop')")
                        .arg(bookId));
        // Column names in the join result carry their table prefix, so the two Operator columns
        // stay apart. indexOf gives -1 for a missing name, which makes these comparisons fail.
        QSqlQuery q = c().select(d().copiesJoinSelect());
        QVERIFY(q.next());
        const QSqlRecord r = q.record();
        QCOMPARE(q.value(r.indexOf(QStringLiteral("Copies_tab.BookID"))).toInt(), bookId);
        QCOMPARE(q.value(r.indexOf(QStringLiteral("Copies_tab.Operator"))).toString(),
                 QStringLiteral("copyop"));
        QCOMPARE(q.value(r.indexOf(QStringLiteral("Books_tab.Operator"))).toString(),
                 QStringLiteral("bookop"));
    }

    void likeIgnoresCaseForSearches()
    {
        c().execute(QStringLiteral("INSERT INTO Books_tab (BookName, BookInputCode, Author, BookType) VALUES "
                                   "('物权法', 'WQF', 'a', '图书')"));
        // likeOperator must match the lowercase pattern wq% against the stored WQF on every kind.
        QCOMPARE(c().scalar(QStringLiteral("SELECT COUNT(*) FROM Books_tab WHERE BookInputCode %1 'wq%'")
                                .arg(d().likeOperator()))
                     .toInt(),
                 1);
    }
};

// Runs the tests under a QCoreApplication, so no GUI is needed.
QTEST_GUILESS_MAIN(TestDialectDb)
#include "tst_dialect_db.moc"
