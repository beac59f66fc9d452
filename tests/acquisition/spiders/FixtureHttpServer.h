/*
 * Serves scripted HTTP answers on a loopback port the system picks, so spider and client tests can
 * aim at base(). Each accepted socket calls serve() on readyRead. serve() gathers bytes until the
 * blank line that ends the headers. It then records the request target and headers, asks the
 * handler for an Answer, and writes a status line, an HTML content type, the body length and the
 * body, unless the answer is silent.
 */
#pragma once

#include <QByteArray>
#include <QHash>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>

namespace dedizo::test {

// A small HTTP/1.1 server on loopback for the web catalogue spiders: every GET
// is recorded and answered by `handler` (target → body; an empty optional
// leaves the connection silent).
class FixtureHttpServer : public QObject
{
public:
    struct Answer
    {
        int status = 200;
        QByteArray body;
        bool silent = false; // never answer (a hanging server)
    };
    using Handler = std::function<Answer(const QString& target)>;

    explicit FixtureHttpServer(Handler handler) : m_handler(std::move(handler))
    {
        // Port 0 lets the system choose a free port; base() reads the chosen one back through
        // serverPort().
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                // Parenting each socket to the server deletes it along with the server, so no
                // connection outlives a test.
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            }
        });
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    const QStringList& requests() const { return m_requests; }
    QStringList& requests() { return m_requests; }
    QHash<QString, QString> lastHeaders;

private:
    // The buffer is kept per socket, so a request that arrives over several readyRead signals is
    // joined before it is parsed; until the header terminator has arrived, nothing is answered.
    void serve(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        // The 4 removes the "\r\n\r\n" itself; any bytes after it stay in the socket's buffer.
        buffer.remove(0, end + 4);
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        const QString target = QString::fromLatin1(first.value(1));
        // lastHeaders holds only the latest request's headers, under lower-cased names:
        // "User-Agent: X" is stored as "user-agent" → "X".
        lastHeaders.clear();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                lastHeaders.insert(QString::fromLatin1(lines[i].left(colon)).toLower(),
                                   QString::fromUtf8(lines[i].mid(colon + 1).trimmed()));
        }
        m_requests.append(target);
        const Answer a = m_handler(target);
        // A silent answer writes nothing and leaves the connection open, so only the client's own
        // timeout ends its wait.
        if (a.silent)
            return;
        QByteArray response = "HTTP/1.1 " + QByteArray::number(a.status) +
                              " X\r\n"
                              "Content-Type: text/html; charset=utf-8\r\n"
                              "Content-Length: " +
                              QByteArray::number(a.body.size()) + "\r\n\r\n";
        // Content-Length tells the client where the body ends without the connection being closed.
        socket->write(response + a.body);
    }

    QTcpServer m_server;
    Handler m_handler;
    QStringList m_requests;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

} // namespace dedizo::test
