/*
 * Drives the Aleph spiders, UCSSpider for the union catalogue and NLCSpider for the national one,
 * against AlephFixture's loopback pages. The tests check the request each kind of search sends,
 * the hits read from the result list, the record read from a hit's MARC view, session reuse under
 * an injected clock, and how failures name the server. The last test uses CatalogHttpClient
 * directly against a bare FixtureHttpServer to check its byte cap, its timeout and that events
 * keep running while it waits.
 */
#include "AlephFixture.h"
#include "acquisition/spiders/AlephSpider.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

using namespace dedizo;
using namespace dedizo::test;

class TestAlephSpider : public QObject
{
    Q_OBJECT
private slots:
    // Characters in the "kept" row pass unchanged and a space becomes "+". Non-ASCII text goes out
    // as percent-encoded UTF-8 bytes, so "红" becomes its three bytes E7 BA A2. &, =, +, / and %
    // are escaped so they cannot split or change the query.
    void requestEncoding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("kept") << QStringLiteral("Az09!$'()*-.@_") << QStringLiteral("Az09!$'()*-.@_");
        QTest::newRow("space") << QStringLiteral("a b") << QStringLiteral("a+b");
        QTest::newRow("utf8") << QStringLiteral("红") << QStringLiteral("%E7%BA%A2");
        QTest::newRow("reserved") << QStringLiteral("a&b=c+d/%") << QStringLiteral("a%26b%3Dc%2Bd%2F%25");
    }
    void requestEncoding()
    {
        QFETCH(QString, text);
        QFETCH(QString, encoded);
        QCOMPARE(AlephSpider::encodeRequest(text), encoded);
    }

    // What each kind of search sends: the code and the request as the server reads it.
    void searchRequests_data()
    {
        QTest::addColumn<bool>("isUnion");
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("rawRequest");
        // With field 0 the code follows the text: an ISBN is sent as typed with spaces turned to
        // "+", an ISSN loses its prefix and hyphen, and other text becomes a WRD search. Field 1
        // gives WTI on the union spider and WTP on the national one, and field 7 gives WRD in
        // these rows.
        QTest::newRow("isbn10 as typed") << true << 0 << QStringLiteral("7-5037-1744-0")
                                         << QStringLiteral("ISB") << QStringLiteral("7-5037-1744-0");
        QTest::newRow("isbn13 spaces") << false << 0 << QStringLiteral("978 7 111 40701 0")
                                       << QStringLiteral("ISB") << QStringLiteral("978+7+111+40701+0");
        QTest::newRow("issn normalised") << true << 0 << QStringLiteral("ISSN 1000-0135")
                                         << QStringLiteral("ISS") << QStringLiteral("10000135");
        QTest::newRow("other text") << true << 0 << QStringLiteral("红楼梦") << QStringLiteral("WRD")
                                    << QStringLiteral("%E7%BA%A2%E6%A5%BC%E6%A2%A6");
        QTest::newRow("union title") << true << 1 << QStringLiteral("数据 结构") << QStringLiteral("WTI")
                                     << QStringLiteral("%E6%95%B0%E6%8D%AE+%E7%BB%93%E6%9E%84");
        QTest::newRow("national title")
            << false << 1 << QStringLiteral("C++") << QStringLiteral("WTP") << QStringLiteral("C%2B%2B");
        QTest::newRow("any word") << false << 7 << QStringLiteral("a&b") << QStringLiteral("WRD")
                                  << QStringLiteral("a%26b");
    }
    void searchRequests()
    {
        QFETCH(bool, isUnion);
        QFETCH(int, field);
        QFETCH(QString, text);
        QFETCH(QString, code);
        QFETCH(QString, rawRequest);
        // A fresh fixture per row keeps the recorded requests to this search alone: the session
        // request, then the search.
        AlephFixture fx;
        std::unique_ptr<AlephSpider> spider;
        if (isUnion)
            spider = std::make_unique<UCSSpider>(fx.server.base());
        else
            spider = std::make_unique<NLCSpider>(fx.server.base());
        Resources hits;
        spider->Search(field, text, hits);
        QCOMPARE(hits.size(), 2);
        // The test expects the search to be the last request the server saw.
        const QString target = fx.server.requests().last();
        // startsWith fixes the order of the parameters: func, then local_base (UCS01 or NLC01 by
        // spider), find_code, and request last.
        QVERIFY2(target.startsWith(QLatin1String("/F/K8Q2M4T6V8X1Z3B5D7F9-00417?func=find-b&local_base=") +
                                   (isUnion ? QLatin1String("UCS01") : QLatin1String("NLC01")) +
                                   QLatin1String("&find_code=") + code + QLatin1String("&request=") +
                                   rawRequest),
                 qPrintable(target));
        // endsWith checks that nothing follows the encoded text, so it must be the final
        // parameter.
        QVERIFY(target.endsWith(rawRequest));
        // The search must carry a browser-like User-Agent; lastHeaders belongs to the most recent
        // request, which is the search.
        QVERIFY(
            fx.server.lastHeaders.value(QStringLiteral("user-agent")).contains(QLatin1String("Chrome/52")));
    }

    void hitsFromTheList()
    {
        AlephFixture fx;
        UCSSpider spider(fx.server.base());
        Resources hits;
        spider.Search(sfStandardNumber, QStringLiteral("7-5037-1744-0"), hits);
        QCOMPARE(hits.size(), 2);
        // Title, responsibility, publisher and class number are read from the hit list; the
        // publisher keeps the list's combined "place : publisher, year" form.
        QCOMPARE(hits[0].title, QStringLiteral("'94中国发展报告"));
        QCOMPARE(hits[0].responsibility, QStringLiteral("叶震"));
        QCOMPARE(hits[0].publisher, QStringLiteral("北京 : 中国统计出版社, 1994"));
        QCOMPARE(hits[0].classNumber, QStringLiteral("F124"));
        // The MARC view of the hit: full-set-set_body and format 001, whatever the case.
        QCOMPARE(hits[0].url,
                 fx.server.base() + QStringLiteral("/F/K8Q2M4T6V8X1Z3B5D7F9-00419?func=full-set-set_body&"
                                                   "set_number=000211&set_entry=000001&format=001"));
        QCOMPARE(hits[1].title, QStringLiteral("算法导论"));
        // The second hit has no responsibility in the list, and it is expected to stay empty
        // rather than be filled in.
        QVERIFY(hits[1].responsibility.isEmpty());
        QCOMPARE(hits[1].classNumber, QStringLiteral("TP301.6"));
        QVERIFY(hits[1].url.contains(QLatin1String("func=full-set-set_body")));
    }

    void recordFromTheMarcView()
    {
        AlephFixture fx;
        NLCSpider spider(fx.server.base());
        Resources hits;
        spider.Search(sfTitle, QStringLiteral("发展报告"), hits);
        Resource first;
        // GetItem fetches the URL the list gave, routed by set_entry=000001. The MARC view then
        // splits what the list combined: publisher and place arrive separately, and the ISBN and a
        // price of 68 are added.
        spider.GetItem(hits[0].url, first);
        QCOMPARE(first.title, QStringLiteral("'94中国发展报告"));
        QCOMPARE(first.publisher, QStringLiteral("中国统计出版社"));
        QCOMPARE(first.publicationPlace, QStringLiteral("北京"));
        QCOMPARE(first.classNumber, QStringLiteral("F124"));
        QCOMPARE(first.standardNumber, QStringLiteral("9787503717444"));
        QCOMPARE(first.price.toString(), Currency::fromText(u"68").value().toString());
        QCOMPARE(first.url, hits[0].url);
        Resource second;
        spider.GetItem(hits[1].url, second);
        QCOMPARE(second.title, QStringLiteral("算法导论"));
        QVERIFY(second.classNumber.isEmpty()); // the browser takes the list's class number
    }

    void sessionLastsThreeHundredMinutes()
    {
        AlephFixture fx;
        UCSSpider spider(fx.server.base());
        QDateTime now = QDateTime::currentDateTime();
        // The lambda captures now by reference, so moving now forward makes the spider see time
        // pass without any waiting.
        spider.setClock([&now] { return now; });
        Resources hits;
        spider.Search(sfTitle, QStringLiteral("a"), hits);
        // 299 minutes is one short of the 300-minute limit, so the session from the first search
        // is reused.
        now = now.addSecs(299 * 60);
        spider.Search(sfTitle, QStringLiteral("b"), hits);
        QCOMPARE(fx.sessionRequests(), 1);
        // 299 minutes after the second search the session is still good ...
        now = now.addSecs(299 * 60);
        // By now 598 minutes have passed since the session was opened, yet it is still reused,
        // because the limit is counted from the latest search.
        spider.Search(sfTitle, QStringLiteral("c"), hits);
        QCOMPARE(fx.sessionRequests(), 1);
        // ... 300 minutes without a search and a new one is asked for.
        now = now.addSecs(300 * 60);
        // At exactly 300 minutes the spider asks for a new session, so the limit applies at 300
        // and not only after it.
        spider.Search(sfTitle, QStringLiteral("d"), hits);
        QCOMPARE(fx.sessionRequests(), 2);
        // Each of the four searches still reaches find-b, including the one that needed a new
        // session.
        QCOMPARE(fx.searches().size(), 4);
    }

    void failuresNameTheServer_data()
    {
        QTest::addColumn<QByteArray>("sessionPage");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("says");
        // Each row answers every request with the same page and status, so the session step fails.
        // The message must open with the generic connection failure, name 服务器 A for the union
        // spider, and add the row's detail.
        QTest::newRow("no search form") << QByteArray("<html><body><p>系统维护中</p></body></html>") << 200
                                        << QStringLiteral("没有给出检索页面");
        QTest::newRow("form without action")
            << QByteArray("<form name=form1></form>") << 200 << QStringLiteral("没有给出检索页面");
        QTest::newRow("server error") << QByteArray("x") << 500 << QStringLiteral("服务器 A");
    }
    void failuresNameTheServer()
    {
        QFETCH(QByteArray, sessionPage);
        QFETCH(int, status);
        QFETCH(QString, says);
        // The handler captures the row's values by reference; they live until the end of the test,
        // past the server's last request.
        FixtureHttpServer server([&](const QString&) {
            FixtureHttpServer::Answer a;
            a.status = status;
            a.body = sessionPage;
            return a;
        });
        UCSSpider spider(server.base());
        Resources hits;
        try {
            spider.Search(sfTitle, QStringLiteral("x"), hits);
            QFAIL("no error");
        } catch (const CatalogError& e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("连接服务器失败。")), qPrintable(e.message()));
            QVERIFY2(e.message().contains(QStringLiteral("服务器 A")), qPrintable(e.message()));
            QVERIFY2(e.message().contains(says), qPrintable(e.message()));
        }
        // The failed search adds no hits.
        QVERIFY(hits.isEmpty());
    }

    void oversizedAndSilentServersAreCutOff()
    {
        FixtureHttpServer server([](const QString& target) {
            FixtureHttpServer::Answer a;
            if (target.contains(QLatin1String("silent")))
                a.silent = true;
            else
                a.body = QByteArray(64 * 1024, 'x');
            return a;
        });
        CatalogHttpClient client;
        client.setServerName(QStringLiteral("服务器 B"));
        client.setMaxBytes(16 * 1024);
        try {
            client.get(QUrl(server.base() + QStringLiteral("/big")));
            QFAIL("no error for an oversized answer");
        } catch (const CatalogError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("服务器 B")), qPrintable(e.message()));
            QVERIFY2(e.message().contains(QStringLiteral("超过")), qPrintable(e.message()));
        }
        // Only the 400 ms timeout can end the wait for the silent target, since that server never
        // answers.
        client.setTimeout(400);
        // The caller's events run while it waits (a window keeps painting).
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
        // The 50 ms ticker shows that get() runs the event loop while it waits: a 400 ms wait
        // should allow about 8 ticks, and at least 3 are required.
        ticker.start(50);
        QElapsedTimer clock;
        clock.start();
        try {
            client.get(QUrl(server.base() + QStringLiteral("/silent")));
            QFAIL("no error for a silent server");
        } catch (const CatalogError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("没有回应")), qPrintable(e.message()));
        }
        // 3000 ms leaves room over the 400 ms timeout but still catches a wait that ignores it.
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(ticks >= 3, qPrintable(QString::number(ticks)));
    }
};

QTEST_MAIN(TestAlephSpider)
#include "tst_alephspider.moc"
