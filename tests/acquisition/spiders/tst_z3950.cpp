/*
 * Tests the Z39.50/SRU spider, its record decoding and the stored catalogue target settings.
 * initTestCase starts yaz-ztest on a free loopback port and polls until it accepts connections.
 * target builds a CatalogTarget aimed at that server, either as a host:port/database address or
 * with the sru: prefix. queries checks the PQF text built by Z3950Spider::queryFor.
 * searchAndDownload and the failure tests go through Search and GetItem, which report problems as
 * CatalogError. recordsDecode and marc21Fields call the conversion functions on stored files and
 * on hand-built records, and presetsAreOffUntilTurnedOn runs CatalogSettings and CatalogDownloader
 * over a fresh Config.ini.
 */
#include "acquisition/spiders/CatalogDownloader.h"
#include "acquisition/spiders/CatalogTargets.h"
#include "acquisition/spiders/Z3950Spider.h"
#include "core/ConfigManager.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace dedizo;

// Z39.50 and SRU against YAZ's test server on loopback. yaz-ztest answers every
// search with generated MARC 21 records: the first is "How to program a
// computer" by Jack Collins; a numeric term gives that many hits.
class TestZ3950 : public QObject
{
    Q_OBJECT

    QProcess m_ztest;
    // Set once by initTestCase and used by every target built by target().
    quint16 m_port = 0;

    static quint16 freePort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }

    // Builds the same target in two address forms; the SRU form keeps the database name as the URL
    // path. Its 10 s timeout is long enough for the loopback server.
    CatalogTarget target(bool sru) const
    {
        CatalogTarget t;
        t.name = QStringLiteral("测试服务器");
        t.address = sru ? QStringLiteral("sru:http://127.0.0.1:%1/Default").arg(m_port)
                        : QStringLiteral("127.0.0.1:%1/Default").arg(m_port);
        t.syntax = QStringLiteral("MARC21");
        t.charset = QStringLiteral("UTF-8");
        t.enabled = true;
        t.timeoutSeconds = 10;
        return t;
    }

    // Splits the file on the ISO 2709 record terminator 0x1D and returns the record at index with
    // its terminator put back. An unreadable file gives an empty array. An index past the end
    // gives the terminator alone, because value() returns an empty array there.
    static QByteArray isoRecord(const char* file, int index)
    {
        QFile f(QStringLiteral(DEDIZO_TEST_DATA_DIR "/marc/") + QLatin1String(file));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QList<QByteArray> parts = f.readAll().split('\x1D');
        return parts.value(index) + '\x1D';
    }

