/*
 * Qt Test cases for the database connection layer, each run against a fresh test::TestDatabase
 * that is either a file database or a PostgreSQL server. They cover connecting from Config.ini
 * through DataModule::ConnDB and the error prompt on failure, quoting of backslashes, selectOnce
 * against bound selects, savepoints and writes held for the next statement, several scalars sent
 * in one request, caching of the server clock per transaction, lost-connection detection and
 * reconnection, and ParManager reading parameters on every call. test::ScriptedPrompts records
 * each message box in its shown list so the tests can check what the user would have been told.
 * The helpers cutOff and expectLost work as a pair: cutOff ends the server session, and expectLost
 * checks that the next action reports it.
 */
#include "core/ConfigManager.h"
#include "core/DataModule.h"
#include "core/DatabaseError.h"
#include "core/ParManager.h"
#include "core/Scramble.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TestDatabase.h"

#include <QFile>
#include <QtTest>
#include <functional>

using namespace dedizo;

// Each private slot is one test; the private helpers above them prepare configs and simulate a
// server going away.
class TestConnection : public QObject
{
    Q_OBJECT

    const QString kFailurePrefix = QStringLiteral("连接数据库失败。请根据以下错误信息检查数据库、网络以及客户"
                                                  "端配置是否正确。\r\n详细错误信息如下：\r\n");

    // Points a Config.ini at the database of `db`.
    void writeConfigFor(ConfigManager& cfg, const test::TestDatabase& db)
    {
        // The file database needs only its file name. A server config gets DBType 2 together with
        // the PostgreSQL section, the same pairing the "unreachable server" data row below writes
        // by hand.
        const ConnectParams& p = db.params();
        if (p.kind == DbKind::File) {
            cfg.WriteString(QStringLiteral("Access"), QStringLiteral("FileName"), p.database);
            return;
        }
        cfg.WriteInteger(QStringLiteral("Database"), QStringLiteral("DBType"), 2);
        cfg.WriteString(QStringLiteral("PostgreSQL"), QStringLiteral("Server"), p.server);
        cfg.WriteInteger(QStringLiteral("PostgreSQL"), QStringLiteral("Port"), p.port);
        cfg.WriteString(QStringLiteral("PostgreSQL"), QStringLiteral("DBName"), p.database);
        cfg.WriteString(QStringLiteral("PostgreSQL"), QStringLiteral("User"), p.user);
        // The password is stored scrambled, so ConnDB must read the scrambled form to log in with
        // the real password.
        cfg.WriteString(QStringLiteral("PostgreSQL"), QStringLiteral("Password"), scramble(p.password));
    }

    // What a restart of the server does to a connection: its session ends.
    static void cutOff(Connection& c, const test::TestDatabase& db)
    {
        // pg_backend_pid is the server process serving c, so only that one session is ended; this
        // only works on PostgreSQL, and callers check the kind first.
        const int pid = c.scalar(QStringLiteral("SELECT pg_backend_pid()")).toInt();
        // A second session does the terminating, because c cannot end its own backend and then
        // observe the result.
        Connection other(db.params(), QStringLiteral("cutting"));
        QString error;
        QVERIFY2(other.open(&error), qPrintable(error));
        // pg_terminate_backend only signals the process, so the session may linger for a moment
        // after this returns.
        other.scalar(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid));
        // Polls at most 100 times at 20 ms, about two seconds, until the pid leaves
        // pg_stat_activity; if it is still listed after that, the loop simply ends.
        for (int i = 0; i < 100 && other.scalar(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity "
                                                               "WHERE pid = %1")
                                                    .arg(pid))
                                           .toInt() > 0;
             ++i)
            QTest::qWait(20);
    }

    // Runs `work`, which must fail because the server went away.
    static void expectLost(Connection& c, const std::function<void()>& work)
    {
        // QFAIL and QVERIFY inside this helper return only from the helper; the calling test
        // checks its own state afterwards.
        try {
            work();
            QFAIL("the statement ran on a connection the server had ended");
        } catch (const ConnectionLostError& e) {
            // The message must start with the lost-connection wording, so it can be told apart
            // from an ordinary statement error.
            QVERIFY2(e.message().startsWith(QStringLiteral("与数据库服务器的连接已断开")),
                     qPrintable(e.message()));
            // The connection marks itself lost when it throws, and the next action uses that mark
            // to reconnect.
            QVERIFY(c.isLost());
        }
    }

