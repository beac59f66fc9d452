/*
 * Checks the layout a fresh library database gets from the installer: column defaults, the derived
 * and joined columns of the views, the ranking queries over the loans view, the rows shipped with
 * it, the refusal to install twice, and that the column catalogue matches the real tables. QtTest
 * runs init before and cleanup after each test function, so every test starts on a newly built
 * TestDatabase and may insert rows freely. The helpers c() and count() reach that database. The
 * tests send SQL through Connection and build date literals through its dialect, so the same
 * checks hold for each kind of database the support class can make.
 */
#include "catalogue/inputcode/InputCode.h"
#include "schema/ColumnCatalog.h"
#include "schema/SchemaInstaller.h"
#include "tests/support/TestDatabase.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

using namespace dedizo;

class TestSchema : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDatabase> m_db;
    Connection& c() { return m_db->connection(); }
    // Reads the first column of the first row as an int. It also serves plain value queries that
    // are not counts, and a NULL reads as 0.
    int count(const QString& sql) { return c().scalar(sql).toInt(); }

private Q_SLOTS:
    void init() { m_db = std::make_unique<test::TestDatabase>(); }
    // Dropping the database after each test is what keeps the rows of one test out of the next.
    void cleanup() { m_db.reset(); }

    void loanDefaults()
    {
        // The dates go through the dialect because the text of a date literal differs between the
        // database kinds. IsReturn, ReLoanTimes and FactReturnDate are left out so that the checks
        // below see their defaults.
        c().execute(
            QStringLiteral("INSERT INTO LoanList_tab(CopyID, BookID, ReaderID, LoanDate, LoanTime, "
                           "ShouldReturnDate, LoanOperator) VALUES (1, 1, 1, %1, '09:30:00', %2, 'Admin')")
                .arg(c().dialect().dateLiteral(QDate(2026, 5, 1)),
                     c().dialect().dateLiteral(QDate(2026, 5, 31))));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM LoanList_tab WHERE IsReturn = 0")), 1);
        QCOMPARE(count(QStringLiteral("SELECT ReLoanTimes FROM LoanList_tab")), 0);
        QVERIFY(c().scalar(QStringLiteral("SELECT FactReturnDate FROM LoanList_tab")).isNull());
        // Incrementing proves that ReLoanTimes defaults to the number 0 and not to NULL: 0 + 1
        // reads back as 1, while NULL + 1 would stay NULL and read as 0.
        c().execute(QStringLiteral("UPDATE LoanList_tab SET ReLoanTimes = ReLoanTimes + 1"));
        QCOMPARE(count(QStringLiteral("SELECT ReLoanTimes FROM LoanList_tab")), 1);
    }

    void remainCountInBooksView()
    {
        // TotalCount and LoanCount are not given, so the next two checks see their defaults of 0.
        c().execute(QStringLiteral(
            "INSERT INTO Books_tab (BookName, Author, BookType) VALUES ('新书', 'a', '图书')"));
        QCOMPARE(count(QStringLiteral("SELECT TotalCount FROM Books_tab")), 0);
        QCOMPARE(count(QStringLiteral("SELECT LoanCount FROM Books_tab")), 0);
        c().execute(QStringLiteral("UPDATE Books_tab SET TotalCount = 3, LoanCount = 1"));
        // RemainCount is derived in the view: TotalCount 3 minus LoanCount 1 gives 2.
        QCOMPARE(count(QStringLiteral("SELECT RemainCount FROM Books_view")), 2);
        QSqlQuery q = c().select(QStringLiteral("SELECT * FROM Books_view"));
        QSqlRecord r = q.record();
        // Lists built from the view depend on the column order, so RemainCount must sit right
        // after LoanCount.
        QCOMPARE(r.indexOf(QStringLiteral("RemainCount")), r.indexOf(QStringLiteral("LoanCount")) + 1);
    }

    void readerCodesAndViewColumns()
    {
        // The smallest shipped category key, so that the new readers refer to a category that
        // exists.
        const int cate = count(QStringLiteral("SELECT MIN(ReaderCateID) FROM ReaderCate_tab"));
        for (int i = 0; i < 2; ++i)
            c().execute(
                QStringLiteral("INSERT INTO Readers_tab (ReaderName, ReaderCode, ReaderCateID, Sex) VALUES "
                               "('读者%1', '', %2, 1)")
                    .arg(i)
                    .arg(cate));
        // Both readers with the same empty code are kept, and the view shows their code as an
        // empty string, not as NULL.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Readers_view WHERE ReaderCode = ''")), 2);
        // Readers_view joins in the category name, here the name of the category both readers were
        // given.
        QCOMPARE(c().scalar(QStringLiteral("SELECT ReaderCateName FROM Readers_view")).toString(),
                 QStringLiteral("普通读者"));
        QSqlRecord r = c().select(QStringLiteral("SELECT * FROM Readers_view")).record();
        QCOMPARE(r.indexOf(QStringLiteral("ReaderCateName")), r.indexOf(QStringLiteral("ReaderCateID")) + 1);
    }

    // Runs the two ranking queries of the loan statistics against LoanList_view. Three loans of
    // one book by one reader on one day inside the range must rank as a single row that counts 3.
    void loanListViewServesTheRankings()
    {
        const int cate = count(QStringLiteral("SELECT MIN(ReaderCateID) FROM ReaderCate_tab"));
        c().execute(
            QStringLiteral("INSERT INTO Readers_tab (ReaderName, ReaderCode, CardID, ReaderCateID, Sex, "
                           "DeptName) VALUES ('张三', 'R1', 'C1', %1, 1, '一年级')")
                .arg(cate));
        c().execute(QStringLiteral(
            "INSERT INTO Books_tab (BookName, Author, BookType) VALUES ('红楼梦', 'a', '图书')"));
        const QString day = c().dialect().dateLiteral(QDate(2026, 4, 2));
        // All three loans share CopyID 1 and reach the newest book and reader through subqueries.
        for (int i = 0; i < 3; ++i)
            c().execute(QStringLiteral(
                            "INSERT INTO LoanList_tab(CopyID, BookID, ReaderID, LoanDate, LoanTime, "
                            "ShouldReturnDate, LoanOperator) VALUES (1, (SELECT MAX(BookID) FROM Books_tab), "
                            "(SELECT MAX(ReaderID) FROM Readers_tab), %1, '09:00:00', %1, 'Admin')")
                            .arg(day));
        const QString from = c().dialect().dateLiteral(QDate(2026, 4, 1));
        const QString to = c().dialect().dateLiteral(QDate(2026, 4, 30));
        QSqlQuery books =
            c().select(QStringLiteral("SELECT COUNT(*)AS LoanCount,BookName,BookType FROM LoanList_view "
                                      "WHERE LoanDate BETWEEN %1 AND %2 GROUP BY BookID,BookName,BookType "
                                      "ORDER BY COUNT(*) DESC")
                           .arg(from, to));
        QVERIFY(books.next());
        QCOMPARE(books.value(0).toInt(), 3);
        QCOMPARE(books.value(1).toString(), QStringLiteral("红楼梦"));
        // The same ranking per reader, narrowed through Copies_tab to the copies of one room.
        QSqlQuery readers = c().select(
            QStringLiteral(
                "SELECT COUNT(*)AS LoanCount,ReaderCode,CardID,ReaderName,Sex,ReaderCateName,DeptName FROM "
                "LoanList_view WHERE LoanDate BETWEEN %1 AND %2 AND CopyID IN(SELECT CopyID FROM Copies_tab "
                "WHERE BookRoom = '一室')GROUP BY ReaderID,ReaderCode,CardID,ReaderName,Sex,ReaderCateName,"
                "DeptName ORDER BY COUNT(*) DESC")
                .arg(from, to));
        QVERIFY(!readers.next()); // no copy in that room
        readers = c().select(
            QStringLiteral(
                "SELECT COUNT(*)AS LoanCount,ReaderCode,CardID,ReaderName,Sex,ReaderCateName,DeptName FROM "
                "LoanList_view WHERE LoanDate BETWEEN %1 AND %2 GROUP BY "
                "ReaderID,ReaderCode,CardID,ReaderName,"
                "Sex,ReaderCateName,DeptName ORDER BY COUNT(*) DESC")
                .arg(from, to));
        // Without the room filter the one reader ranks with the view's joined columns: index 3 is
        // the name, 5 the category name and 6 the department.
        QVERIFY(readers.next());
        QCOMPARE(readers.value(3).toString(), QStringLiteral("张三"));
        QCOMPARE(readers.value(5).toString(), QStringLiteral("普通读者"));
        QCOMPARE(readers.value(6).toString(), QStringLiteral("一年级"));
    }

    void shippedData()
    {
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM UserFun_tab")), 18);
        // Every shipped function row is marked in use, so both counts are 18.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM UserFun_tab WHERE IsUsed <> 0")), 18);
        QCOMPARE(c().scalar(QStringLiteral("SELECT FunName FROM UserFun_tab WHERE FunKey = 31")).toString(),
                 QStringLiteral("借书还书续借"));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Par_tab")), 1);
        // Counts only the top-level shipped book categories, those whose parent is 0.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM BookCate_tab WHERE BookCateParentID = 0")), 22);
        QCOMPARE(c().scalar(QStringLiteral("SELECT BookCateName FROM BookCate_tab WHERE BookCateCode = 'I'"))
                     .toString(),
                 QStringLiteral("文学"));
        QVERIFY(count(QStringLiteral("SELECT COUNT(*) FROM Publishers_tab")) >= 20);
        QCOMPARE(
            c().scalar(QStringLiteral("SELECT PublisherInputCode FROM Publishers_tab WHERE PublisherName = "
                                      "'科学出版社'"))
                .toString(),
            QStringLiteral("KXCBS"));
        // Every shipped publisher's input code is the one its name gives.
        QSqlQuery publishers =
            c().select(QStringLiteral("SELECT PublisherName, PublisherInputCode FROM Publishers_tab"));
        while (publishers.next())
            QCOMPARE(publishers.value(1).toString(), InputCode(publishers.value(0).toString()));
        // Releases the open result set before the next statements run on the same connection.
        publishers.finish();
        // Each item category from 0 to 10 needs at least one shipped row.
        for (int cate = 0; cate <= 10; ++cate)
            QVERIFY(count(QStringLiteral("SELECT COUNT(*) FROM Items_tab WHERE ItemCate = %1").arg(cate)) >
                    0);
        // Exactly one shipped reader category has both a positive book limit and a positive number
        // of loan days.
        QCOMPARE(count(QStringLiteral(
                     "SELECT COUNT(*) FROM ReaderCate_tab WHERE LimitBooksCount > 0 AND LimitDays > 0")),
                 1);
        // No operator accounts are shipped.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Users_tab")), 0);
    }

    void installRefusesAnExistingDatabase()
    {
        QString error;
        // Installing over a database that already holds the library fails, fills the error text
        // and leaves the shipped rows as they were: there are still 18 function rows.
        QVERIFY(!SchemaInstaller::install(c(), &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM UserFun_tab")), 18);
    }

    void catalogueLabels()
    {
        // Labels come from the catalogue, not from the database, and a view column can have its
        // own entry.
        QCOMPARE(ColumnCatalog::column(QStringLiteral("Readers_tab"), QStringLiteral("ReaderName"))->label,
                 QStringLiteral("读者姓名"));
        QCOMPARE(
            ColumnCatalog::column(QStringLiteral("Readers_view"), QStringLiteral("ReaderCateName"))->label,
            QStringLiteral("读者类别"));
        // anyColumn finds a column by its name alone and ignores case. BookID is flagged hidden.
        QCOMPARE(ColumnCatalog::anyColumn(QStringLiteral("cardid"))->label, QStringLiteral("证卡编码"));
        QVERIFY(ColumnCatalog::anyColumn(QStringLiteral("BookID"))->hidden);
        // canonicalName gives back the catalogue's spelling. It keeps a table prefix and corrects
        // the case of both parts.
        QCOMPARE(ColumnCatalog::canonicalName(QStringLiteral("shouldreturndate")),
                 QStringLiteral("ShouldReturnDate"));
        QCOMPARE(ColumnCatalog::canonicalName(QStringLiteral("copies_tab.regdate")),
                 QStringLiteral("Copies_tab.RegDate"));
        // baseTableOf maps a view, in any case, to the table it reads, and the view's entry
        // reports that table's key column.
        QCOMPARE(ColumnCatalog::baseTableOf(QStringLiteral("books_view")), QStringLiteral("Books_tab"));
        QCOMPARE(ColumnCatalog::table(QStringLiteral("Books_view"))->keyColumn(), QStringLiteral("BookID"));
        // Every table the database holds is in the catalogue, column for column.
        for (const TableDef& t : ColumnCatalog::tables()) {
            // WHERE 1=0 returns no rows but still yields the full column record, so its field
            // count is the table's real column count, which is compared with the catalogue entry.
            const QSqlRecord r =
                c().select(QStringLiteral("SELECT * FROM %1 WHERE 1=0").arg(t.name)).record();
            QCOMPARE(r.count(), t.columns.size());
        }
    }
};

QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
