/*
 * Serves the web catalogue over HTTP. Each route maps a path to a member handler and is wrapped by
 * guarded(), which turns a thrown exception into a 503 page. Readers' own pages go through
 * readerOnly(), which needs a session with a reader and is refused on a kiosk. Sessions are found
 * by cookie, every form post must carry its session's token, and failed logins are counted per
 * remote address. choices() caches the filter lists, new and popular titles and the library name
 * for startListsSeconds, and once listen() succeeds a timer keeps the search index current.
 */
#include "opac/OpacServer.h"

#include "acquisition/catalogd/CatalogService.h"
#include "core/Connection.h"
#include "core/DatabaseError.h"
#include "opac/OpacPages.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QUrl>

namespace dedizo {

const QByteArray OpacServer::kCookieName = QByteArrayLiteral("OPACSESSION");

namespace {

using Status = QHttpServerResponse::StatusCode;

constexpr int kIndexRefreshMs = 60 * 1000;
constexpr int kIndexRebuildEvery = 30; // refreshes: the whole index again every half hour

QHash<QString, QString> queryOf(const QHttpServerRequest& request)
{
    // The query is passed to the form-body parser still percent-encoded, so query strings and
    // posted forms go through one parser.
    return ParseFormBody(request.url().query(QUrl::FullyEncoded).toUtf8());
}

// Trims before cutting, so surrounding blanks don't use up the length.
QString bounded(const QString& text, int length)
{
    return text.trimmed().left(length);
}

// Static assets may be cached for an hour, unlike pages, which html() marks no-store.
QHttpServerResponse asset(const QByteArray& type, const QByteArray& body)
{
    QHttpServerResponse r(type, body);
    r.setHeader(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("max-age=3600"));
    r.setHeader(QByteArrayLiteral("X-Content-Type-Options"), QByteArrayLiteral("nosniff"));
    return r;
}

} // namespace

// Registers every route and sets up the index timer; the timer starts only in listen().
OpacServer::OpacServer(Connection& connection, OpacOptions options)
    : m_conn(connection), m_options(std::move(options)), m_catalogue(connection, &m_index),
      m_account(connection, m_options.passwordRule, m_options.clock),
      m_server(std::make_unique<QHttpServer>())
{
    // Session ages, throttle waits and cache ages are all milliseconds elapsed since this start.
    m_clock.start();
    using M = QHttpServerRequest::Method;
    auto page = [this](M method, const char* path, Handler handler) {
        m_server->route(QString::fromLatin1(path), method, [this, handler](const QHttpServerRequest& r) {
            // The lambda captures the request by reference; this is sound because guarded() runs
            // it before returning.
            return guarded([&] { return (this->*handler)(r); });
        });
    };
    // The signed-in reader's own pages.
    auto own = [this](M method, const char* path, ReaderHandler handler) {
        // Same as page() but checks the reader first, and the handler also receives the reader's
        // session.
        m_server->route(QString::fromLatin1(path), method, [this, handler](const QHttpServerRequest& r) {
            return guarded([&] { return readerOnly(r, handler); });
        });
    };
    page(M::Get, "/", &OpacServer::startPage);
    page(M::Get, "/search", &OpacServer::searchPage);
    page(M::Get, "/title", &OpacServer::titlePage);
    own(M::Get, "/reader", &OpacServer::readerPage);
    page(M::Get, "/login", &OpacServer::loginPage);
    page(M::Post, "/login", &OpacServer::logIn);
    page(M::Post, "/logout", &OpacServer::logOut);
    own(M::Post, "/renew", &OpacServer::renew);
    own(M::Get, "/password", &OpacServer::passwordPage);
    own(M::Post, "/password", &OpacServer::changePassword);
    m_server->route(QStringLiteral("/opac.css"), M::Get, [](const QHttpServerRequest&) {
        return asset(QByteArrayLiteral("text/css; charset=utf-8"), OpacPages::styleSheet());
    });
    m_server->route(QStringLiteral("/opac.js"), M::Get, [](const QHttpServerRequest&) {
        return asset(QByteArrayLiteral("text/javascript; charset=utf-8"), OpacPages::script());
    });
    // Both icon paths serve the same SVG, with an SVG content type even for the .ico path.
    for (const char* icon : {"/favicon.svg", "/favicon.ico"})
        m_server->route(QString::fromLatin1(icon), M::Get, [this](const QHttpServerRequest&) {
            // Called only for its side effect of refreshing m_libraryName; the returned lists are
            // not used.
            choices(); // reads the library's name
            return asset(QByteArrayLiteral("image/svg+xml"), OpacPages::favicon(m_libraryName));
        });

    m_indexTimer.setInterval(kIndexRefreshMs);
    // A failed read is logged and the timer keeps running, so the next tick tries again.
    QObject::connect(&m_indexTimer, &QTimer::timeout, [this] {
        try {
            // The counter is incremented before the test, so the first full rebuild happens on the
            // 30th tick and ticks 1 to 29 only refresh.
            if (++m_indexRefreshes % kIndexRebuildEvery == 0)
                m_index.rebuild(m_conn);
            else
                m_index.refresh(m_conn);
        } catch (const std::exception& e) {
            qWarning("dedizo-opac: search index not read: %s", e.what());
        }
    });
}

OpacServer::~OpacServer() = default;

quint16 OpacServer::listen(const QHostAddress& address, quint16 port)
{
    // The TCP server uses default connection limits.
    auto tcp = std::make_unique<GuardedTcpServer>(ConnectionLimits{});
    // On failure 0 is returned, the TCP server is destroyed with the unique_ptr and the index
    // timer stays stopped.
    if (!tcp->listen(address, port))
        return 0;
    const quint16 listening = tcp->serverPort();
    // release() only after bind(), so ownership passes to the HTTP server without a double delete.
    m_server->bind(tcp.release()); // the HTTP server takes it as its child
    m_indexTimer.start();
    return listening;
}

// Rebuilds the whole index at once; an exception here reaches the caller, since it does not go
// through guarded().
void OpacServer::readSearchIndex()
{
    m_index.rebuild(m_conn);
}

// Any std::exception from a handler is logged and answered with a 503 page. The frame has no
// session, so it does no database read for a reader's name.
QHttpServerResponse OpacServer::guarded(const std::function<QHttpServerResponse()>& work)
{
    try {
        return work();
    } catch (const std::exception& e) {
        qWarning("dedizo-opac: %s", e.what());
        OpacPages pages(frame(nullptr));
        return html(
            pages.message(QStringLiteral("暂时无法检索"), QStringLiteral("数据库暂时无法访问，请稍后再试。")),
            503);
    }
}

// Re-reads the cached lists when they were never read or have aged out: with startListsSeconds
// 300, a call more than 300000 ms after the last read reads them again. If a read throws,
// m_listsReadAt is not updated, so the next call retries.
const FilterChoices& OpacServer::choices()
{
    const qint64 now = m_clock.elapsed();
    if (m_listsReadAt < 0 || now - m_listsReadAt > qint64(m_options.startListsSeconds) * 1000) {
        const QDate today = m_account.today();
        m_libraryName = m_catalogue.libraryName();
        m_choices = m_catalogue.choices();
        m_arrivals = m_catalogue.newArrivals(today, 10);
        m_popular = m_catalogue.popular(today, 10);
        m_listsReadAt = now;
    }
    return m_choices;
}

// The reader's name is looked up only for a session that has a nonzero reader id; a null session
// gives a frame with no reader.
PageFrame OpacServer::frame(const OpacSessions::Session* session)
{
    PageFrame f;
    f.libraryName = m_libraryName;
    f.kiosk = m_options.kiosk;
    f.kioskIdleSeconds = m_options.kioskIdleSeconds;
    if (session && session->readerId)
        f.readerName = m_account.reader(session->readerId).name;
    return f;
}

// Searches every Cookie header and every cookie in it. An id the sessions don't find at the
// current time is skipped, so a stale cookie does not hide a valid one after it. The id is written
// out only when the caller asks for it.
OpacSessions::Session* OpacServer::sessionOf(const QHttpServerRequest& request, QByteArray* id)
{
    const QByteArray prefix = kCookieName + '=';
    for (const auto& [name, value] : request.headers()) {
        if (name.compare("Cookie", Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray& part : value.split(';')) {
            const QByteArray cookie = part.trimmed();
            if (!cookie.startsWith(prefix))
                continue;
            const QByteArray sessionId = cookie.mid(prefix.size());
            if (OpacSessions::Session* s = m_sessions.find(sessionId, m_clock.elapsed())) {
                if (id)
                    *id = sessionId;
                return s;
            }
        }
    }
    return nullptr;
}

QHttpServerResponse OpacServer::html(const QByteArray& body, int status, const QByteArray& newSession)
{
    // Every page forbids caching and sniffing, and its content security policy allows only the
    // server's own resources and form targets.
    QHttpServerResponse r(QByteArrayLiteral("text/html; charset=utf-8"), body, Status(status));
    r.setHeader(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-store"));
    r.setHeader(QByteArrayLiteral("X-Content-Type-Options"), QByteArrayLiteral("nosniff"));
    r.setHeader(QByteArrayLiteral("Referrer-Policy"), QByteArrayLiteral("same-origin"));
    r.setHeader(QByteArrayLiteral("Content-Security-Policy"),
                QByteArrayLiteral("default-src 'self'; form-action 'self'; frame-ancestors 'none'"));
    // A cookie is set only when a new session id is given.
    if (!newSession.isEmpty())
        r.setHeader(QByteArrayLiteral("Set-Cookie"),
                    kCookieName + '=' + newSession +
                        QByteArrayLiteral("; Path=/; HttpOnly; SameSite=Strict"));
    return r;
}

QHttpServerResponse OpacServer::redirect(const QByteArray& to)
{
    // 303 See Other, so the browser follows a POST with a GET and a reload does not resend the
    // form.
    QHttpServerResponse r(Status::SeeOther);
    r.setHeader(QByteArrayLiteral("Location"), to);
    r.setHeader(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-store"));
    return r;
}

QHttpServerResponse OpacServer::readerOnly(const QHttpServerRequest& request, ReaderHandler handler)
{
    // The kiosk is checked first, so a kiosk never looks at sessions.
    if (m_options.kiosk)
        return kioskRefusal();
    // Called so the frame has the library's name.
    choices();
    OpacSessions::Session* s = sessionOf(request);
    if (!s || !s->readerId)
        return redirect(QByteArrayLiteral("/login"));
    return (this->*handler)(request, *s);
}

bool OpacServer::fromSession(const QHash<QString, QString>& form, const OpacSessions::Session* session)
{
    // A null session never matches, so a post without a known session always counts as expired.
    return session && form.value(QStringLiteral("token")).toLatin1() == session->token;
}

QHttpServerResponse OpacServer::expired(OpacPages& pages, const QString& again)
{
    return html(pages.message(QStringLiteral("页面已过期"), QStringLiteral("页面已过期，") + again), 403);
}

QString OpacServer::throttledText(qint64 waitMs)
{
    // Rounds up to whole seconds: 1001 ms gives 2, 1000 ms gives 1.
    return QStringLiteral("登录失败次数过多，请 %1 秒后再试。").arg((waitMs + 999) / 1000);
}

QHttpServerResponse OpacServer::kioskRefusal()
{
    OpacPages pages(frame(nullptr));
    return html(pages.message(QStringLiteral("查询机"),
                              QStringLiteral("本机只供检索书刊，读者登录请使用自己的手机或电脑。")),
                404);
}

QHttpServerResponse OpacServer::startPage(const QHttpServerRequest& request)
{
    const FilterChoices& c = choices();
    // On a kiosk the session is ignored, so no reader's name is shown.
    OpacPages pages(frame(m_options.kiosk ? nullptr : sessionOf(request)));
    return html(pages.start(c, m_arrivals, m_popular));
}

QHttpServerResponse OpacServer::searchPage(const QHttpServerRequest& request)
{
    const QHash<QString, QString> q = queryOf(request);
    OpacQuery query;
    // Cut here for storage; words() cuts again before splitting.
    query.text = q.value(QStringLiteral("q")).left(OpacQuery::kMaxTextLength);
    query.bookType = bounded(q.value(QStringLiteral("type")), 40);
    query.room = bounded(q.value(QStringLiteral("room")), 40);
    query.classCode = bounded(q.value(QStringLiteral("class")), 20);
    const QString year = bounded(q.value(QStringLiteral("year")), 4);
    // A year is kept only if it has four characters and parses to a positive number: "2005" is
    // kept, while "20a4", "0000" and "-123" are dropped.
    if (year.size() == 4 && year.toInt() > 0)
        query.year = year;
    // A missing or non-numeric page reads as 0 and becomes 1; 9999 becomes 500.
    query.page = std::clamp(q.value(QStringLiteral("page")).toInt(), 1, OpacQuery::kMaxPage);
    const FilterChoices& c = choices();
    OpacPages pages(frame(m_options.kiosk ? nullptr : sessionOf(request)));
    // With no words and no filters, the start page is shown instead of results.
    if (query.isEmpty())
        return html(pages.start(c, m_arrivals, m_popular));
    return html(pages.results(query, c, m_catalogue.search(query)));
}

QHttpServerResponse OpacServer::titlePage(const QHttpServerRequest& request)
{
    choices();
    OpacPages pages(frame(m_options.kiosk ? nullptr : sessionOf(request)));
    bool ok = false;
    // A missing or non-numeric id skips the lookup and gives the 404 page.
    const int id = queryOf(request).value(QStringLiteral("id")).toInt(&ok);
    const std::optional<TitleDetails> details = ok ? m_catalogue.title(id) : std::nullopt;
    if (!details)
        return html(pages.message(QStringLiteral("没有这种书刊"),
                                  QStringLiteral("这种书刊不在馆藏中，可能已被删除。")),
                    404);
    return html(pages.title(*details));
}

QHttpServerResponse OpacServer::readerPage(const QHttpServerRequest&, OpacSessions::Session& s)
{
    OpacPages pages(frame(&s));
    // The notice is shown once: it is taken out of the session here, so a reload no longer shows
    // it.
    const QString notice = std::exchange(s.notice, QString());
    const QDate today = m_account.today();
    return html(pages.reader(m_account.reader(s.readerId), m_account.openLoans(s.readerId),
                             m_account.history(s.readerId), today, QString::fromLatin1(s.token), notice,
                             s.noticeIsError));
}

QHttpServerResponse OpacServer::loginPage(const QHttpServerRequest& request)
{
    // Login is refused before any session is made, so a kiosk never sets a cookie.
    if (m_options.kiosk)
        return kioskRefusal();
    choices();
    QByteArray id;
    OpacSessions::Session* s = sessionOf(request);
    // A signed-in reader is sent on to their own page.
    if (s && s->readerId)
        return redirect(QByteArrayLiteral("/reader"));
    // Only when there is no session is one opened; id is filled then and set as a cookie by
    // html(). An existing session without a reader keeps its cookie and token, because id stays
    // empty.
    if (!s)
        s = &m_sessions.open(id, m_clock.elapsed());
    OpacPages pages(frame(nullptr));
    return html(pages.login(QString::fromLatin1(s->token), {}, {}), 200, id);
}

QHttpServerResponse OpacServer::logIn(const QHttpServerRequest& request)
{
    if (m_options.kiosk)
        return kioskRefusal();
    choices();
    QByteArray id;
    OpacSessions::Session* s = sessionOf(request, &id);
    const QHash<QString, QString> form = ParseFormBody(request.body());
    OpacPages pages(frame(nullptr));
    // The token check comes first, so a login post without the login page's session gets 403 and
    // never reaches the password check.
    if (!fromSession(form, s))
        return expired(pages, QStringLiteral("请重新打开登录页。"));
    const qint64 now = m_clock.elapsed();
    const QHostAddress from = request.remoteAddress();
    const QString card = bounded(form.value(QStringLiteral("card")), 20);
    // The throttle is asked before the password is checked, so a throttled address gets 429 and a
    // Retry-After in whole seconds, rounded up like the text.
    if (const qint64 wait = m_throttle.waitFor(from, now)) {
        QHttpServerResponse r =
            html(pages.login(QString::fromLatin1(s->token), card, throttledText(wait)), 429);
        r.setHeader(QByteArrayLiteral("Retry-After"), QByteArray::number((wait + 999) / 1000));
        return r;
    }
    const int reader = m_account.logIn(card, form.value(QStringLiteral("password")));
    // A reader id of 0 means the card or password was wrong; only this outcome counts as a failure
    // for the address.
    if (!reader) {
        m_throttle.failed(from, now);
        return html(
            pages.login(QString::fromLatin1(s->token), card, QStringLiteral("证卡编码或密码不正确。")), 200);
    }
    m_throttle.succeeded(from);
    // A new session at login: an id known before it names nobody afterwards.
    m_sessions.close(id);
    QByteArray fresh;
    m_sessions.open(fresh, now).readerId = reader;
    QHttpServerResponse r = redirect(QByteArrayLiteral("/reader"));
    r.setHeader(QByteArrayLiteral("Set-Cookie"),
                kCookieName + '=' + fresh + QByteArrayLiteral("; Path=/; HttpOnly; SameSite=Strict"));
    return r;
}

QHttpServerResponse OpacServer::logOut(const QHttpServerRequest& request)
{
    if (m_options.kiosk)
        return kioskRefusal();
    QByteArray id;
    OpacSessions::Session* s = sessionOf(request, &id);
    // The session is closed only when the token matches; the reader is sent home either way.
    if (fromSession(ParseFormBody(request.body()), s))
        m_sessions.close(id);
    return redirect(QByteArrayLiteral("/"));
}

QHttpServerResponse OpacServer::renew(const QHttpServerRequest& request, OpacSessions::Session& s)
{
    const QHash<QString, QString> form = ParseFormBody(request.body());
    // A wrong token gives the expired page and renews nothing.
    if (!fromSession(form, &s)) {
        OpacPages pages(frame(&s));
        return expired(pages, QStringLiteral("请回到“我的借阅”再试。"));
    }
    bool ok = false;
    const int copy = form.value(QStringLiteral("copy")).toInt(&ok);
    // A non-numeric copy id gives a not-borrowed result without asking the account service.
    const LoanResult result = ok ? m_account.renew(s.readerId, copy)
                                 : LoanResult{LoanResult::NotBorrowed, LoanService::notBorrowedText(), 0};
    if (result.ok()) {
        s.notice = QStringLiteral("续借成功。");
        s.noticeIsError = false;
    } else {
        s.notice = result.message;
        s.noticeIsError = true;
    }
    // The outcome is kept in the session and shown once by readerPage after this redirect.
    return redirect(QByteArrayLiteral("/reader"));
}

QHttpServerResponse OpacServer::passwordPage(const QHttpServerRequest&, OpacSessions::Session& s)
{
    OpacPages pages(frame(&s));
    return html(pages.password(QString::fromLatin1(s.token), {}));
}

QHttpServerResponse OpacServer::changePassword(const QHttpServerRequest& request, OpacSessions::Session& s)
{
    OpacPages pages(frame(&s));
    const QHash<QString, QString> form = ParseFormBody(request.body());
    if (!fromSession(form, &s))
        return expired(pages, QStringLiteral("请重新打开修改密码页。"));
    const qint64 now = m_clock.elapsed();
    const QHostAddress from = request.remoteAddress();
    // Shares the login throttle for the same address, so failed logins also delay password
    // changes.
    if (const qint64 wait = m_throttle.waitFor(from, now))
        return html(pages.password(QString::fromLatin1(s.token), throttledText(wait)), 429);
    const QString error = m_account.changePassword(s.readerId, form.value(QStringLiteral("old")),
                                                   form.value(QStringLiteral("new")));
    // Only a wrong old password counts as a failure; other errors are shown without counting.
    if (error == ReaderAccount::wrongPasswordText())
        m_throttle.failed(from, now);
    if (!error.isEmpty())
        return html(pages.password(QString::fromLatin1(s.token), error));
    s.notice = QStringLiteral("密码已修改。");
    s.noticeIsError = false;
    return redirect(QByteArrayLiteral("/reader"));
}

} // namespace dedizo
