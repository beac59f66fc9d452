/*
 * Client for an HTTP catalogue service. It keeps the service address and scrambled credentials in
 * the configuration, and keeps one lazily created client for the process. Each request blocks in a
 * nested event loop that also enforces a time limit and a size limit. HTTP failures become
 * KelvGateError exceptions. Searches log in again once on a 401, and when several records come
 * back the user picks one, which is then downloaded.
 */
#include "acquisition/kelvgate/KelvGate.h"

#include "core/ConfigManager.h"
#include "core/DbUtils.h"
#include "core/Prompts.h"
#include "core/Scramble.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace dedizo {

namespace {

const QString kDefaultHost = QStringLiteral("http://localhost:8001/");
// In debug mode this address replaces the configured one.
const QString kDebugHost = QStringLiteral("http://127.0.0.1:8001/");

// Brackets a request with the user interface's busy hook, so the wait cursor is
// restored on every way out.
class Busy
{
public:
    // Only a reference to the hook is kept, so the std::function must outlive the Busy object.
    // Here it is always the client's m_ui.busy member.
    explicit Busy(const std::function<void(bool)>& hook) : m_hook(hook)
    {
        if (m_hook)
            m_hook(true);
    }
    ~Busy()
    {
        if (m_hook)
            m_hook(false);
    }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

private:
    const std::function<void(bool)>& m_hook;
};

// Example: the pairs (a, "x y") and (b, "1&2") give a=x%20y&b=1%262.
QByteArray formBody(const QList<std::pair<QString, QString>>& fields)
{
    QByteArray body;
    for (const auto& [name, value] : fields) {
        if (!body.isEmpty())
            body += '&';
        body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

// This is a function-local static: empty until kelvGate() or setKelvGate() fills it.
std::unique_ptr<KelvGate>& theClient()
{
    static std::unique_ptr<KelvGate> client;
    return client;
}

} // namespace

QString KelvGateHostUrl(const QString& url)
{
    QString host = url.trimmed();
    if (host.isEmpty())
        host = kDefaultHost;
    if (!host.endsWith(QLatin1Char('/')))
        host += QLatin1Char('/');
    return host;
}

// The key and secret are stored scrambled and are unscrambled here.
KelvGateSettings ReadKelvGateSettings(const ConfigManager& config, bool debugMode)
{
    KelvGateSettings s;
    s.host = debugMode ? kDebugHost
                       : KelvGateHostUrl(config.valueOr(Setting::KelvGateUrl, kDefaultHost).toString());
    s.key = unscramble(config.text(Setting::KelvGateKey));
    s.secret = unscramble(config.text(Setting::KelvGateSecret));
    return s;
}

void WriteKelvGateSettings(ConfigManager& config, const KelvGateSettings& settings)
{
    config.setValue(Setting::KelvGateUrl, KelvGateHostUrl(settings.host));
    config.setValue(Setting::KelvGateKey, scramble(settings.key));
    config.setValue(Setting::KelvGateSecret, scramble(settings.secret));
}

// The cookie jar is parented to the manager, so cookies that one answer sets go out with later
// requests from this client.
KelvGate::KelvGate(KelvGateSettings settings)
    : m_settings(std::move(settings)), m_http(std::make_unique<QNetworkAccessManager>())
{
    m_settings.host = KelvGateHostUrl(m_settings.host);
    m_http->setCookieJar(new QNetworkCookieJar(m_http.get()));
}

KelvGate::~KelvGate() = default;

QByteArray KelvGate::userAgent()
{
    return QByteArrayLiteral("Lazarus HTTP Client/1.0");
}

QNetworkRequest KelvGate::request(const QString& path) const
{
    QNetworkRequest r(QUrl(m_settings.host + path));
    r.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
    return r;
}

// Takes ownership of the reply, which is deleted on every exit. The timeout and size checks come
// first because abort() also finishes the reply. Non-200 statuses come back in the Answer for the
// caller to judge. A missing status means no HTTP answer arrived and is thrown as a connection
// failure.
KelvGate::Answer KelvGate::wait(QNetworkReply* reply)
{
    std::unique_ptr<QNetworkReply> owner(reply);
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    bool timedOut = false;
    bool tooLarge = false;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64 total) {
        // A declared total over the limit aborts before any data comes in.
        if (received > m_settings.maxAnswerBytes || total > m_settings.maxAnswerBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    // A reply that has already finished will not signal again, so the loop is skipped.
    if (!reply->isFinished()) {
        deadline.start(m_settings.timeoutMs);
        // Windows keep painting; the user's input waits until the answer is in.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }

    const QString where = reply->url().toString(QUrl::RemoveQuery);
    if (timedOut)
        throw KelvGateError(QStringLiteral("在线书目服务 %1 在 %2 秒内没有应答。")
                                .arg(where)
                                .arg(m_settings.timeoutMs / 1000));
    if (tooLarge)
        throw KelvGateError(QStringLiteral("在线书目服务 %1 的应答超过 %2 MB，已中止。")
                                .arg(where)
                                .arg(m_settings.maxAnswerBytes / (1024 * 1024)));
    Answer a;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw KelvGateError(QStringLiteral("连接在线书目服务 %1 失败：%2").arg(where, reply->errorString()));
    a.status = status.toInt();
    a.body = reply->readAll();
    // The final body size is checked again after readAll.
    if (a.body.size() > m_settings.maxAnswerBytes)
        throw KelvGateError(QStringLiteral("在线书目服务 %1 的应答超过 %2 MB，已中止。")
                                .arg(where)
                                .arg(m_settings.maxAnswerBytes / (1024 * 1024)));
    return a;
}

KelvGate::Answer KelvGate::get(const QString& path)
{
    return wait(m_http->get(request(path)));
}

KelvGate::Answer KelvGate::post(const QString& path, const QList<std::pair<QString, QString>>& fields)
{
    QNetworkRequest r = request(path);
    r.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    return wait(m_http->post(r, formBody(fields)));
}

namespace {

// The service's own answer text becomes the message. A fixed text with the status code is used
// only when the body is blank.
[[noreturn]] void refused(const QByteArray& body, int status)
{
    QString text = QString::fromUtf8(body).trimmed();
    if (text.isEmpty())
        text = QStringLiteral("在线书目服务拒绝了请求（HTTP %1）。").arg(status);
    throw KelvGateError(text);
}

} // namespace

// Sends key and secret as form fields; any status other than 200 throws.
void KelvGate::Login()
{
    Busy busy(m_ui.busy);
    const Answer a = post(QStringLiteral("login"), {{QStringLiteral("key"), m_settings.key},
                                                    {QStringLiteral("data"), m_settings.secret}});
    if (a.status != 200)
        refused(a.body, a.status);
}

QList<Resource> KelvGate::Resources(SearchField field, const QString& value)
{
    Busy busy(m_ui.busy);
    // The text travels as UTF-8 percent-encoding, so "&", "+" and "#" reach the service as typed.
    const QString path = QStringLiteral("resources?field=%1&value=%2")
                             .arg(int(field))
                             .arg(QString::fromLatin1(QUrl::toPercentEncoding(value)));
    Answer a = get(path);
    // A 401 triggers one login and one retry. A second 401 is thrown like any other refusal.
    if (a.status == 401) {
        Login();
        a = get(path);
    }
    if (a.status != 200)
        refused(a.body, a.status);
    return ResourcesFromWire(a.body);
}

void KelvGate::Download(const QString& standardNumber, const QString& title)
{
    Busy busy(m_ui.busy);
    const Answer a = post(QStringLiteral("download"), {{QStringLiteral("standardNumber"), standardNumber},
                                                       {QStringLiteral("title"), title}});
    if (a.status != 200)
        refused(a.body, a.status);
}

// Returns false after an info message for a blank value or no hits. A single hit is taken without
// a download. With several hits, an out-of-range choice or a missing choose hook returns false; a
// valid choice is downloaded before returning true.
bool KelvGate::Search(SearchField field, const QString& value, Resource& resource)
{
    const QString v = value.trimmed();
    if (v.isEmpty()) {
        ShowInfo(
            QStringLiteral("检索值不能为空，请输入%1后重新检索。")
                .arg(field == sfTitle ? QStringLiteral("书刊名称") : QStringLiteral("或扫描 ISBN/ISSN ")));
        return false;
    }
    const QList<Resource> found = Resources(field, v);
    if (found.isEmpty()) {
        ShowInfo(QStringLiteral("未检索到 %1 的信息，请手工录入。").arg(v));
        return false;
    }
    if (found.size() == 1) {
        resource = found.front();
        return true;
    }
    const int chosen = m_ui.choose ? m_ui.choose(found) : -1;
    if (chosen < 0 || chosen >= found.size())
        return false;
    resource = found.at(chosen);
    Download(resource.standardNumber, resource.title);
    return true;
}

// The client is created on first use from the configuration, with debug mode read from the command
// line.
KelvGate& kelvGate()
{
    std::unique_ptr<KelvGate>& client = theClient();
    if (!client) {
        const bool debug = IsDebugMode(QCoreApplication::arguments());
        client = std::make_unique<KelvGate>(ReadKelvGateSettings(ConfigManager::instance(), debug));
    }
    return *client;
}

// Passing null clears the client, so the next kelvGate() reads the settings afresh.
void setKelvGate(std::unique_ptr<KelvGate> client)
{
    theClient() = std::move(client);
}

QList<Resource> KelvGateSearchAll(SearchField field, const QString& text)
{
    const QString v = text.trimmed();
    // A blank search returns an empty list without creating the client or contacting the service.
    if (v.isEmpty())
        return {};
    return kelvGate().Resources(field, v);
}

} // namespace dedizo
