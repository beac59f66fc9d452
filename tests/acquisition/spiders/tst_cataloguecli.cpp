/*
 * Runs the command-line catalogue tool as a child process against three loopback servers and
 * checks its exit codes, its JSON on stdout and its messages on stderr. initTestCase starts
 * yaz-ztest and the catalogue daemon on ports chosen by freePort, and waits until each one accepts
 * connections; cleanupTestCase kills both. Each test writes Config.ini into the shared temporary
 * data directory and then calls cli, which points the tool at that directory and parses its stdout
 * through Run::json. The web catalogue fixture lives inside this process, so cli pumps events
 * while it waits instead of blocking.
 */
#include "AlephFixture.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <nlohmann/json.hpp>

using namespace dedizo::test;

// dedizo-cli catalogue against real servers on loopback: the web catalogue
// fixture, yaz-ztest (Z39.50 and SRU) and dedizo-catalogd (the online service).
class TestCatalogueCli : public QObject
{
    Q_OBJECT

    QTemporaryDir m_data;
    // Both server processes stay up for the whole test case and are shared by every row.
    QProcess m_ztest;
    QProcess m_catalogd;
    // Filled in by initTestCase; 0 means the server has not been started yet.
    quint16 m_ztestPort = 0;
    quint16 m_catalogdPort = 0;

    // Outcome of one run of the tool. code stays -1 when the process never started or did not exit
    // normally.
    struct Run
    {
        int code = -1;
        QString out;
        QString err;
        // Parses with exceptions turned off, so output that is not JSON gives a discarded value
        // whose is_array() is false. The test can then print the raw text instead of throwing.
        nlohmann::json json() const { return nlohmann::json::parse(out.toStdString(), nullptr, false); }
    };

    // Runs the command while this process keeps serving its fixture server.
    Run cli(QStringList args)
    {
        QProcess p;
        // --data-dir is always appended after the caller's arguments, so the tool reads the
        // Config.ini written by writeConfig.
        args << QStringLiteral("--data-dir") << m_data.path();
        p.start(QStringLiteral(DEDIZO_CLI), args);
        Run r;
        if (!p.waitForStarted(10000))
            return r;
        QElapsedTimer clock;
        clock.start();
        // Polls every 20 ms for up to 60 s. If the process is still running at the deadline,
        // whatever output has arrived so far is returned.
        while (p.state() != QProcess::NotRunning && clock.elapsed() < 60000)
            QTest::qWait(20);
        // A crash counts as -1, so it can never satisfy a code == 0 or code == 1 check.
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    // Listening on port 0 makes the OS pick an unused loopback port. The probe closes on return,
    // so the port is free but not held.
    static quint16 freePort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }
    // Makes up to 100 attempts, each a 200 ms connect plus a 100 ms pause, so it gives up after
    // about 30 s.
    static bool waitForPort(quint16 port)
    {
        for (int i = 0; i < 100; ++i) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port);
            if (probe.waitForConnected(200))
                return true;
            QTest::qWait(100);
        }
        return false;
    }
    void writeConfig(const QString& text)
    {
        QFile f(m_data.filePath(QStringLiteral("Config.ini")));
        // Truncate replaces whatever the previous test wrote. An empty text leaves an empty
        // Config.ini.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
    }

