/*
 * Tests the web catalogue both inside the test process and as the dedizo-opac program. init builds
 * a fresh database with the sample catalogue and a reader R001 with an identity number, and has
 * the desk lend a 红楼梦 copy at the fixed time. Each test then starts a server with start(), or runs
 * the program against a Config.ini written beside the database. Requests go through one
 * QNetworkAccessManager, whose cookie jar carries the session from call to call, and finish()
 * turns each reply into an Answer. Password setting is driven through dedizo-cli, both with piped
 * input and on a pseudo-terminal made with forkpty.
 */
#include "circulation/loans/LoanService.h"
#include "opac/OpacServer.h"
#include "opac/ReaderAccount.h"
#include "tests/opac/OpacFixture.h"
#include "tests/support/CliRunner.h"
#include "tests/support/TestDatabase.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QtTest>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace dedizo;

namespace {

// A finished reply reduced to its status, body and raw headers, so tests can still inspect it
// after the reply object is deleted.
struct Answer
{
    int status = 0;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;
    // Header names are compared without case. Repeated headers are joined with newlines, and a
    // header that is absent gives an empty array.
    QByteArray header(const QByteArray& name) const
    {
        QByteArrayList values;
        for (const auto& [n, v] : headers)
            if (n.compare(name, Qt::CaseInsensitive) == 0)
                values << v;
        return values.join('\n');
    }
    QString text() const { return QString::fromUtf8(body); }
};

} // namespace

