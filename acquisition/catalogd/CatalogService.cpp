/*
 * Serves the online catalogue over HTTP: the constructor routes three paths to member handlers,
 * listen binds a size-guarding TCP server, and each handler answers from the shared store. Login
 * consults the per-address throttle, then the accepted key pairs, then issues a random session id
 * in a cookie; resources and download first look that cookie up, refreshing or expiring it.
 * Sessions live in a hash of last-use times plus a login-ordered list used for eviction, so every
 * change to one must be made to the other.
 */
#include "acquisition/catalogd/CatalogService.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QRandomGenerator>
#include <QUrlQuery>

namespace dedizo {

const QByteArray CatalogService::kCookieName = QByteArrayLiteral("DEDIZOSESSION");

namespace {

const QByteArray kText = QByteArrayLiteral("text/plain; charset=utf-8");
const QByteArray kJson = QByteArrayLiteral("application/json; charset=utf-8");

QHttpServerResponse textResponse(const QString& text, QHttpServerResponse::StatusCode status)
{
    return QHttpServerResponse(kText, text.toUtf8(), status);
}

QByteArray newSessionId()
{
    // Four 32-bit words from the system generator give 128 random bits, hex-encoded to a
    // 32-character id.
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex();
}

} // namespace

QHash<QString, QString> ParseFormBody(const QByteArray& body)
{
    QHash<QString, QString> fields;
    for (const QByteArray& pair : body.split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype eq = pair.indexOf('=');
        QByteArray name = eq < 0 ? pair : pair.left(eq);
        QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        // Plus signs become spaces before percent decoding, so "%2B" still decodes to a literal
        // '+'; a later duplicate name overwrites the earlier value, e.g. "a=1&b&a=x+y" gives a as
        // "x y" and b as empty.
        name.replace('+', ' ');
        value.replace('+', ' ');
        fields.insert(QString::fromUtf8(QByteArray::fromPercentEncoding(name)),
                      QString::fromUtf8(QByteArray::fromPercentEncoding(value)));
    }
    return fields;
}

CatalogService::CatalogService(CatalogStore& store, const ConnectionLimits& limits)
    : m_store(store), m_limits(limits), m_server(std::make_unique<QHttpServer>())
{
    m_clock.start();
    m_server->route(QStringLiteral("/login"), QHttpServerRequest::Method::Post,
                    [this](const QHttpServerRequest& r) { return login(r); });
    m_server->route(QStringLiteral("/resources"), QHttpServerRequest::Method::Get,
                    [this](const QHttpServerRequest& r) { return resources(r); });
    m_server->route(QStringLiteral("/download"), QHttpServerRequest::Method::Post,
                    [this](const QHttpServerRequest& r) { return download(r); });
}

CatalogService::~CatalogService() = default;

void CatalogService::accept(const QString& key, const QString& secret)
{
    m_accepted.insert({key, secret});
}

quint16 CatalogService::listen(const QHostAddress& address, quint16 port)
{
    auto tcp = std::make_unique<GuardedTcpServer>(m_limits);
    // On failure the unique_ptr deletes the unbound server; ownership passes only after listening
    // succeeded.
    if (!tcp->listen(address, port))
        return 0;
    const quint16 listening = tcp->serverPort();
    m_server->bind(tcp.release()); // the HTTP server takes it as its child
    return listening;
}

void CatalogService::dropIdleSessions()
{
    const qint64 now = m_clock.elapsed();
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        // Idle sessions leave both the hash and the order list, keeping the two in step.
        if (now - it.value() > m_sessionIdleMs) {
            m_sessionOrder.removeOne(it.key());
            it = m_sessions.erase(it);
        } else {
            ++it;
        }
    }
}

bool CatalogService::hasSession(const QHttpServerRequest& request)
{
    // Every Cookie header and each semicolon-separated part are scanned; unknown ids are skipped,
    // and the first known one decides the answer.
    for (const auto& [name, value] : request.headers()) {
        if (name.compare("Cookie", Qt::CaseInsensitive) != 0)
            continue;
        const QByteArray prefix = kCookieName + '=';
        for (const QByteArray& part : value.split(';')) {
            const QByteArray cookie = part.trimmed();
            if (!cookie.startsWith(prefix))
                continue;
            const auto session = m_sessions.find(cookie.mid(prefix.size()));
            if (session == m_sessions.end())
                continue;
            const qint64 now = m_clock.elapsed();
            // An expired session is erased on sight and the request refused; a live one gets now
            // as its last use, so idle expiry counts from the latest request.
            if (now - session.value() > m_sessionIdleMs) {
                m_sessionOrder.removeOne(session.key());
                m_sessions.erase(session);
                return false;
            }
            session.value() = now;
            return true;
        }
    }
    return false;
}

