/*
 * Checks drivingTableCount. When a join and a condition cannot change how many rows a list
 * statement gives, the function rewrites the statement as a COUNT(*) over its driving table.
 * Otherwise it returns an empty string. The data rows build real list statements with the
 * program's own builders (LoanListSelect, SQLBuilder::SQL, BooksSelect, ReadersSelect) and add
 * hand-written joins, each paired with the count text it should give. The one-argument call judges
 * names by the program's tables and views. factsDecide passes a RowSourceFacts instead, and its
 * two callbacks alone decide which joins and column names are accepted.
 */
#include "core/DrivingTableCount.h"
#include "core/QueryTexts.h"
#include "core/SQLBuilder.h"
#include "core/SqlDialects.h"

#include <QtTest>

using namespace dedizo;

// Which list statements are counted over their driving table alone, read
// from the statement's text with the column catalogue's facts.
class TestDrivingTableCount : public QObject
{
    Q_OBJECT

    static QString withRoom(const QString& select, const QString& room)
    {
        // WhereAlways works on a list of lines, so the statement is split on newlines, given the
        // extra condition and joined back.
        QStringList lines = select.split(QLatin1Char('\n'));
        SQLBuilder::WhereAlways(lines, room);
        return lines.join(QLatin1Char('\n'));
    }
    static QString loans(const QString& condition)
    {
        // The SQLite dialect is used for the loan list; the PostgreSQL row below shows the count
        // comes out the same.
        return LoanListSelect(condition, true, SqliteDialect());
    }
    static QString copies(const QString& condition)
    {
        // The copies list is the dialect's copies-and-titles join followed by the condition as
        // SQLBuilder::SQL places it.
        return SQLBuilder::SQL(SqliteDialect().copiesJoinSelect(), condition);
    }
    static QString roomOfCopies()
    {
        // The subquery reads one table and names only copy columns, so a statement carrying it can
        // still be counted.
        return QStringLiteral("CopyID IN(SELECT CopyID FROM Copies_tab WHERE BookRoom = '一室')");
    }

private Q_SLOTS:
    void counted_data()
    {
        QTest::addColumn<QString>("select");
        QTest::addColumn<QString>("expected"); // empty: counted over the whole statement

        // Every name in this condition is a column of the loan table, so the count needs neither
        // the join nor the select list.
        const QString open = QStringLiteral("IsReturn = 0 AND ShouldReturnDate <= '2026-12-13'");
        // The counted form keeps the condition exactly as written after "\nWHERE ", with the
        // driving table alone in FROM.
        QTest::newRow("overdue list")
            << loans(open) << QStringLiteral("SELECT COUNT(*) FROM LoanList_tab\nWHERE ") + open;
        QTest::newRow("overdue list on PostgreSQL")
            << LoanListSelect(open, true, PostgresDialect())
            << QStringLiteral("SELECT COUNT(*) FROM LoanList_tab\nWHERE ") + open;
        // An added condition wraps the original one in parentheses and follows it with
        // SQLBuilder's separator. The count keeps both parts.
        QTest::newRow("overdue list in a room")
            << withRoom(loans(open), roomOfCopies())
            << QStringLiteral("SELECT COUNT(*) FROM LoanList_tab\nWHERE (") + open + QStringLiteral(")") +
                   SQLBuilder::separator() + roomOfCopies();
        // With no condition the builder writes 1=1, and the count keeps it.
        QTest::newRow("without a condition")
            << loans({}) << QStringLiteral("SELECT COUNT(*) FROM LoanList_tab\nWHERE 1=1");
        // The quoted literal holds a parenthesis and an OR, so the reader has to skip literals
        // when judging parentheses. Every name outside the quotes is still a loan column.
        const QString filter = QStringLiteral("(LoanOperator LIKE '%a) OR (ReaderName%' OR BookID = 5) AND "
                                              "NOT CopyID BETWEEN 1 AND 9 AND LoanDate IS NOT NULL");
        QTest::newRow("a filter on loan columns")
            << loans(filter) << QStringLiteral("SELECT COUNT(*) FROM LoanList_tab\nWHERE ") + filter;
        // Function calls and casts over loan columns do not stop the count.
        const QString functions = QStringLiteral("COALESCE(FactReturnDate, '') = '' AND LOWER(LoanOperator) "
                                                 "= 'x' AND CAST(ReLoanTimes AS INTEGER) > 0");
        QTest::newRow("functions of loan columns")
            << loans(functions) << QStringLiteral("SELECT COUNT(*) FROM LoanList_tab\nWHERE ") + functions;
        // Names from the reader or title side, or the computed ExceedDays, need the join, so no
        // count text is produced.
        QTest::newRow("a filter on a reader column")
            << loans(QStringLiteral("ReaderName = '甲'")) << QString();
        QTest::newRow("a filter on a title column")
            << loans(QStringLiteral("BookName = '史记'")) << QString();
        QTest::newRow("a filter on the computed days")
            << loans(QStringLiteral("ExceedDays > 3")) << QString();
        // Quoted names, comments, unknown names and names qualified by another table name all make
        // the reader refuse.
        QTest::newRow("a quoted name") << loans(QStringLiteral("\"IsReturn\" = 0")) << QString();
        QTest::newRow("a comment") << loans(QStringLiteral("IsReturn = 0 -- x")) << QString();
        QTest::newRow("a block comment") << loans(QStringLiteral("IsReturn = 0 /* x */")) << QString();
        QTest::newRow("an unknown name") << loans(QStringLiteral("Nothing = 0")) << QString();
        QTest::newRow("a name qualified by the derived table")
            << loans(QStringLiteral("X.IsReturn = 0")) << QString();
        // A subquery that refers to the outer row's column cannot be judged on its own table, so
        // it is refused.
        QTest::newRow("a subquery reaching out of its table")
            << loans(QStringLiteral("EXISTS (SELECT 1 FROM Copies_tab WHERE Copies_tab.CopyID = LoanListID)"))
            << QString();
        QTest::newRow("a subquery of two tables")
            << loans(QStringLiteral("CopyID IN (SELECT CopyID FROM Copies_tab, Books_tab)")) << QString();
        // Grouping, a union and an unterminated literal each change or hide the row count, and
        // each gives an empty result.
        QTest::newRow("grouped") << loans(QStringLiteral("1=1 GROUP BY CopyID")) << QString();
        QTest::newRow("a union") << loans(QStringLiteral("1=1 UNION SELECT * FROM LoanList_tab"))
                                 << QString();
        QTest::newRow("a literal left open") << loans(QStringLiteral("LoanOperator = 'x")) << QString();

        // The copies list: copies with their title's columns.
        const QString room = QStringLiteral("BookRoom = '一室' AND Copies_tab.BookID > 3");
        // BookRoom belongs to the copies table, and BookID qualified with the driving table is
        // unambiguous, so the copies list is counted over Copies_tab.
        QTest::newRow("copies list") << copies(room)
                                     << QStringLiteral("SELECT COUNT(*) FROM Copies_tab\nWHERE ") + room;
        QTest::newRow("copies list on a title column")
            << copies(QStringLiteral("BookName LIKE '%数%'")) << QString();
        // An unqualified BookID exists in both joined tables, so the reader cannot tell which one
        // is meant and refuses.
        QTest::newRow("copies list on a name of both tables")
            << copies(QStringLiteral("BookID = 3")) << QString();
        // The quoted alias comes from the copies join's select list and is no table column, so it
        // is refused.
        QTest::newRow("copies list on an alias")
            << copies(QStringLiteral("\"Copies_tab.BookID\" = 3")) << QString();
        // Single tables and the edited views.
        const QString titles =
            QStringLiteral("BookID IN(SELECT BookID FROM Copies_tab WHERE BookRoom = '一室')");
        // The titles list drives from Books_view, and its subquery names only one table.
        QTest::newRow("titles list") << BooksSelect(titles)
                                     << QStringLiteral("SELECT COUNT(*) FROM Books_view\nWHERE ") + titles;
        // section keeps only the text before "\nORDER BY", so the statement ends with its
        // condition as the count expects.
        QTest::newRow("readers list")
            << ReadersSelect(QStringLiteral("ReaderCateName = '学生'"))
                   .section(QStringLiteral("\nORDER BY"), 0, 0)
            << QStringLiteral("SELECT COUNT(*) FROM Readers_view\nWHERE ReaderCateName = '学生'");

        // Joins that could drop or repeat rows.
        const QString key = QStringLiteral("\nWHERE CopyID > 0");
        // An inner join can drop loans that have no matching copy, so it is not counted.
        QTest::newRow("inner join")
            << QStringLiteral("SELECT * FROM LoanList_tab JOIN Copies_tab ON LoanList_tab.CopyID = "
                              "Copies_tab.CopyID") +
                   key
            << QString();
        // A left join that is not on the joined table's key may repeat loan rows.
        QTest::newRow("left join not on the key")
            << QStringLiteral(
                   "SELECT LoanListID FROM LoanList_tab LEFT JOIN Copies_tab ON LoanList_tab.BookID "
                   "= Copies_tab.BookID") +
                   key
            << QString();
        // A left join on Copies_tab's key gives at most one copy per loan, whichever side of the
        // equals sign each column stands on, so the count runs over the loan table alone.
        QTest::newRow("left join on the key")
            << QStringLiteral("SELECT LoanListID FROM LoanList_tab LEFT OUTER JOIN Copies_tab ON "
                              "Copies_tab.CopyID = LoanList_tab.CopyID\nWHERE LoanListID > 0")
            << QStringLiteral("SELECT COUNT(*) FROM LoanList_tab\nWHERE LoanListID > 0");
        // The same join refuses once the condition names CopyID, which both tables have.
        QTest::newRow("left join on the key, a name of both tables")
            << QStringLiteral("SELECT LoanListID FROM LoanList_tab LEFT OUTER JOIN Copies_tab ON "
                              "Copies_tab.CopyID = LoanList_tab.CopyID") +
                   key
            << QString();
        // The joined view can hold several rows per key, so rows could repeat.
        QTest::newRow("left join of a view of several rows per key")
            << QStringLiteral("SELECT CopyID FROM Copies_tab LEFT JOIN LoanList_view ON Copies_tab.CopyID = "
                              "LoanList_view.LoanListID") +
                   key
            << QString();
        // A table joined twice, a join nested on the right and an alias of the driving table are
        // all refused.
        QTest::newRow("a table joined twice")
            << QStringLiteral(
                   "SELECT LoanListID FROM (LoanList_tab LEFT JOIN Copies_tab ON LoanList_tab.CopyID "
                   "= Copies_tab.CopyID) LEFT JOIN Copies_tab ON LoanList_tab.CopyID = "
                   "Copies_tab.CopyID\nWHERE LoanListID > 0")
            << QString();
        QTest::newRow("a join nested on the right")
            << QStringLiteral(
                   "SELECT LoanListID FROM LoanList_tab LEFT JOIN (Copies_tab LEFT JOIN Books_tab ON "
                   "Copies_tab.BookID = Books_tab.BookID) ON LoanList_tab.CopyID = "
                   "Copies_tab.CopyID\nWHERE LoanListID > 0")
            << QString();
        QTest::newRow("an alias of the driving table")
            << QStringLiteral("SELECT LoanListID FROM LoanList_tab L\nWHERE LoanListID > 0") << QString();
        // DISTINCT and an aggregate already change the number of rows, so no count over the table
        // is produced.
        QTest::newRow("distinct rows")
            << QStringLiteral("SELECT DISTINCT ReaderID FROM LoanList_tab\nWHERE ReaderID > 0") << QString();
        QTest::newRow("an aggregate")
            << QStringLiteral("SELECT COUNT(*) FROM LoanList_tab\nWHERE ReaderID > 0") << QString();
        // Derived tables are refused whether they rename a column, select every column or carry
        // their own condition.
        QTest::newRow("a derived table renaming a loan column")
            << QStringLiteral(
                   "SELECT * FROM ( SELECT LoanList_tab.CopyID AS BookID FROM LoanList_tab ) AS X\n"
                   "WHERE BookID = 1")
            << QString();
        QTest::newRow("a derived table of every column")
            << QStringLiteral("SELECT * FROM ( SELECT * FROM LoanList_tab ) AS X\nWHERE CopyID = 1")
            << QString();
        QTest::newRow("a derived table with its own condition")
            << QStringLiteral(
                   "SELECT * FROM ( SELECT CopyID FROM LoanList_tab WHERE IsReturn = 0 ) AS X\nWHERE "
                   "CopyID = 1")
            << QString();
    }
    void counted()
    {
        QFETCH(QString, select);
        QFETCH(QString, expected);
        // An empty expected string means the function must decline.
        QCOMPARE(drivingTableCount(select), expected);
    }