private slots:
    void initTestCase()
    {
        m_ztestPort = freePort();
        // yaz-ztest takes its listening address as a tcp: argument.
        m_ztest.start(QStringLiteral("yaz-ztest"), {QStringLiteral("tcp:127.0.0.1:%1").arg(m_ztestPort)});
        QVERIFY(m_ztest.waitForStarted(5000));
        QVERIFY(waitForPort(m_ztestPort));
        m_catalogdPort = freePort();
        // The daemon loads the UTF-8 CNMARC test file at start-up, and the "online" row searches
        // that data.
        m_catalogd.start(QStringLiteral(DEDIZO_CATALOGD),
                         {QStringLiteral("--port"), QString::number(m_catalogdPort),
                          QStringLiteral("--listen"), QStringLiteral("127.0.0.1"), QStringLiteral("--load"),
                          QStringLiteral(DEDIZO_TEST_DATA_DIR "/marc/bnu_cnmarc.utf8.iso")});
        QVERIFY(m_catalogd.waitForStarted(5000));
        QVERIFY(waitForPort(m_catalogdPort));
    }
    void cleanupTestCase()
    {
        // Kills both servers, whether or not they exited earlier, and waits up to 3 s for each.
        for (QProcess* p : {&m_ztest, &m_catalogd}) {
            p->kill();
            p->waitForFinished(3000);
        }
    }

    // server is one of: a literal address with %1 standing for the yaz-ztest port, the configured
    // target id Z1, the word online, or the web catalogue id A.
    void searchesEveryKindOfServer_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QStringList>("search");
        QTest::addColumn<QString>("title");
        QTest::newRow("z39.50") << QStringLiteral("z3950:127.0.0.1:%1/Default")
                                << QStringList{QStringLiteral("--title"), QStringLiteral("computer")}
                                << QStringLiteral("How to program a computer");
        QTest::newRow("sru") << QStringLiteral("sru:http://127.0.0.1:%1/Default")
                             << QStringList{QStringLiteral("--title"), QStringLiteral("computer")}
                             << QStringLiteral("How to program a computer");
        // Z1 resolves through the [CatalogTarget1] section written below, which points at
        // yaz-ztest. A numeric term makes yaz-ztest return that many hits, here 3.
        QTest::newRow("configured Z1")
            << QStringLiteral("Z1") << QStringList{QStringLiteral("--isbn"), QStringLiteral("3")}
            << QStringLiteral("How to program a computer");
        QTest::newRow("online") << QStringLiteral("online")
                                << QStringList{QStringLiteral("--isbn"), QStringLiteral("7-5037-1744-0")}
                                << QStringLiteral("'94中国发展报告");
        QTest::newRow("web catalogue")
            << QStringLiteral("A") << QStringList{QStringLiteral("--isbn"), QStringLiteral("7-5037-1744-0")}
            << QStringLiteral("'94中国发展报告");
    }
    void searchesEveryKindOfServer()
    {
        QFETCH(QString, server);
        QFETCH(QStringList, search);
        QFETCH(QString, title);
        AlephFixture aleph;
        // The config wires each server kind to loopback: UCSHost to the in-process fixture,
        // CatalogTarget1 to yaz-ztest, and the KelvGate URL to the daemon.
        writeConfig(QStringLiteral(
                        "[Catalog]\nUCSHost=%1\n[CatalogTarget1]\nName=测试\nAddress=127.0.0.1:%2/Default\n"
                        "Syntax=MARC21\nCharset=UTF-8\nEnabled=1\n[KelvGate]\nURL=http://127.0.0.1:%3/\n")
                        .arg(aleph.server.base())
                        .arg(m_ztestPort)
                        .arg(m_catalogdPort));
        // Only the literal-address rows carry %1. Calling arg on a string without a placeholder
        // would only warn, so the check keeps the other ids untouched.
        const QString s = server.contains(QLatin1String("%1")) ? server.arg(m_ztestPort) : server;
        const Run r = cli(QStringList{QStringLiteral("catalogue"), QStringLiteral("search"),
                                      QStringLiteral("--server"), s} +
                          search);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const auto hits = r.json();
        // Prints stdout on failure, so an empty or non-JSON reply shows up in the log.
        QVERIFY2(hits.is_array() && !hits.empty(), qPrintable(r.out));
        QCOMPARE(QString::fromStdString(hits[0]["Title"].get<std::string>()), title);

        // The first hit's key gives the record (the online service hands out whole records).
        if (server == QLatin1String("online"))
            return;
        // A hit's URL is the key that catalogue get takes to fetch the same record again.
        const QString key = QString::fromStdString(hits[0]["URL"].get<std::string>());
        const Run g =
            cli({QStringLiteral("catalogue"), QStringLiteral("get"), QStringLiteral("--server"), s, key});
        QVERIFY2(g.code == 0, qPrintable(g.err));
        // The record fetched by key must carry the same title as the search hit.
        QCOMPARE(QString::fromStdString(g.json()["Title"].get<std::string>()), title);
    }

    void failuresSayWhichServer()
    {
        writeConfig(QString());
        // The port has just come free and nothing listens on it, so the connection is refused.
        const QString dead = QStringLiteral("z3950:127.0.0.1:%1/Default").arg(freePort());
        Run r = cli({QStringLiteral("catalogue"), QStringLiteral("search"), QStringLiteral("--server"), dead,
                     QStringLiteral("--title"), QStringLiteral("x")});
        QCOMPARE(r.code, 1);
        // mid(6) drops the six-character "z3950:" prefix, so the message must name the host, port
        // and database.
        QVERIFY2(r.err.contains(QStringLiteral("连接服务器失败")) && r.err.contains(dead.mid(6)),
                 qPrintable(r.err));

        // Giving --isbn and --title together must exit with 2, which keeps it apart from the 1 of
        // a failed server.
        r = cli({QStringLiteral("catalogue"), QStringLiteral("search"), QStringLiteral("--server"),
                 QStringLiteral("A"), QStringLiteral("--isbn"), QStringLiteral("1"),
                 QStringLiteral("--title"), QStringLiteral("x")});
        QCOMPARE(r.code, 2);
    }
};

QTEST_MAIN(TestCatalogueCli)
#include "tst_cataloguecli.moc"
