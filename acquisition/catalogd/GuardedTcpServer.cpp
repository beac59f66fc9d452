#include "acquisition/catalogd/GuardedTcpServer.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace dedizo {

namespace {

// Follows the requests of one connection through the bytes as they arrive. It sees each
// piece before the HTTP server reads it (its readyRead handler is connected first), and the
// server reads all that is there each time, so the bytes peeked are always the new ones.
class RequestWatch : public QObject
{
public:
    RequestWatch(QTcpSocket* socket, const ConnectionLimits& limits)
        : QObject(socket), m_socket(socket), m_limits(limits)
    {
        m_idle.setSingleShot(true);
        m_idle.setInterval(limits.idleMs);
        connect(&m_idle, &QTimer::timeout, socket, &QTcpSocket::abort);
        connect(socket, &QTcpSocket::readyRead, this, &RequestWatch::inspect);
        connect(socket, &QTcpSocket::bytesWritten, this, [this] { m_idle.start(); });
        m_idle.start();
    }

private:
    void inspect()
    {
        m_idle.start();
        if (m_refused) {
            m_socket->readAll(); // the rest of a refused request, never handed on
            return;
        }
        QByteArray bytes = m_socket->peek(m_socket->bytesAvailable());
        QByteArrayView rest(bytes);
        while (!rest.isEmpty()) {
            if (m_bodyLeft > 0) {
                const qsizetype n = std::min<qsizetype>(m_bodyLeft, rest.size());
                m_bodyLeft -= n;
                rest = rest.sliced(n);
                if (m_bodyLeft == 0)
                    requestDone();
                continue;
            }
            // The headers, up to the blank line that ends them.
            const qsizetype before = m_header.size();
            m_header += rest;
            const qsizetype end = m_header.indexOf("\r\n\r\n", std::max<qsizetype>(0, before - 3));
            if (end < 0) {
                if (m_header.size() > m_limits.maxHeaderBytes)
                    return refuse(431, "Request Header Fields Too Large", "请求头过大。");
                return;
            }
            if (end + 4 > m_limits.maxHeaderBytes)
                return refuse(431, "Request Header Fields Too Large", "请求头过大。");
            rest = rest.sliced(end + 4 - before);
            if (!readHeaders(m_header.first(end)))
                return refuse(413, "Payload Too Large", "请求过大。");
            m_header.clear();
            if (m_bodyLeft == 0)
                requestDone();
        }
    }

    // Takes the declared body length and whether the connection stays open; false for a
    // body larger than the limit or one of unknown length.
    bool readHeaders(QByteArrayView head)
    {
        const QList<QByteArray> lines = head.toByteArray().split('\n');
        const QByteArray requestLine = lines.value(0).trimmed();
        bool keep = requestLine.endsWith("HTTP/1.1");
        qint64 length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray& line = lines[i];
            const qsizetype colon = line.indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = line.first(colon).trimmed().toLower();
            const QByteArray value = line.sliced(colon + 1).trimmed().toLower();
            if (name == "content-length") {
                bool ok = false;
                length = value.toLongLong(&ok);
                if (!ok || length < 0 || length > m_limits.maxBodyBytes)
                    return false;
            } else if (name == "transfer-encoding") {
                return false;
            } else if (name == "connection" && value.contains("close")) {
                keep = false;
            }
        }
        m_bodyLeft = length;
        m_keep = keep;
        return true;
    }

    // A request that ends the connection: closed once the server has answered it, which it
    // does within this same readyRead.
    void requestDone()
    {
        if (m_keep)
            return;
        m_refused = true; // anything after it is not answered
        QPointer<QTcpSocket> socket(m_socket);
        QMetaObject::invokeMethod(
            this,
            [socket] {
                if (socket)
                    socket->disconnectFromHost();
            },
            Qt::QueuedConnection);
    }

    void refuse(int status, const char* reason, const char* message)
    {
        m_refused = true;
        m_socket->readAll();
        const QByteArray body = QByteArray(message);
        m_socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
                        "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                        QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        m_socket->disconnectFromHost();
    }

    QTcpSocket* m_socket;
    ConnectionLimits m_limits;
    QTimer m_idle;
    QByteArray m_header;
    qint64 m_bodyLeft = 0;
    bool m_keep = true;
    bool m_refused = false;
};

} // namespace

void GuardedTcpServer::incomingConnection(qintptr descriptor)
{
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    new RequestWatch(socket, m_limits);
    addPendingConnection(socket);
}

} // namespace dedizo