    // Names given by the caller's facts, any letter case.
    void factsDecide()
    {
        // Only table b, in any letter case, has a unique key, id.
        RowSourceFacts facts;
        facts.uniqueKey = [](const QString& t) {
            return t.compare(QLatin1String("b"), Qt::CaseInsensitive) == 0 ? QStringLiteral("id") : QString();
        };
        // Only column x of table a, in any letter case, is known to the facts.
        facts.hasColumn = [](const QString& t, const QString& c) {
            return t.compare(QLatin1String("a"), Qt::CaseInsensitive) == 0 &&
                   c.compare(QLatin1String("x"), Qt::CaseInsensitive) == 0;
        };
        // The join on b's key is accepted although the text writes b.ID and a.X in other cases.
        // The count writes its keywords in upper case and keeps the table and the condition as
        // written.
        QCOMPARE(drivingTableCount(QStringLiteral("select a.x from A left join B on b.ID = a.X\nwhere X = 1"),
                                   facts),
                 QStringLiteral("SELECT COUNT(*) FROM A\nWHERE X = 1"));
        // Table c has no unique key in the facts, so the same statement shape joined to C is
        // refused.
        QCOMPARE(drivingTableCount(QStringLiteral("select a.x from A left join C on c.id = a.x\nwhere x = 1"),
                                   facts),
                 QString());
    }
};

// drivingTableCount works on strings alone, so no application object is created.
QTEST_APPLESS_MAIN(TestDrivingTableCount)
#include "tst_drivingtablecount.moc"
