#pragma once

#include <QTcpServer>

namespace dedizo {

// Limits of what one connection may send and how long it may stay idle.
struct ConnectionLimits
{
    qsizetype maxHeaderBytes = 8 * 1024; // request line and headers
    qsizetype maxBodyBytes = 4 * 1024;   // the service's forms and searches are a few hundred bytes
    int idleMs = 60 * 1000;              // a connection with nothing to read or write is closed
};

// The listening socket of the catalogue service. Every connection it hands on has Nagle's
// algorithm turned off (an answer goes out as soon as it is written, not after the client's
// delayed acknowledgement), and is watched as its bytes arrive, before the HTTP server reads
// them: a request whose headers or declared body are larger than the limits, or that sends
// its body in chunks, is answered 413 (431 for the headers) and the connection closed, so the
// body is never read; the connection is closed after the answer to a request that does not
// keep it (HTTP/1.0, "Connection: close"), and when it stays idle.
class GuardedTcpServer : public QTcpServer
{
public:
    explicit GuardedTcpServer(const ConnectionLimits& limits, QObject* parent = nullptr)
        : QTcpServer(parent), m_limits(limits)
    {
    }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    ConnectionLimits m_limits;
};

} // namespace dedizo