// The web catalogue over HTTP, served in the test's own event loop: pages, escaping, the
// session cookie and form token of a renewal, slowed-down logins, bounded requests, kiosk.
class TestOpacHttp : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDatabase> m_db;
    std::unique_ptr<test::OpacFixture> m_f;
    std::unique_ptr<OpacServer> m_server;
    std::unique_ptr<QNetworkAccessManager> m_net;
    test::OpacFixture::Sample m_sample;
    int m_reader = 0;
    quint16 m_port = 0;
    // The clock that every server and desk in this class reads. The loan init makes at this time
    // gives the due date 2024-04-14 that searchAndTitlePages expects.
    QDateTime m_now{QDate(2024, 3, 15), QTime(10, 0)};
    Connection& c() { return m_db->connection(); }

    // The clock lambda captures this, so the server reads m_now each time it asks for the time.
    // Port 0 lets the system choose, and url() uses the port in m_port.
    void start(bool kiosk = false)
    {
        OpacOptions options;
        options.kiosk = kiosk;
        options.passwordRule = DefaultPasswordRule::IdentityNumber;
        options.clock = [this] { return m_now; };
        m_server = std::make_unique<OpacServer>(c(), options);
        m_server->readSearchIndex();
        m_port = m_server->listen(QHostAddress::LocalHost, 0);
        QVERIFY(m_port != 0);
    }
    QUrl url(const QString& path)
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path));
    }
    // The spy is created before isFinished is checked, so a finished signal between the two is not
    // missed. If no HTTP answer came within 15 s, the status is 0. The reply is deleted later,
    // after its data has been copied out.
    Answer finish(QNetworkReply* reply)
    {
        QSignalSpy done(reply, &QNetworkReply::finished);
        if (!reply->isFinished())
            done.wait(15000);
        Answer a;
        a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        a.body = reply->readAll();
        a.headers = reply->rawHeaderPairs();
        reply->deleteLater();
        return a;
    }
    QNetworkRequest request(const QString& path)
    {
        QNetworkRequest r(url(path));
        // Redirects are not followed, so tests can see a 303 and its Location header.
        r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        return r;
    }
    Answer get(const QString& path) { return finish(m_net->get(request(path))); }
    // Sends the fields as an application/x-www-form-urlencoded body, with each value
    // percent-encoded first.
    Answer post(const QString& path, const QList<std::pair<QString, QString>>& fields)
    {
        QUrlQuery form;
        for (const auto& [k, v] : fields)
            form.addQueryItem(k, QString::fromLatin1(QUrl::toPercentEncoding(v)));
        QNetworkRequest r = request(path);
        r.setHeader(QNetworkRequest::ContentTypeHeader,
                    QByteArrayLiteral("application/x-www-form-urlencoded"));
        return finish(m_net->post(r, form.query(QUrl::FullyEncoded).toUtf8()));
    }
    // Finds the hidden form token in a page as lowercase hex; gives an empty string if the page
    // has none.
    static QString token(const Answer& page)
    {
        static const QRegularExpression re(QStringLiteral("name=\"token\" value=\"([0-9a-f]+)\""));
        return re.match(page.text()).captured(1);
    }
    // Gets a login form for its token and posts R001 with 061234, the last six digits of the
    // identity number set in init. It returns the token of the reader page, which the session
    // cookie left in m_net's jar lets it load.
    QString logInAsReader()
    {
        const QString t = token(get(QStringLiteral("/login")));
        const Answer a =
            post(QStringLiteral("/login"), {{QStringLiteral("token"), t},
                                            {QStringLiteral("card"), QStringLiteral("R001")},
                                            {QStringLiteral("password"), QStringLiteral("061234")}});
        if (a.status != 303)
            qWarning("login answered %d", a.status);
        return token(get(QStringLiteral("/reader")));
    }
    // Config.ini in the test's folder naming the test's database, as the programs read it.
    void writeConfigIni()
    {
        // The programs read this file from their --data-dir. A file database needs only DBType=0;
        // a PostgreSQL one needs the test database's connection settings, given here with an empty
        // password.
        QFile ini(m_db->tempPath() + QStringLiteral("/Config.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        const ConnectParams& p = m_db->params();
        ini.write(p.kind == DbKind::File
                      ? QByteArray("[Database]\nDBType=0\n")
                      : QStringLiteral(
                            "[Database]\nDBType=2\n[PostgreSQL]\nServer=%1\nPort=%2\nDBName=%3\nUser=%4\n"
                            "Password=\n")
                            .arg(p.server)
                            .arg(p.port)
                            .arg(p.database, p.user)
                            .toUtf8());
    }
    // dedizo-opac on that database, on a free port (m_port).
    void startProgram(QProcess& opac)
    {
        // --port 0 makes the program choose a port. Its first output line names that port, and the
        // line is parsed into m_port.
        opac.start(QStringLiteral(DEDIZO_OPAC), {QStringLiteral("--data-dir"), m_db->tempPath(),
                                                 QStringLiteral("--port"), QStringLiteral("0")});
        QByteArray banner;
        // Keeps reading until the first line is complete, for up to 20 s.
        QTRY_VERIFY_WITH_TIMEOUT((banner += opac.readAllStandardOutput()).contains('\n'), 20000);
        static const QRegularExpression port(QStringLiteral("listening on port (\\d+) at 127.0.0.1"));
        const QRegularExpressionMatch m = port.match(QString::fromUtf8(banner));
        QVERIFY2(m.hasMatch(), banner.constData());
        m_port = quint16(m.captured(1).toUInt());
    }
    // dedizo-cli reader-password as an operator runs it, the password piped in.
    test::CliRun readerPassword(const QStringList& args, const QByteArray& input)
    {
        QProcess p;
        // The input is written and the write channel closed, so the program reaches the end of its
        // input right after it.
        p.start(QStringLiteral(DEDIZO_CLI), QStringList{QStringLiteral("reader-password")} + args +
                                                QStringList{QStringLiteral("--data-dir"), m_db->tempPath()});
        p.write(input);
        p.closeWriteChannel();
        return test::finishRun(p, 30000);
    }
    // Reads the terminal into `screen` until `text` shows (or the program ends, or 20 s pass).
    static void readTerminalUntil(int terminal, QByteArray& screen, const QByteArray& text)
    {
        // Returns early when poll times out or fails, or when read gives 0 or an error, as it does
        // once the program has closed the terminal. An empty text never matches, so with it the
        // loop reads until the program ends or the deadline passes.
        QDeadlineTimer deadline(20000);
        while ((text.isEmpty() || !screen.contains(text)) && !deadline.hasExpired()) {
            pollfd p{terminal, POLLIN, 0};
            if (poll(&p, 1, int(deadline.remainingTime())) <= 0)
                return;
            char buffer[512];
            const ssize_t n = ::read(terminal, buffer, sizeof buffer);
            if (n <= 0)
                return; // the program has ended
            screen.append(buffer, n);
        }
    }
    // dedizo-cli reader-password CARD on a terminal: each answer typed after its prompt.
    // The exit code and what the terminal showed.
    std::pair<int, QString> readerPasswordOnTerminal(const QString& card, const QList<QByteArray>& answers)
    {
        // Built before forking, so the child only has to call execl.
        const QByteArray program = DEDIZO_CLI, cardBytes = card.toUtf8(),
                         dataDir = m_db->tempPath().toLocal8Bit();
        int terminal = -1;
        // forkpty gives the child a terminal of its own, so the program prompts as it would for an
        // operator; the parent reads and writes through terminal.
        const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
        if (pid == 0) {
            execl(program.constData(), "dedizo-cli", "reader-password", cardBytes.constData(), "--data-dir",
                  dataDir.constData(), static_cast<char*>(nullptr));
            // Reached only if execl fails; 127 is then the exit code the parent sees.
            _exit(127);
        }
        QByteArray screen;
        const QList<QByteArray> prompts{QStringLiteral("新密码：").toUtf8(),
                                        QStringLiteral("再输入一次：").toUtf8()};
        for (qsizetype i = 0; i < answers.size(); ++i) {
            // Each answer is written only after its prompt has appeared. value(i) gives an empty
            // prompt for any answer past the second, and that reads until the program ends.
            readTerminalUntil(terminal, screen, prompts.value(i));
            (void)::write(terminal, answers[i].constData(), size_t(answers[i].size()));
        }
        // Collects the rest of the output until the program ends.
        readTerminalUntil(terminal, screen, {});
        ::close(terminal);
        int status = 0;
        waitpid(pid, &status, 0);
        // Gives -1 when the program did not exit normally, for example when a signal ended it.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, QString::fromUtf8(screen)};
    }
    // A fresh login form's answer to the card and password.
    int logIn(const QString& card, const QString& password)
    {
        const QString t = token(get(QStringLiteral("/login")));
        return post(QStringLiteral("/login"), {{QStringLiteral("token"), t},
                                               {QStringLiteral("card"), card},
                                               {QStringLiteral("password"), password}})
            .status;
    }
    // The renewal count of the open loan of 红楼梦 copy 1, the loan init makes.
    int renewals()
    {
        return c()
            .scalar(QStringLiteral("SELECT ReLoanTimes FROM LoanList_tab WHERE CopyID = %1 AND IsReturn = 0")
                        .arg(m_sample.dreamCopy1))
            .toInt();
    }

private Q_SLOTS:
    void init()
    {
        m_db = std::make_unique<test::TestDatabase>();
        m_f = std::make_unique<test::OpacFixture>(c());
        m_sample = m_f->addSample(m_now.date());
        c().execute(QStringLiteral("UPDATE Par_tab SET CorpName = '澄岭第一中学图书馆'"));
        const int cate = m_f->addCategory(QStringLiteral("学生"), 5, 30, 1, 15);
        m_reader = m_f->addReader(QStringLiteral("李四"), cate, QStringLiteral("R001"));
        c().execute(QStringLiteral("UPDATE Readers_tab SET IDCard = '110101200805061234' WHERE ReaderID = ?"),
                    {m_reader});
        // The loan is made at m_now, so every test starts with copy 1 of 红楼梦 lent to R001 and copy
        // 2 still on the shelf.
        LoanService desk(c(), [this] { return m_now; });
        desk.setOperatorCode(QStringLiteral("lib1"));
        QVERIFY(desk.lend(m_sample.dreamCopy1, m_reader).ok());
        m_net = std::make_unique<QNetworkAccessManager>();
    }
    // Released in reverse order of use: the network manager and the server go before the fixture
    // and the database whose connection they use.
    void cleanup()
    {
        m_net.reset();
        m_server.reset();
        m_f.reset();
        m_db.reset();
    }

    void pagesCarryTheLibrarysName()
    {
        start();
        const Answer home = get(QStringLiteral("/"));
        QCOMPARE(home.status, 200);
        QVERIFY(home.header("Content-Type").startsWith("text/html; charset=utf-8"));
        QVERIFY(home.text().contains(QStringLiteral("<title>澄岭第一中学图书馆 书目检索</title>")));
        QVERIFY(home.text().contains(QStringLiteral("新书通报")));
        QVERIFY(home.text().contains(QStringLiteral("热门借阅")));
        const Answer icon = get(QStringLiteral("/favicon.svg"));
        QCOMPARE(icon.status, 200);
        QCOMPARE(icon.header("Content-Type"), QByteArray("image/svg+xml"));
        QVERIFY(icon.text().contains(QStringLiteral(">澄</text>")));
        QCOMPARE(get(QStringLiteral("/opac.css")).status, 200);
        QCOMPARE(get(QStringLiteral("/opac.js")).status, 200);
        // No outside assets: every address a page names is the server's own.
        static const QRegularExpression outside(QStringLiteral("(src|href)=\"(https?:)?//"));
        QVERIFY(!outside.match(home.text()).hasMatch());
    }

    void searchAndTitlePages()
    {
        start();
        Answer a = get(QStringLiteral("/search?q=") +
                       QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("红楼 曹雪芹"))));
        QCOMPARE(a.status, 200);
        QVERIFY(a.text().contains(QStringLiteral("共找到 1 种书刊")));
        QVERIFY(a.text().contains(QStringLiteral("/title?id=%1").arg(m_sample.dream)));
        // A form sends blanks as "+".
        a = get(QStringLiteral("/search?q=%E7%BA%A2%E6%A5%BC+%E6%9B%B9%E9%9B%AA%E8%8A%B9"));
        QVERIFY(a.text().contains(QStringLiteral("共找到 1 种书刊")));
        a = get(QStringLiteral("/title?id=%1").arg(m_sample.dream));
        QCOMPARE(a.status, 200);
        // Copy 1 shows as lent with due date 2024-04-14, and copy 2 shows as available.
        QVERIFY(a.text().contains(QStringLiteral("借出，应还 <span class=\"date\">2024-04-14</span>")));
        QVERIFY(a.text().contains(QStringLiteral("可借")));
        // An unknown ID and a non-numeric one both give 404.
        QCOMPARE(get(QStringLiteral("/title?id=424242")).status, 404);
        QCOMPARE(get(QStringLiteral("/title?id=x")).status, 404);
    }

    // Every text from the database or the request is shown as text.
    void markupIsEscaped()
    {
        start();
        const Answer list = get(QStringLiteral("/search?q=%3Cscript%3E"));
        // All of <, >, ", & and ' must come back as entities in the result list.
        QVERIFY(list.text().contains(QStringLiteral("&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; "
                                                    "&#39;Tom&#39; &lt;b&gt;粗体&lt;/b&gt;")));
        QVERIFY(!list.text().contains(QStringLiteral("<script>alert")));
        QVERIFY(list.text().contains(QStringLiteral("value=\"&lt;script&gt;\""))); // the box keeps the words
        const Answer title = get(QStringLiteral("/title?id=%1").arg(m_sample.markup));
        QVERIFY(!title.text().contains(QStringLiteral("<script>alert")));
        QVERIFY(!title.text().contains(QStringLiteral("<b>粗体")));
        QVERIFY(title.text().contains(QStringLiteral("&quot;引号&quot;出版社")));
        // A query that would close the search box's value attribute and open a new element must
        // come back escaped.
        const Answer typed = get(QStringLiteral("/search?q=%22%3E%3Cimg+src%3Dx+onerror%3Dalert(1)%3E"));
        QVERIFY(!typed.text().contains(QStringLiteral("<img src=x")));
    }

    // A renewal needs the session cookie and the session's form token.
    void renewalNeedsSessionAndToken()
    {
        start();
        // Without a session, the renewal is redirected to the login page and nothing changes.
        Answer a =
            post(QStringLiteral("/renew"), {{QStringLiteral("copy"), QString::number(m_sample.dreamCopy1)}});
        QCOMPARE(a.status, 303);
        QCOMPARE(a.header("Location"), QByteArray("/login"));
        QCOMPARE(renewals(), 0);

        const Answer login = get(QStringLiteral("/login"));
        const QByteArray cookie = login.header("Set-Cookie");
        // The session cookie is set already when the login form is fetched.
        QVERIFY2(cookie.contains("HttpOnly") && cookie.contains("SameSite=Strict"), cookie.constData());
        const QString t = logInAsReader();
        QVERIFY(!t.isEmpty());
        // A logged-in session with the wrong token gets 403.
        a = post(QStringLiteral("/renew"), {{QStringLiteral("token"), QStringLiteral("0123")},
                                            {QStringLiteral("copy"), QString::number(m_sample.dreamCopy1)}});
        QCOMPARE(a.status, 403);
        QCOMPARE(renewals(), 0);
        a = post(QStringLiteral("/renew"), {{QStringLiteral("token"), t},
                                            {QStringLiteral("copy"), QString::number(m_sample.dreamCopy1)}});
        QCOMPARE(a.status, 303);
        QCOMPARE(renewals(), 1);
        QVERIFY(get(QStringLiteral("/reader")).text().contains(QStringLiteral("续借成功。")));
        // A second renewal is refused: the count stays 1, and the reader page shows the limit
        // text.
        post(QStringLiteral("/renew"),
             {{QStringLiteral("token"), t}, {QStringLiteral("copy"), QString::number(m_sample.dreamCopy1)}});
        QCOMPARE(renewals(), 1);
        QVERIFY(get(QStringLiteral("/reader")).text().contains(LoanService::renewLimitText()));
        // Reading is GET only.
        QNetworkRequest search = request(QStringLiteral("/search?q=a"));
        search.setHeader(QNetworkRequest::ContentTypeHeader,
                         QByteArrayLiteral("application/x-www-form-urlencoded"));
        // A POST to a read-only page must not be answered with 200.
        QVERIFY(finish(m_net->post(search, QByteArray())).status != 200);
        // After logging out the old token and cookie renew nothing.
        post(QStringLiteral("/logout"), {{QStringLiteral("token"), t}});
        // After logout the reader page redirects, since the session has ended.
        a = get(QStringLiteral("/reader"));
        QCOMPARE(a.status, 303);
    }

    void failedLoginsAreSlowedDown()
    {
        start();
        const QString t = token(get(QStringLiteral("/login")));
        Answer a;
        // Three wrong passwords each bring back the form with the error message; the token from
        // one form serves every attempt.
        for (int i = 0; i < 3; ++i) {
            a = post(QStringLiteral("/login"),
                     {{QStringLiteral("token"), t},
                      {QStringLiteral("card"), QStringLiteral("R001")},
                      {QStringLiteral("password"), QStringLiteral("wrong%1").arg(i)}});
            QCOMPARE(a.status, 200);
            QVERIFY(a.text().contains(QStringLiteral("证卡编码或密码不正确。")));
        }
        // A fourth failure, whose answer is not checked, before the right password is tried.
        a = post(QStringLiteral("/login"), {{QStringLiteral("token"), t},
                                            {QStringLiteral("card"), QStringLiteral("R001")},
                                            {QStringLiteral("password"), QStringLiteral("wrong")}});
        a = post(QStringLiteral("/login"), {{QStringLiteral("token"), t},
                                            {QStringLiteral("card"), QStringLiteral("R001")},
                                            {QStringLiteral("password"), QStringLiteral("061234")}});
        QCOMPARE(a.status, 429); // even the right password waits its turn
        QVERIFY(!a.header("Retry-After").isEmpty());
        // A login without the form's token is refused outright.
        QCOMPARE(post(QStringLiteral("/login"), {{QStringLiteral("card"), QStringLiteral("R001")},
                                                 {QStringLiteral("password"), QStringLiteral("061234")}})
                     .status,
                 403);
    }

    // A raw socket announces a one-million-byte body and sends none of it, so a 413 shows the
    // server refuses on the declared length alone.
    void largeRequestsAreRefused()
    {
        start();
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_port);
        QVERIFY(socket.waitForConnected(5000));
        socket.write("POST /login HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                     "Content-Length: 1000000\r\n\r\n");
        QByteArray answer;
        // Waits until the answer's headers end or the server closes the connection.
        QTRY_VERIFY_WITH_TIMEOUT((answer += socket.readAll()).contains("\r\n\r\n") ||
                                     socket.state() != QAbstractSocket::ConnectedState,
                                 10000);
        answer += socket.readAll();
        QVERIFY2(answer.startsWith("HTTP/1.1 413"), answer.constData());
    }

    // The program itself on the database Config.ini names, answering while the desk holds a
    // write transaction open (the file database's write-ahead log lets readers through).
    void programServesBesideAWritingDesk()
    {
        writeConfigIni();
        QProcess opac;
        startProgram(opac);
        QVERIFY(m_port != 0);
        // The test's own connection holds a write transaction on a Books_tab row while the program
        // searches, and the search must still answer within 3 s. sgyy finds 三国演义, which has no
        // stored input code.
        c().beginTransaction();
        c().execute(QStringLiteral("UPDATE Books_tab SET Memo = 'desk' WHERE BookID = ?"),
                    {m_sample.kingdoms});
        QElapsedTimer answered;
        answered.start();
        const Answer a = get(QStringLiteral("/search?q=sgyy"));
        QCOMPARE(a.status, 200);
        QVERIFY(a.text().contains(QStringLiteral("/title?id=%1").arg(m_sample.kingdoms)));
        QVERIFY2(answered.elapsed() < 3000, "the search waited for the desk");
        // Rolled back, so the change never lands.
        c().rollback();
        opac.terminate();
        QVERIFY(opac.waitForFinished(10000));

        // Bad options are refused before anything is served.
        QProcess bad;
        // 70000 is above the largest TCP port, and the program must exit with 2.
        bad.start(QStringLiteral(DEDIZO_OPAC), {QStringLiteral("--data-dir"), m_db->tempPath(),
                                                QStringLiteral("--port"), QStringLiteral("70000")});
        QVERIFY(bad.waitForFinished(20000));
        QCOMPARE(bad.exitCode(), 2);
    }

    // The library sets a reader's password with dedizo-cli while the web catalogue runs; the
    // reader logs in with it, and no longer once it is cleared ([Opac] DefaultPassword none).
    void readerPasswordFromTheCommandLine()
    {
        writeConfigIni();
        const int cate = m_f->addCategory(QStringLiteral("教师"), 5, 30, 1, 15);
        // Two readers share card R002, so the CLI must refuse that card as belonging to more than
        // one reader.
        m_f->addReader(QStringLiteral("王五"), cate, QStringLiteral("R002"));
        m_f->addReader(QStringLiteral("赵六"), cate, QStringLiteral("R002"));
        QProcess opac;
        startProgram(opac);
        QVERIFY(m_port != 0);
        // A 200 means the form came back: under the program's settings, the identity-number digits
        // do not log in.
        QCOMPARE(logIn(QStringLiteral("R001"), QStringLiteral("061234")), 200); // no default password

        struct Refusal
        {
            QStringList args;
            QByteArray input;
            int exitCode;
            QString says;
        };
        // Exit 1 for a card or password that is refused, exit 2 for the wrong number of card
        // arguments. The 65-character password is one over the 64 allowed.
        const QList<Refusal> refusals{
            {{QStringLiteral("R404")}, "secret1\n", 1, QStringLiteral("没有借书证号为“R404”的读者")},
            {{QStringLiteral("R002")}, "secret1\n", 1, QStringLiteral("属于 2 位读者")},
            {{QStringLiteral("R001")}, "", 1, QStringLiteral("密码不能为空")},
            {{QStringLiteral("R001")}, "\n", 1, QStringLiteral("密码不能为空")},
            {{QStringLiteral("R001")}, QByteArray(65, 'x') + '\n', 1, QStringLiteral("不能超过 64 个字符")},
            {{}, "secret1\n", 2, QStringLiteral("give one card number")},
            {{QStringLiteral("R001"), QStringLiteral("R002")},
             "secret1\n",
             2,
             QStringLiteral("give one card number")},
        };
        for (const Refusal& r : refusals) {
            const test::CliRun run = readerPassword(r.args, r.input);
            QVERIFY2(run.exitCode == r.exitCode && run.err.contains(r.says),
                     qPrintable(r.args.join(' ') + QStringLiteral(": %1 ").arg(run.exitCode) + run.err));
        }
        // None of the refusals stored a password.
        QCOMPARE(c().scalar(QStringLiteral("SELECT COUNT(*) FROM Readers_tab WHERE ReaderPwd <> ''")).toInt(),
                 0);

        // A line from a Windows pipe ends in CR LF; the CR is no part of the password.
        test::CliRun run = readerPassword({QStringLiteral(" R001 ")}, "借书 pass1\r\n");
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(run.out, QStringLiteral("已设置借书证 R001 的网上密码。\n"));
        // Stored as an argon2id hash string, not as the typed text.
        QVERIFY(
            c().scalar(QStringLiteral("SELECT ReaderPwd FROM Readers_tab WHERE ReaderID = %1").arg(m_reader))
                .toString()
                .startsWith(QLatin1String("$argon2id$")));
        QCOMPARE(logIn(QStringLiteral("R001"), QStringLiteral("借书 pass1")), 303);
        QVERIFY(get(QStringLiteral("/reader")).text().contains(QStringLiteral("李四")));

        // --clear needs no input.
        run = readerPassword({QStringLiteral("--clear"), QStringLiteral("R001")}, {});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(run.out, QStringLiteral("已清除借书证 R001 的网上密码。\n"));
        // A new manager drops the cookie jar, so the next login starts without a session.
        m_net = std::make_unique<QNetworkAccessManager>(); // a reader who is not logged in
        // The cleared password no longer logs in.
        QCOMPARE(logIn(QStringLiteral("R001"), QStringLiteral("借书 pass1")), 200);
        opac.terminate();
        QVERIFY(opac.waitForFinished(10000));
    }

    // On a terminal the password is typed twice and never shown; two different ones are refused.
    void readerPasswordTypedOnATerminal()
    {
        writeConfigIni();
        // Checks passwords directly on the database with no default password; logIn gives the
        // reader ID on success and 0 otherwise.
        ReaderAccount account(c(), DefaultPasswordRule::None);
        // Two different answers: exit 1, and no password is stored.
        auto [exitCode, screen] =
            readerPasswordOnTerminal(QStringLiteral("R001"), {"secret-one\n", "secret-two\n"});
        QVERIFY2(exitCode == 1 && screen.contains(QStringLiteral("两次输入的密码不一致")),
                 qPrintable(screen));
        QCOMPARE(account.logIn(QStringLiteral("R001"), QStringLiteral("secret-one")), 0);

        std::tie(exitCode, screen) =
            readerPasswordOnTerminal(QStringLiteral("R001"), {"secret-one\n", "secret-one\n"});
        QVERIFY2(exitCode == 0 && screen.contains(QStringLiteral("已设置借书证 R001 的网上密码。")),
                 qPrintable(screen));
        // Neither typed password appeared on the terminal.
        QVERIFY2(!screen.contains(QLatin1String("secret")), qPrintable(screen));
        QCOMPARE(account.logIn(QStringLiteral("R001"), QStringLiteral("secret-one")), m_reader);
    }

    // Kiosk pages carry an idle time of 60 seconds, and every reader route is gone: login, the
    // reader page and renewal all answer 404, and the renewal count stays 0. Search still works;
    // HLM is 红楼梦's stored input code.
    void kioskHasNoLogin()
    {
        start(true);
        const Answer home = get(QStringLiteral("/"));
        QVERIFY(home.text().contains(QStringLiteral("class=\"kiosk\" data-idle=\"60\"")));
        QVERIFY(!home.text().contains(QStringLiteral("/reader")));
        QCOMPARE(get(QStringLiteral("/reader")).status, 404);
        QCOMPARE(get(QStringLiteral("/login")).status, 404);
        QCOMPARE(
            post(QStringLiteral("/renew"), {{QStringLiteral("copy"), QString::number(m_sample.dreamCopy1)}})
                .status,
            404);
        QCOMPARE(renewals(), 0);
        QCOMPARE(get(QStringLiteral("/search?q=HLM")).status, 200);
    }
};

QTEST_GUILESS_MAIN(TestOpacHttp)
#include "tst_opac_http.moc"
