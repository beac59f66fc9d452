/*
 * Tests the catalogue service at three levels. CatalogStore is tested directly for number keys,
 * wire form, search, download counting and the hit cap. CatalogService runs in this thread on a
 * loopback port and is driven through QNetworkAccessManager or raw sockets for login, sessions,
 * connection handling, size limits and throttling. The dedizo-catalogd executable runs as a child
 * process for command-line errors, the default listen address and decode warnings. send and
 * exchange spin the event loop while waiting, which is what lets the in-process service answer;
 * fixtureRecords reads the same fixture that loadFile uses, so parsed and stored positions line
 * up.
 */
#include "acquisition/catalogd/CatalogService.h"
#include "acquisition/catalogd/CatalogStore.h"
#include "acquisition/kelvgate/KelvGate.h"
#include "acquisition/marc/MarcFile.h"
#include "acquisition/marc/MarcRecord.h"
#include "tests/acquisition/kelvgate/CatalogdProcess.h"

#include "acquisition/catalogd/LoginThrottle.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QtTest>

using namespace dedizo;
using namespace Qt::StringLiterals;

namespace {

// status stays 0 when the reply carries no HTTP status attribute.
struct Reply
{
    int status = 0;
    QByteArray body;
};

// Blocks in a local event loop until the reply finishes, so a CatalogService in this thread can
// accept and answer meanwhile. Cookies in http's jar go along, which carries a login across calls
// on one manager. The reply is deleted when the unique_ptr leaves scope.
Reply send(QNetworkAccessManager& http, const QString& url, const QByteArray& postBody = {},
           bool post = false)
{
    QNetworkRequest r{QUrl(url)};
    r.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    std::unique_ptr<QNetworkReply> reply(post ? http.post(r, postBody) : http.get(r));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
}

// What the service (in this thread) answers on one connection to the bytes, until it closes
// the connection or `wanted` answers have come; `closed` tells whether it closed it.
QByteArray exchange(quint16 port, const QByteArray& request, int wanted, bool* closed = nullptr)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // Returns a marker text instead of failing, so the caller's startsWith check shows it in its
    // failure message.
    if (!QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 5000))
        return "no connection";
    socket.write(request);
    QByteArray answer;
    const auto connected = [&] { return socket.state() == QAbstractSocket::ConnectedState; };
    // Reads inside the predicate so that bytes are collected while qWaitFor spins the event loop.
    // Counting status lines stops the wait once wanted answers are in, e.g. 2 for two pipelined
    // searches.
    QTest::qWaitFor(
        [&] {
            answer += socket.readAll();
            return !connected() || answer.count("HTTP/1.1 ") >= wanted;
        },
        5000);
    // An answer complete, the service may still close the connection.
    if (closed)
        QTest::qWaitFor([&] { return !connected(); }, 2000);
    // Picks up bytes that arrived during the wait for the close.
    answer += socket.readAll();
    // Left untouched without a pointer, so only callers that ask spend the extra wait of up to two
    // seconds.
    if (closed)
        *closed = !connected();
    return answer;
}

// qFatal aborts the whole run if the fixture cannot be read, since the store tests all depend on
// it.
QList<Marc> fixtureRecords()
{
    MarcFileContents contents;
    QString error;
    if (!readMarcFile(test::bnuFixture(), contents, error))
        qFatal("fixture: %s", qPrintable(error));
    return contents.records;
}

} // namespace

