#pragma once

#include "acquisition/catalogd/CatalogStore.h"
#include "acquisition/catalogd/GuardedTcpServer.h"
#include "acquisition/catalogd/LoginThrottle.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QSet>
#include <QString>
#include <algorithm>
#include <functional>
#include <memory>

class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponse;

namespace dedizo {

// The online catalogue service over HTTP: "login" (form fields "key" and "data") opens a
// session held in a cookie; "resources?field=N&value=TEXT" answers the JSON records of the
// store; "download" (form fields "standardNumber" and "title") counts a download. Requests
// without a session get 401. Requests larger than the limits are refused before anything
// else looks at them (see GuardedTcpServer); sessions unused for a while expire; repeated
// failed logins from one address are answered 429 for a growing pause (see LoginThrottle).
class CatalogService
{
public:
    static constexpr qint64 kSessionIdleMs = 8 * 60 * 60 * 1000; // a working day

    explicit CatalogService(CatalogStore& store, const ConnectionLimits& limits = {});
    ~CatalogService();

    // Workstations let in: "KEY:SECRET" pairs; with none any key is let in.
    void accept(const QString& key, const QString& secret);
    // Listens on the port (0: any free one); the port listened on, 0 on failure.
    quint16 listen(const QHostAddress& address, quint16 port);

    qsizetype sessionCount() const { return m_sessions.size(); }
    // Called after each counted download with the record's position.
    std::function<void(qsizetype position)> downloaded;
    // Sessions kept at most; the oldest is dropped for a new one (its workstation logs in again
    // at its next 401).
    void setMaxSessions(qsizetype count) { m_maxSessions = std::max<qsizetype>(1, count); }
    // A session unused this long is gone (its workstation logs in again at its next 401).
    void setSessionIdleMs(qint64 ms) { m_sessionIdleMs = ms; }

    static const QByteArray kCookieName;

private:
    bool hasSession(const QHttpServerRequest& request);
    QHttpServerResponse login(const QHttpServerRequest& request);
    QHttpServerResponse resources(const QHttpServerRequest& request);
    QHttpServerResponse download(const QHttpServerRequest& request);

    void dropIdleSessions();

    CatalogStore& m_store;
    ConnectionLimits m_limits;
    std::unique_ptr<QHttpServer> m_server;
    QSet<std::pair<QString, QString>> m_accepted;
    QHash<QByteArray, qint64> m_sessions; // id -> last use
    QList<QByteArray> m_sessionOrder;     // by login, oldest first
    qsizetype m_maxSessions = 10000;
    qint64 m_sessionIdleMs = kSessionIdleMs;
    LoginThrottle m_throttle;
    QElapsedTimer m_clock;
};

// The fields of an application/x-www-form-urlencoded body.
QHash<QString, QString> ParseFormBody(const QByteArray& body);

} // namespace dedizo
