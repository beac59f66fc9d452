#pragma once

#include "acquisition/catalogd/CatalogStore.h"

#include <QByteArray>
#include <QHostAddress>
#include <QSet>
#include <QString>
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
};

// The fields of an application/x-www-form-urlencoded body.
QHash<QString, QString> ParseFormBody(const QByteArray& body);

} // namespace dedizo