// Each slot builds its own store and service, so no state carries between tests; a slot ending in
// _data supplies the rows for the slot of the same name.
class TestCatalogd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row pairs two written forms of a standard number and says whether numberKey must fold
    // them to one key. Hyphens, ISBN-10 against its 978 ISBN-13, the case of the check letter, a
    // trailing qualifier and a wrong check digit still match, while a 979 prefix does not.
    void numberKeys_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("ISBN-10 hyphens / ISBN-13") << u"7-5037-1744-0"_s << u"9787503717449"_s << true;
        QTest::newRow("ISBN-13 hyphens / ISBN-10 bare") << u"978-7-5037-1744-9"_s << u"7503717440"_s << true;
        QTest::newRow("lower-case x") << u"7-5037-2790-x"_s << u"7-5037-2790-X"_s << true;
        QTest::newRow("qualifier behind") << u"7-5037-2790-X (精装)"_s << u"9787503727905"_s << true;
        QTest::newRow("wrong check digit in the record") << u"7-5037-1744-1"_s << u"9787503717449"_s << true;
        QTest::newRow("other book") << u"7-5037-1744-0"_s << u"7-5037-2020-4"_s << false;
        QTest::newRow("979 is no 978") << u"9797503717449"_s << u"9787503717449"_s << false;
        QTest::newRow("ISSN forms") << u"1000-0135"_s << u"9771000013000"_s << true;
    }
    // Only key equality is checked, not the key text, so the key format can change without
    // touching the rows.
    void numberKeys()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        QCOMPARE(CatalogStore::numberKey(a) == CatalogStore::numberKey(b), same);
    }

    // What the service sends reads back through the client as the parser took it apart.
    void wireCarriesTheParsedRecord()
    {
        CatalogStore store;
        QString error;
        qsizetype skipped = -1;
        // skipped starts at -1, so the check below proves that loadFile wrote it.
        QVERIFY(store.loadFile(test::bnuFixture(), error, &skipped));
        QCOMPARE(store.size(), 10);
        QCOMPARE(skipped, 0);
        const QList<Marc> marcs = fixtureRecords();
        for (qsizetype i = 0; i < marcs.size(); ++i) {
            // Each record is parsed apart from the store to get the expected Resource field by
            // field.
            const MarcRecord parsed(marcs[i], true);
            const Resource expected = parsed.toResource();
            // wire(i) yields one element; the brackets make it the array that ResourcesFromWire
            // reads, as the service's own answer does in protocol.
            const QList<Resource> got = ResourcesFromWire("[" + store.wire(i) + "]");
            QCOMPARE(got.size(), 1);
            const Resource& r = got.front();
            // The url on the wire is the 1-based position, e.g. record 0 goes out as "1".
            QCOMPARE(r.url, QString::number(i + 1));
            QCOMPARE(r.standardNumber, expected.standardNumber);
            QCOMPARE(r.price, expected.price);
            QCOMPARE(r.publisher, expected.publisher);
            QCOMPARE(r.publicationPlace, expected.publicationPlace);
            QCOMPARE(r.publicationDate, expected.publicationDate);
            QCOMPARE(r.classNumber, expected.classNumber);
            QCOMPARE(r.edition, expected.edition);
            QCOMPARE(r.subjects, expected.subjects);
            QCOMPARE(r.summary, expected.summary);
            // Titles are compared loosely: they must begin with the title proper and contain any
            // other title, leaving the joining text open.
            QVERIFY(r.title.startsWith(parsed.titleProper));
            if (!parsed.otherTitle.isEmpty())
                QVERIFY(r.title.contains(parsed.otherTitle));
            QCOMPARE(r.resourceType, u"图书"_s);
        }
        // Each record knows all its people, not only the first.
        QCOMPARE(ResourcesFromWire("[" + store.wire(0) + "]").value(0).responsibility,
                 u"叶震主编; 李强主编; 国家统计局编"_s);
        // A record without a 7xx names its author by 200 $f $g, on the wire too.
        const Marc noPeople(
            {u"010  |a7-5037-1744-0|dCNY68.00"_s, u"2001 |a中国发展报告|b中文图书|f叶震主编|g国家统计局编"_s},
            mfCNMarc);
        // add appends the record built from CNMARC field lines, so it lands at position size() -
        // 1.
        QVERIFY(store.add(noPeople));
        QCOMPARE(ResourcesFromWire("[" + store.wire(store.size() - 1) + "]").value(0).responsibility,
                 u"叶震主编; 国家统计局编"_s);
    }

    void searchAndDownloads()
    {
        CatalogStore store;
        QString error;
        QVERIFY(store.loadFile(test::bnuFixture(), error));
        // Records 3 and 4 share this ISBN, so both positions come back in store order.
        QCOMPARE(store.search(sfStandardNumber, u"9787503726236"_s), (QList<qsizetype>{3, 4}));
        QCOMPARE(store.search(sfStandardNumber, u"ISBN 7-5037-1744-0"_s), (QList<qsizetype>{0}));
        // A blank query finds nothing rather than everything.
        QVERIFY(store.search(sfStandardNumber, u"   "_s).isEmpty());
        QVERIFY(store.search(sfTitle, u" "_s).isEmpty());
        QCOMPARE(store.search(sfTitle, u"'96 中国发展报告"_s), (QList<qsizetype>{2}));
        QCOMPARE(store.search(sfTitle, u"'96中国发展报告中国的"_s), (QList<qsizetype>{2}));
        // A title prefix matches character by character, so '9 hits seven titles; titles starting
        // with other quote marks are not counted as matches.
        QCOMPARE(store.search(sfTitle, u"'9"_s).size(), 7); // not ’92 nor `93
        // An empty hit list gives the empty array text.
        QCOMPARE(store.answer({}), QByteArray("[]"));

        // The download counts the record whose title was taken among those sharing the number.
        QList<Marc> marcs = fixtureRecords();
        // Gives record 1 the ISBN of record 0, so that two stored records share one number.
        for (QString& line : marcs[1]) {
            if (line.startsWith(u"010"_s))
                line = u"010  |a7-5037-1744-0"_s;
        }
        QVERIFY(store.add(marcs[1])); // a second record with the ISBN of record 0
        QCOMPARE(store.search(sfStandardNumber, u"7503717440"_s), (QList<qsizetype>{0, 10}));
        // Among records with that number, the one whose title equals the given one is counted
        // (here the added copy at position 10), and its position is returned.
        QCOMPARE(store.countDownload(u"9787503717449"_s, u"'95中国发展报告"_s), 10);
        QCOMPARE(store.downloads(10), 1);
        QCOMPARE(store.downloads(0), 0);
        // When no title matches among records sharing the number, the first of them, position 0,
        // is counted.
        QCOMPARE(store.countDownload(u"9787503717449"_s, u"其他书名"_s), 0); // else the first
        QCOMPARE(store.downloads(0), 1);
        // With an empty number the title alone decides; this title is record 1.
        QCOMPARE(store.countDownload(QString(), u"'95中国发展报告"_s), 1);
        QCOMPARE(store.downloads(1), 1);
        // -1 means nothing was found and nothing counted.
        QCOMPARE(store.countDownload(u"9780000000002"_s, u"没有这本书"_s), -1);
        QCOMPARE(store.countDownload(QString(), u"'95中国"_s), -1); // a title must match whole
    }

    void hitsAreCapped()
    {
        const QList<Marc> marcs = fixtureRecords();
        CatalogStore store;
        // kMaxHits + 50 copies of one record push both title and number searches past the cap.
        for (int i = 0; i < CatalogStore::kMaxHits + 50; ++i)
            QVERIFY(store.add(marcs[0]));
        QCOMPARE(store.search(sfTitle, u"'94"_s).size(), CatalogStore::kMaxHits);
        QCOMPARE(store.search(sfStandardNumber, u"7503717440"_s).size(), CatalogStore::kMaxHits);
        // Loading after a search keeps the title order right.
        QVERIFY(store.add(marcs[1]));
        // The added record sits just after the copies, at kMaxHits + 50; finding it proves the
        // title index takes in records added after earlier searches.
        QCOMPARE(store.search(sfTitle, u"'95"_s), (QList<qsizetype>{CatalogStore::kMaxHits + 50}));
    }

    void formBodies()
    {
        // Covers percent-escaped UTF-8, '+' as a space, an escaped & and = kept inside a value,
        // and keys with an empty value or no '=' at all, which are still present.
        const QHash<QString, QString> f = ParseFormBody("key=%E5%B7%A5+1&data=a%26b%3Dc&empty=&flag");
        QCOMPARE(f.value(u"key"_s), u"工 1"_s);
        QCOMPARE(f.value(u"data"_s), u"a&b=c"_s);
        QVERIFY(f.contains(u"empty"_s));
        QVERIFY(f.contains(u"flag"_s));
    }

    // The protocol as any client sees it: sessions by cookie, 401 without one.
    void protocol()
    {
        CatalogStore store;
        QString error;
        QVERIFY(store.loadFile(test::bnuFixture(), error));
        CatalogService service(store);
        // accept registers key k with secret s; logins send them as the form fields key and data.
        service.accept(u"k"_s, u"s"_s);
        const quint16 port = service.listen(QHostAddress::LocalHost, 0);
        QVERIFY(port != 0);
        const QString base = u"http://127.0.0.1:%1/"_s.arg(port);
        QNetworkAccessManager http;
        // The jar keeps the session cookie from login for later requests on this manager.
        http.setCookieJar(new QNetworkCookieJar(&http));

        // Before any login, searches and downloads both get 401.
        Reply r = send(http, base + u"resources?field=0&value=7503717440"_s);
        QCOMPARE(r.status, 401);
        QCOMPARE(QString::fromUtf8(r.body), u"请先登录。"_s);
        QCOMPARE(send(http, base + u"download"_s, "standardNumber=7503717440&title=x", true).status, 401);
        r = send(http, base + u"login"_s, "key=k&data=wrong", true);
        QCOMPARE(r.status, 403);
        // A wrong secret gets 403 and opens no session.
        QCOMPARE(service.sessionCount(), 0);
        QCOMPARE(send(http, base + u"login"_s, "key=k&data=s", true).status, 200);
        QCOMPARE(service.sessionCount(), 1);

        r = send(http, base + u"resources?field=0&value=7503717440"_s);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.body, "[" + store.wire(0) + "]");
        // A field number the service does not know and a missing field both get 400, even with a
        // session.
        QCOMPARE(send(http, base + u"resources?field=7&value=x"_s).status, 400);
        QCOMPARE(send(http, base + u"resources?value=x"_s).status, 400);
        // A title search with a percent-encoded value matches record 1 by prefix.
        r = send(http, base + u"resources?field=1&value="_s +
                           QString::fromLatin1(QUrl::toPercentEncoding(u"'95中国"_s)));
        QCOMPARE(r.status, 200);
        QCOMPARE(r.body, "[" + store.wire(1) + "]");

        QList<qsizetype> reported;
        // downloaded is called with the counted position on success only; the 404 below leaves
        // reported at one entry.
        service.downloaded = [&reported](qsizetype position) { reported << position; };
        // An empty title with a known number counts the first record with that number, position 0.
        QCOMPARE(send(http, base + u"download"_s, "standardNumber=7503717440&title=", true).status, 200);
        QCOMPARE(store.downloads(0), 1);
        QCOMPARE(reported, QList<qsizetype>{0});
        QCOMPARE(send(http, base + u"download"_s, "standardNumber=9780000000002&title=x", true).status, 404);
        QCOMPARE(reported.size(), 1);

        // A client without the cookie has no session.
        QNetworkAccessManager stranger;
        // This manager has no cookie jar, so no earlier login goes along.
        QCOMPARE(send(stranger, base + u"resources?field=1&value=x"_s).status, 401);

        // Sessions are kept up to a limit: the oldest goes first and must log in again.
        service.setMaxSessions(2);
        QNetworkAccessManager second, third;
        for (QNetworkAccessManager* m : {&second, &third}) {
            m->setCookieJar(new QNetworkCookieJar(m));
            QCOMPARE(send(*m, base + u"login"_s, "key=k&data=s", true).status, 200);
        }
        QCOMPARE(service.sessionCount(), 2);
        QCOMPARE(send(http, base + u"resources?field=1&value=x"_s).status, 401);
        QCOMPARE(send(second, base + u"resources?field=1&value=x"_s).status, 200);
        QCOMPARE(send(third, base + u"resources?field=1&value=x"_s).status, 200);
    }

    // Requests larger than a login or a search are refused before anything reads them, with or
    // without a session, and the connection is closed.
    void oversizedRequestsAreRefused_data()
    {
        // Each row holds raw request bytes and the status line expected first: bodies declared or
        // sent past the 4096-byte cap and chunked bodies get 413, oversized header sections or
        // request lines get 431.
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("status");
        const QByteArray form = "key=k&data=s";
        QTest::newRow("declared body of 100 MB")
            << QByteArray("POST /login HTTP/1.1\r\nHost: x\r\nContent-Length: 100000000\r\n\r\n" + form)
            << QByteArray("HTTP/1.1 413 ");
        QTest::newRow("body just over the cap")
            << QByteArray("POST /login HTTP/1.1\r\nHost: x\r\nContent-Length: 4097\r\n\r\n" +
                          QByteArray(4097, 'a'))
            << QByteArray("HTTP/1.1 413 ");
        QTest::newRow("chunked body")
            << QByteArray("POST /download HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                          "c\r\nkey=k&data=s\r\n")
            << QByteArray("HTTP/1.1 413 ");
        // 20 kB of cookie makes the headers, not the body, exceed the limit.
        QTest::newRow("headers of 20 kB")
            << QByteArray("GET /resources?field=1&value=x HTTP/1.1\r\nCookie: " + QByteArray(20000, 'c') +
                          "\r\n\r\n")
            << QByteArray("HTTP/1.1 431 ");
        QTest::newRow("search of 10 kB")
            << QByteArray("GET /resources?field=1&value=" + QByteArray(10000, 'x') + " HTTP/1.1\r\n\r\n")
            << QByteArray("HTTP/1.1 431 ");
    }
    void oversizedRequestsAreRefused()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, status);
        // A fresh service per row, so state left by one refused request cannot reach other rows.
        CatalogStore store;
        CatalogService service(store);
        service.accept(u"k"_s, u"s"_s);
        const quint16 port = service.listen(QHostAddress::LocalHost, 0);
        bool closed = false;
        const QByteArray answer = exchange(port, request, 1, &closed);
        QVERIFY2(answer.startsWith(status), answer.left(200).constData());
        QVERIFY(closed);
        // The refused login opens no session, even where its form carried the right key and
        // secret.
        QCOMPARE(service.sessionCount(), 0);
        // A login of ordinary size still gets in.
        const QByteArray login =
            exchange(port, "POST /login HTTP/1.1\r\nHost: x\r\nContent-Length: 12\r\n\r\nkey=k&data=s", 1);
        QVERIFY2(login.startsWith("HTTP/1.1 200 "), login.constData());
    }

    // HTTP/1.1 keeps the connection for the next request; HTTP/1.0 and "Connection: close"
    // end it after the answer (as ab and other HTTP/1.0 clients wait for).
    void connectionsKeptOrClosed_data()
    {
        // answers is how many status lines must come back; closed says whether the service must
        // end the connection after them.
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("answers");
        QTest::addColumn<bool>("closed");
        const QByteArray search = "GET /resources?field=1&value=x HTTP/1.1\r\nHost: x\r\n\r\n";
        // Two pipelined searches on one HTTP/1.1 connection get two answers, and the connection
        // stays open.
        QTest::newRow("HTTP/1.1, two requests") << search + search << 2 << false;
        QTest::newRow("HTTP/1.0") << QByteArray("GET /resources?field=1&value=x HTTP/1.0\r\n\r\n") << 1
                                  << true;
        // Keep-Alive from an HTTP/1.0 client is not honoured; the connection still closes.
        QTest::newRow("HTTP/1.0 asking to keep it")
            << QByteArray("GET /resources?field=1&value=x HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n") << 1
            << true;
        QTest::newRow("Connection: close")
            << QByteArray("GET /resources?field=1&value=x HTTP/1.1\r\nConnection: close\r\n\r\n") << 1
            << true;
        QTest::newRow("login with a body, HTTP/1.0")
            << QByteArray("POST /login HTTP/1.0\r\nContent-Length: 12\r\n\r\nkey=k&data=s") << 1 << true;
    }
    void connectionsKeptOrClosed()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, answers);
        QFETCH(bool, closed);
        CatalogStore store;
        // No key is accepted here; answers are counted by their status lines whatever their status
        // code.
        CatalogService service(store);
        const quint16 port = service.listen(QHostAddress::LocalHost, 0);
        bool wasClosed = false;
        const QByteArray answer =
            closed ? exchange(port, request, answers, &wasClosed) : exchange(port, request, answers);
        QCOMPARE(int(answer.count("HTTP/1.1 ")), answers);
        QCOMPARE(wasClosed, closed);
    }

    // A connection with nothing to say is closed after the idle limit.
    void idleConnectionsAreClosed()
    {
        CatalogStore store;
        ConnectionLimits limits;
        // An idle limit of 200 ms lets the test see the close quickly.
        limits.idleMs = 200;
        CatalogService service(store, limits);
        const quint16 port = service.listen(QHostAddress::LocalHost, 0);
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 5000));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 5000));
        QCOMPARE(socket.state(), QAbstractSocket::UnconnectedState);
        // At least 150 ms must pass, which leaves room for timer slack but fails a close that
        // comes at once.
        QVERIFY2(clock.elapsed() >= 150, qPrintable(QString::number(clock.elapsed())));
    }

    // A session unused for the idle limit is gone: the workstation must log in again.
    void sessionsExpire()
    {
        CatalogStore store;
        CatalogService service(store);
        // Sessions idle for 300 ms expire.
        service.setSessionIdleMs(300);
        const quint16 port = service.listen(QHostAddress::LocalHost, 0);
        const QString base = u"http://127.0.0.1:%1/"_s.arg(port);
        QNetworkAccessManager http;
        http.setCookieJar(new QNetworkCookieJar(&http));
        QCOMPARE(send(http, base + u"login"_s, "key=k&data=s", true).status, 200);
        QCOMPARE(send(http, base + u"resources?field=1&value=x"_s).status, 200);
        // Each 150 ms wait stays under the limit, and each search resets the idle clock, so 300 ms
        // across two waits keeps the session.
        QTest::qWait(150);
        QCOMPARE(send(http, base + u"resources?field=1&value=x"_s).status, 200); // used: kept
        QTest::qWait(150);
        QCOMPARE(send(http, base + u"resources?field=1&value=x"_s).status, 200);
        // 450 ms without use is past the limit, so the next search gets 401 and the session is
        // removed from the count.
        QTest::qWait(450);
        QCOMPARE(send(http, base + u"resources?field=1&value=x"_s).status, 401);
        QCOMPARE(service.sessionCount(), 0);
    }

    // Failed logins from one address: a few are answered at once, then each further attempt
    // waits a pause that doubles; a success forgets them.
    void failedLoginsAreSlowedDown_data()
    {
        // waitAfter is the pause owed right after that many failures: none for two, kFirstPauseMs
        // at three, doubled twice to 4 × kFirstPauseMs at five, and held at kLongestPauseMs at
        // fifty.
        QTest::addColumn<int>("failures");
        QTest::addColumn<qint64>("waitAfter");
        QTest::newRow("two") << 2 << qint64(0);
        QTest::newRow("three") << 3 << LoginThrottle::kFirstPauseMs;
        QTest::newRow("five") << 5 << 4 * LoginThrottle::kFirstPauseMs;
        QTest::newRow("fifty") << 50 << LoginThrottle::kLongestPauseMs;
    }
    void failedLoginsAreSlowedDown()
    {
        QFETCH(int, failures);
        QFETCH(qint64, waitAfter);
        LoginThrottle throttle;
        const QHostAddress guesser(u"192.0.2.7"_s), other(u"192.0.2.8"_s);
        for (int i = 0; i < failures; ++i)
            throttle.failed(guesser, 1000);
        QCOMPARE(throttle.waitFor(guesser, 1000), waitAfter);
        // Once the pause is over, at 1000 + waitAfter, nothing more is owed.
        QCOMPARE(throttle.waitFor(guesser, 1000 + waitAfter), 0);
        QCOMPARE(throttle.waitFor(other, 1000), 0);
        // A success clears the record for that address.
        throttle.succeeded(guesser);
        QCOMPARE(throttle.waitFor(guesser, 1000), 0);
    }
    void failedLoginsAreAnswered429()
    {
        CatalogStore store;
        CatalogService service(store);
        service.accept(u"k"_s, u"s"_s);
        const quint16 port = service.listen(QHostAddress::LocalHost, 0);
        const QString base = u"http://127.0.0.1:%1/"_s.arg(port);
        QNetworkAccessManager http;
        // Uses up the free failures from this client's address; no cookie jar is needed since no
        // session is expected.
        for (int i = 0; i < LoginThrottle::kFreeFailures; ++i)
            QCOMPARE(send(http, base + u"login"_s, "key=k&data=guess", true).status, 403);
        // Even the right secret waits now.
        const Reply r = send(http, base + u"login"_s, "key=k&data=s", true);
        QCOMPARE(r.status, 429);
        QVERIFY2(QString::fromUtf8(r.body).contains(u"秒后再试"_s), r.body.constData());
        QCOMPARE(service.sessionCount(), 0);
    }

    // Without --listen the service answers this computer only.
    void listensOnLoopbackByDefault()
    {
        QProcess p;
        p.start(QStringLiteral(DEDIZO_CATALOGD), {u"--port"_s, u"0"_s, u"--load"_s, test::bnuFixture()});
        QVERIFY(p.waitForStarted(10000));
        QByteArray out;
        // Reads until the first full line of standard output, which must name the address listened
        // on.
        while (!out.contains('\n') && p.waitForReadyRead(30000))
            out += p.readAllStandardOutput();
        p.terminate();
        p.waitForFinished(5000);
        QVERIFY2(out.contains(" at 127.0.0.1"), out.constData());
    }

    // Damaged MARC-8 loads with U+FFFD in place, and a warning names the record and field.
    void loadsUndecodableMarc8WithAWarning()
    {
        test::CatalogdProcess catalogd;
        const QString file = QStringLiteral(DEDIZO_TEST_DATA_DIR "/marc/marc8-damaged.mrc");
        // start returns 0 when the listening line never appears, so a nonzero port means the
        // service came up despite the damaged file.
        QVERIFY(catalogd.start({u"--load"_s, file}) != 0);
        // errors() returns what stderr holds so far, where the decode warnings are written.
        const QString err = QString::fromUtf8(catalogd.errors());
        QVERIFY2(err.contains(file + u": record 1 field 245: "_s), qPrintable(err));
        QVERIFY2(err.contains(u"U+FFFD"_s), qPrintable(err));
    }

    void serviceCommandLine_data()
    {
        // Each row is a command line the service must refuse with a nonzero exit code, and a text
        // its stderr must contain.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("says");
        QTest::newRow("no file") << QStringList{u"--port"_s, u"0"_s} << u"no catalogue file"_s;
        QTest::newRow("missing file")
            << QStringList{u"--port"_s, u"0"_s, u"--load"_s, u"/nonexistent.iso"_s} << u"nonexistent.iso"_s;
        QTest::newRow("bad accept") << QStringList{u"--port"_s,  u"0"_s,      u"--accept"_s,
                                                   u"nocolon"_s, u"--load"_s, test::bnuFixture()}
                                    << u"KEY:SECRET"_s;
        QTest::newRow("bad port") << QStringList{u"--port"_s, u"http"_s, u"--load"_s, test::bnuFixture()}
                                  << u"bad --port"_s;
        QTest::newRow("bad address") << QStringList{u"--listen"_s, u"library"_s, u"--load"_s,
                                                    test::bnuFixture()}
                                     << u"--listen"_s;
    }
    void serviceCommandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, says);
        QProcess p;
        p.start(QStringLiteral(DEDIZO_CATALOGD), arguments);
        // Each row must make the process exit on its own within 30 seconds instead of serving.
        QVERIFY(p.waitForFinished(30000));
        QVERIFY(p.exitCode() != 0);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(err.contains(says), qPrintable(err));
    }
};

// Without a GUI: the tests need an event loop for sockets and timers but no windows.
QTEST_GUILESS_MAIN(TestCatalogd)
#include "tst_catalogd.moc"
