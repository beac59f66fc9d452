/*
 * Tests the online catalogue client in three layers. ResourcesFromWire turns the compact JSON wire
 * format into Resource values and reports bad input as KelvGateError. The KelvGate client holds an
 * HTTP conversation with a ScriptedHttpServer that replays queued answers in order and records
 * each request it receives. Settings and the command line are round-tripped through ConfigManager.
 * The last tests start a real catalogue service process loaded with a fixture. Each test gets
 * fresh prompts and a fresh server from init, and cleanup requires the busy callback installed by
 * client() to be balanced on every path.
 */
#include "acquisition/kelvgate/KelvGate.h"
#include "acquisition/kelvgate/KelvGateCli.h"
#include "acquisition/marc/Marc.h"
#include "core/ConfigManager.h"
#include "tests/acquisition/kelvgate/CatalogdProcess.h"
#include "tests/acquisition/kelvgate/ScriptedHttpServer.h"
#include "tests/support/ScriptedPrompts.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QtTest>

using namespace dedizo;
using test::ScriptedHttpServer;
using namespace Qt::StringLiterals;

namespace {

// One record of the wire format with the members the client requires.
QByteArray record(const QByteArray& members)
{
    // Builds a minimal record whose "i" and "t" are both "1" and appends the members after a
    // comma; for example, record("\"1\":\"x\"") gives {"i":"1","t":"1","1":"x"}, and an empty
    // argument adds no stray comma.
    return "{\"i\":\"1\",\"t\":\"1\"" + (members.isEmpty() ? QByteArray() : "," + members) + "}";
}

// Parses a one-element array and aborts the whole run with qFatal unless exactly one Resource
// comes back, so table rows can read its fields directly.
Resource one(const QByteArray& members)
{
    // The record is wrapped in brackets because ResourcesFromWire only accepts an array, as the
    // "object, not array" row below shows.
    const QList<Resource> r = ResourcesFromWire("[" + record(members) + "]");
    if (r.size() != 1)
        qFatal("expected one record");
    return r.front();
}

// Two book records with distinct ids, titles, standard numbers and prices; tests use them as a
// multi-hit answer that opens the selection window, and the second record's number, title and
// price "80.5" reappear in the expected results.
const QByteArray kTwo =
    "[{\"i\":\"1\",\"t\":\"1\",\"1\":\"第一本\",\"n\":{\"n\":\"9787503717449\",\"p\":\"68\"}},"
    "{\"i\":\"2\",\"t\":\"1\",\"1\":\"第二本\",\"n\":{\"n\":\"9787503720204\",\"p\":\"80.5\"}}]";

} // namespace

// Each slot runs between init and cleanup; each _data function fills the rows that QFETCH reads
// back in the test of the same name.
class TestKelvGate : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::ScriptedPrompts> m_prompts;
    // Replays the answers queued in `answers` one per request and stores every request it receives
    // in `requests`, so tests can check both ends of the conversation.
    std::unique_ptr<ScriptedHttpServer> m_server;
    int m_busy = 0; // open busy brackets
    // Counts callbacks in either direction, so a test can prove brackets were opened at all even
    // when m_busy is back to zero.
    int m_busyCalls = 0;

    // The key is non-ASCII and the secret holds '&', '=' and '+', so the login body shows how
    // reserved characters are encoded; the second UI hook, the selection window, is left empty
    // here.
    std::unique_ptr<KelvGate> client(const QString& url, int timeoutMs = 5000)
    {
        KelvGateSettings s;
        s.host = url;
        s.key = QStringLiteral("工作站1");
        s.secret = QStringLiteral("s3cret&=+");
        s.timeoutMs = timeoutMs;
        auto c = std::make_unique<KelvGate>(s);
        c->setUi({[this](bool busy) {
                      // A busy-on callback adds one and a busy-off subtracts one, so m_busy stays
                      // zero only when every bracket is closed.
                      m_busy += busy ? 1 : -1;
                      ++m_busyCalls;
                  },
                  {}});
        return c;
    }

