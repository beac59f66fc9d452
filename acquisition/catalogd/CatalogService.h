#pragma once

#include "acquisition/catalogd/CatalogStore.h"

#include <QByteArray>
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
// without a session get 401.
class CatalogService
{
public:
    explicit CatalogService(CatalogStore& store);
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

    static const QByteArray kCookieName;

private:
    bool hasSession(const QHttpServerRequest& request) const;
    QHttpServerResponse login(const QHttpServerRequest& request);
    QHttpServerResponse resources(const QHttpServerRequest& request);
    QHttpServerResponse download(const QHttpServerRequest& request);

    CatalogStore& m_store;
    std::unique_ptr<QHttpServer> m_server;
    QSet<std::pair<QString, QString>> m_accepted;
    QSet<QByteArray> m_sessions;
    QList<QByteArray> m_sessionOrder; // oldest first
    qsizetype m_maxSessions = 10000;
};

// The fields of an application/x-www-form-urlencoded body.
QHash<QString, QString> ParseFormBody(const QByteArray& body);

} // namespace dedizo
