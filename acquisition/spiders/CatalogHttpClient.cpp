/*
 * Performs blocking HTTP GETs over a QNetworkAccessManager that keeps cookies across requests. get
 * builds the request with redirect, timeout and user-agent settings, then runs a local event loop
 * until the reply finishes. It collects the body while enforcing a size limit and a guard timer.
 * It records the final URL for lastUrl and then turns size, timeout, network and HTTP-status
 * failures into CatalogError after dropping connections with close.
 */
#include "acquisition/spiders/CatalogHttpClient.h"

#include "acquisition/spiders/CatalogSpider.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace dedizo {

CatalogHttpClient::CatalogHttpClient() : m_manager(std::make_unique<QNetworkAccessManager>())
{
    // The jar is parented to the manager, so the manager deletes it.
    m_manager->setCookieJar(new QNetworkCookieJar(m_manager.get()));
}

CatalogHttpClient::~CatalogHttpClient() = default;

void CatalogHttpClient::setProxy(const ProxyInfo& proxy)
{
    if (proxy.server.trimmed().isEmpty()) {
        // With no server set, proxying is switched off explicitly rather than left at the
        // application default.
        m_manager->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        return;
    }
    m_manager->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, proxy.server.trimmed(),
                                      quint16(proxy.port > 0 ? proxy.port : 80), proxy.userName,
                                      proxy.password));
}

void CatalogHttpClient::close()
{
    m_manager->clearConnectionCache();
}

QByteArray CatalogHttpClient::get(const QUrl& url)
{
    QNetworkRequest request(url);
    // Redirects are followed up to 10 times, but never from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(10);
    request.setTransferTimeout(m_timeoutMs);
    if (!m_userAgent.isEmpty())
        request.setHeader(QNetworkRequest::UserAgentHeader, m_userAgent);

    QNetworkReply* reply = m_manager->get(request);
    QByteArray body;
    bool tooLarge = false;
    QEventLoop loop;
    // Once the limit is passed the reply is aborted and later data is ignored; e.g. 21 MB against
    // the 20 MB default stops the transfer.
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        if (tooLarge)
            return;
        body += reply->readAll();
        if (body.size() > m_maxBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A guard beside the transfer time-out: a server that trickles bytes
    // forever still ends after four silent periods' worth of time.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, reply, &QNetworkReply::abort);
    guard.start(m_timeoutMs * 4);
    // The loop runs only if the reply has not already finished, so it cannot wait for a finished
    // signal that was already sent.
    if (!reply->isFinished())
        loop.exec();
    guard.stop();
    if (!tooLarge)
        body += reply->readAll();
    // The reply's URL is the one reached after redirects, which the spiders resolve relative links
    // against.
    m_lastUrl = reply->url();
    const QNetworkReply::NetworkError error = reply->error();
    const QString errorText = reply->errorString();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();

    const QString where = QStringLiteral("%1（%2）").arg(m_serverName, url.host());
    // Checked first because the abort for size also leaves a cancelled error. The limit is shown
    // in MB from 1 MB up (20971520 gives "20 MB") and in KB below that (512000 gives "500 KB").
    if (tooLarge) {
        close();
        const QString limit = m_maxBytes >= 1024 * 1024
                                  ? QStringLiteral("%1 MB").arg(m_maxBytes / (1024 * 1024))
                                  : QStringLiteral("%1 KB").arg(m_maxBytes / 1024);
        throw CatalogError(QStringLiteral("连接服务器失败。%1的回应超过 %2，已中止。").arg(where, limit));
    }
    // A guard abort shows up as a cancel, so both cases report the timeout in whole seconds (30000
    // ms gives 30).
    if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError) {
        close();
        throw CatalogError(
            QStringLiteral("连接服务器失败。%1在 %2 秒内没有回应。").arg(where).arg(m_timeoutMs / 1000));
    }
    if (error != QNetworkReply::NoError) {
        close();
        throw CatalogError(QStringLiteral("连接服务器失败。%1：%2").arg(where, errorText));
    }
    // Status 0 means no HTTP status was reported and is accepted; any other value outside 200–299
    // fails.
    if (status != 0 && (status < 200 || status >= 300)) {
        close();
        throw CatalogError(QStringLiteral("连接服务器失败。%1回答 HTTP %2。").arg(where).arg(status));
    }
    return body;
}

} // namespace dedizo
