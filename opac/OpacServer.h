#pragma once

#include "acquisition/catalogd/GuardedTcpServer.h"
#include "acquisition/catalogd/LoginThrottle.h"
#include "opac/OpacCatalogue.h"
#include "opac/OpacPages.h"
#include "opac/OpacSessions.h"
#include "opac/ReaderAccount.h"
#include "opac/TitleSearchIndex.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QTimer>
#include <functional>
#include <memory>

class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponse;

namespace dedizo {

class Connection;

struct OpacOptions
{
    bool kiosk = false;
    int kioskIdleSeconds = 60;
    DefaultPasswordRule passwordRule = DefaultPasswordRule::None;
    int startListsSeconds = 60; // the start page's lists are read again after this
    LoanService::Clock clock;   // the database's clock unless given
};

// The web catalogue over HTTP: the pages of OpacPages filled from OpacCatalogue and
// ReaderAccount. Reading is GET only; the reader's changes (login, logout, renewal,
// password) are POST forms carrying the session's token, with the session in an HttpOnly,
// SameSite cookie. Failed logins from one address are slowed down (LoginThrottle); request
// sizes and idle connections are bounded by the listening socket (GuardedTcpServer). In kiosk
// mode there is no reader login at all.
class OpacServer
{
public:
    static const QByteArray kCookieName;

    OpacServer(Connection& connection, OpacOptions options);
    ~OpacServer();

    // Listens on the port (0: any free one); the port listened on, 0 on failure.
    quint16 listen(const QHostAddress& address, quint16 port);
    // Reads the titles' search index (new titles every minute while running, all again every
    // half hour).
    void readSearchIndex();
    const TitleSearchIndex& searchIndex() const { return m_index; }

private:
    using Handler = QHttpServerResponse (OpacServer::*)(const QHttpServerRequest&);
    // A page of the signed-in reader's own, given the reader's session.
    using ReaderHandler = QHttpServerResponse (OpacServer::*)(const QHttpServerRequest&,
                                                              OpacSessions::Session&);

    QHttpServerResponse startPage(const QHttpServerRequest& request);
    QHttpServerResponse searchPage(const QHttpServerRequest& request);
    QHttpServerResponse titlePage(const QHttpServerRequest& request);
    QHttpServerResponse readerPage(const QHttpServerRequest& request, OpacSessions::Session& s);
    QHttpServerResponse loginPage(const QHttpServerRequest& request);
    QHttpServerResponse logIn(const QHttpServerRequest& request);
    QHttpServerResponse logOut(const QHttpServerRequest& request);
    QHttpServerResponse renew(const QHttpServerRequest& request, OpacSessions::Session& s);
    QHttpServerResponse passwordPage(const QHttpServerRequest& request, OpacSessions::Session& s);
    QHttpServerResponse changePassword(const QHttpServerRequest& request, OpacSessions::Session& s);

    // Runs a page's work; a database failure becomes a page saying so.
    QHttpServerResponse guarded(const std::function<QHttpServerResponse()>& work);
    // A reader's own page: a kiosk refuses it, a visitor not logged in goes to the login page.
    QHttpServerResponse readerOnly(const QHttpServerRequest& request, ReaderHandler handler);
    // True when a posted form carries the token of `session` (not a page of an ended session).
    static bool fromSession(const QHash<QString, QString>& form, const OpacSessions::Session* session);
    // "页面已过期", and where to try `again`.
    QHttpServerResponse expired(OpacPages& pages, const QString& again);
    // Too many failed logins from one address: wait this long.
    static QString throttledText(qint64 waitMs);
    OpacSessions::Session* sessionOf(const QHttpServerRequest& request, QByteArray* id = nullptr);
    PageFrame frame(const OpacSessions::Session* session);
    QHttpServerResponse html(const QByteArray& body, int status = 200, const QByteArray& newSession = {});
    QHttpServerResponse redirect(const QByteArray& to);
    QHttpServerResponse kioskRefusal();
    const FilterChoices& choices();

    Connection& m_conn;
    OpacOptions m_options;
    OpacCatalogue m_catalogue;
    ReaderAccount m_account;
    TitleSearchIndex m_index;
    OpacSessions m_sessions;
    LoginThrottle m_throttle;
    QElapsedTimer m_clock;
    std::unique_ptr<QHttpServer> m_server;
    QTimer m_indexTimer;
    int m_indexRefreshes = 0;

    // The start page's lists and the filters' choices, read again after a while.
    qint64 m_listsReadAt = -1;
    QString m_libraryName;
    FilterChoices m_choices;
    QList<TitleSummary> m_arrivals;
    QList<TitleSummary> m_popular;
};

} // namespace dedizo