QHttpServerResponse CatalogService::login(const QHttpServerRequest& request)
{
    const qint64 now = m_clock.elapsed();
    const QHostAddress from = request.remoteAddress();
    if (const qint64 wait = m_throttle.waitFor(from, now)) {
        // A nonzero wait in milliseconds is rounded up to whole seconds, e.g. 1500 becomes 2, so a
        // client honouring Retry-After does not come back early.
        const qint64 seconds = (wait + 999) / 1000;
        QHttpServerResponse response =
            textResponse(QStringLiteral("登录失败次数过多，请 %1 秒后再试。").arg(seconds),
                         QHttpServerResponse::StatusCode::TooManyRequests);
        response.setHeader(QByteArrayLiteral("Retry-After"), QByteArray::number(seconds));
        return response;
    }
    const QHash<QString, QString> form = ParseFormBody(request.body());
    const std::pair<QString, QString> pair{form.value(QStringLiteral("key")),
                                           form.value(QStringLiteral("data"))};
    // With no pairs accepted every login passes; otherwise key and data must equal one accepted
    // pair, and a mismatch counts against the address.
    if (!m_accepted.isEmpty() && !m_accepted.contains(pair)) {
        m_throttle.failed(from, now);
        return textResponse(QStringLiteral("工作站密钥无效，请检查在线书目服务的密钥设置。"),
                            QHttpServerResponse::StatusCode::Forbidden);
    }
    m_throttle.succeeded(from);
    // Idle sessions are dropped first so the cap evicts only live ones, oldest login first; e.g.
    // with a cap of 2 and two live sessions, the older one is removed.
    dropIdleSessions();
    const QByteArray id = newSessionId();
    while (m_sessionOrder.size() >= m_maxSessions)
        m_sessions.remove(m_sessionOrder.takeFirst());
    m_sessions.insert(id, now);
    m_sessionOrder.append(id);
    QHttpServerResponse response = textResponse(QStringLiteral("OK"), QHttpServerResponse::StatusCode::Ok);
    response.setHeader(QByteArrayLiteral("Set-Cookie"),
                       kCookieName + '=' + id + QByteArrayLiteral("; Path=/; HttpOnly"));
    return response;
}

QHttpServerResponse CatalogService::resources(const QHttpServerRequest& request)
{
    if (!hasSession(request))
        return textResponse(QStringLiteral("请先登录。"), QHttpServerResponse::StatusCode::Unauthorized);
    const QUrlQuery query = request.query();
    bool ok = false;
    // toInt fails on a missing or non-numeric field, and only the two known fields pass before the
    // cast to SearchField.
    const int field = query.queryItemValue(QStringLiteral("field")).toInt(&ok);
    if (!ok || (field != sfStandardNumber && field != sfTitle))
        return textResponse(QStringLiteral("检索字段无效。"), QHttpServerResponse::StatusCode::BadRequest);
    const QString value = query.queryItemValue(QStringLiteral("value"), QUrl::FullyDecoded);
    return QHttpServerResponse(kJson, m_store.answer(m_store.search(SearchField(field), value)));
}

QHttpServerResponse CatalogService::download(const QHttpServerRequest& request)
{
    if (!hasSession(request))
        return textResponse(QStringLiteral("请先登录。"), QHttpServerResponse::StatusCode::Unauthorized);
    const QHash<QString, QString> form = ParseFormBody(request.body());
    const qsizetype position = m_store.countDownload(form.value(QStringLiteral("standardNumber")),
                                                     form.value(QStringLiteral("title")));
    if (position < 0)
        return textResponse(QStringLiteral("没有这条书目记录。"), QHttpServerResponse::StatusCode::NotFound);
    if (downloaded)
        downloaded(position);
    return textResponse(QStringLiteral("OK"), QHttpServerResponse::StatusCode::Ok);
}

} // namespace dedizo
