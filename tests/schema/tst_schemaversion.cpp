/*
 * Covers the layout version kept in SchemaVersion_tab and what prepareLibraryDatabase does with
 * it. The upgrade steps form one ascending list that ends at currentSchemaVersion; a current
 * database passes with an empty message, and an older one is upgraded in place. Each upgrade test
 * takes a fresh database back to an older layout by dropping or rebuilding what a later step adds
 * and by writing the older number. It then runs prepareLibraryDatabase and checks the added
 * objects, the kept rows and that nothing is duplicated. Newer, zero or negative numbers, a
 * database without the library's tables, and a file that is empty or not a database are refused
 * with a message instead. Where the file database (SQLite) and PostgreSQL differ, the tests take
 * separate paths.
 */
#include "core/ConfiguredDatabase.h"
#include "core/Connection.h"
#include "schema/SchemaDdl.h"
#include "schema/SchemaVersion.h"
#include "tests/support/OlderSchema.h"
#include "tests/support/TestDatabase.h"

#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

using namespace dedizo;

// The layout version every library database carries, and what the programs
// do with databases of other versions.
class TestSchemaVersion : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDatabase> m_db;
    Connection& c() { return m_db->connection(); }
    // The single version number the database stores.
    int version() { return c().scalar(QStringLiteral("SELECT Version FROM SchemaVersion_tab")).toInt(); }

    // The function row of `key` in its category, with a closed rights row for the operator.
    void expectClosedFunction(int key, int category, const QString& name, int user)
    {
        QCOMPARE(
            c().scalar(QStringLiteral("SELECT FunName FROM UserFun_tab WHERE FunKey = %1 AND FunCate = %2")
                           .arg(key)
                           .arg(category))
                .toString(),
            name);
        // There must be exactly one rights row for that operator, and it must be closed (IsOpen =
        // 0), so the upgrade grants nothing on its own.
        QCOMPARE(c().scalar(QStringLiteral(
                                "SELECT COUNT(*) FROM UserAccredit_tab a JOIN UserFun_tab f ON a.FunID = "
                                "f.FunID WHERE f.FunKey = %1 AND a.UserID = %2 AND a.IsOpen = 0")
                                .arg(key)
                                .arg(user))
                     .toInt(),
                 1);
    }

    // Counts the index of the standard-number key, 0 or 1. PostgreSQL folds unquoted names to
    // lower case in pg_indexes, while sqlite_master keeps the case the index was created with,
    // hence the two spellings.
    int standardNumberIndexes()
    {
        return c()
            .scalar(m_db->kind() == DbKind::PostgreSql
                        ? QStringLiteral("SELECT COUNT(*) FROM pg_indexes "
                                         "WHERE indexname = 'ix_books_tab_isbnkey'")
                        : QStringLiteral("SELECT COUNT(*) FROM sqlite_master "
                                         "WHERE type = 'index' AND name = 'IX_Books_tab_ISBNKey'"))
            .toInt();
    }