private slots:
    void initTestCase()
    {
        m_port = freePort();
        m_ztest.start(QStringLiteral("yaz-ztest"), {QStringLiteral("tcp:127.0.0.1:%1").arg(m_port)});
        QVERIFY2(m_ztest.waitForStarted(5000), "yaz-ztest (package yaz) is needed");
        // Up to 50 tries of a 200 ms connect plus a 100 ms pause, about 15 s, before the test case
        // fails.
        for (int i = 0; i < 50; ++i) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, m_port);
            if (probe.waitForConnected(200))
                return;
            QTest::qWait(100);
        }
        QFAIL("yaz-ztest did not start listening");
    }
    void cleanupTestCase()
    {
        m_ztest.kill();
        m_ztest.waitForFinished(3000);
    }

    // field 0 selects the standard-number kind and 1 the title, as queryFor takes them; pqf is the
    // exact query text expected.
    void queries_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pqf");
        // A 10-digit ISBN is searched in its 13-digit form under use attribute 7. The number
        // 7-5037-1744-0 becomes 978 + 750371744 + check digit 4: the weighted digit sum is 126,
        // and (10 - 6) % 10 = 4.
        QTest::newRow("isbn") << 0 << QStringLiteral("7-5037-1744-0")
                              << QStringLiteral("@attr 1=7 \"9787503717444\"");
        // An ISSN written with its prefix word is reduced to the bare number and searched under
        // attribute 8.
        QTest::newRow("issn") << 0 << QStringLiteral("ISSN 1000-0135")
                              << QStringLiteral("@attr 1=8 \"1000-0135\"");
        // Spaces around the term are trimmed before it is quoted.
        QTest::newRow("title") << 1 << QStringLiteral(" 红楼梦 ") << QStringLiteral("@attr 1=4 \"红楼梦\"");
        // Double quotes inside the term are escaped with a backslash within the quoted PQF string.
        QTest::newRow("quotes") << 1 << QStringLiteral("say \"hi\"")
                                << QStringLiteral("@attr 1=4 \"say \\\"hi\\\"\"");
        // A standard number that is neither an ISBN nor an ISSN falls back to attribute 1016, with
        // the text unchanged.
        QTest::newRow("other number") << 0 << QStringLiteral("abc") << QStringLiteral("@attr 1=1016 \"abc\"");
    }
    void queries()
    {
        QFETCH(int, field);
        QFETCH(QString, text);
        QFETCH(QString, pqf);
        QCOMPARE(Z3950Spider::queryFor(field, text), pqf);
    }

    void searchAndDownload_data()
    {
        QTest::addColumn<bool>("sru");
        QTest::newRow("z39.50") << false;
        QTest::newRow("sru") << true;
    }
    void searchAndDownload()
    {
        QFETCH(bool, sru);
        // The first argument is the label that error messages use to name the server.
        Z3950Spider spider(QStringLiteral("服务器 Z1"), target(sru));
        Resources hits;
        spider.Search(sfTitle, QStringLiteral("computer"), hits);
        QVERIFY(!hits.isEmpty());
        QCOMPARE(hits[0].title, QStringLiteral("How to program a computer"));
        QCOMPARE(hits[0].responsibility, QStringLiteral("Jack Collins"));
        QCOMPARE(hits[0].resourceType, QStringLiteral("图书"));
        // The hit's url is the PQF query, then '#' and its 1-based position in the result set.
        // Together these are enough to find the record again.
        QCOMPARE(hits[0].url, QStringLiteral("@attr 1=4 \"computer\"#1"));

        // A numeric term asks yaz-ztest for that many hits: only 50 are fetched.
        spider.Search(sfStandardNumber, QStringLiteral("978-7-111-40701-0"), hits);
        // The search asks for more hits than the cap, so exactly kMaxHits come back, and the last
        // one is numbered 50.
        QCOMPARE(hits.size(), Z3950Spider::kMaxHits);
        QVERIFY(hits.last().url.endsWith(QLatin1String("#50")));

        // The hit is taken from the search ...
        Resource item;
        // Position 3 of the result set is compared field by field with the search's own hit.
        spider.GetItem(hits[2].url, item);
        QCOMPARE(item, hits[2]);
        // ... and a key from an earlier run is fetched again.
        Z3950Spider fresh(QStringLiteral("服务器 Z1"), target(sru));
        Resource again;
        fresh.GetItem(hits[2].url, again);
        QCOMPARE(again.title, hits[2].title);
        QCOMPARE(again.url, hits[2].url);
    }

    void failingTargetsSayWhichAndWhy()
    {
        // Nothing listens: refused at once.
        CatalogTarget closed = target(false);
        // Nothing listens on the port, so the connection is refused right away rather than timing
        // out.
        closed.address = QStringLiteral("127.0.0.1:%1/Default").arg(freePort());
        Z3950Spider refused(QStringLiteral("服务器 Z2"), closed);
        Resources hits;
        try {
            refused.Search(sfTitle, QStringLiteral("x"), hits);
            QFAIL("no error");
        } catch (const CatalogError& e) {
            // The error must name the spider's label, the target address and the connection
            // failure.
            QVERIFY2(e.message().contains(QStringLiteral("服务器 Z2")), qPrintable(e.message()));
            QVERIFY2(e.message().contains(closed.address), qPrintable(e.message()));
            QVERIFY2(e.message().contains(QStringLiteral("连接")), qPrintable(e.message()));
        }

        // A server that accepts and never answers: the time-out ends it.
        QTcpServer mute;
        // This server never calls nextPendingConnection, but the OS still completes the TCP
        // handshake. The client therefore connects and then waits for a reply that never comes.
        QVERIFY(mute.listen(QHostAddress::LocalHost, 0));
        CatalogTarget silent = target(false);
        silent.address = QStringLiteral("127.0.0.1:%1/Default").arg(mute.serverPort());
        // A 1 s timeout; the check below allows up to 6 s for the whole failure.
        silent.timeoutSeconds = 1;
        Z3950Spider hanging(QStringLiteral("服务器 Z3"), silent);
        // The caller's events run while the worker waits (a window keeps painting).
        int ticks = 0;
        QTimer ticker;
        // Counts timer ticks to prove that Search keeps the event loop running while it waits. At
        // 50 ms, a 1 s wait would give about 20 ticks; at least 5 are required.
        connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
        ticker.start(50);
        QElapsedTimer clock;
        clock.start();
        try {
            hanging.Search(sfTitle, QStringLiteral("x"), hits);
            QFAIL("no error");
        } catch (const CatalogError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("服务器 Z3")), qPrintable(e.message()));
        }
        // Prints the elapsed milliseconds if the timeout did not end the wait in time.
        QVERIFY2(clock.elapsed() < 6000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
    }

    void recordsDecode()
    {
        // MARC 21 through the small table.
        CatalogTarget marc21;
        marc21.syntax = QStringLiteral("MARC21");
        marc21.charset = QStringLiteral("UTF-8");
        // The fourth record of the UTF-8 sample file, read with the MARC 21 field mapping.
        const Resource smith = z3950RecordToResource(isoRecord("samples-utf8.mrc", 3), marc21);
        QCOMPARE(smith.title, QStringLiteral("Library science : an introduction"));
        QCOMPARE(smith.responsibility, QStringLiteral("John Smith"));
        QCOMPARE(smith.publicationPlace, QStringLiteral("New York"));
        QCOMPARE(smith.publisher, QStringLiteral("Example Press"));
        QCOMPARE(smith.publicationDate, QStringLiteral("1999"));
        QCOMPARE(smith.standardNumber, QStringLiteral("9780306406157"));
        QCOMPARE(smith.language, QStringLiteral("eng"));

        // A real CNMARC record in GBK, as a GB2312 target sends it.
        CatalogTarget cnmarc;
        cnmarc.syntax = QStringLiteral("CNMARC");
        cnmarc.charset = QStringLiteral("GB2312");
        // The file holds GBK bytes while the target says GB2312. The exact Chinese title and
        // publisher show that the bytes decode correctly under that setting.
        const Resource report = z3950RecordToResource(isoRecord("bnu_cnmarc.gbk.iso", 0), cnmarc);
        QCOMPARE(report.title, QStringLiteral("'94中国发展报告"));
        QCOMPARE(report.publisher, QStringLiteral("中国统计出版社"));
        QCOMPARE(report.classNumber, QStringLiteral("F124"));
        QCOMPARE(report.standardNumber, QStringLiteral("9787503717444"));

        // MARC-8 that cannot be decoded (an escape to no known set, a combining mark with
        // nothing to combine with) comes out as U+FFFD, with the target's character set or
        // without one.
        for (const QString& charset : {QStringLiteral("MARC-8"), QString()}) {
            // The empty charset checks that MARC-8 is also recognized when the target does not
            // name it.
            marc21.charset = charset;
            const Resource damaged = z3950RecordToResource(isoRecord("marc8-damaged.mrc", 0), marc21);
            // Each undecodable sequence becomes exactly one U+FFFD, and the rest of the title
            // survives.
            QCOMPARE(damaged.title, QStringLiteral("Soci\uFFFDt\uFFFD"));
            QCOMPARE(damaged.responsibility, QStringLiteral("Durand, Pierre"));
            const Resource sound = z3950RecordToResource(isoRecord("marc8-damaged.mrc", 1), marc21);
            // Compared after NFC because MARC-8 stores the accent as a separate combining mark.
            // That mark decodes to a base letter followed by a combining character.
            QCOMPARE(sound.title.normalized(QString::NormalizationForm_C), QStringLiteral("Café society"));
        }

        // Bytes that are no record say so with the target's name.
        cnmarc.name = QStringLiteral("上海图书馆");
        try {
            z3950RecordToResource(QByteArray("garbage"), cnmarc);
            QFAIL("no error");
        } catch (const CatalogError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("上海图书馆")), qPrintable(e.message()));
        }
        // So does a record of no known format from a target without a syntax (it used to
        // escape as a MARC parser error, which the connection test let through).
        CatalogTarget noSyntax = cnmarc;
        // With no syntax given, the format must be guessed from the bytes. An XML-looking record
        // is not recognized, and the full message text is checked.
        noSyntax.syntax.clear();
        try {
            z3950RecordToResource(QByteArray(R"(<record><controlfield tag="001">1</controlfield></record>)"),
                                  noSyntax);
            QFAIL("no error");
        } catch (const CatalogError& e) {
            QCOMPARE(e.message(), QStringLiteral("上海图书馆 的记录无法读取：未处理的MARC格式"));
        }
    }

    // The settings' connection test: a search on the target, its outcome in words.
    void connectionTest()
    {
        QString message;
        // testCatalogTarget returns true on success and fills message with a sentence in either
        // case. QVERIFY2 prints it when the check fails.
        QVERIFY2(testCatalogTarget(target(false), &message), qPrintable(message));
        QVERIFY2(message.startsWith(QStringLiteral("连接成功：测试服务器")), qPrintable(message));
        QVERIFY2(testCatalogTarget(target(true), &message), qPrintable(message));
        CatalogTarget wrong = target(false);
        // An address without a port and database fails the format check, and the message starts
        // with the address-format hint.
        wrong.address = QStringLiteral("127.0.0.1");
        QVERIFY(!testCatalogTarget(wrong, &message));
        QVERIFY2(message.startsWith(QStringLiteral("地址应为")), qPrintable(message));
    }

    // An SRU address that answers a web page: the error says what came back,
    // readable, instead of the raw bytes.
    void sruReplyThatIsNoXml()
    {
        QTcpServer web;
        QVERIFY(web.listen(QHostAddress::LocalHost, 0));
        const QByteArray page = QStringLiteral("<html><body>系统维护中，请稍后再试。</body></html>").toUtf8();
        // A minimal HTTP server: each connection gets the page once its request arrives, then is
        // closed.
        connect(&web, &QTcpServer::newConnection, this, [&web, page] {
            QTcpSocket* s = web.nextPendingConnection();
            connect(s, &QTcpSocket::readyRead, s, [s, page] {
                s->readAll();
                // Content-Length matches the UTF-8 byte count of the page, so the client reads the
                // whole body.
                s->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                         QByteArray::number(page.size()) + "\r\nConnection: close\r\n\r\n" + page);
                s->disconnectFromHost();
            });
        });
        CatalogTarget sru = target(true);
        sru.address = QStringLiteral("sru:http://127.0.0.1:%1/sru").arg(web.serverPort());
        sru.timeoutSeconds = 5;
        Z3950Spider spider(QStringLiteral("服务器 Z4"), sru);
        Resources hits;
        try {
            spider.Search(sfTitle, QStringLiteral("x"), hits);
            QFAIL("no error");
        } catch (const CatalogError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("服务器 Z4")), qPrintable(e.message()));
            QVERIFY2(e.message().contains(QStringLiteral("text/html")), qPrintable(e.message()));
            QVERIFY2(e.message().contains(QStringLiteral("系统维护中")), qPrintable(e.message()));
            // No U+FFFD in the message means the body was decoded as UTF-8, as the Content-Type
            // header says.
            QVERIFY2(!e.message().contains(QChar(0xFFFD)), qPrintable(e.message()));
        }
    }

    // MARC 21 fields: the class scheme, 300 $a $b $c, subjects as CNMARC joins them.
    void marc21Fields_data()
    {
        // Each class line uses the Marc text form: a three-digit tag, two indicator characters,
        // then subfields each led by | and a code letter.
        QTest::addColumn<QStringList>("classLines");
        QTest::addColumn<QString>("classNumber");
        QTest::addColumn<QString>("scheme");
        // Only 050 $a is taken as the class number; $b is dropped and the scheme is reported as
        // LCC.
        QTest::newRow("LC class") << QStringList{"05000|aRC71.3|b.S65 1999"} << "RC71.3"
                                  << "LCC";
        // 082 gives the DDC scheme; the edition in $2 is not kept.
        QTest::newRow("Dewey") << QStringList{"08204|a616.07/5|222"} << "616.07/5"
                               << "DDC";
        // When 050 and an 084 with $2 clc are both present, the 084 wins and the scheme stays
        // empty.
        QTest::newRow("CLC before LC") << QStringList{"05000|aRC71.3", "084  |aR446|2clc"} << "R446"
                                       << "";
        // An 084 without $2 is treated the same as clc: number taken, scheme empty.
        QTest::newRow("084 without source") << QStringList{"084  |aI247.5"} << "I247.5"
                                            << "";
        // Any other $2 value is passed through as the scheme.
        QTest::newRow("084 of another scheme") << QStringList{"084  |a52.31|2bcl"} << "52.31"
                                               << "bcl";
        QTest::newRow("none") << QStringList{} << ""
                              << "";
    }
    void marc21Fields()
    {
        QFETCH(QStringList, classLines);
        QFETCH(QString, classNumber);
        QFETCH(QString, scheme);
        // Base record with a 245 title and its $c, a 300 extent and two 650 subject fields; each
        // row adds its own class lines.
        Marc marc{QStringLiteral("LDR 00000nam a2200000 a 4500"),
                  QStringLiteral("24510|aClinical diagnosis :|ba handbook /|cJohn Smith."),
                  QStringLiteral("300  |axii, 320 p. :|bill. ;|c24 cm."), QStringLiteral("650 0|aDiagnosis."),
                  QStringLiteral("650 0|aMedicine|xHandbooks.")};
        marc.Format = mfMarc21;
        marc << classLines;
        const Resource r = marc21ToResource(marc);
        QCOMPARE(r.classNumber, classNumber);
        QCOMPARE(r.classScheme, scheme);
        // The 300 subfields are joined with spaces and the final period is dropped: "xii, 320 p.
        // :" + "ill. ;" + "24 cm." gives the expected text.
        QCOMPARE(r.physical, QStringLiteral("xii, 320 p. : ill. ; 24 cm"));
        // The 650 $a values are joined with " -- " without their trailing periods. The $x
        // subdivision is not added, so the result has Medicine, not Medicine -- Handbooks.
        QCOMPARE(r.subjects, QStringLiteral("Diagnosis -- Medicine"));
        // $a and $b are joined, while $c and the trailing " /" are left out.
        QCOMPARE(r.title, QStringLiteral("Clinical diagnosis : a handbook"));
    }

    void presetsAreOffUntilTurnedOn()
    {
        QTemporaryDir dir;
        // The directory is new, so Config.ini does not exist yet.
        ConfigManager config(dir.filePath(QStringLiteral("Config.ini")));
        CatalogSettings s = CatalogSettings::read(config);
        // With nothing stored, read returns the preset list, and every preset is disabled.
        QCOMPARE(s.targets.size(), presetCatalogTargets().size());
        for (const CatalogTarget& t : s.targets)
            QVERIFY(!t.enabled);
        QCOMPARE(s.targets[2].address, QStringLiteral("219.141.236.249:210/cnmarc_books"));
        QCOMPARE(s.targets[3].charset, QStringLiteral("GB2312"));
        {
            CatalogDownloader d(s);
            // Three fixed servers plus one per target; target i sits at server index 3 + i. From
            // kServerD on, nothing is offered: the catalogue database is off by default and the
            // presets are disabled.
            QCOMPARE(d.serverCount(), 3 + 4);
            for (int i = CatalogDownloader::kServerD; i < d.serverCount(); ++i)
                QVERIFY(!d.isOffered(i));
        }

        // The library edits a preset (new address, an account) and adds a target.
        CatalogTarget shanghai = s.targets[3];
        shanghai.address = QStringLiteral("10.0.0.5:2100/uacn_bib");
        shanghai.enabled = true;
        shanghai.user = QStringLiteral("lib");
        shanghai.password = QStringLiteral("secret");
        // writeTarget's index is 1-based: 4 overwrites the fourth preset's section and 5 adds a
        // fifth target.
        CatalogSettings::writeTarget(config, 4, shanghai);
        CatalogTarget own = target(true);
        CatalogSettings::writeTarget(config, 5, own);
        // The password section as stored must not contain the plain text, yet read below returns
        // it restored.
        QVERIFY(!config.ReadString(QStringLiteral("CatalogTarget4"), QStringLiteral("Password"), {})
                     .contains(QLatin1String("secret")));
        s = CatalogSettings::read(config);
        QCOMPARE(s.targets.size(), 5);
        QCOMPARE(s.targets[3].address, shanghai.address);
        QCOMPARE(s.targets[3].password, QStringLiteral("secret"));
        QVERIFY(s.targets[3].enabled);
        QCOMPARE(s.targets[4].address, own.address);
        CatalogDownloader d(s);
        // Target index 3 is server 6, named after its 1-based position, Z4.
        QCOMPARE(d.serverName(6), QStringLiteral("服务器 Z4"));
        QVERIFY(d.isOffered(6));
        QVERIFY(d.isOffered(7));
        // Ids are z plus the 1-based target number, so z5 is the fifth target, at server index 7.
        QCOMPARE(d.indexOfId(QStringLiteral("z5")), 7);
        d.SetServer(99);
        // An out-of-range choice falls back to server 0.
        QCOMPARE(d.server(), 0);
    }
};

QTEST_MAIN(TestZ3950)
#include "tst_z3950.moc"
