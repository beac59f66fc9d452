/*
 * Checks, on each database kind, how the dates and text the program writes are stored and read
 * back. Each test runs inside an admin session opened by init and closed by cleanup, and sends SQL
 * through c(), with kind-specific pieces from the dialect d(). Loans written by lend() in the
 * circulation desk's date form are compared by overdue days, BETWEEN ranges and equality with
 * dialect date literals. Dataset tests go through append, setValue and post and expect
 * FieldValueError for bad dates or over-long text. The last tests record the statements sent over
 * the connection to check that appending fetches no rows and that ValueExists uses an index.
 */
#include "core/DatabaseError.h"
#include "core/Dataset.h"
#include "core/DbUtils.h"
#include "schema/SchemaDdl.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TableDatasets.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestSession.h"

#include <QtTest>

using namespace dedizo;

// What the databases keep of the values the program writes: dates in one
// form, text within its column's limit. Both kinds must agree.
class TestStoredValues : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDatabase> m_db;
    // Both pointers are handed to the session helpers in init and cleanup.
    std::unique_ptr<test::ScriptedPrompts> m_prompts;
    Connection& c() { return m_db->connection(); }
    const SqlDialect& d() { return c().dialect(); }
    // A NULL result, such as MAX over an empty table, converts to 0.
    int count(const QString& sql) { return c().scalar(sql).toInt(); }
    // The slash form the circulation desk writes, for example 2024/01/02.
    static QString slash(const QDate& date) { return date.toString(QStringLiteral("yyyy/MM/dd")); }

    // The loan statement of the circulation desk, dates as the desk writes them.
    int lend(int copyId, const QString& loanDate, const QString& due)
    {
        // Every loan is for book 1 and reader 1 at 10:00. The first arg fills %1 with copyId, and
        // the second fills %2 and %3 with the two dates.
        c().execute(QStringLiteral("INSERT INTO LoanList_tab(CopyID, BookID, ReaderID, LoanDate, LoanTime,"
                                   "ShouldReturnDate, LoanOperator)VALUES(%1, 1, 1, '%2', '10:00:00', '%3', "
                                   "'Admin')")
                        .arg(copyId)
                        .arg(loanDate, due));
        // Returns the new loan's id, read back as the largest LoanListID in the table.
        return count(QStringLiteral("SELECT MAX(LoanListID) FROM LoanList_tab"));
    }