private slots:
    void init() { m_db = std::make_unique<test::TestDatabase>(); }
    void cleanup() { m_db.reset(); }

    void stepsAreOneListInOrder()
    {
        // Starting at 1 means the first step must be above 1. Version 1 is the base layout, which
        // no step builds.
        int previous = 1;
        for (const SchemaUpgradeStep& step : schemaUpgradeSteps()) {
            // Versions must rise strictly, so no two steps share a version and none is out of
            // order.
            QVERIFY(step.version > previous);
            QVERIFY(!step.what.isEmpty());
            QVERIFY(step.apply);
            previous = step.version;
        }
        // The current version is the version of the last step. With no steps it would be 1.
        QCOMPARE(currentSchemaVersion(), previous);
    }

    void newDatabaseCarriesTheCurrentVersion()
    {
        QCOMPARE(version(), currentSchemaVersion());
        // readSchemaState sees Current, and prepareLibraryDatabase returns an empty string,
        // meaning there is nothing to report and nothing to do.
        QCOMPARE(readSchemaState(c()).state, SchemaState::Current);
        QCOMPARE(prepareLibraryDatabase(c()), QString());
    }

    // A database of version 2 has no index of the ISBN/ISSN key; an import
    // run may have made it already: the upgrade makes it once either way.
    void olderDatabaseGetsTheStandardNumberIndex_data()
    {
        QTest::addColumn<bool>("madeByAnImport");
        QTest::newRow("missing") << false;
        QTest::newRow("made by an import") << true;
    }

    void olderDatabaseGetsTheStandardNumberIndex()
    {
        QFETCH(bool, madeByAnImport);
        // A fresh database already has the index in both rows. Only the "missing" row drops it.
        QCOMPARE(standardNumberIndexes(), 1);
        if (!madeByAnImport)
            c().execute(QStringLiteral("DROP INDEX IX_Books_tab_ISBNKey"));
        // Writing 2 makes readSchemaState report Older, which makes prepareLibraryDatabase run the
        // steps above 2.
        c().execute(QStringLiteral("UPDATE SchemaVersion_tab SET Version = 2"));
        QCOMPARE(readSchemaState(c()).state, SchemaState::Older);
        QCOMPARE(prepareLibraryDatabase(c()), QString());
        QCOMPARE(version(), currentSchemaVersion());
        // There is still exactly one index in both rows: the step creates it when it is missing
        // and leaves an existing one alone instead of failing or adding a second.
        QCOMPARE(standardNumberIndexes(), 1);
    }

    // A database of version 9 searches only the titles' names and input
    // codes through an index; the upgrade indexes every text the books
    // list's quick search offers, over the titles already there and those
    // written after.
    void olderDatabaseGetsTheSearchIndexOfEveryQuickSearch()
    {
        // Only the file database has an FTS5 search table with triggers. PostgreSQL searches
        // through trigram indexes, so each kind is taken back to version 9 in its own way.
        const bool file = m_db->kind() == DbKind::File;
        const QStringList added{"ISBNISSN", "Author", "Keywords", "SeriesName"};
        // Inserted before the downgrade, so the upgrade must index a title that is already
        // present.
        c().execute(QStringLiteral("INSERT INTO Books_tab (BookName, Author, SeriesName, BookType) VALUES "
                                   "('呐喊', '鲁迅著', '人民文学丛书', '图书')"));
        if (file) {
            // The three triggers tied to Books_tab_search are dropped first, because they refer to
            // the search table that is about to be replaced.
            for (const char* trigger : {"insert", "delete", "update"})
                c().execute(QStringLiteral("DROP TRIGGER Books_tab_search_%1").arg(QLatin1String(trigger)));
            c().execute(QStringLiteral("DROP TABLE Books_tab_search"));
            // Rebuilds the version-9 search table over just BookName and BookInputCode, with
            // Books_tab as its external content. The 'rebuild' command then fills it from the rows
            // already in Books_tab.
            c().execute(QStringLiteral("CREATE VIRTUAL TABLE Books_tab_search USING fts5(BookName, "
                                       "BookInputCode, content='Books_tab', "
                                       "content_rowid='BookID', tokenize='trigram')"));
            c().execute(QStringLiteral("INSERT INTO Books_tab_search (Books_tab_search) VALUES ('rebuild')"));
        } else {
            // On PostgreSQL, version 9 lacks the trigram index of each added column.
            for (const QString& column : added)
                c().execute(QStringLiteral("DROP INDEX IX_Books_tab_%1_trgm").arg(column));
        }
        c().execute(QStringLiteral("UPDATE SchemaVersion_tab SET Version = 9"));
        QCOMPARE(prepareLibraryDatabase(c()), QString());
        QCOMPARE(version(), currentSchemaVersion());
        // Inserted after the upgrade, to show that later writes also reach the search index.
        c().execute(QStringLiteral("INSERT INTO Books_tab (BookName, Author, SeriesName, BookType) VALUES "
                                   "('彷徨', '鲁迅著', '北京文库', '图书')"));
        if (file) {
            const auto found = [&](const QString& column, const QString& text) {
                return c()
                    .scalar(QStringLiteral("SELECT COUNT(*) FROM Books_tab_search WHERE %1 LIKE '%%2%'")
                                .arg(column, text))
                    .toInt();
            };
            // Both titles share the author, so 2 means the old row was reindexed and the new one
            // was indexed on insert.
            QCOMPARE(found(QStringLiteral("Author"), QStringLiteral("鲁迅著")), 2);
            // Each series text sits in one row only, one written before the upgrade and one after,
            // so each search gives 1.
            QCOMPARE(found(QStringLiteral("SeriesName"), QStringLiteral("文学丛")), 1);
            QCOMPARE(found(QStringLiteral("SeriesName"), QStringLiteral("北京文")), 1);
            QCOMPARE(found(QStringLiteral("BookName"), QStringLiteral("呐喊")),
                     0); // two characters: no trigram
        } else {
            // PostgreSQL reports index names in lower case, so the expected names are lowered
            // before comparing. On failure the message lists the names that were found.
            QStringList names;
            QSqlQuery q = c().select(QStringLiteral(
                "SELECT indexname FROM pg_indexes WHERE tablename = 'books_tab' AND indexname LIKE '%trgm'"));
            while (q.next())
                names << q.value(0).toString();
            for (const QString& column : added)
                QVERIFY2(names.contains(QStringLiteral("ix_books_tab_%1_trgm").arg(column.toLower())),
                         qPrintable(names.join(',')));
        }
    }

    // A database of version 5 has the expected copies of stock-taking
    // referencing their session (checked row by row at every start); the
    // upgrade drops the reference and keeps the rows and their unique index.
    void olderDatabaseLosesTheReferenceOfExpectedCopies()
    {
        // The constraint is named so that PostgreSQL can add it with ALTER TABLE.
        const QString fk = QStringLiteral("FK_StockTakeItem_tab_TakeID");
        if (m_db->kind() == DbKind::PostgreSql) {
            c().execute(QStringLiteral("ALTER TABLE StockTakeItem_tab ADD CONSTRAINT %1 FOREIGN KEY (TakeID) "
                                       "REFERENCES StockTake_tab(TakeID)")
                            .arg(fk));
        } else {
            // SQLite cannot add a foreign key to an existing table, so the table is dropped and
            // rebuilt from its own create statements, with the TakeID column definition rewritten
            // to carry the reference.
            c().execute(QStringLiteral("DROP TABLE StockTakeItem_tab"));
            for (QString sql : tableCreateStatements(QStringLiteral("StockTakeItem_tab"), DbKind::File))
                c().execute(sql.replace(QStringLiteral("TakeID INTEGER NOT NULL"),
                                        QStringLiteral("TakeID INTEGER NOT NULL CONSTRAINT %1 REFERENCES "
                                                       "StockTake_tab(TakeID)")
                                            .arg(fk)));
        }
        c().execute(
            QStringLiteral("INSERT INTO StockTake_tab (TakeName, TakeState) VALUES ('一室', '进行中')"));
        const int take = c().scalar(QStringLiteral("SELECT MAX(TakeID) FROM StockTake_tab")).toInt();
        const QString item = QStringLiteral("INSERT INTO StockTakeItem_tab (TakeID, CopyID) VALUES (%1, %2)");
        // Two expected copies of one session. These rows must survive the upgrade.
        c().execute(item.arg(take).arg(1));
        c().execute(item.arg(take).arg(2));
        // While the reference stands, a session key with no StockTake_tab row is refused.
        QVERIFY_THROWS_EXCEPTION(std::exception, c().execute(item.arg(take + 1).arg(1)));
        c().execute(QStringLiteral("UPDATE SchemaVersion_tab SET Version = 5"));
        QCOMPARE(prepareLibraryDatabase(c()), QString());
        QCOMPARE(version(), currentSchemaVersion());
        // Both rows are kept: the count is 2.
        QCOMPARE(
            c().scalar(QStringLiteral("SELECT COUNT(*) FROM StockTakeItem_tab WHERE TakeID = %1").arg(take))
                .toInt(),
            2);
        c().execute(item.arg(take + 1).arg(1));                                       // no reference
        QVERIFY_THROWS_EXCEPTION(std::exception, c().execute(item.arg(take).arg(1))); // still unique
        // After the upgrade the database reads as Current, so the next start runs nothing.
        QCOMPARE(readSchemaState(c()).state, SchemaState::Current);
    }

    // A database from before the overdue notices gets their tables, the function and a closed rights row
    // per operator; one set back to that version with the tables already there gets no second row.
    void olderDatabaseGetsTheOverdueNotices_data()
    {
        QTest::addColumn<bool>("alreadyThere");
        QTest::newRow("missing") << false;
        QTest::newRow("already there") << true;
    }

    void olderDatabaseGetsTheOverdueNotices()
    {
        QFETCH(bool, alreadyThere);
        // The operator exists before the upgrade, so the step has someone to write a rights row
        // for.
        c().execute(
            QStringLiteral("INSERT INTO Users_tab(UserCode, UserName, UserPwd) VALUES ('wang', '王', 'x')"));
        const int wang =
            c().scalar(QStringLiteral("SELECT UserID FROM Users_tab WHERE UserCode = 'wang'")).toInt();
        // Only the "missing" row removes the notice tables and the function. The other row keeps
        // them and just writes the older version.
        if (!alreadyThere)
            test::dropOverdueNotices(c());
        // Version 7 comes before the notices, so the state is Older.
        c().execute(QStringLiteral("UPDATE SchemaVersion_tab SET Version = 7"));
        QCOMPARE(readSchemaState(c()).state, SchemaState::Older);
        QCOMPARE(prepareLibraryDatabase(c()), QString());
        QCOMPARE(version(), currentSchemaVersion());
        if (!alreadyThere) // a fresh database gives the rights of its shipped functions to no one
            expectClosedFunction(33, 3, QStringLiteral("催还通知"), wang);
        // There is one function row for key 33 in both rows: the step does not insert it again
        // when it is present.
        QCOMPARE(c().scalar(QStringLiteral("SELECT COUNT(*) FROM UserFun_tab WHERE FunKey = 33")).toInt(), 1);
        // A 3000-character text is stored, so the text column is not limited below that length.
        c().execute(QStringLiteral("INSERT INTO NoticeText_tab (NoticeKind, NoticeText) VALUES ('逾期', ?)"),
                    {QString(3000, QChar(0x50ac))});
        // The notice tables accept a row after the upgrade, and SentNo keeps the value written, 2.
        c().execute(QStringLiteral(
            "INSERT INTO NoticeSent_tab (LoanListID, NoticeKind, SentNo) VALUES (1, '逾期', 2)"));
        QCOMPARE(c().scalar(QStringLiteral("SELECT SentNo FROM NoticeSent_tab")).toInt(), 2);
        // One text per kind of notice.
        QVERIFY_THROWS_EXCEPTION(
            std::exception, c().execute(QStringLiteral(
                                "INSERT INTO NoticeText_tab (NoticeKind, NoticeText) VALUES ('逾期', 'x')")));
    }

    // A database of version 3 has no reader password column; the upgrade adds it with its length check.
    void olderDatabaseGetsTheReaderPasswordColumn()
    {
        // A reader row is present, so the column is added to a table that already holds data.
        c().execute(QStringLiteral("INSERT INTO Readers_tab (ReaderName, CardID) VALUES ('张三', 'C1')"));
        // Dropping the column and then writing 3 gives the layout from before reader passwords.
        c().execute(QStringLiteral("ALTER TABLE Readers_tab DROP COLUMN ReaderPwd"));
        c().execute(QStringLiteral("UPDATE SchemaVersion_tab SET Version = 3"));
        QCOMPARE(prepareLibraryDatabase(c()), QString());
        QCOMPARE(version(), currentSchemaVersion());
        // A value the size of a slow digest fits the new column and reads back unchanged.
        c().execute(QStringLiteral("UPDATE Readers_tab SET ReaderPwd = ?"), {test::slowDigestSizedText()});
        QCOMPARE(
            c().scalar(QStringLiteral("SELECT ReaderPwd FROM Readers_tab WHERE CardID = 'C1'")).toString(),
            test::slowDigestSizedText());
        // The column's length check refuses 129 characters.
        QVERIFY_THROWS_EXCEPTION(std::exception,
                                 c().execute(QStringLiteral("UPDATE Readers_tab SET ReaderPwd = ?"),
                                             {QString(129, QLatin1Char('x'))}));
        // Lists and editors of readers never see it.
        QVERIFY(!c().database().record(QStringLiteral("Readers_view")).contains(QStringLiteral("ReaderPwd")));
    }

    // A database from before the promotion has no promotion tables nor
    // function 24; one set back to that version with them keeps them and
    // gets no second function row.
    void olderDatabaseGetsThePromotion_data()
    {
        QTest::addColumn<bool>("alreadyThere");
        QTest::newRow("missing") << false;
        QTest::newRow("already there") << true;
    }

    void olderDatabaseGetsThePromotion()
    {
        QFETCH(bool, alreadyThere);
        // This row shows whether the tables were kept: it survives only in the "already there"
        // row.
        c().execute(QStringLiteral("INSERT INTO Promotion_tab (ReaderCount) VALUES (3)"));
        if (!alreadyThere) {
            // PromotionMove_tab is dropped before Promotion_tab, and the rights rows of function
            // 24 are deleted before the function row itself.
            c().execute(QStringLiteral("DROP TABLE PromotionMove_tab"));
            c().execute(QStringLiteral("DROP TABLE Promotion_tab"));
            c().execute(QStringLiteral("DELETE FROM UserAccredit_tab WHERE FunID IN (SELECT FunID FROM "
                                       "UserFun_tab WHERE FunKey = 24)"));
            c().execute(QStringLiteral("DELETE FROM UserFun_tab WHERE FunKey = 24"));
        }
        c().execute(QStringLiteral("UPDATE SchemaVersion_tab SET Version = 5"));
        QCOMPARE(prepareLibraryDatabase(c()), QString());
        QCOMPARE(version(), currentSchemaVersion());
        // There is exactly one function row for key 24 either way.
        QCOMPARE(c().scalar(QStringLiteral("SELECT COUNT(*) FROM UserFun_tab WHERE FunKey = 24")).toInt(), 1);
        // The row from the start is kept when the tables were already there (1) and absent when
        // the step created them (0).
        QCOMPARE(c().scalar(QStringLiteral("SELECT COUNT(*) FROM Promotion_tab")).toInt(),
                 alreadyThere ? 1 : 0);
        c().execute(QStringLiteral("INSERT INTO Promotion_tab (ReaderCount) VALUES (1)"));
        // The new promotion's key, used by the move rows below.
        const int id = c().scalar(QStringLiteral("SELECT MAX(PromotionID) FROM Promotion_tab")).toInt();
        c().execute(QStringLiteral("INSERT INTO PromotionMove_tab (PromotionID, ReaderID, OldDeptName, "
                                   "NewDeptName) VALUES (?, 1, '初一(1)班', '初二(1)班')"),
                    {id});
        // A reader is moved once per promotion.
        QVERIFY_THROWS_EXCEPTION(
            std::exception,
            c().execute(QStringLiteral("INSERT INTO PromotionMove_tab (PromotionID, ReaderID) "
                                       "VALUES (?, 1)"),
                        {id}));
    }

    // A database of version 5 has no card expiry: the upgrade adds it to readers and categories,
    // the readers' view shows it, the file database keeps the dates in their stored form.
    void olderDatabaseGetsTheCardExpiry()
    {
        // A category whose name the check below filters on. The insert after it adds one reader
        // per category row, so filtering on this name picks exactly one of those readers.
        c().execute(QStringLiteral("INSERT INTO ReaderCate_tab (ReaderCateName) VALUES ('学生')"));
        c().execute(
            QStringLiteral("INSERT INTO Readers_tab (ReaderName, CardID, ReaderCateID) SELECT '张三', "
                           "'C1', ReaderCateID FROM ReaderCate_tab"));
        // removeCardExpiry takes the layout back so that Readers_view has no ExpiryDate, as
        // checked below.
        test::removeCardExpiry(c());
        c().execute(QStringLiteral("UPDATE SchemaVersion_tab SET Version = 5"));
        // WHERE 1 = 0 fetches only the column list.
        const QString viewColumns = QStringLiteral("SELECT * FROM Readers_view WHERE 1 = 0");
        QVERIFY(!c().select(viewColumns).record().contains(QStringLiteral("ExpiryDate")));
        QCOMPARE(prepareLibraryDatabase(c()), QString());
        QCOMPARE(version(), currentSchemaVersion());
        QVERIFY(c().select(viewColumns).record().contains(QStringLiteral("ExpiryDate")));
        // Existing readers keep their row and category and get a NULL expiry.
        QCOMPARE(c().scalar(QStringLiteral("SELECT COUNT(*) FROM Readers_view WHERE CardID = 'C1' AND "
                                           "ReaderCateName = '学生' AND ExpiryDate IS NULL"))
                     .toInt(),
                 1);
        // The loans view still answers after the readers' view has changed. With no loans it
        // counts 0.
        QCOMPARE(c().scalar(QStringLiteral("SELECT COUNT(*) FROM LoanList_view")).toInt(), 0);
        // Typed with slashes, kept as a date; no day, refused.
        c().execute(QStringLiteral("UPDATE Readers_tab SET ExpiryDate = '2025/07/31'"));
        c().execute(QStringLiteral("UPDATE ReaderCate_tab SET ExpiryDate = '2026/08/31'"));
        // The value typed with slashes reads back as the same calendar day.
        QCOMPARE(c().scalar(QStringLiteral("SELECT ExpiryDate FROM Readers_tab")).toDate(),
                 QDate(2025, 7, 31));
        QCOMPARE(c().scalar(QStringLiteral("SELECT ExpiryDate FROM ReaderCate_tab")).toDate(),
                 QDate(2026, 8, 31));
        QVERIFY_THROWS_EXCEPTION(
            std::exception, c().execute(QStringLiteral("UPDATE Readers_tab SET ExpiryDate = '2025/02/30'")));
        // A second run finds the columns there and changes nothing.
        c().execute(QStringLiteral("UPDATE SchemaVersion_tab SET Version = 5"));
        QCOMPARE(prepareLibraryDatabase(c()), QString());
        QCOMPARE(c().scalar(QStringLiteral("SELECT ExpiryDate FROM Readers_tab")).toDate(),
                 QDate(2025, 7, 31));
    }

    void olderDatabaseIsUpgradedKeepingItsRows()
    {
        // The operator is created while the layout is current, and the database is then taken back
        // to version 1 around it.
        c().execute(
            QStringLiteral("INSERT INTO Users_tab(UserCode, UserName, UserPwd) VALUES ('wang', '王', 'x')"));
        const int wang =
            c().scalar(QStringLiteral("SELECT UserID FROM Users_tab WHERE UserCode = 'wang'")).toInt();
        test::makeSchemaVersionOne(c());
        const SchemaCheck before = readSchemaState(c());
        QCOMPARE(before.state, SchemaState::Older);
        // before.version carries the number read, here 1.
        QCOMPARE(before.version, 1);
        // The old column refuses a slow digest.
        QVERIFY_THROWS_EXCEPTION(
            std::exception,
            c().execute(QStringLiteral("UPDATE Users_tab SET UserPwd = ?"), {test::slowDigestSizedText()}));

        QCOMPARE(prepareLibraryDatabase(c()), QString());
        QCOMPARE(version(), currentSchemaVersion());
        // The upgrade keeps the operator's key and adds no rows: there is still one operator.
        QCOMPARE(c().scalar(QStringLiteral("SELECT UserID FROM Users_tab WHERE UserCode = 'wang'")).toInt(),
                 wang);
        QCOMPARE(c().scalar(QStringLiteral("SELECT COUNT(*) FROM Users_tab")).toInt(), 1);
        // After the upgrade the widened password column takes a slow digest.
        c().execute(QStringLiteral("UPDATE Users_tab SET UserPwd = ? WHERE UserID = ?"),
                    {test::slowDigestSizedText(), wang});
        QCOMPARE(c().scalar(QStringLiteral("SELECT UserPwd FROM Users_tab WHERE UserID = %1").arg(wang))
                     .toString(),
                 test::slowDigestSizedText());
        // New operators still get the next key; an over-long value is still refused.
        c().execute(QStringLiteral("INSERT INTO Users_tab(UserCode, UserName) VALUES ('li', '李')"));
        // A new operator's key is above the kept one, so key numbering continues past the kept
        // rows.
        QVERIFY(c().scalar(QStringLiteral("SELECT UserID FROM Users_tab WHERE UserCode = 'li'")).toInt() >
                wang);
        QVERIFY_THROWS_EXCEPTION(std::exception,
                                 c().execute(QStringLiteral("UPDATE Users_tab SET UserPwd = ?"),
                                             {QString(129, QLatin1Char('x'))}));
        // Stock-taking and the school year's promotion arrived with their
        // tables, their function and a closed rights row for each operator.
        const struct
        {
            // Each entry gives a function's key, category and name, and the tables that arrived
            // with it.
            int key;
            int category;
            const char* name;
            QStringList tables;
        } functions[] = {
            {14, 1, "书刊盘点", {"StockTake_tab", "StockTakeItem_tab", "StockTakeScan_tab"}},
            {24, 2, "学年升级", {"Promotion_tab", "PromotionMove_tab"}},
        };
        for (const auto& f : functions) {
            for (const QString& table : f.tables)
                QVERIFY2(c().tableExists(table), qPrintable(table));
            // Function rows are matched on key and category together.
            QCOMPARE(c().scalar(QStringLiteral(
                                    "SELECT FunName FROM UserFun_tab WHERE FunKey = %1 AND FunCate = %2")
                                    .arg(f.key)
                                    .arg(f.category))
                         .toString(),
                     QString::fromUtf8(f.name));
            // Each function has one closed rights row for the operator created before the upgrade.
            QCOMPARE(c().scalar(QStringLiteral(
                                    "SELECT COUNT(*) FROM UserAccredit_tab a JOIN UserFun_tab f ON a.FunID = "
                                    "f.FunID WHERE f.FunKey = %1 AND a.UserID = %2 AND a.IsOpen = 0")
                                    .arg(f.key)
                                    .arg(wang))
                         .toInt(),
                     1);
        }
        // Stock-taking and the overdue notices arrived with their tables,
        // their functions and a closed rights row for each operator.
        for (const char* table :
             {"StockTake_tab", "StockTakeItem_tab", "StockTakeScan_tab", "NoticeSent_tab", "NoticeText_tab"})
            QVERIFY2(c().tableExists(QLatin1String(table)), table);
        expectClosedFunction(14, 1, QStringLiteral("书刊盘点"), wang);
        expectClosedFunction(33, 3, QStringLiteral("催还通知"), wang);
        // A second start finds nothing to do.
        QCOMPARE(readSchemaState(c()).state, SchemaState::Current);
    }

    void newerOrUnknownVersionIsRefused_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("said");
        // The newer case expects the message to name the current version. 0 and -3 are not
        // versions at all and get the unknown-version wording.
        QTest::newRow("newer") << QString::number(currentSchemaVersion() + 1)
                               << QStringLiteral("比本程序能使用的版本 %1 新").arg(currentSchemaVersion());
        QTest::newRow("zero") << QStringLiteral("0") << QStringLiteral("无法识别");
        QTest::newRow("negative") << QStringLiteral("-3") << QStringLiteral("无法识别");
    }
    void newerOrUnknownVersionIsRefused()
    {
        QFETCH(QString, value);
        QFETCH(QString, said);
        // The value is appended as text, so "-3" goes in as a negative number.
        c().execute(QStringLiteral("UPDATE SchemaVersion_tab SET Version = ") + value);
        const QString problem = prepareLibraryDatabase(c());
        QVERIFY2(problem.contains(said), qPrintable(problem));
        // libraryDatabaseProblem reports the same message that prepareLibraryDatabase returned.
        QCOMPARE(libraryDatabaseProblem(c()), problem);
        // A refused database keeps its version number untouched.
        QCOMPARE(c().scalar(QStringLiteral("SELECT Version FROM SchemaVersion_tab")).toString(), value);
    }

    void databaseWithoutTheLibraryIsNotOurs()
    {
        // Without Par_tab the database is refused as not belonging to this system, before any
        // version is considered.
        c().execute(QStringLiteral("DROP TABLE Par_tab"));
        const QString problem = prepareLibraryDatabase(c());
        QVERIFY2(problem.startsWith(QStringLiteral("不是本系统的数据库：")), qPrintable(problem));
        // The message names the database with native path separators.
        QVERIFY(problem.contains(QDir::toNativeSeparators(m_db->params().database)));
    }

    void emptyOrForeignFileIsRefusedBeforeConnecting_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("said");
        QTest::newRow("zero bytes") << QByteArray() << QStringLiteral("（文件是空的）");
        QTest::newRow("text") << QByteArray("not a database\n") << QStringLiteral("（不是数据库文件）");
    }
    void emptyOrForeignFileIsRefusedBeforeConnecting()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, said);
        // QTemporaryDir removes the directory and the file when the test ends.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("DedIzo.DB"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        // The header check reads only the file, before any connection is made. Both cases share
        // one opening and differ in the ending, which tells an empty file from one that is not a
        // database.
        const QString problem = fileDatabaseHeaderProblem(file);
        QVERIFY2(problem.startsWith(QStringLiteral("不是本系统的数据库：")), qPrintable(problem));
        QVERIFY2(problem.endsWith(said), qPrintable(problem));
        // A file that does not exist is not a header problem, so the result is an empty string.
        QCOMPARE(fileDatabaseHeaderProblem(dir.filePath(QStringLiteral("none.DB"))), QString());
    }
};

QTEST_GUILESS_MAIN(TestSchemaVersion)
#include "tst_schemaversion.moc"