private Q_SLOTS:
    void init()
    {
        // Fresh prompts and a fresh server per test keep queued answers and recorded requests from
        // carrying over to the next test.
        m_prompts = std::make_unique<test::ScriptedPrompts>();
        m_server = std::make_unique<ScriptedHttpServer>();
        m_busy = 0;
        m_busyCalls = 0;
    }
    void cleanup()
    {
        QCOMPARE(m_busy, 0); // the wait cursor is restored on every way out
        // The server is reset after the balance check, so a failed check still tears it down on
        // the next init.
        m_server.reset();
        m_prompts.reset();
    }

    // ---- conversion of the wire format ----

    void resourceTypeFromCode_data()
    {
        QTest::addColumn<QByteArray>("t");
        QTest::addColumn<QString>("type");
        // Each row pairs a "t" code with the type it maps to; rows sit on both ends of every band
        // (0–50, 51–70, 71–80, 81–100, 101–110, 111–120), plus -3 below and 9999 above, so an
        // off-by-one at any bound fails one row.
        const std::pair<const char*, const char*> rows[] = {
            {"-3", "图书"},  {"0", "图书"},   {"50", "图书"},     {"51", "期刊"},      {"70", "期刊"},
            {"71", "报纸"},  {"80", "报纸"},  {"81", "电子资源"}, {"100", "电子资源"}, {"101", "音频"},
            {"110", "音频"}, {"111", "视频"}, {"120", "视频"},    {"121", "其他"},     {"9999", "其他"},
        };
        for (const auto& [t, type] : rows)
            QTest::newRow(t) << QByteArray(t) << QString::fromUtf8(type);
    }
    void resourceTypeFromCode()
    {
        QFETCH(QByteArray, t);
        QFETCH(QString, type);
        // The record carries only the required "i" and "t", so the type comes from "t" alone;
        // value(0) gives a default Resource if nothing was parsed, turning an empty result into a
        // failed compare rather than a crash.
        const QList<Resource> r = ResourcesFromWire("[{\"i\":\"x\",\"t\":\"" + t + "\"}]");
        QCOMPARE(r.value(0).resourceType, type);
    }

    void members_data()
    {
        // A row gives the record members, the name of the Resource field to read (a key of the
        // hash in members()) and the expected text.
        QTest::addColumn<QByteArray>("members");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        // The title parts are given in the order 6 5 2 1 yet must come out as 1 2 5 6 joined by
        // single spaces, and the leading blank of part "1" is dropped.
        QTest::newRow("title parts 1 2 5 6 in order")
            << QByteArray(R"("6":"下册","5":"第2卷","2":"副题","1":" 正题")") << "title"
            << u"正题 副题 第2卷 下册"_s;
        QTest::newRow("title with absent parts keeps single gaps out at the ends")
            << QByteArray(R"("1":"书名")") << "title" << u"书名"_s;
        QTest::newRow("no r: no placeholder") << QByteArray() << "responsibility" << QString();
        QTest::newRow("r empty") << QByteArray(R"("r":[])") << "responsibility" << QString();
        QTest::newRow("no r: the statement f") << QByteArray(R"("f":"叶震主编; 国家统计局编")")
                                               << "responsibility" << u"叶震主编; 国家统计局编"_s;
        // When both are present, "r" wins and "f" is ignored; each person's name is followed
        // directly by the role, with no space between them.
        QTest::newRow("r before f") << QByteArray(R"("r":[{"a":"张三","4":["著"]}],"f":"别人")")
                                    << "responsibility" << u"张三著"_s;
        QTest::newRow("r two persons")
            << QByteArray(R"("r":[{"a":"张三","4":["著"]},{"a":"李四","4":["译"]}])") << "responsibility"
            << u"张三著; 李四译"_s;
        // Several roles of one person are joined with ", " and the name's leading blank is
        // trimmed.
        QTest::newRow("r roles joined, no separator before them")
            << QByteArray(R"("r":[{"a":" 王五","4":["主编","校"]}])") << "responsibility"
            << u"王五主编, 校"_s;
        QTest::newRow("publisher") << QByteArray(R"("p":{"c":["甲社","乙社"]})") << "publisher"
                                   << u"甲社, 乙社"_s;
        QTest::newRow("place") << QByteArray(R"("p":{"a":["北京","上海"]})") << "place" << u"北京, 上海"_s;
        // The "d" dates come first, then the "h" list inside parentheses joined by ", "; with no
        // "d", only the parenthesised part remains.
        QTest::newRow("date with h") << QByteArray(R"("p":{"d":["2001"],"h":["2002","重印"]})") << "date"
                                     << u"2001 (2002, 重印)"_s;
        QTest::newRow("date only h") << QByteArray(R"("p":{"h":["2002"]})") << "date" << u"(2002)"_s;
        QTest::newRow("date empty lists") << QByteArray(R"("p":{"d":[],"h":[]})") << "date" << QString();
        QTest::newRow("class number: first of two")
            << QByteArray(R"("c":{"1":["F124","F12"]})") << "class" << u"F124"_s;
        QTest::newRow("class number: empty list") << QByteArray(R"("c":{"1":[]})") << "class" << QString();
        // The price is compared as the text of the stored number, so "68.50" must come back as
        // 68.5, and unreadable or absent prices as 0.
        QTest::newRow("price") << QByteArray(R"("n":{"n":"9787503717449","p":"68.50"})") << "price"
                               << u"68.5"_s;
        QTest::newRow("price unreadable is 0") << QByteArray(R"("n":{"p":"CNY赠90"})") << "price" << u"0"_s;
        QTest::newRow("price absent is 0") << QByteArray(R"("n":{"n":"1"})") << "price" << u"0"_s;
        QTest::newRow("standard number")
            << QByteArray(R"("n":{"n":"9787503717449"})") << "number" << u"9787503717449"_s;
        // The physical description joins "a", "d" and "c" in that order with spaces, and leaves
        // "e" to the accompanying field.
        QTest::newRow("physical") << QByteArray(
                                         R"("y":{"a":["320页"],"c":["26cm"],"d":["图"],"e":["光盘1片"]})")
                                  << "physical" << u"320页 图 26cm"_s;
        QTest::newRow("physical without a") << QByteArray(R"("y":{"c":["26cm"]})") << "physical" << u"26cm"_s;
        QTest::newRow("accompanying")
            << QByteArray(R"("y":{"e":["光盘1片","地图"]})") << "accompanying" << u"光盘1片, 地图"_s;
        // The "a" languages come first, then the "c" list joined by ", ".
        QTest::newRow("language") << QByteArray(R"("l":{"a":["chi"],"c":["eng","fre"]})") << "language"
                                  << u"chi eng, fre"_s;
        QTest::newRow("series") << QByteArray(R"("s":["丛书甲","丛书乙"])") << "series"
                                << u"丛书甲, 丛书乙"_s;
        // Subjects are joined with " -- ", while series and other lists use ", ".
        QTest::newRow("subjects") << QByteArray(R"("k":["经济","中国","报告"])") << "subjects"
                                  << u"经济 -- 中国 -- 报告"_s;
        // Summary and edition are checked together as "summary|edition".
        QTest::newRow("summary and edition")
            << QByteArray(R"("m":"提要","e":"2版")") << "summary+edition" << u"提要|2版"_s;
        // JSON null must read as an absent member rather than as a wrong type.
        QTest::newRow("null members read as absent")
            << QByteArray(R"("r":null,"p":null,"k":null)") << "responsibility" << QString();
    }
    void members()
    {
        QFETCH(QByteArray, members);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        const Resource r = one(members);
        // One table maps every field name to its Resource member, so a single data table covers
        // all of them.
        const QHash<QString, QString> values{
            {"title", r.title},
            {"responsibility", r.responsibility},
            {"publisher", r.publisher},
            {"place", r.publicationPlace},
            {"date", r.publicationDate},
            {"class", r.classNumber},
            {"price", r.price.toString()},
            {"number", r.standardNumber},
            {"physical", r.physical},
            {"accompanying", r.accompanying},
            {"language", r.language},
            {"series", r.series},
            {"subjects", r.subjects},
            {"summary+edition", r.summary + "|" + r.edition},
        };
        // Catches a misspelt field name in a data row, which would otherwise compare against an
        // empty default and pass for rows expecting nothing.
        QVERIFY2(values.contains(field), qPrintable(field));
        QCOMPARE(values.value(field), expected);
        // Every row's record has "i" equal to "1", and that id must land in url.
        QCOMPARE(r.url, u"1"_s);
    }

    void malformedAnswers_data()
    {
        // Each row pairs a broken body with a fragment of the expected KelvGateError message; the
        // test matches with contains, so wording around the fragment may vary.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("says");
        QTest::newRow("not JSON") << QByteArray("<html>502 Bad Gateway</html>") << u"不是有效的 JSON"_s;
        QTest::newRow("cut short") << QByteArray("[{\"i\":\"1\",\"t\":") << u"不是有效的 JSON"_s;
        QTest::newRow("empty body") << QByteArray() << u"不是有效的 JSON"_s;
        QTest::newRow("object, not array") << QByteArray(R"({"i":"1","t":"1"})") << u"不是记录列表"_s;
        // Records are counted from 1, so the second array element is reported as record 2.
        QTest::newRow("element not object")
            << QByteArray(R"([{"i":"1","t":"1"},"x"])") << u"第 2 条记录不是对象"_s;
        // A "t" string that is not a whole number is rejected and quoted in the message, rather
        // than being read up to its first bad character.
        QTest::newRow("t not integer") << QByteArray(R"([{"i":"1","t":"1a"}])") << u"\"t\" 不是整数：1a"_s;
        QTest::newRow("t a list") << QByteArray(R"([{"i":"1","t":[1]}])") << u"\"t\" 应为整数"_s;
        QTest::newRow("t missing") << QByteArray(R"([{"i":"1"}])") << u"\"t\" 缺少"_s;
        QTest::newRow("i missing") << QByteArray(R"([{"t":"1"}])") << u"\"i\" 缺少"_s;
        QTest::newRow("title a number") << "[" + record(R"("1":5)") + "]" << u"\"1\" 应为文本"_s;
        QTest::newRow("list of numbers") << "[" + record(R"("k":[1,2])") + "]" << u"\"k\" 应为文本列表"_s;
        QTest::newRow("r not a list") << "[" + record(R"("r":{"a":"x"})") + "]" << u"\"r\" 应为列表"_s;
        QTest::newRow("r element not object")
            << "[" + record(R"("r":["张三"])") + "]" << u"\"r\" 的元素应为对象"_s;
        QTest::newRow("p a list") << "[" + record(R"("p":["x"])") + "]" << u"\"p\" 应为对象"_s;
        QTest::newRow("p.c a text") << "[" + record(R"("p":{"c":"x"})") + "]" << u"\"p.c\" 应为文本列表"_s;
        // Invalid UTF-8 inside a string is reported like any other JSON parse failure.
        QTest::newRow("bad UTF-8") << QByteArray("[{\"i\":\"1\",\"t\":\"1\",\"1\":\"\xff\xfe\"}]")
                                   << u"不是有效的 JSON"_s;
    }
    void malformedAnswers()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, says);
        // ResourcesFromWire reports malformed input by throwing, so reaching QFAIL means it
        // accepted the body.
        try {
            ResourcesFromWire(body);
            QFAIL("no error");
        } catch (const KelvGateError& e) {
            QVERIFY2(e.message().contains(says), qPrintable(e.message()));
        }
    }

    void integerTypeAndEmptyArray()
    {
        // "t" may also be a JSON integer; 60 lands in the 51–70 band.
        QCOMPARE(ResourcesFromWire(R"([{"i":"1","t":60}])").value(0).resourceType, u"期刊"_s);
        // An empty array is a valid empty result, not an error.
        QVERIFY(ResourcesFromWire("[]").isEmpty());
        QCOMPARE(ResourcesFromWire(kTwo).size(), 2);
    }

    // ---- the client against a scripted server ----

    void blankTextSendsNothing_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("message");
        // The empty-input message depends on the search field, so each field has its own row.
        QTest::newRow("isbn") << int(sfStandardNumber)
                              << u"检索值不能为空，请输入或扫描 ISBN/ISSN 后重新检索。"_s;
        QTest::newRow("title") << int(sfTitle) << u"检索值不能为空，请输入书刊名称后重新检索。"_s;
    }
    void blankTextSendsNothing()
    {
        QFETCH(int, field);
        QFETCH(QString, message);
        auto c = client(m_server->url());
        Resource r;
        // The replace turns the ideographic space into a plain one, so the client receives only
        // spaces and a tab; Search must return false and show one prompt.
        QVERIFY(!c->Search(SearchField(field), u" \t　 "_s.replace(u'　', u' '), r));
        QCOMPARE(m_prompts->lastText(), message);
        QCOMPARE(m_prompts->shown.size(), 1);
        // Waits so that any stray request would have time to reach the server before the test
        // asserts that none arrived.
        QTest::qWait(50);
        QVERIFY(m_server->requests.isEmpty());
    }

    void unauthorizedLogsInAndRepeats()
    {
        // Scripted flow: a 401 on the first GET, a login answer that sets session "abc", then kTwo
        // for the repeated GET.
        m_server->answers << ScriptedHttpServer::status(401, "请先登录。") << ScriptedHttpServer::login("abc")
                          << ScriptedHttpServer::json(kTwo);
        auto c = client(m_server->url());
        const QList<Resource> r = c->Resources(sfStandardNumber, u"C++ & 中文 #1"_s);
        QCOMPARE(r.size(), 2);
        QCOMPARE(r[1].title, u"第二本"_s);
        QCOMPARE(r[1].price.toString(), u"80.5"_s);

        const auto& q = m_server->requests;
        QCOMPARE(q.size(), 3);
        QCOMPARE(q[0].method, QByteArray("GET"));
        // The text arrives as typed, in UTF-8 percent-encoding.
        QCOMPARE(q[0].target,
                 QByteArray("/resources?field=0&value=") + QUrl::toPercentEncoding(u"C++ & 中文 #1"_s));
        // The client sends a fixed user-agent header on its requests.
        QCOMPARE(q[0].headers.value("user-agent"), QByteArray("Lazarus HTTP Client/1.0"));
        // No session exists yet, so the first request must carry no cookie.
        QVERIFY(!q[0].headers.contains("cookie"));
        QCOMPARE(q[1].method, QByteArray("POST"));
        QCOMPARE(q[1].target, QByteArray("/login"));
        QCOMPARE(q[1].headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
        // The key is percent-encoded as UTF-8, and the secret's '&', '=' and '+' become %26, %3D
        // and %2B, so they cannot split the form fields.
        QCOMPARE(q[1].body, "key=" + QUrl::toPercentEncoding(u"工作站1"_s) + "&data=s3cret%26%3D%2B");
        // The retry after login repeats the exact target of the refused request.
        QCOMPARE(q[2].target, q[0].target);
        QCOMPARE(q[2].headers.value("cookie"), QByteArray("DEDIZOSESSION=abc"));
        QCOMPARE(m_busy, 0);
        // At least four callbacks means at least two brackets were opened and closed, and m_busy
        // at zero shows they balanced.
        QVERIFY(m_busyCalls >= 4);

        // The session holds: the next search needs no login.
        m_server->answers << ScriptedHttpServer::json("[]");
        QVERIFY(c->Resources(sfTitle, u"x"_s).isEmpty());
        QCOMPARE(m_server->requests.size(), 4);
        QCOMPARE(m_server->requests[3].headers.value("cookie"), QByteArray("DEDIZOSESSION=abc"));
        // sfTitle is sent as field=1, while sfStandardNumber above is sent as field=0.
        QVERIFY(m_server->requests[3].target.startsWith("/resources?field=1&"));
    }

    void refusals_data()
    {
        // Statuses are answered in order; only the last one carries lastBody, and earlier ones
        // answer "OK".
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<QByteArray>("lastBody");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("requests");
        // 401, a successful login, then 401 again: there is no second login, the error carries the
        // last body, and three requests were sent.
        QTest::newRow("second 401 raises with its body")
            << QList<int>{401, 200, 401} << QByteArray("会话已失效") << u"会话已失效"_s << 3;
        // A refused login raises with the login answer's body after two requests.
        QTest::newRow("login refused")
            << QList<int>{401, 403} << QByteArray("工作站密钥无效") << u"工作站密钥无效"_s << 2;
        QTest::newRow("server error")
            << QList<int>{500} << QByteArray("数据库不可用") << u"数据库不可用"_s << 1;
        // With no body, the message falls back to a fixed text that names the HTTP status.
        QTest::newRow("refusal without a body")
            << QList<int>{404} << QByteArray() << u"在线书目服务拒绝了请求（HTTP 404）。"_s << 1;
    }
    void refusals()
    {
        QFETCH(QList<int>, statuses);
        QFETCH(QByteArray, lastBody);
        QFETCH(QString, message);
        QFETCH(int, requests);
        for (qsizetype i = 0; i < statuses.size(); ++i)
            m_server->answers << ScriptedHttpServer::status(statuses[i],
                                                            i + 1 == statuses.size() ? lastBody : "OK");
        auto c = client(m_server->url());
        Resource r;
        try {
            c->Search(sfStandardNumber, u"9787503717449"_s, r);
            QFAIL("no error");
        } catch (const KelvGateError& e) {
            QCOMPARE(e.message(), message);
        }
        QCOMPARE(m_server->requests.size(), requests);
        // Refusals reach the caller as exceptions; Search shows no prompt for them.
        QVERIFY(m_prompts->shown.isEmpty());
    }

    void searchOutcomes_data()
    {
        QTest::addColumn<QByteArray>("answer");
        // The selection hook returns this value only when it gets exactly two records.
        QTest::addColumn<int>("chooses"); // what the window answers (-1: closed)
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("windowShown");
        QTest::addColumn<QByteArray>("download"); // body of the "download" request, empty: none
        QTest::addColumn<QString>("message");
        // A single hit is taken without a window and sends no download request.
        QTest::newRow("one record, no window, no download")
            << QByteArray("[" + record(R"("1":"唯一的书")") + "]") << 0 << true << u"唯一的书"_s << false
            << QByteArray() << QString();
        // Choosing index 1 must post the chosen record's standard number and percent-encoded title
        // to /download.
        QTest::newRow("several, second chosen and reported")
            << kTwo << 1 << true << u"第二本"_s << true
            << QByteArray("standardNumber=9787503720204&title=") + QUrl::toPercentEncoding(u"第二本"_s)
            << QString();
        QTest::newRow("several, window closed")
            << kTwo << -1 << false << QString() << true << QByteArray() << QString();
        // An empty answer returns false and prompts with the searched text, which appears trimmed
        // in the message.
        QTest::newRow("nothing found") << QByteArray("[]") << 0 << false << QString() << false << QByteArray()
                                       << u"未检索到 9787503717449 的信息，请手工录入。"_s;
    }
    void searchOutcomes()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, chooses);
        QFETCH(bool, result);
        QFETCH(QString, title);
        QFETCH(bool, windowShown);
        QFETCH(QByteArray, download);
        QFETCH(QString, message);
        // The second answer serves a possible download; in rows without one it stays unused, and
        // the request count catches any extra call.
        m_server->answers << ScriptedHttpServer::json(answer) << ScriptedHttpServer::status(200, "OK");
        auto c = client(m_server->url());
        bool shown = false;
        // Replacing the UI hooks leaves the busy hook empty, so this test does not count busy
        // brackets.
        c->setUi({{}, [&](const QList<Resource>& list) {
                      shown = true;
                      // Any list size other than two is answered as a closed window.
                      return list.size() == 2 ? chooses : -1;
                  }});
        Resource r;
        // The blanks around the text are trimmed before the request, as the expected target below
        // shows.
        QCOMPARE(c->Search(sfStandardNumber, u" 9787503717449 "_s, r), result);
        QCOMPARE(r.title, title);
        QCOMPARE(shown, windowShown);
        QCOMPARE(m_server->requests.value(0).target, QByteArray("/resources?field=0&value=9787503717449"));
        if (download.isEmpty()) {
            QCOMPARE(m_server->requests.size(), 1);
        } else {
            QCOMPARE(m_server->requests.size(), 2);
            QCOMPARE(m_server->requests[1].method, QByteArray("POST"));
            QCOMPARE(m_server->requests[1].target, QByteArray("/download"));
            QCOMPARE(m_server->requests[1].body, download);
        }
        QCOMPARE(m_prompts->lastText(), message);
    }

    // Unlike a search, a refused Download gives up after its first request.
    void downloadRefusedRaises()
    {
        m_server->answers << ScriptedHttpServer::status(401, "请先登录。");
        auto c = client(m_server->url());
        try {
            c->Download(u"1"_s, u"书"_s);
            QFAIL("no error");
        } catch (const KelvGateError& e) {
            QCOMPARE(e.message(), u"请先登录。"_s); // no login and no retry here
        }
        QCOMPARE(m_server->requests.size(), 1);
    }

    // A "t" that is not a decimal integer makes Search raise rather than return false.
    void malformedAnswerFromServerIsAnError()
    {
        m_server->answers << ScriptedHttpServer::json("[{\"i\":\"1\",\"t\":\"十\"}]");
        auto c = client(m_server->url());
        Resource r;
        QVERIFY_THROWS_EXCEPTION(KelvGateError, c->Search(sfTitle, u"书"_s, r));
    }

    void silentServerTimesOut()
    {
        ScriptedHttpServer::Answer silent;
        // A silent answer accepts the request and never replies, so only the client's timeout can
        // end the wait.
        silent.silent = true;
        m_server->answers << silent;
        // Uses a 400 ms timeout so the test ends quickly; the 5000 ms bound below would catch the
        // default timeout being used instead.
        auto c = client(m_server->url(), 400);
        // Timers (and so painting) go on while the client waits.
        QTimer ticker;
        int ticks = 0;
        connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
        // A 20 ms ticker must fire at least five times during the 400 ms wait, proving the event
        // loop kept running.
        ticker.start(20);
        QElapsedTimer clock;
        clock.start();
        try {
            c->Resources(sfTitle, u"书"_s);
            QFAIL("no error");
        } catch (const KelvGateError& e) {
            QVERIFY2(e.message().contains(u"没有应答"_s), qPrintable(e.message()));
        }
        QVERIFY(clock.elapsed() < 5000);
        QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
    }

    // The client is built directly, without client()'s hooks, and its answer limit is set to 1 MB.
    void oversizedAnswerIsCut()
    {
        KelvGateSettings s;
        s.host = m_server->url();
        s.maxAnswerBytes = 1024 * 1024;
        KelvGate c(s);
        // A 3 MB body of blanks; the message must name the limit, so the size check has to fire
        // instead of a JSON error.
        m_server->answers << ScriptedHttpServer::json(QByteArray(3 * 1024 * 1024, ' '));
        try {
            c.Resources(sfTitle, u"书"_s);
            QFAIL("no error");
        } catch (const KelvGateError& e) {
            QVERIFY2(e.message().contains(u"超过 1 MB"_s), qPrintable(e.message()));
        }
    }

    void unreachableServerIsAnError()
    {
        // Listening on port 0 picks a free port; closing the listener leaves that port with no
        // listener, so the connection is refused.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const QString url = QStringLiteral("http://127.0.0.1:%1/").arg(probe.serverPort());
        probe.close(); // nobody listens there now
        auto c = client(url);
        try {
            c->Resources(sfTitle, u"书"_s);
            QFAIL("no error");
        } catch (const KelvGateError& e) {
            // Connection failures are reported with a fixed prefix followed by details that the
            // test does not fix.
            QVERIFY2(e.message().startsWith(u"连接在线书目服务 "_s), qPrintable(e.message()));
        }
    }

    // ---- settings ----

    void settingsInConfig()
    {
        // A fresh temporary directory gives an empty Config.ini, so the first read returns the
        // defaults.
        QTemporaryDir dir;
        ConfigManager config(dir.filePath(QStringLiteral("Config.ini")));
        KelvGateSettings defaults = ReadKelvGateSettings(config, false);
        QCOMPARE(defaults.host, u"http://localhost:8001/"_s);
        QCOMPARE(defaults.timeoutMs, 30000);
        KelvGateSettings s;
        s.host = u"http://catalog.example.org:8001"_s;
        s.key = u"分馆3"_s;
        s.secret = u"p@ss"_s;
        WriteKelvGateSettings(config, s);
        const KelvGateSettings back = ReadKelvGateSettings(config, false);
        // The host is stored with a trailing slash added, though it was written without one.
        QCOMPARE(back.host, u"http://catalog.example.org:8001/"_s);
        QCOMPARE(back.key, s.key);
        QCOMPARE(back.secret, s.secret);
        // Neither the key nor the secret is readable in the file.
        QFile ini(config.fileName());
        QVERIFY(ini.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(ini.readAll());
        // Neither the key nor the secret may appear as plain text in the file.
        QVERIFY(!text.contains(s.secret));
        QVERIFY(!text.contains(s.key));
        // With the second argument true, the read host is the loopback address on port 8001, even
        // though a different host was written.
        QCOMPARE(ReadKelvGateSettings(config, true).host, u"http://127.0.0.1:8001/"_s);
    }

    void commandLineSetsTheService_data()
    {
        // Usage errors exit with code 2; the report prints the host with a trailing slash and only
        // whether the key and secret are set, never their values.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("output");
        QTest::newRow("show defaults")
            << QStringList{} << 0 << u"url: http://localhost:8001/\nkey: not set\nsecret: not set\n"_s;
        QTest::newRow("set all") << QStringList{u"--url"_s,    u"http://10.0.0.5:8001"_s,
                                                u"--key"_s,    u"分馆"_s,
                                                u"--secret"_s, u"x y"_s}
                                 << 0 << u"url: http://10.0.0.5:8001/\nkey: set\nsecret: set\n"_s;
        // A flag with no value, a non-http scheme and a stray argument must each be rejected.
        QTest::newRow("missing value") << QStringList{u"--key"_s} << 2 << QString();
        QTest::newRow("not http") << QStringList{u"--url"_s, u"ftp://x/"_s} << 2 << QString();
        QTest::newRow("stray argument") << QStringList{u"extra"_s} << 2 << QString();
    }
    void commandLineSetsTheService()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, output);
        QTemporaryDir dir;
        QString out, err;
        QTextStream in(stdin), o(&out), e(&err);
        cli::CliStreams io{in, o, e};
        // --data-dir points the command at the temporary directory, so Config.ini is written
        // there.
        QCOMPARE(kelvGateCliCommand(QStringList{u"--data-dir"_s, dir.path()} + args, io), exitCode);
        o.flush();
        if (exitCode != 0) {
            // A failed command must leave no Config.ini, or only an empty one.
            QVERIFY(!QFile::exists(dir.filePath(u"Config.ini"_s)) ||
                    !QFile(dir.filePath(u"Config.ini"_s)).size());
            return;
        }
        QCOMPARE(out, output);
        // The stored key and secret must read back exactly as given, including the blank in the
        // secret.
        if (args.contains(u"--secret"_s)) {
            ConfigManager config(dir.filePath(u"Config.ini"_s));
            const KelvGateSettings s = ReadKelvGateSettings(config, false);
            QCOMPARE(s.key, u"分馆"_s);
            QCOMPARE(s.secret, u"x y"_s);
        }
    }

    // ---- the client against the real service ----

    void realService()
    {
        test::CatalogdProcess service;
        // --accept admits this key and secret pair, and --load serves the fixture; start returns
        // port 0 on failure.
        const quint16 port = service.start({QStringLiteral("--accept"), QStringLiteral("工作站1:s3cret&=+"),
                                            QStringLiteral("--load"), test::bnuFixture()});
        QVERIFY(port != 0);
        auto c = client(service.url());
        // ISBN-10 with hyphens, bare, and its ISBN-13 form find the same record.
        for (const QString& isbn : {u"7-5037-1744-0"_s, u"7503717440"_s, ISBNTo13(u"7503717440"_s)}) {
            const QList<Resource> r = c->Resources(sfStandardNumber, isbn);
            QCOMPARE(r.size(), 1);
            QCOMPARE(r[0].title, u"'94中国发展报告"_s);
            QCOMPARE(r[0].responsibility, u"叶震主编; 李强主编; 国家统计局编"_s);
            QCOMPARE(r[0].publisher, u"中国统计出版社"_s);
            QCOMPARE(r[0].publicationPlace, u"北京"_s);
            QCOMPARE(r[0].publicationDate, u"1994"_s);
            QCOMPARE(r[0].price.toString(), u"68"_s);
            QCOMPARE(r[0].classNumber, u"F124"_s);
            QCOMPARE(r[0].resourceType, u"图书"_s);
        }
        // Two records share one ISBN: the window, then the download is accepted.
        c->setUi({{}, [](const QList<Resource>& list) { return list.size() == 2 ? 0 : -1; }});
        Resource chosen;
        QVERIFY(c->Search(sfStandardNumber, u"7-5037-2623-7"_s, chosen));
        QCOMPARE(chosen.title, u"'97中国发展报告"_s);
        // The service counted the download of the record taken.
        QVERIFY(service.output("download:").contains("download: record 4 (1 in all)"));
        // Title prefix, letter case and blanks ignored.
        QCOMPARE(c->Resources(sfTitle, u"'9"_s).size(), 7); // not ’92 nor `93
        QCOMPARE(c->Resources(sfTitle, u"'96中国"_s).size(), 1);
        QCOMPARE(c->Resources(sfTitle, u"没有这本书"_s).size(), 0);

        // Another workstation with a wrong secret gets the service's reason.
        KelvGateSettings wrong;
        wrong.host = service.url();
        wrong.key = u"工作站1"_s;
        wrong.secret = u"guess"_s;
        // The same key with a wrong secret is refused at login, and the service's own reason
        // reaches the caller unchanged.
        KelvGate intruder(wrong);
        try {
            intruder.Resources(sfTitle, u"'9"_s);
            QFAIL("no error");
        } catch (const KelvGateError& e) {
            QCOMPARE(e.message(), u"工作站密钥无效，请检查在线书目服务的密钥设置。"_s);
        }
    }

    void searchAllUsesTheClientOfTheRun()
    {
        test::CatalogdProcess service;
        // This service is started without --accept, and the settings carry no key or secret.
        QVERIFY(service.start({QStringLiteral("--load"), test::bnuFixture()}) != 0);
        KelvGateSettings s;
        s.host = service.url();
        // setKelvGate installs the process-wide client that KelvGateSearchAll uses.
        setKelvGate(std::make_unique<KelvGate>(s));
        const QList<Resource> r = KelvGateSearchAll(sfStandardNumber, u"7-5037-2623-7"_s);
        QCOMPARE(r.size(), 2);
        // Blank text gives an empty list, and with no window there are no prompts.
        QVERIFY(KelvGateSearchAll(sfTitle, u"  "_s).isEmpty());
        QVERIFY(m_prompts->shown.isEmpty()); // no messages without a window
        // Clearing the global client keeps later code from reaching a service about to stop.
        setKelvGate(nullptr);
    }
};

// No widgets are needed; the core event loop is enough for the sockets and timers used here.
QTEST_GUILESS_MAIN(TestKelvGate)
#include "tst_kelvgate.moc"
