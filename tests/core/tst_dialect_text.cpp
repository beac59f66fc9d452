/*
 * Checks the SQL text each database kind's dialect produces by comparing it with fixed strings,
 * without running it. Each test gets a dialect from SqlDialect::create for a DbKind and compares
 * its text-building methods with exact expected strings. The data-driven test sends one row per
 * kind through the same calls. The schema header supplies tableCreateStatements, so the unique
 * index behind the duplicate-ignoring insert can be checked per kind. The last two tests cover the
 * static quoting helper and the mapping from a stored configuration integer to a DbKind.
 */
#include "core/SqlDialect.h"
#include "schema/SchemaDdl.h"

#include <QtTest>

using namespace dedizo;

// The SQL Server texts are fixed; no server runs here, so they are checked as text.
class TestDialectText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sqlServerTexts()
    {
        const auto d = SqlDialect::create(DbKind::SqlServer);
        QCOMPARE(d->typeText(), QStringLiteral("Microsoft SQL Server"));
        // The date literal uses slashes, pads month and day to two digits and sits inside single
        // quotes, so 7 March 2026 becomes '2026/03/07'.
        QCOMPARE(d->dateLiteral(QDate(2026, 3, 7)), QStringLiteral("'2026/03/07'"));
        // Hours, minutes and seconds are padded to two digits as well: 14:5:9 is written 14:05:09,
        // after the date and one space.
        QCOMPARE(d->dateTimeLiteral(QDateTime(QDate(2026, 3, 7), QTime(14, 5, 9))),
                 QStringLiteral("'2026/03/07 14:05:09'"));
        QCOMPARE(d->trueLiteral(), QStringLiteral("1"));
        QCOMPARE(d->falseLiteral(), QStringLiteral("0"));
        QCOMPARE(d->currentDateTimeQuery(), QStringLiteral("SELECT GETDATE()"));
        // When FactReturnDate is null the expression counts days up to the server's current time,
        // so an unreturned loan keeps growing overdue.
        QCOMPARE(d->overdueDaysExpression(),
                 QStringLiteral("DATEDIFF(DAY, ShouldReturnDate, ISNULL(FactReturnDate, GETDATE()))"));
        // The column name is put in brackets and a NULL value is replaced by an empty string
        // literal.
        QCOMPARE(d->nullToEmpty(QStringLiteral("Memo")), QStringLiteral("ISNULL([Memo], '')"));
        QCOMPARE(d->emptyTable(QStringLiteral("Readers_tab")), QStringLiteral("TRUNCATE TABLE Readers_tab"));
        // Identity-insert switching comes back as a list of statements; for this kind each list
        // holds a single SET statement.
        QCOMPARE(d->identityInsertBegin(QStringLiteral("Readers_tab")),
                 QStringList{QStringLiteral("SET IDENTITY_INSERT Readers_tab ON")});
        // The end call also receives the key column, but the SQL Server text names only the table.
        QCOMPARE(d->identityInsertEnd(QStringLiteral("ReaderCate_tab"), QStringLiteral("ReaderCateID")),
                 QStringList{QStringLiteral("SET IDENTITY_INSERT ReaderCate_tab OFF")});
        // selectTop puts "SELECT TOP n " in front of the tail it is given, and randomOrder
        // supplies NEWID() so the one row is picked at random.
        QCOMPARE(d->selectTop(1, QStringLiteral("ReaderID FROM Readers_tab ORDER BY ") + d->randomOrder()),
                 QStringLiteral("SELECT TOP 1 ReaderID FROM Readers_tab ORDER BY NEWID()"));
        // For this kind updateSecondTable yields an empty string, which is why two spaces follow
        // the first table. updateFromPart brings a FROM clause with a space on each side, placed
        // after SET.
        QCOMPARE(QStringLiteral("UPDATE Books_tab ") + d->updateSecondTable(QStringLiteral("BookCate_tab")) +
                     QStringLiteral(" SET CateName = BookCateName ") +
                     d->updateFromPart(QStringLiteral("BookCate_tab")) +
                     QStringLiteral(" WHERE CateCode = BookCateCode "),
                 QStringLiteral(
                     "UPDATE Books_tab  SET CateName = BookCateName  FROM BookCate_tab  WHERE CateCode = "
                     "BookCateCode "));
        // The join selects every column of both tables and then aliases the columns both tables
        // share (BookID, RegDate, Operator) under table-qualified quoted names, so neither table's
        // value is lost.
        QCOMPARE(d->copiesJoinSelect(),
                 QStringLiteral(
                     "SELECT Copies_tab.*, Books_tab.*, Copies_tab.BookID AS 'Copies_tab.BookID', "
                     "Copies_tab.RegDate AS 'Copies_tab.RegDate', Copies_tab.Operator AS "
                     "'Copies_tab.Operator', Books_tab.RegDate AS 'Books_tab.RegDate', Books_tab.Operator "
                     "AS 'Books_tab.Operator' FROM Copies_tab LEFT JOIN Books_tab ON Copies_tab.BookID = "
                     "Books_tab.BookID"));
        // The prefix's apostrophe is doubled in every place it appears. The query strips "prefix/"
        // from each code, keeps the leading digits and takes the maximum as an integer. For a code
        // I'2/15a the rest is 15a, PATINDEX finds the first non-digit at 3, and LEFT keeps 2
        // characters, giving 15. PATINDEX returns 0 for an all-digit rest, and the CASE then uses
        // 99 as the length.
        QCOMPARE(d->callNumberMaxQuery(QStringLiteral("I'2")),
                 QStringLiteral(
                     "SELECT MAX(CAST(LEFT(REPLACE(BookCode, 'I''2/', ''), CASE PATINDEX('%[^0-9]%', "
                     "REPLACE(BookCode, 'I''2/', '')) WHEN 0 THEN 99 ELSE PATINDEX('%[^0-9]%', "
                     "REPLACE(BookCode, 'I''2/', '')) END - 1)AS INT))FROM Copies_tab WHERE BookCode LIKE "
                     "'I''2/%'"));
    }

    // What a kind writes for a title search through a searched column's
    // index, for the transaction's writer lock and for the tables the
    // program makes itself.
    void searchAndCatalogueTexts_data()
    {
        // Each row gives the kind as an int, because DbKind itself is not used as a data column.
        // narrows is what searchTableNarrows answers for the text. The two contains columns are
        // written with and without a search table name.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("narrows");
        QTest::addColumn<QString>("throughSearchTable");
        QTest::addColumn<QString>("withoutSearchTable");
        QTest::addColumn<bool>("locksWriters");
        QTest::addColumn<QString>("serialKey");
        QTest::addColumn<QString>("createDatabase");
        // The search-table form keeps the LIKE on the column itself as well as the rowid subquery,
        // so the subquery only narrows the candidate rows and the outer LIKE still decides.
        const QString fileSearch = QStringLiteral(
            "(BookID IN (SELECT rowid FROM Books_search WHERE BookName LIKE '%O''Hara%') AND BookName LIKE "
            "'%O''Hara%')");
        QTest::newRow("file") << int(DbKind::File) << "O'Hara" << true << fileSearch
                              << "BookName LIKE '%O''Hara%'" << true << "id INTEGER PRIMARY KEY AUTOINCREMENT"
                              << "CREATE DATABASE [Catalogue DB]";
        // A text for which searchTableNarrows answers false still gets the two-part form when a
        // search table is named. The percent sign inside the text passes into the pattern
        // unchanged.
        QTest::newRow("file, short text")
            << int(DbKind::File) << "a%b" << false
            << "(BookID IN (SELECT rowid FROM Books_search WHERE BookName LIKE "
               "'%a%b%') AND BookName LIKE '%a%b%')"
            << "BookName LIKE '%a%b%'" << true << "id INTEGER PRIMARY KEY AUTOINCREMENT"
            << "CREATE DATABASE [Catalogue DB]";
        // PostgreSQL gives the same text with or without a search table: the column is cast to
        // text and matched with ILIKE, with the escape character set to empty.
        QTest::newRow("PostgreSQL") << int(DbKind::PostgreSql) << "O'Hara" << false
                                    << "BookName::text ILIKE '%O''Hara%' ESCAPE ''"
                                    << "BookName::text ILIKE '%O''Hara%' ESCAPE ''" << false
                                    << "id SERIAL PRIMARY KEY"
                                    << "CREATE DATABASE Catalogue DB";
        // SQL Server also ignores the search table. Only the file kind reports that a transaction
        // locks writers.
        QTest::newRow("SQL Server") << int(DbKind::SqlServer) << "O'Hara" << false
                                    << "BookName LIKE '%O''Hara%'"
                                    << "BookName LIKE '%O''Hara%'" << false
                                    << "id INT IDENTITY(1,1) PRIMARY KEY"
                                    << "CREATE DATABASE [Catalogue DB]";
    }
    void searchAndCatalogueTexts()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        const auto d = SqlDialect::create(DbKind(kind));
        const QString key = QStringLiteral("BookID");
        const QString column = QStringLiteral("BookName");
        // QTEST compares the call's result with the named column of the current data row.
        QTEST(d->searchTableNarrows(text), "narrows");
        QTEST(d->indexedContains(key, column, text, QStringLiteral("Books_search")), "throughSearchTable");
        // An empty search-table name gives the plain condition for each of the three kinds.
        QTEST(d->indexedContains(key, column, text, QString()), "withoutSearchTable");
        QTEST(d->transactionLocksWriters(), "locksWriters");
        QTEST(d->serialKeyColumn(QStringLiteral("id")), "serialKey");
        QTEST(d->createDatabase(QStringLiteral("Catalogue DB")), "createDatabase");
    }

    // The titles of the copies a search picks: PostgreSQL reads the
    // subquery once into an array and looks each key up.
    void keysAmongASubquery()
    {
        // The %1 here is part of the LIKE pattern, not a placeholder; the subquery text is passed
        // through unchanged into every expected form.
        const QString sub = QStringLiteral("SELECT BookID FROM Copies_tab WHERE BookBarCode LIKE '%1%'");
        const QList<QPair<DbKind, QString>> expected{
            {DbKind::File, QStringLiteral("BookID IN(") + sub + QLatin1Char(')')},
            {DbKind::PostgreSql, QStringLiteral("BookID = ANY(ARRAY(") + sub + QStringLiteral("))")},
            {DbKind::SqlServer, QStringLiteral("BookID IN(") + sub + QLatin1Char(')')}};
        // Structured bindings unpack each pair into the kind and its expected text.
        for (const auto& [kind, text] : expected)
            QCOMPARE(SqlDialect::create(kind)->keyAmong(QStringLiteral("BookID"), sub), text);
    }

    // A second row with the same values of a unique index writes nothing: the
    // index ignores it there (IGNORE_DUP_KEY), elsewhere ON CONFLICT does.
    void insertUnlessPresentTexts()
    {
        const QStringList columns{QStringLiteral("TakeID"), QStringLiteral("BarCode"),
                                  QStringLiteral("CopyID")};
        const QStringList unique{QStringLiteral("TakeID"), QStringLiteral("BarCode")};
        // For SQL Server the insert carries no conflict clause. A duplicate is dropped by the
        // IGNORE_DUP_KEY unique index checked below.
        QCOMPARE(SqlDialect::create(DbKind::SqlServer)
                     ->insertUnlessPresent(QStringLiteral("StockTakeScan_tab"), columns, unique),
                 QStringLiteral("INSERT INTO StockTakeScan_tab (TakeID, BarCode, CopyID) VALUES (?, ?, ?)"));
        // The file and PostgreSQL kinds add ON CONFLICT, naming the unique columns in the order
        // given, and do nothing on a duplicate.
        for (DbKind kind : {DbKind::File, DbKind::PostgreSql})
            QCOMPARE(
                SqlDialect::create(kind)->insertUnlessPresent(QStringLiteral("StockTakeScan_tab"), columns,
                                                              unique),
                QStringLiteral("INSERT INTO StockTakeScan_tab (TakeID, BarCode, CopyID) VALUES (?, ?, ?) ON "
                               "CONFLICT (TakeID, BarCode) DO NOTHING"));
        // tableCreateStatements returns a list, and contains needs one statement to match this
        // text exactly.
        QVERIFY(
            tableCreateStatements(QStringLiteral("StockTakeScan_tab"), DbKind::SqlServer)
                .contains(QStringLiteral("CREATE UNIQUE INDEX UX_StockTakeScan_tab_1 ON StockTakeScan_tab "
                                         "(TakeID,BarCode) WITH (IGNORE_DUP_KEY = ON)")));
        // The PostgreSQL index carries no IGNORE_DUP_KEY option, since its insert handles
        // duplicates itself.
        QVERIFY(tableCreateStatements(QStringLiteral("StockTakeScan_tab"), DbKind::PostgreSql)
                    .contains(QStringLiteral(
                        "CREATE UNIQUE INDEX UX_StockTakeScan_tab_1 ON StockTakeScan_tab (TakeID,BarCode)")));
    }

    void quoteDoublesInnerQuotes()
    {
        // Each inner apostrophe is doubled and the whole text is wrapped in single quotes. A null
        // QString gives just the two quotes.
        QCOMPARE(SqlDialect::quote(QStringLiteral("O'Brien's")), QStringLiteral("'O''Brien''s'"));
        QCOMPARE(SqlDialect::quote(QString()), QStringLiteral("''"));
    }

    void kindFromConfigValue()
    {
        // Stored value 0 maps to the file kind, 2 to PostgreSQL and 1 to SQL Server.
        QCOMPARE(dbKindFromConfigValue(0), DbKind::File);
        QCOMPARE(dbKindFromConfigValue(2), DbKind::PostgreSql);
        QCOMPARE(dbKindFromConfigValue(1), DbKind::SqlServer);
        // A value outside those three, such as -7, also maps to SQL Server.
        QCOMPARE(dbKindFromConfigValue(-7), DbKind::SqlServer);
    }
};

// The dialects need no GUI, so a core application is enough to run the slots.
QTEST_GUILESS_MAIN(TestDialectText)
#include "tst_dialect_text.moc"