private Q_SLOTS:
    // The row counts below expect the session to give each test a readers table with none of the
    // rows the test writes.
    void init() { test::startAdminSession(m_db, m_prompts); }
    void cleanup() { test::endSession(m_db, m_prompts); }

    // Loans, renewals and returns written with "yyyy/MM/dd" texts, a bound
    // date-time and a "T" date-time give the same overdue days and BETWEEN
    // counts on both kinds.
    void circulationDatesAgreeOnEveryKind()
    {
        const QDate today = QDate::currentDate();
        // Loan 1, due at today-5, is not returned and so is overdue.
        const int overdue = lend(1, slash(today.addDays(-20)), slash(today.addDays(-5)));
        const int renewed = lend(2, slash(today.addDays(-10)), slash(today.addDays(20)));
        // The renewal moves the due date by 15 days in SQL through the dialect's addDays, so loan
        // 2 becomes due at today+35, and ReLoanDate is set to today.
        c().execute(
            QStringLiteral("UPDATE LoanList_tab SET ShouldReturnDate = %1, ReLoanTimes = ReLoanTimes + "
                           "1, ReLoanDate = '%2' WHERE LoanListID = %3")
                .arg(d().addDays(QStringLiteral("ShouldReturnDate"), QStringLiteral("15")), slash(today))
                .arg(renewed));
        const int returned = lend(3, slash(today.addDays(-30)), slash(today.addDays(-10)));
        // Loan 3, due at today-10, is returned at today-4.
        c().execute(
            QStringLiteral("UPDATE LoanList_tab SET IsReturn = 1, FactReturnDate = '%1', FactReturnTime "
                           "= '14:05:09', ReturnOperator = 'Admin' WHERE LoanListID = %2")
                .arg(slash(today.addDays(-4)))
                .arg(returned));
        // Loan 4 binds LoanDate as a QDateTime at today-3, 14:05:09, and ShouldReturnDate as a
        // "yyyy-MM-ddT09:30:00" text for tomorrow.
        c().execute(
            QStringLiteral("INSERT INTO LoanList_tab (CopyID, BookID, ReaderID, LoanDate, LoanTime, "
                           "ShouldReturnDate, LoanOperator) VALUES (4, 1, 1, ?, '14:05:09', ?, 'Admin')"),
            {QVariant(QDateTime(today.addDays(-3), QTime(14, 5, 9))),
             QVariant(today.addDays(1).toString(QStringLiteral("yyyy-MM-dd")) +
                      QStringLiteral("T09:30:00"))});

        QSqlQuery q = c().select(QStringLiteral("SELECT %1 FROM LoanList_tab ORDER BY LoanListID")
                                     .arg(d().overdueDaysExpression()));
        QList<int> days;
        while (q.next()) {
            // A NULL here would mean the expression could not read a stored value as a date.
            QVERIFY(!q.value(0).isNull());
            days << q.value(0).toInt();
        }
        // The expected values fit the days from the due date to the return date, or to today when
        // not returned: 5 for due at today-5, -35 for due at today+35, 6 for due at today-10 and
        // returned at today-4, and -1 for due tomorrow.
        QCOMPARE(days, (QList<int>{5, -35, 6, -1}));
        Q_UNUSED(overdue);

        // Counts the rows whose column lies in an inclusive range given by dialect date literals.
        auto between = [&](const QString& column, const QDate& from, const QDate& to) {
            return count(QStringLiteral("SELECT COUNT(*) FROM LoanList_tab WHERE %1 BETWEEN %2 AND %3")
                             .arg(column, d().dateLiteral(from), d().dateLiteral(to)));
        };
        // Loan dates today-20 and today-10 are in range; today-30 and today-3 are not.
        QCOMPARE(between(QStringLiteral("LoanDate"), today.addDays(-20), today.addDays(-10)), 2);
        // A one-day range still matches loan 4, whose LoanDate was bound with a time of day, so
        // that time does not push it past the upper bound.
        QCOMPARE(between(QStringLiteral("LoanDate"), today.addDays(-3), today.addDays(-3)), 1);
        // The due dates today+35 and today+1 fall inside the range; the two past due dates do not.
        QCOMPARE(between(QStringLiteral("ShouldReturnDate"), today, today.addDays(40)), 2);
        QCOMPARE(between(QStringLiteral("FactReturnDate"), today.addDays(-4), today), 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM LoanList_tab WHERE ReLoanDate = %1")
                           .arg(d().dateLiteral(today))),
                 1);
        // Every stored date reads back as the day it was written.
        QCOMPARE(
            QDate::fromString(
                c().scalar(QStringLiteral("SELECT ShouldReturnDate FROM LoanList_tab WHERE LoanListID = %1")
                               .arg(renewed))
                    .toString()
                    .left(10),
                Qt::ISODate),
            today.addDays(35));
    }

    // What names no day is refused by the database on both kinds.
    void statementsWithoutADateAreRefused_data()
    {
        // Each value goes into the SQL text as it stands, so the quoted ones are texts and the "a
        // number" row has no quotes.
        QTest::addColumn<QString>("value");
        QTest::newRow("text") << "'abc'";
        QTest::newRow("no such day") << "'2024/02/30'";
        QTest::newRow("no such month") << "'2024-13-01'";
        QTest::newRow("a number") << "20240131";
        QTest::newRow("a date followed by text") << "'2024-01-31x'";
    }
    void statementsWithoutADateAreRefused()
    {
        QFETCH(QString, value);
        // A loan with a valid due date, so the refused update has a row to change.
        const int loan = lend(1, QStringLiteral("2024/01/02"), QStringLiteral("2024/02/01"));
        // Both an UPDATE and an INSERT carrying the value must throw DatabaseError.
        QVERIFY_THROWS_EXCEPTION(
            DatabaseError, c().execute(QStringLiteral("UPDATE LoanList_tab SET ShouldReturnDate = %1 WHERE "
                                                      "LoanListID = %2")
                                           .arg(value)
                                           .arg(loan)));
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                 c().execute(QStringLiteral("INSERT INTO Readers_tab (ReaderName, BirthDate) "
                                                            "VALUES ('x', %1)")
                                                 .arg(value)));
        // The refused insert left no reader behind.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Readers_tab")), 0);
        // The refused update left the due date at 2024-02-01.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM LoanList_tab WHERE ShouldReturnDate = %1")
                           .arg(d().dateLiteral(QDate(2024, 2, 1)))),
                 1);
    }

    // A dataset writes any usual spelling of a date in the stored form and
    // refuses, naming the field, what is no date.
    void datasetNormalisesAndRefusesDates()
    {
        // ReadersQuery is the readers dataset from the test table set.
        Dataset& r = test::tables().ReadersQuery;
        r.open();
        // Any existing reader category serves; MIN picks one.
        const int category = count(QStringLiteral("SELECT MIN(ReaderCateID) FROM ReaderCate_tab"));
        // Unpadded slashes, ISO with "T" and a time, and slashes with a time just before midnight.
        // Each must be stored as 2001-02-03 without moving to another day.
        const QStringList spellings{QStringLiteral("2001/2/3"), QStringLiteral("2001-02-03T08:00:00"),
                                    QStringLiteral("2001/02/03 23:59:59")};
        for (const QString& s : spellings) {
            r.append();
            r.setValue(QStringLiteral("ReaderName"), s);
            r.setValue(QStringLiteral("ReaderCateID"), category);
            r.setValue(QStringLiteral("BirthDate"), s);
            r.post();
            // Reading the value back after post gives the date itself, whatever spelling was
            // entered.
            QCOMPARE(r.value(QStringLiteral("BirthDate")).toDate(), QDate(2001, 2, 3));
        }
        // Equality with a plain date literal matches all three rows, so none of them was stored
        // with a time part.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Readers_tab WHERE BirthDate = %1")
                           .arg(d().dateLiteral(QDate(2001, 2, 3)))),
                 3);
        r.append();
        r.setValue(QStringLiteral("ReaderName"), QStringLiteral("坏日期"));
        r.setValue(QStringLiteral("ReaderCateID"), category);
        r.setValue(QStringLiteral("BirthDate"), QStringLiteral("明年"));
        // post must throw FieldValueError naming BirthDate and carrying the message for an invalid
        // birth date.
        try {
            r.post();
            QFAIL("a text that is no date was saved");
        } catch (const FieldValueError& e) {
            QCOMPARE(e.field(), QStringLiteral("BirthDate"));
            QCOMPARE(e.message(), QStringLiteral("出生日期不是有效的日期。"));
        }
        // After the refusal the dataset stays in Insert with focus on the bad field, so the entry
        // can still be corrected; cancel then discards it.
        QCOMPARE(r.state(), Dataset::State::Insert);
        QCOMPARE(r.focusField(), QStringLiteral("BirthDate"));
        r.cancel();
        // Only the three valid readers were written.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Readers_tab")), 3);
    }

    // Text longer than its column is refused the same way on both kinds, with
    // a message that names the field and its limit: by a dataset before the
    // database sees it, and by the database for any other statement.
    void overlongTextIsRefused()
    {
        Dataset& r = test::tables().ReadersQuery;
        r.open();
        const int category = count(QStringLiteral("SELECT MIN(ReaderCateID) FROM ReaderCate_tab"));
        auto save = [&](const QString& name) {
            r.append();
            r.setValue(QStringLiteral("ReaderName"), name);
            r.setValue(QStringLiteral("ReaderCateID"), category);
            r.post();
        };
        // 20 ASCII characters are accepted.
        save(QString(20, QLatin1Char('a')));
        // 20 CJK characters of one UTF-16 unit each are accepted.
        save(QString(20, QChar(0x6D4B)));
        QString supplementary; // 20 characters of two UTF-16 units each
        for (int i = 0; i < 20; ++i)
            supplementary += QString::fromUcs4(U"\U00020000");
        // This name is 40 UTF-16 units long and is still accepted, so the limit counts characters,
        // not code units.
        save(supplementary);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Readers_tab")), 3);
        try {
            // 25 characters are refused before the database sees them, and the message gives both
            // the limit and the 25 characters entered.
            save(QString(25, QChar(0x6D4B)));
            QFAIL("an over-long name was saved");
        } catch (const FieldValueError& e) {
            QCOMPARE(e.field(), QStringLiteral("ReaderName"));
            QCOMPARE(e.message(), QStringLiteral("读者姓名最多 20 个字符（输入了 25 个）。"));
        }
        QCOMPARE(r.state(), Dataset::State::Insert);
        r.cancel();
        // Editing: only the changed field counts.
        r.first();
        // Memo is set to 51 characters, which post refuses.
        r.setValue(QStringLiteral("Memo"), QString(51, QLatin1Char('m')));
        QVERIFY_THROWS_EXCEPTION(FieldValueError, r.post());
        r.cancel();
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Readers_tab")), 3);

        // Runs a statement and returns the message of the FieldValueError it raises, or "accepted"
        // when it runs through. Any other exception leaves the lambda.
        auto refused = [&](const std::function<void()>& statement) -> QString {
            try {
                statement();
            } catch (const FieldValueError& e) {
                return e.message();
            }
            return QStringLiteral("accepted");
        };
        const QString longName(25, QLatin1Char('n'));
        // When the database's own check refuses the value, the message names the field and its
        // limit but not the entered length. This holds for a literal and for a bound value alike.
        QCOMPARE(refused([&] {
                     c().execute(
                         QStringLiteral("INSERT INTO Readers_tab (ReaderName) VALUES ('%1')").arg(longName));
                 }),
                 QStringLiteral("读者姓名最多 20 个字符。"));
        QCOMPARE(refused([&] {
                     c().execute(QStringLiteral("INSERT INTO Readers_tab (ReaderName) VALUES (?)"),
                                 {longName});
                 }),
                 QStringLiteral("读者姓名最多 20 个字符。"));
        QCOMPARE(refused([&] {
                     // The first statement binds an empty string and must go through, so the
                     // message compared is the one for the 21-character ISBNISSN insert.
                     c().execute(QStringLiteral("UPDATE Books_tab SET BookName = ?"), {QString()});
                     c().execute(QStringLiteral("INSERT INTO Books_tab (BookName, ISBNISSN) VALUES ('b', ?)"),
                                 {QString(21, QLatin1Char('9'))});
                 }),
                 QStringLiteral("ISBN/ISSN最多 20 个字符。"));
        // CardStore is created from the statement for this kind, so its CardID limit is checked as
        // well.
        c().execute(cardStoreCreateStatement(m_db->kind()));
        QCOMPARE(refused([&] {
                     c().execute(QStringLiteral("INSERT INTO CardStore (CardID) VALUES (?)"), {longName});
                 }),
                 QStringLiteral("卡号最多 20 个字符。"));
        // None of the refused statements added a reader.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Readers_tab")), 3);
    }

    // Appending a row reads nothing of the table, however long it is: the
    // only statements are the write and the re-read of the new row.
    void appendReadsNoRows()
    {
        // Fills Books_tab with 5000 rows, using generate_series on PostgreSQL and a recursive CTE
        // on the other kind.
        c().execute(
            QStringLiteral("INSERT INTO Books_tab (BookName, Author, BookType) ") +
            (m_db->kind() == DbKind::PostgreSql
                 ? QStringLiteral("SELECT 'b' || g, 'a', '图书' FROM generate_series(1, 5000) AS g")
                 : QStringLiteral("WITH RECURSIVE s(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM s WHERE g "
                                  "< 5000) SELECT 'b' || g, 'a', '图书' FROM s")));
        Dataset ds;
        // With pages of 50 rows, open reads only part of the 5000.
        ds.setPageSize(50);
        ds.setSql(QStringLiteral("SELECT * FROM Books_view\nWHERE 1=1\nORDER BY BookName"));
        ds.open();
        QStringList statements;
        // From here on, every statement sent over the connection is recorded.
        c().setStatementObserver([&](const QString& sql) { statements << sql; });
        ds.append();
        // append must send no statement at all.
        QVERIFY2(statements.isEmpty(), qPrintable(statements.join(QLatin1Char('\n'))));
        // The count includes the new row (5000 + 1) while fewer than 1000 rows have been fetched,
        // so the count is not reached by reading the table.
        QCOMPARE(ds.recordCount(), 5001);
        QVERIFY(ds.fetchedCount() < 1000);
        ds.setValue(QStringLiteral("BookName"), QStringLiteral("新书"));
        ds.setValue(QStringLiteral("Author"), QStringLiteral("a"));
        ds.setValue(QStringLiteral("BookType"), QStringLiteral("图书"));
        ds.post();
        // The observer is removed before the checks, so the count query below is not recorded.
        c().setStatementObserver({});
        // Each statement sent by post is either the INSERT or a read keyed on BookID, which
        // re-reads the new row.
        for (const QString& sql : std::as_const(statements))
            QVERIFY2(sql.contains(QStringLiteral("BookID = ")) || sql.startsWith(QStringLiteral("INSERT")),
                     qPrintable(sql));
        // post did not fetch the rest of the table either.
        QVERIFY(ds.fetchedCount() < 1000);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Books_tab WHERE BookName = '新书'")), 1);
    }

    // Codes compare without regard to letter case on every kind, as on SQL
    // Server's usual collation: the updates from a second table, the
    // call-number maximum, the card store and the lookups of the record rules.
    void lettersCompareWithoutCase()
    {
        // The book's CateCode and Publisher are in lower case; the codes in the lookup tables are
        // in upper case.
        c().execute(QStringLiteral("INSERT INTO Books_tab (BookName, Author, BookType, CateCode, Publisher) "
                                   "VALUES ('b', 'a', '图书', 'tp311', 'abc出版社')"));
        c().execute(QStringLiteral("INSERT INTO BookCate_tab (BookCateParentID, BookCateCode, BookCateName) "
                                   "VALUES (0, 'TP311', '程序设计')"));
        c().execute(QStringLiteral("INSERT INTO Publishers_tab (PublisherName, PublisherPlace) VALUES "
                                   "('ABC出版社', '北京')"));
        // The syntax for updating from a second table differs by kind, so the dialect supplies the
        // pieces around SET. The join condition matches only if the comparison ignores case.
        c().execute(QStringLiteral("UPDATE Books_tab ") +
                    d().updateSecondTable(QStringLiteral("BookCate_tab")) +
                    QStringLiteral(" SET CateName = BookCateName ") +
                    d().updateFromPart(QStringLiteral("BookCate_tab")) +
                    QStringLiteral(" WHERE CateCode = BookCateCode "));
        c().execute(QStringLiteral("UPDATE Books_tab ") +
                    d().updateSecondTable(QStringLiteral("Publishers_tab")) +
                    QStringLiteral(" SET PublishPlace = PublisherPlace ") +
                    d().updateFromPart(QStringLiteral("Publishers_tab")) +
                    QStringLiteral(" WHERE Publisher = PublisherName "));
        QCOMPARE(c().scalar(QStringLiteral("SELECT CateName FROM Books_tab")).toString(),
                 QStringLiteral("程序设计"));
        QCOMPARE(c().scalar(QStringLiteral("SELECT PublishPlace FROM Books_tab")).toString(),
                 QStringLiteral("北京"));

        // Two call numbers under the same prefix, spelled in different cases.
        c().execute(QStringLiteral("INSERT INTO Copies_tab (BookID, BookBarCode, BookCode) VALUES "
                                   "(1, 'X1', 'tp311/7'), (1, 'X2', 'TP311/3')"));
        // Either spelling of the prefix matches 'tp311/7', giving 7 as the highest number.
        QCOMPARE(c().scalar(d().callNumberMaxQuery(QStringLiteral("TP311"))).toInt(), 7);
        QCOMPARE(c().scalar(d().callNumberMaxQuery(QStringLiteral("tp311"))).toInt(), 7);

        c().execute(cardStoreCreateStatement(m_db->kind()));
        c().execute(QStringLiteral("INSERT INTO CardStore (CardID) VALUES ('K1a')"));
        // ValueExists finds 'K1a' when given 'k1A'.
        QVERIFY(ValueExists(QStringLiteral("k1A"), QStringLiteral("CardID"), QStringLiteral("CardStore")));
        QVERIFY(
            ValueExists(QStringLiteral("x2"), QStringLiteral("BookBarCode"), QStringLiteral("Copies_tab")));
        QVERIFY(
            !ValueExists(QStringLiteral("x3"), QStringLiteral("BookBarCode"), QStringLiteral("Copies_tab")));
        // A plain WHERE comparison also ignores case.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Books_tab WHERE CateCode = 'TP311'")), 1);
        // The card store refuses a second card whose id differs only in case.
        QVERIFY_THROWS_EXCEPTION(
            DatabaseError, c().execute(QStringLiteral("INSERT INTO CardStore (CardID) VALUES ('k1A')")));
    }

    // The lookups of the record rules use an index on every kind, not a
    // scan of the whole table.
    void valueExistsUsesAnIndex()
    {
        // 20000 copies of book 1, with barcodes 'B1' to 'B20000'.
        const QString series =
            m_db->kind() == DbKind::PostgreSql
                ? QStringLiteral("SELECT 1, 'B' || g FROM generate_series(1, 20000) AS g")
                : QStringLiteral("WITH RECURSIVE s(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM s WHERE g < "
                                 "20000) SELECT 1, 'B' || g FROM s");
        c().execute(QStringLiteral("INSERT INTO Books_tab (BookID, BookName) VALUES (1, 'b')"));
        c().execute(QStringLiteral("INSERT INTO Copies_tab (BookID, BookBarCode) ") + series);
        // ANALYZE gives the planner statistics for the new rows before the plan is requested.
        c().execute(QStringLiteral("ANALYZE"));
        QString lookup;
        // Only the last statement that ValueExists sends is kept.
        c().setStatementObserver([&](const QString& sql) { lookup = sql; });
        // The lower-case 'b12345' must find 'B12345', so the lookup ignores case and must still
        // use an index.
        QVERIFY(ValueExists(QStringLiteral("b12345"), QStringLiteral("BookBarCode"),
                            QStringLiteral("Copies_tab")));
        c().setStatementObserver({});
        QVERIFY(lookup.contains(QStringLiteral("Copies_tab")));
        // The captured statement is explained with the form of EXPLAIN that this kind uses.
        QSqlQuery q =
            c().select((m_db->kind() == DbKind::PostgreSql ? QStringLiteral("EXPLAIN ")
                                                           : QStringLiteral("EXPLAIN QUERY PLAN ")) +
                       lookup);
        QStringList plan;
        while (q.next())
            plan << q.value(q.record().count() - 1).toString();
        const QString text = plan.join(QLatin1Char('\n'));
        QVERIFY2(text.contains(QStringLiteral("index"), Qt::CaseInsensitive), qPrintable(text));
        // A sequential scan on PostgreSQL shows up as "Seq Scan".
        QVERIFY2(!text.contains(QStringLiteral("Seq Scan")), qPrintable(text));
    }
};

// Runs the tests under an application object without a GUI.
QTEST_GUILESS_MAIN(TestStoredValues)
#include "tst_storedvalues.moc"