private Q_SLOTS:
    void connDbThroughConfigAndCardStoreProbe()
    {
        // The prompts recorder is created before anything that could show a message, so any prompt
        // from ConnDB is captured.
        test::ScriptedPrompts prompts;
        QString tableCreated;
        QString app;
        {
            // The inner block ends the TestDatabase before the recorder, so prompts raised during
            // teardown are still captured.
            test::TestDatabase db;
            app = db.tempPath() + QLatin1Char('/');
            // The CardStore table does not exist yet, so the card-store flag starts off.
            QVERIFY(!db.dataModule().cardStoreEnabled());
            // Creating CardStore lets the test check whether ConnDB's probe finds the table and
            // switches the flag on.
            db.connection().execute(QStringLiteral("CREATE TABLE CardStore(CardID varchar(20) PRIMARY KEY)"));
            ConfigManager cfg(app + QStringLiteral("Config.ini"));
            writeConfigFor(cfg, db);
            const ConnectParams params = db.params();
            // The module is disconnected so that ConnDB must rebuild the connection from
            // Config.ini alone.
            db.dataModule().disconnect();

            DataModule& module = db.dataModule();
            QVERIFY(module.ConnDB(cfg, app));
            // A successful connection shows no prompt at all.
            QVERIFY(prompts.shown.isEmpty());
            QVERIFY(module.cardStoreEnabled());
            QCOMPARE(module.isFileDatabase(), params.kind == DbKind::File);
            QCOMPARE(module.dbInfo().currentDBType, params.kind == DbKind::File
                                                        ? QStringLiteral("文件数据库")
                                                        : QStringLiteral("PostgreSQL"));
            // Both database kinds use the literal 1 for a true filter condition.
            QCOMPARE(module.filterTrueLiteral(), QStringLiteral("1"));
        }
    }

    // Port 1 on the local host refuses the connection, yet the catalogue parameters are still
    // derived from the config. Their database name is tempdbs whatever DBName says; here no DBName
    // is written at all.
    void catalogueConnectionReplacesTheFirstDatabaseName()
    {
        QTemporaryDir dir;
        const QString app = dir.path() + QLatin1Char('/');
        ConfigManager cfg(app + QStringLiteral("Config.ini"));
        cfg.WriteInteger(QStringLiteral("Database"), QStringLiteral("DBType"), 2);
        cfg.WriteString(QStringLiteral("PostgreSQL"), QStringLiteral("Server"), QStringLiteral("127.0.0.1"));
        cfg.WriteInteger(QStringLiteral("PostgreSQL"), QStringLiteral("Port"), 1);
        cfg.WriteString(QStringLiteral("PostgreSQL"), QStringLiteral("User"), QStringLiteral("DedIzoDB"));
        test::ScriptedPrompts prompts;
        DataModule module;
        // The connection fails, which is expected; what matters is what was derived before the
        // attempt.
        QVERIFY(!module.ConnDB(cfg, app));
        QCOMPARE(module.catalogueParams().database, QStringLiteral("tempdbs"));
        // No password was configured, so the connection string ends with an empty "Password = ".
        QCOMPARE(module.catalogueConnectionString(),
                 QStringLiteral(
                     "Server = 127.0.0.1; Port = 1; Database = tempdbs; User ID = DedIzoDB; Password = "));
    }

    // Each row is one way to fail: a missing file, a file that is not a database, a server that
    // refuses the connection, and malformed values in every config section.
    void connectionFailuresShowTheMessage_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<QByteArray>("fileContent");
        QTest::newRow("missing database file")
            << QStringLiteral("[Access]\nFileName=nothing.DB\n") << QByteArray();
        QTest::newRow("file that is no database") << QStringLiteral("[Access]\nFileName=bad.DB\n")
                                                  << QByteArray("this is not a database at all, really");
        QTest::newRow("unreachable server")
            << QStringLiteral("[Database]\nDBType=2\n[PostgreSQL]\nServer=127.0.0.1\nPort=1\n")
            << QByteArray();
        // The \x01\x02 bytes and the non-numeric DBType and Port test that unreadable values
        // produce the failure prompt rather than a crash.
        QTest::newRow("garbage config") << QStringLiteral("[Database]\nDBType=2x\n[Access]\nFileName="
                                                          "\x01\x02\n[PostgreSQL]\nPort=abc\nPassword=@@\n")
                                        << QByteArray();
    }
    void connectionFailuresShowTheMessage()
    {
        QFETCH(QString, ini);
        QFETCH(QByteArray, fileContent);
        QTemporaryDir dir;
        const QString app = dir.path() + QLatin1Char('/');
        QFile f(app + QStringLiteral("Config.ini"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(ini.toUtf8());
        f.close();
        // Only the "file that is no database" row has content. It is written to bad.DB, the name
        // its ini points at.
        if (!fileContent.isEmpty()) {
            QFile db(app + QStringLiteral("bad.DB"));
            QVERIFY(db.open(QIODevice::WriteOnly));
            // The 37-byte sentence repeated 200 times gives a 7400-byte file, so the open fails on
            // its content rather than on an empty file.
            db.write(fileContent.repeated(200));
        }
        test::ScriptedPrompts prompts;
        ConfigManager cfg(app + QStringLiteral("Config.ini"));
        DataModule module;
        QVERIFY(!module.ConnDB(cfg, app));
        // Each failure shows exactly one prompt, with the error icon.
        QCOMPARE(prompts.shown.size(), 1);
        QCOMPARE(prompts.shown[0].icon, Prompts::Icon::Error);
        QVERIFY(prompts.shown[0].text.startsWith(kFailurePrefix));
        // The fixed prefix must be followed by some detail text taken from the actual error.
        QVERIFY(prompts.shown[0].text.size() > kFailurePrefix.size());
        QVERIFY(!QFile::exists(app + QStringLiteral("nothing.DB"))); // never created by connecting
    }

    // Quoted text cannot be broken out of with a backslash, even on a server
    // or database whose default reads backslashes as escapes.
    void backslashesAreOrdinaryCharacters()
    {
        test::TestDatabase db;
        // Turning standard_conforming_strings off at database level makes new sessions treat
        // backslashes in quoted text as escapes by default.
        if (db.kind() == DbKind::PostgreSql)
            db.connection().execute(QStringLiteral("ALTER DATABASE %1 SET standard_conforming_strings = off")
                                        .arg(db.params().database));
        // The new connection is opened after that setting changed, so it starts with the
        // server-side default switched off.
        Connection c(db.params(), QStringLiteral("backslash-probe"));
        QString error;
        QVERIFY2(c.open(&error), qPrintable(error));
        // The Connection must switch the setting back on for its own session; the SHOW checks that
        // it did.
        if (db.kind() == DbKind::PostgreSql)
            QCOMPARE(c.scalar(QStringLiteral("SHOW standard_conforming_strings")).toString(),
                     QStringLiteral("on"));
        // Three names: one ends with a backslash, and two use a backslash-quote to try to close
        // the literal and inject SQL.
        const QStringList names{QStringLiteral("a\\"), QStringLiteral("\\'); DELETE FROM Items_tab; --"),
                                QStringLiteral("\\' OR 1=1 OR '")};
        const int items = c.scalar(QStringLiteral("SELECT COUNT(*) FROM Items_tab")).toInt();
        // Each name goes in twice: once as a literal quoted by SqlDialect::quote, and once as a
        // bound value. Both ways must store the same text.
        for (const QString& name : names) {
            c.execute(
                QStringLiteral("INSERT INTO Items_tab (ItemCode, ItemName, ItemCate) VALUES (1, %1, 99)")
                    .arg(SqlDialect::quote(name)));
            c.execute(
                QStringLiteral("INSERT INTO Items_tab (ItemCode, ItemName, ItemCate) VALUES (2, ?, 99)"),
                {name});
        }
        // Three names, two inserts each: 6 new rows. A broken-out DELETE would have removed rows
        // instead.
        QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM Items_tab")).toInt(), items + 6);
        QSqlQuery q =
            c.select(QStringLiteral("SELECT ItemName FROM Items_tab WHERE ItemCate = 99 ORDER BY ItemID"));
        QStringList read;
        while (q.next())
            read << q.value(0).toString();
        // Sorting by ItemID keeps insertion order, so each name appears twice in a row, once per
        // insert method.
        QCOMPARE(read, (QStringList{names[0], names[0], names[1], names[1], names[2], names[2]}));
        // Searching with the quoted literal must match both copies, which shows the quoting
        // round-trips exactly.
        for (const QString& name : names)
            QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM Items_tab WHERE ItemName = %1")
                                  .arg(SqlDialect::quote(name)))
                         .toInt(),
                     2);
    }

    // A statement run once with its values written into the text finds what the
    // same statement with bound values finds: text with quotes, backslashes and
    // question marks, dates, amounts and numbers; a "?" inside quotes is no value.
    void selectOnceFindsWhatBoundValuesFind_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << QStringLiteral("数据结构");
        QTest::newRow("quote") << QStringLiteral("O'Reilly '' x");
        QTest::newRow("backslash") << QStringLiteral("a\\' OR 1=1 --");
        QTest::newRow("question marks") << QStringLiteral("why? '?' \"?\"");
        // An empty string that is not null, so the comparison with BookName = ? must match an
        // empty stored value.
        QTest::newRow("empty") << QString(QLatin1String(""));
    }
    void selectOnceFindsWhatBoundValuesFind()
    {
        QFETCH(QString, name);
        test::TestDatabase db;
        Connection& c = db.connection();
        // 2024-02-29 is a leap day, which tests that the date survives being written into the
        // statement text.
        const QDate day(2024, 2, 29);
        c.execute(QStringLiteral(
                      "INSERT INTO Books_tab (BookName, RegDate, BookPrice, TotalCount) VALUES (?, ?, ?, ?)"),
                  QVariantList{name, day, 12.5, 3});
        // The decoy row differs in name and date, and its price 12.25 is below 12.3, so no
        // condition lets it through. Its count of 4 alone would pass.
        c.execute(QStringLiteral(
                      "INSERT INTO Books_tab (BookName, RegDate, BookPrice, TotalCount) VALUES (?, ?, ?, ?)"),
                  QVariantList{QString(name + QStringLiteral("x")), day.addDays(1), 12.25, 4});
        // The '?' = '?' comparison is quoted text, not a placeholder, so the statement has exactly
        // four values to fill.
        const QString sql =
            QStringLiteral("SELECT BookName, TotalCount FROM Books_tab WHERE BookName = ? AND "
                           "RegDate = ? AND BookPrice > ? AND TotalCount >= ? AND '?' = '?' "
                           "ORDER BY BookID");
        // 12.5 > 12.3 and 3 >= 3, so only the first inserted row matches.
        const QVariantList values{name, day, 12.3, 3};
        // selectOnce is checked both with a forward-only query and with a scrollable one.
        for (const bool forwardOnly : {true, false}) {
            QSqlQuery once = c.selectOnce(sql, values, forwardOnly);
            QVERIFY(once.next());
            QCOMPARE(once.value(0).toString(), name);
            QCOMPARE(once.value(1).toInt(), 3);
            QVERIFY(!once.next());
        }
        QSqlQuery bound = c.select(sql, values);
        QVERIFY(bound.next());
        QCOMPARE(bound.value(0).toString(), name);
        // Three values for four placeholders is an error, not a silent null.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, c.selectOnce(sql, QVariantList{name, day, 12.3}));
        // So is one value too many: five values for four placeholders.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, c.selectOnce(sql, QVariantList{name, day, 12.3, 3, 4}));
    }

    // A failed statement inside a savepoint loses only the savepoint's work;
    // the transaction goes on (PostgreSQL would refuse everything after it).
    void savepointsUndoOneRowAndKeepTheTransaction()
    {
        test::TestDatabase db;
        Connection& c = db.connection();
        auto insert = [&](const QString& name) {
            c.execute(
                QStringLiteral("INSERT INTO Items_tab (ItemCode, ItemName, ItemCate) VALUES (1, ?, 98)"),
                {name});
        };
        // Inserting into a table that does not exist gives a reliable DatabaseError.
        auto failing = [&] { c.execute(QStringLiteral("INSERT INTO NoSuch_tab VALUES (1)")); };
        // Trace: a is kept. b is undone with its failed savepoint, and the exception leaves
        // inSavepoint. c is kept. Inside the next savepoint d is kept, the nested failure undoes
        // only e, and f is kept.
        inTransaction(c, [&] {
            insert(QStringLiteral("a"));
            QVERIFY_THROWS_EXCEPTION(DatabaseError, inSavepoint(c, [&] {
                                         insert(QStringLiteral("b"));
                                         failing();
                                     }));
            insert(QStringLiteral("c"));
            inSavepoint(c, [&] {
                insert(QStringLiteral("d"));
                QVERIFY_THROWS_EXCEPTION(DatabaseError, inSavepoint(c, [&] {
                                             insert(QStringLiteral("e"));
                                             failing();
                                         }));
                insert(QStringLiteral("f"));
            });
        });
        // inTransaction committed and closed the transaction when its body returned.
        QVERIFY(!c.inTransaction());
        // Outside a transaction the scope is a transaction of its own.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, inSavepoint(c, [&] {
                                     insert(QStringLiteral("g"));
                                     failing();
                                 }));
        inSavepoint(c, [&] { insert(QStringLiteral("h")); });
        QVERIFY(!c.inTransaction());
        QStringList names;
        QSqlQuery q =
            c.select(QStringLiteral("SELECT ItemName FROM Items_tab WHERE ItemCate = 98 ORDER BY ItemID"));
        while (q.next())
            names << q.value(0).toString();
        // g is missing because its scope failed; h is present because its scope committed.
        QCOMPARE(names, (QStringList{"a", "c", "d", "f", "h"}));
    }

    // Row-by-row work, each row in its savepoint: a failed row is undone
    // alone. On PostgreSQL a row's savepoint and the release of the row
    // before it travel with the row's first statement instead of costing
    // round trips of their own.
    void savepointPerRow()
    {
        test::TestDatabase db;
        Connection& c = db.connection();
        QStringList statements;
        // The observer sees each statement text, including the ones that travel together in one
        // request.
        c.setStatementObserver([&statements](const QString& sql) { statements << sql; });
        // The request count is taken before beginTransaction, so everything up to the commit is
        // counted.
        const qint64 before = c.requestsSent();
        c.beginTransaction();
        // i % 3 == 1 selects rows 1 and 4 to fail; the other four rows succeed.
        for (int i = 0; i < 6; ++i) {
            const QString name = c.beginSavepoint();
            try {
                c.execute(
                    QStringLiteral("INSERT INTO Items_tab (ItemCode, ItemName, ItemCate) VALUES (1, ?, 97)"),
                    {QString::number(i)});
                if (i % 3 == 1)
                    c.execute(QStringLiteral("INSERT INTO NoSuch_tab VALUES (1)"));
                c.releaseSavepoint(name);
            } catch (const DatabaseError&) {
                // Rolling back to the row's own savepoint removes that row's insert and keeps the
                // earlier rows.
                c.rollbackToSavepoint(name);
            }
        }
        c.commit();
        c.setStatementObserver({});
        // One SAVEPOINT per row, six in all, even when it is bundled into another request.
        QCOMPARE(statements.filter(QRegularExpression(QStringLiteral("^SAVEPOINT"))).size(), 6);
        // Four rows of one insert each and two of an insert, the failing
        // statement and the way back; on the file database three more per
        // row (savepoint, release) and one for the failed rows' release.
        QCOMPARE(c.requestsSent() - before, c.isFileDatabase() ? 4 * 3 + 2 * 5 : 4 * 1 + 2 * 3);
        QStringList names;
        QSqlQuery q =
            c.select(QStringLiteral("SELECT ItemName FROM Items_tab WHERE ItemCate = 97 ORDER BY ItemID"));
        while (q.next())
            names << q.value(0).toString();
        // Rows 1 and 4 were undone, which leaves 0, 2, 3 and 5.
        QCOMPARE(names, (QStringList{"0", "2", "3", "5"}));
    }

    // A write held for the next statement is undone with its savepoint, is
    // reported by the statement it travels with, and reaches the database
    // at a release or a commit with nothing after it.
    void heldWritesShareTheirSavepointsFate()
    {
        test::TestDatabase db;
        Connection& c = db.connection();
        const QString insert =
            QStringLiteral("INSERT INTO Items_tab (ItemCode, ItemName, ItemCate) VALUES (1, ?, 96)");
        // Sorted by ItemName so the expected list does not depend on insertion order.
        auto names = [&c] {
            QStringList result;
            QSqlQuery q = c.select(
                QStringLiteral("SELECT ItemName FROM Items_tab WHERE ItemCate = 96 ORDER BY ItemName"));
            while (q.next())
                result << q.value(0).toString();
            return result;
        };
        inTransaction(c, [&] {
            // Given up before anything else was sent.
            const QString a = c.beginSavepoint();
            // executeWithNext only holds the insert; nothing reaches the database yet.
            c.executeWithNext(insert, {QStringLiteral("a")});
            // The savepoint is rolled back while the held insert of a was never sent, so a is
            // dropped without a request.
            c.rollbackToSavepoint(a);
            // Failing with the statement it travels with; the transaction goes on.
            QVERIFY_THROWS_EXCEPTION(DatabaseError, inSavepoint(c, [&] {
                                         // b travels with the failing insert; the shared failure
                                         // undoes both, and the outer transaction keeps going.
                                         c.executeWithNext(insert, {QStringLiteral("b")});
                                         c.execute(QStringLiteral("INSERT INTO NoSuch_tab VALUES (1)"));
                                     }));
            // A held write that fails itself: the statement after it reports it.
            QVERIFY_THROWS_EXCEPTION(DatabaseError, inSavepoint(c, [&] {
                                         // Here the held statement itself fails, and the error
                                         // surfaces from the execute of c that carried it; c is
                                         // undone too.
                                         c.executeWithNext(
                                             QStringLiteral("INSERT INTO NoSuch_tab VALUES (1)"));
                                         c.execute(insert, {QStringLiteral("c")});
                                     }));
            // Released with nothing after it: sent with the release.
            inSavepoint(c, [&] { c.executeWithNext(insert, {QStringLiteral("d'引号")}); });
            // Travelling with the next statement of the savepoint.
            inSavepoint(c, [&] {
                c.executeWithNext(insert, {QStringLiteral("e")});
                c.execute(insert, {QStringLiteral("f")});
            });
            // Held at the commit.
            c.executeWithNext(insert, {QStringLiteral("g")});
        });
        // After the commit nothing is left waiting to be sent.
        QVERIFY(!c.holdsStatements());
        // a, b and c are missing, each undone with its savepoint; d through g are stored.
        QCOMPARE(names(), (QStringList{"d'引号", "e", "f", "g"}));
    }

    // Several single values read in one request on a server, in order; a
    // failing one is reported as itself.
    void scalarsReadInOneRequest()
    {
        test::TestDatabase db;
        Connection& c = db.connection();
        c.execute(QStringLiteral("INSERT INTO Items_tab (ItemCode, ItemName, ItemCate) VALUES (1, 'x', 95)"));
        inTransaction(c, [&] {
            // An open savepoint that is not yet sent, so scalars must carry it along with its own
            // statements.
            c.beginSavepoint();
            const qint64 before = c.requestsSent();
            const QVariantList values =
                c.scalars({QStringLiteral("SELECT COUNT(*) FROM Items_tab WHERE ItemCate = 95"),
                           QStringLiteral("SELECT ItemName FROM Items_tab WHERE ItemCate = 95"),
                           QStringLiteral("SELECT ItemName FROM Items_tab WHERE ItemCate = 94")});
            // The server answers all three in one request; the file database needs one request per
            // statement.
            QCOMPARE(c.requestsSent() - before, c.isFileDatabase() ? 3 : 1);
            QCOMPARE(values.size(), 3);
            QCOMPARE(values[0].toInt(), 1);
            QCOMPARE(values[1].toString(), QStringLiteral("x"));
            // The third query finds no row, which gives an invalid QVariant rather than an empty
            // string.
            QVERIFY(!values[2].isValid());
        });
        // Bound values: the statement is prepared on the server with the
        // first request and executed in later ones; answers do not change.
        c.execute(
            QStringLiteral("INSERT INTO Items_tab (ItemCode, ItemName, ItemCate) VALUES (2, 'it''s ?', 95)"));
        const QString byName =
            QStringLiteral("SELECT COUNT(*) FROM Items_tab WHERE ItemName = ? AND ItemCate = 95");
        // Two rounds: the first prepares byName on the server, the second only executes it. Both
        // must give the same answers.
        for (int round = 0; round < 2; ++round) {
            const qint64 before = c.requestsSent();
            const QVariantList found = c.scalars(
                {byName, byName, QStringLiteral("SELECT ItemCode FROM Items_tab WHERE ItemName = ?")},
                {{QStringLiteral("it's ?")}, {QStringLiteral("y")}, {QStringLiteral("x")}});
            // "it's ?" matches 1 row and "y" matches none, while the row named x has ItemCode 1.
            QCOMPARE(found, QVariantList({1, 0, 1}));
            // The request count is only fixed on a server; the file database is not checked here.
            if (!c.isFileDatabase())
                QCOMPARE(c.requestsSent() - before, 1);
        }
        // The middle statement fails; the error names that statement, not the first or the last.
        try {
            c.scalars({QStringLiteral("SELECT 1"), QStringLiteral("SELECT COUNT(*) FROM NoSuch_tab"),
                       QStringLiteral("SELECT 2")});
            QFAIL("a failing statement must throw");
        } catch (const DatabaseError& e) {
            QVERIFY2(e.sql().contains(QLatin1String("NoSuch_tab")), qPrintable(e.sql()));
        }
    }

    // PostgreSQL keeps its clock at the transaction's start for the whole
    // transaction: it is asked once there, and again in the next transaction.
    // Outside a transaction every call asks. The file database asks nobody.
    void serverNowIsAskedOncePerTransaction()
    {
        test::TestDatabase db;
        Connection& c = db.connection();
        int asked = 0;
        // Counts only the statements that mention TIMESTAMP, which is how serverNow asks for the
        // time.
        c.setStatementObserver([&asked](const QString& sql) {
            if (sql.contains(QLatin1String("TIMESTAMP"), Qt::CaseInsensitive))
                ++asked;
        });
        const bool server = !c.isFileDatabase();
        // With no transaction open, each call goes to the server: two calls, two questions.
        c.serverNow();
        c.serverNow();
        QCOMPARE(asked, server ? 2 : 0);
        asked = 0;
        QDateTime first;
        inTransaction(c, [&] {
            first = c.serverNow();
            // Waiting more than a second means a second-precision LOCALTIMESTAMP(0) would differ
            // if it were read again.
            QTest::qWait(1100); // the clock moves on; the transaction's time does not
            if (server) {
                QCOMPARE(c.serverNow(), first);
                // The test's own query returns the cached value too, because PostgreSQL's clock
                // stands still for the transaction.
                QCOMPARE(c.scalar(QStringLiteral("SELECT LOCALTIMESTAMP(0)")).toDateTime(), first);
            }
        });
        QCOMPARE(asked, server ? 2 : 0); // the one of the test's own SELECT included
        asked = 0;
        // A rolled-back transaction and a committed one each ask once, which gives 2 on a server.
        c.beginTransaction();
        const QDateTime second = c.serverNow();
        c.rollback();
        c.beginTransaction();
        c.serverNow();
        c.commit();
        QCOMPARE(asked, server ? 2 : 0);
        // second was read after the 1.1-second wait, so it must be later than first.
        QVERIFY(second > first);
        c.setStatementObserver({});
    }

    void aLostServerIsSaidAndTheNextActionReconnects()
    {
        test::TestDatabase db;
        Connection& c = db.connection();
        c.execute(QStringLiteral("CREATE TABLE lost_t (n INTEGER)"));
        // A statement the database refuses is no lost connection.
        try {
            // A missing table is a DatabaseError but not a lost connection, and the connection
            // stays usable.
            c.execute(QStringLiteral("SELECT nothing FROM nowhere_t"));
            QFAIL("a wrong statement ran");
        } catch (const ConnectionLostError&) {
            QFAIL("a wrong statement was taken for a lost connection");
        } catch (const DatabaseError&) {
        }
        QVERIFY(!c.isLost());
        if (db.kind() != DbKind::PostgreSql)
            return; // only a server can go away under a connection

        // Idle: the next action says so; the one after it works again.
        cutOff(c, db);
        // The first action after the cut reports the loss.
        expectLost(c, [&] { c.scalar(QStringLiteral("SELECT COUNT(*) FROM lost_t")); });
        // The next action reconnects and works; lost_t is still empty.
        QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM lost_t")).toInt(), 0);
        QVERIFY(!c.isLost());

        // In a transaction: nothing of it is stored.
        expectLost(c, [&] {
            // The cut happens between two inserts, so insert 2 reports the loss and inTransaction
            // lets the exception through.
            inTransaction(c, [&] {
                c.execute(QStringLiteral("INSERT INTO lost_t VALUES (1)"));
                cutOff(c, db);
                c.execute(QStringLiteral("INSERT INTO lost_t VALUES (2)"));
            });
        });
        // The failed transaction does not stay open on the reconnected connection.
        QVERIFY(!c.inTransaction());
        // Insert 1 was never committed, so the table is still empty.
        QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM lost_t")).toInt(), 0);

        // Statements prepared before the break are prepared afresh after it.
        c.execute(QStringLiteral("INSERT INTO lost_t VALUES (?)"), {3});
        cutOff(c, db);
        // The prepared statement belonged to the ended session, so it reports the loss.
        expectLost(c, [&] { c.execute(QStringLiteral("INSERT INTO lost_t VALUES (?)"), {4}); });
        c.execute(QStringLiteral("INSERT INTO lost_t VALUES (?)"), {5});
        // 3 + 5 = 8; the 4 from the failed insert was never stored.
        QCOMPARE(c.scalar(QStringLiteral("SELECT SUM(n) FROM lost_t")).toInt(), 8);
    }

    void parametersAreReadAfresh()
    {
        test::TestDatabase db;
        // ParManager reads Par_tab through this connection on every accessor call, so the direct
        // UPDATEs below take effect without reloading.
        ParManager par(db.connection());
        // With no name set, CorpName returns its placeholder text.
        QCOMPARE(par.CorpName(), QStringLiteral("<使用单位名称未设置>"));
        // With no name set, SystemName returns the default it is given.
        QCOMPARE(par.SystemName(QStringLiteral("标题")), QStringLiteral("标题"));
        QVERIFY(!par.IsExitConfirm());
        QVERIFY(par.IsShowUserListOnLogin());
        QVERIFY(par.IsMaxBookManager());
        db.connection().execute(QStringLiteral("UPDATE Par_tab SET CorpName = '   ', SystemName = ' 馆 ', "
                                               "IsExitConfirm = 1, IsShowUserListOnLogin = 0"));
        // A name of only blanks still counts as unset.
        QCOMPARE(par.CorpName(), QStringLiteral("<使用单位名称未设置>"));
        // SystemName returns the stored text with its blanks kept, not trimmed.
        QCOMPARE(par.SystemName(QStringLiteral("标题")), QStringLiteral(" 馆 "));
        QVERIFY(par.IsExitConfirm());
        QVERIFY(!par.IsShowUserListOnLogin());
        // A NULL value makes each typed accessor fall back to the default passed to it.
        db.connection().execute(QStringLiteral("UPDATE Par_tab SET IsExitConfirm = NULL"));
        QVERIFY(par.AsBoolean(QStringLiteral("IsExitConfirm"), true));
        QCOMPARE(par.AsInteger(QStringLiteral("IsExitConfirm"), 7), 7);
    }
};

QTEST_GUILESS_MAIN(TestConnection)
#include "tst_connection.moc"
