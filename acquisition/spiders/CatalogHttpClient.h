#pragma once

#include "core/ConfigManager.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <memory>

class QNetworkAccessManager;

namespace dedizo {

// Blocking HTTP GET for the web catalogue spiders. It follows redirects, keeps
// cookies, and while it waits the calling thread's events run (so a window
// keeps painting). A response is cut off with an error beyond `maxBytes`, and a
// server that stays silent for `timeoutMs` fails the request. Failures throw
// CatalogError naming `serverName`.
class CatalogHttpClient
{
public:
    static constexpr qint64 kDefaultMaxBytes = 20 * 1024 * 1024;
    static constexpr int kDefaultTimeoutMs = 30000;

    CatalogHttpClient();
    ~CatalogHttpClient();

    void setServerName(const QString& name) { m_serverName = name; }
    void setProxy(const ProxyInfo& proxy);
    void setTimeout(int ms) { m_timeoutMs = ms; }
    void setMaxBytes(qint64 bytes) { m_maxBytes = bytes; }
    void setUserAgent(const QByteArray& agent) { m_userAgent = agent; }

    // The body of a successful GET (status 2xx after redirects).
    QByteArray get(const QUrl& url);
    // The URL the last GET ended at (after redirects).
    QUrl lastUrl() const { return m_lastUrl; }
    // Drops the connections (and with them any half-open socket).
    void close();

private:
    std::unique_ptr<QNetworkAccessManager> m_manager;
    QString m_serverName;
    QByteArray m_userAgent;
    int m_timeoutMs = kDefaultTimeoutMs;
    qint64 m_maxBytes = kDefaultMaxBytes;
    QUrl m_lastUrl;
};

} // namespace dedizo
