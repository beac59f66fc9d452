/*
 * Runs the catalogue daemon in library mode against a test database and checks how it answers
 * searches. initTestCase builds the database and fills it with two titles and one copy. It then
 * writes Config.ini into a temporary directory, picks a free port, starts DEDIZO_CATALOGD on that
 * directory and port, and polls until the port accepts connections. The tests then check four
 * things: how libraryCqlCondition turns CQL into an SQL condition with bound values, the
 * diagnostic numbers for refused queries, yaz-client searches over Z39.50 and SRU, and Z3950Spider
 * searches. cleanupTestCase kills the server before dropping the database.
 */
#include "acquisition/catalogd/LibraryQuery.h"
#include "acquisition/spiders/Z3950Spider.h"
#include "core/SqlDialect.h"
#include "tests/support/RequiredTools.h"
#include "tests/support/TestDatabase.h"

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

using namespace dedizo;

// dedizo-catalogd serving the library's own titles over Z39.50 and SRU,
// asked by yaz-client and by our own catalogue client.
class TestLibraryZServerDb : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDatabase> m_db;
    // Holds Config.ini and server.log and is passed to the server as --data-dir, so it must live
    // as long as the server process.
    QTemporaryDir m_dir;
    QProcess m_server;
    // Stays zero until initTestCase sets it; target() and every yaz-client script build their
    // addresses from it.
    quint16 m_port = 0;

    // Listens on port 0 so the system chooses a port, then reads the number back; the probe is
    // destroyed on return, which releases the port for the server to bind.
    static quint16 freePort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }
    void writeConfig()
    {
        const ConnectParams& p = m_db->params();
        QFile ini(m_dir.filePath(QStringLiteral("Config.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // A file database gets DBType=0 with FileName; any other kind gets DBType=2 with a
        // PostgreSQL section. The two-argument arg(database, user) fills %3 and %4 in one call.
        if (p.kind == DbKind::File)
            ini.write(
                QStringLiteral("[Database]\nDBType=0\n[Access]\nFileName=%1\n").arg(p.database).toUtf8());
        else
            ini.write(
                QStringLiteral("[Database]\nDBType=2\n[PostgreSQL]\nServer=%1\nPort=%2\nDBName=%3\nUser=%4\n")
                    .arg(p.server)
                    .arg(p.port)
                    .arg(p.database, p.user)
                    .toUtf8());
    }
    // Gives 三体 an ISBN, a class number and one copy, and gives the second title neither an ISBN
    // nor a copy, so searches by ISBN or class number can only find 三体.
    void fill()
    {
        Connection& c = m_db->connection();
        c.execute(QStringLiteral(
            "INSERT INTO Books_tab (ISBNISSN, BookName, Author, Keywords, CateCode, TotalCount) "
            "VALUES ('978-7-5366-9293-0', '三体', '刘慈欣著', '科学幻想小说', 'I247.55', 1)"));
        c.execute(QStringLiteral("INSERT INTO Books_tab (BookName, Author, Keywords, TotalCount) "
                                 "VALUES ('How to program a computer', 'Jack Collins', 'programming', 0)"));
        // Takes the smaller BookID, which the copy row below attaches to; the expectations
        // (barcode T0001 under 三体) treat that id as 三体's.
        const qint64 first = c.scalar(QStringLiteral("SELECT MIN(BookID) FROM Books_tab")).toLongLong();
        c.execute(QStringLiteral(
                      "INSERT INTO Copies_tab (BookID, BookBarCode, BookRoom, BookCode, Price, BookState) "
                      "VALUES (?, 'T0001', '文学书库', 'I247.55/12', 23.5, '在架')"),
                  {first});
    }
    CatalogTarget target(bool sru, const QString& syntax) const
    {
        CatalogTarget t;
        t.name = QStringLiteral("本馆");
        t.address = sru ? QStringLiteral("sru:http://127.0.0.1:%1/Default").arg(m_port)
                        : QStringLiteral("127.0.0.1:%1/Default").arg(m_port);
        t.syntax = syntax;
        t.charset = QStringLiteral("UTF-8");
        t.enabled = true;
        t.timeoutSeconds = 10;
        return t;
    }
    // Feeds the script on stdin and closes stdin so yaz-client meets end of input after "quit". It
    // waits at most 30 seconds and returns standard output only, so the checks see only what
    // yaz-client prints there.
    QString yazClient(const QString& script)
    {
        QProcess p;
        p.start(QStringLiteral("yaz-client"), {});
        p.write(script.toUtf8());
        p.closeWriteChannel();
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }

private slots:
    // The database is filled and Config.ini written before the server starts, since the server is
    // given only the data directory. The poll tries up to 100 times, each a 200 ms connect wait
    // plus a 100 ms pause, which is about 30 seconds at most.
    void initTestCase()
    {
        m_db = std::make_unique<test::TestDatabase>();
        fill();
        writeConfig();
        m_port = freePort();
        m_server.setStandardErrorFile(m_dir.filePath(QStringLiteral("server.log")));
        m_server.start(QStringLiteral(DEDIZO_CATALOGD),
                       {QStringLiteral("--library"), QStringLiteral("--z3950"),
                        QStringLiteral("tcp:127.0.0.1:%1").arg(m_port), QStringLiteral("--data-dir"),
                        m_dir.path()});
        QVERIFY(m_server.waitForStarted(5000));
        for (int i = 0; i < 100; ++i) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, m_port);
            if (probe.waitForConnected(200))
                return;
            QTest::qWait(100);
        }
        QFAIL("dedizo-catalogd --library did not start listening");
    }
    // The server is killed first so the database is not dropped while the process still uses it.
    void cleanupTestCase()
    {
        m_server.kill();
        m_server.waitForFinished(3000);
        m_db.reset();
    }

    // "found" lists the matching titles in BookID order, joined with "|"; an empty string means no
    // title matches.
    void queriesBecomeConditions_data()
    {
        QTest::addColumn<QString>("cql");
        QTest::addColumn<QString>("found"); // the titles found, by name
        QTest::newRow("title") << "title=三体"
                               << "三体";
        QTest::newRow("dc title, part of the name") << "dc.title=program"
                                                    << "How to program a computer";
        QTest::newRow("isbn without hyphens") << "isbn=9787536692930"
                                              << "三体";
        // 7536692933 is the ISBN-10 form of 978-7-5366-9293-0, so it must still find 三体.
        QTest::newRow("isbn-10 form") << "bath.isbn=7536692933"
                                      << "三体";
        QTest::newRow("author") << "author=Collins"
                                << "How to program a computer";
        QTest::newRow("subject") << "subject=科学幻想"
                                 << "三体";
        QTest::newRow("any, or") << "三体 or programming"
                                 << "三体|How to program a computer";
        // "any=a" matches only "How to program a computer", since no 三体 field contains an "a";
        // "not author=Jack" then removes it, leaving no rows.
        QTest::newRow("and not") << "any=a not author=Jack"
                                 << "";
    }
    // The condition is spliced into a WHERE clause and its values are bound separately. The check
    // that 三体 never appears in the SQL shows that search terms travel only as bound values.
    void queriesBecomeConditions()
    {
        QFETCH(QString, cql);
        QFETCH(QString, found);
        Connection& c = m_db->connection();
        const LibraryCondition condition = libraryCqlCondition(c.dialect(), cql);
        QCOMPARE(condition.diagnostic, 0);
        QVERIFY(!condition.sql.contains(QStringLiteral("三体")));
        QSqlQuery q = c.select(
            QStringLiteral("SELECT BookName FROM Books_tab WHERE %1 ORDER BY BookID").arg(condition.sql),
            condition.values);
        QStringList names;
        while (q.next())
            names << q.value(0).toString();
        QCOMPARE(names.join(QLatin1Char('|')), found);
    }

    // An unknown index, a syntax error and a query too deep to walk are answered with diagnostics.
    void refusedQueries()
    {
        Connection& c = m_db->connection();
        QCOMPARE(libraryCqlCondition(c.dialect(), QStringLiteral("price=3")).diagnostic, 16);
        // A chain of a thousand operators is refused, never walked to the end of the stack.
        QStringList many(1000, QStringLiteral("title=a"));
        // A thousand "title=a" terms joined by " and " give 999 operators.
        QCOMPARE(libraryCqlCondition(c.dialect(), many.join(QStringLiteral(" and "))).diagnostic, 111);
        QCOMPARE(libraryCqlCondition(c.dialect(), QStringLiteral("(title=a")).diagnostic, 10);
        // A refused part after "not" refuses the query and leaves no SQL behind (found by
        // fuzz_library_query).
        const LibraryCondition notRefused =
            libraryCqlCondition(c.dialect(), QStringLiteral("-ct aut not authotidr=Jack"));
        QCOMPARE(notRefused.diagnostic, 16);
        QCOMPARE(notRefused.sql, QString());
        QVERIFY(notRefused.values.isEmpty());
        // A number of hyphens only would have found every title without an ISBN (found by
        // fuzz_library_query).
        QCOMPARE(libraryCqlCondition(c.dialect(), QStringLiteral("isbn=\"- -\"")).diagnostic, 125);
    }

    // The first search uses Bib-1 use attribute 4 (title) with USMARC records, where the copy
    // barcode appears in $p. The second uses attribute 7 (ISBN) with UNIMARC, where it appears in
    // $b. The third opens an http address, so the same port is also asked over SRU 1.2 for
    // marcxml.
    void yazClientFindsOurRecords()
    {
        DEDIZO_REQUIRE_TOOL(test::haveTools({QStringLiteral("yaz-client")}), QStringLiteral("yaz-client"));
        const QString z = yazClient(QStringLiteral("open tcp:127.0.0.1:%1/Default\nformat usmarc\n"
                                                   "find @attr 1=4 三体\nshow 1\nquit\n")
                                        .arg(m_port));
        QVERIFY2(z.contains(QStringLiteral("Number of hits: 1")), qPrintable(z));
        QVERIFY2(z.contains(QStringLiteral("$a 三体")), qPrintable(z));
        QVERIFY2(z.contains(QStringLiteral("$p T0001")), qPrintable(z));
        const QString u = yazClient(QStringLiteral("open tcp:127.0.0.1:%1/Default\nformat unimarc\n"
                                                   "find @attr 1=7 7536692933\nshow 1\nquit\n")
                                        .arg(m_port));
        QVERIFY2(u.contains(QStringLiteral("$b T0001")), qPrintable(u));
        const QString sru = yazClient(QStringLiteral("open http://127.0.0.1:%1/Default\nsru get 1.2\n"
                                                     "schema marcxml\nfind title=三体\nshow 1\nquit\n")
                                          .arg(m_port));
        QVERIFY2(sru.contains(QStringLiteral("Number of hits: 1")), qPrintable(sru));
        QVERIFY2(sru.contains(QStringLiteral("三体")), qPrintable(sru));
    }

    void ourClientFindsOurRecords_data()
    {
        QTest::addColumn<bool>("sru");
        QTest::addColumn<QString>("syntax");
        QTest::newRow("z39.50 marc21") << false << "MARC21";
        QTest::newRow("z39.50 cnmarc") << false << "CNMARC";
        QTest::newRow("sru") << true << "MARC21";
    }
    // Each row searches once by title and once by the hyphenated ISBN-10. The class number is
    // I247.55, the CateCode stored for 三体 in fill().
    void ourClientFindsOurRecords()
    {
        QFETCH(bool, sru);
        QFETCH(QString, syntax);
        Z3950Spider spider(QStringLiteral("本馆"), target(sru, syntax));
        Resources hits;
        spider.Search(sfTitle, QStringLiteral("三体"), hits);
        QCOMPARE(hits.size(), 1);
        QCOMPARE(hits.first().title, QStringLiteral("三体"));
        QCOMPARE(hits.first().responsibility, QStringLiteral("刘慈欣著"));
        hits.clear();
        // 7-5366-9293-3 is the same ISBN as the stored 978-7-5366-9293-0, written in its ten-digit
        // form with hyphens.
        spider.Search(sfStandardNumber, QStringLiteral("7-5366-9293-3"), hits);
        QCOMPARE(hits.size(), 1);
        QCOMPARE(hits.first().classNumber, QStringLiteral("I247.55"));
    }
};

QTEST_MAIN(TestLibraryZServerDb)
#include "tst_libraryzserver_db.moc"
