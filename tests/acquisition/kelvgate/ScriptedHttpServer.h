/*
 * Fakes an HTTP peer for client tests. The constructor listens on a free loopback port, and each
 * accepted socket passes its bytes to read. read buffers them per socket until a whole request
 * (headers plus Content-Length body) is in, records it in requests, dequeues the front of answers
 * and writes it with Connection: close before disconnecting. Tests fill answers before the client
 * acts and inspect requests afterwards; json, status and login build common answers.
 */
#pragma once

#include <QHash>
#include <QList>
#include <QQueue>
#include <QTcpServer>
#include <QTcpSocket>

namespace dedizo::test {

// An HTTP/1.1 server on loopback that answers each request with the next scripted answer
// and records what it was sent. A request without an answer left gets 500.
class ScriptedHttpServer : public QObject
{
public:
    struct Answer
    {
        int status = 200;
        QByteArray body;
        QList<std::pair<QByteArray, QByteArray>> headers;
        bool silent = false; // never answers (time-out)
    };
    struct Request
    {
        QByteArray method;
        QByteArray target;                     // path and query as sent
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    // Filled by the test before the client sends; read takes one entry per complete request, so
    // the order must match the order requests arrive.
    QQueue<Answer> answers;
    // Appended in arrival order, including requests whose answer is silent.
    QList<Request> requests;

    ScriptedHttpServer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                s->setParent(this);
                connect(s, &QTcpSocket::readyRead, this, [this, s] { read(s); });
            }
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort()); }

    static Answer json(const QByteArray& body) { return {200, body, {{"Content-Type", "application/json"}}}; }
    static Answer status(int code, const QByteArray& body) { return {code, body, {}}; }
    static Answer login(const QByteArray& session)
    {
        return {200, "OK", {{"Set-Cookie", "DEDIZOSESSION=" + session + "; Path=/"}}};
    }

private:
    void read(QTcpSocket* s)
    {
        QByteArray& buffer = m_buffers[s];
        buffer += s->readAll();
        // Headers end at the blank line; until it arrives the partial bytes stay in the per-socket
        // buffer for the next readyRead.
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        Request r;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        r.method = first.value(0);
        r.target = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                r.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        // A missing Content-Length counts as an empty body. With headers ending at offset 100 and
        // Content-Length 12, 116 bytes must be buffered before the request is taken.
        const qsizetype length = r.headers.value("content-length", "0").toLongLong();
        if (buffer.size() < end + 4 + length)
            return;
        r.body = buffer.mid(end + 4, length);
        // Drops only the consumed request, so any bytes after it stay buffered for a later call.
        buffer.remove(0, end + 4 + length);
        requests.append(r);
        const Answer a = answers.isEmpty() ? status(500, "no scripted answer") : answers.dequeue();
        // A silent answer leaves the socket open with no reply, so the client runs into its own
        // time-out.
        if (a.silent)
            return;
        QByteArray out = "HTTP/1.1 " + QByteArray::number(a.status) + " X\r\n";
        for (const auto& [name, value] : a.headers)
            out += name + ": " + value + "\r\n";
        // Content-Length is taken from the body, so scripted headers need not set it.
        out += "Content-Length: " + QByteArray::number(a.body.size()) + "\r\nConnection: close\r\n\r\n";
        out += a.body;
        s->write(out);
        s->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

} // namespace dedizo::test
