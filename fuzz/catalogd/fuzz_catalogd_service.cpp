// The catalogue service as a client reaches it: bytes sent on a loopback connection go
// through the request guard (GuardedTcpServer: header and body limits, chunked bodies,
// Connection: close), the HTTP server's routing and the service's handlers (/login,
// /resources, /download with the session cookie). QHttpServer takes requests only from a
// socket, so this target keeps one service listening on 127.0.0.1 for the whole run.
//
// Input: the bytes of one connection; "@SESSION@" in them becomes the cookie value of a
// session logged in at start, so the fuzzer reaches the handlers behind the login.
#include "../support/FuzzSupport.h"
#include "acquisition/catalogd/CatalogService.h"
#include "acquisition/catalogd/CatalogStore.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpSocket>

#include <cstdint>
#include <sys/socket.h>

using namespace dedizo;

namespace {

CatalogStore* g_store = nullptr;
CatalogService* g_service = nullptr;
quint16 g_port = 0;
QByteArray g_session;

// Sends the bytes and returns all that came back. Client and service share this thread:
// the events run until nothing more arrives for a good many rounds (an answer takes a
// few), or the service closes the connection. A request the guard still waits on gets
// no answer.
QByteArray exchange(const QByteArray& request)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, g_port);
    if (!socket.waitForConnected(5000)) {
        fprintf(stderr, "cannot connect to the service: %s\n", qPrintable(socket.errorString()));
        std::abort();
    }
    // Reset, not TIME_WAIT, when the client closes: a run opens hundreds of thousands.
    const linger reset{1, 0};
    ::setsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    socket.write(request);
    socket.flush();
    QByteArray answer;
    for (int idle = 0; idle < 200 && socket.state() == QAbstractSocket::ConnectedState;) {
        QCoreApplication::processEvents();
        const QByteArray more = socket.readAll();
        idle = more.isEmpty() ? idle + 1 : 0;
        answer += more;
    }
    answer += socket.readAll();
    socket.abort();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return answer;
}

// Each answer in the bytes starts with a status line of a known code.
void checkAnswers(const QByteArray& answer)
{
    if (answer.isEmpty())
        return;
    DEDIZO_FUZZ_CHECK(answer.startsWith("HTTP/1.1 "));
    const int status = answer.mid(9, 3).toInt();
    DEDIZO_FUZZ_CHECK(status >= 200 && status <= 599);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    new QCoreApplication(*argc, *argv);
    g_store = new CatalogStore;
    QString error;
    if (!g_store->loadFile(QStringLiteral(DEDIZO_FUZZ_SOURCE_DIR "/tests/data/marc/samples-utf8.mrc"),
                           error) ||
        g_store->size() == 0) {
        fprintf(stderr, "cannot load the sample records: %s\n", qPrintable(error));
        std::abort();
    }
    g_service = new CatalogService(*g_store);
    g_service->accept(QStringLiteral("工作站1"), QStringLiteral("s3cret&=+"));
    g_service->setMaxSessions(64);
    g_port = g_service->listen(QHostAddress::LocalHost, 0);
    if (g_port == 0) {
        fprintf(stderr, "the service cannot listen on 127.0.0.1\n");
        std::abort();
    }
    const QByteArray body = "key=%E5%B7%A5%E4%BD%9C%E7%AB%991&data=s3cret%26%3D%2B";
    const QByteArray answer =
        exchange("POST /login HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                 "Content-Length: " +
                 QByteArray::number(body.size()) + "\r\n\r\n" + body);
    const qsizetype at = answer.indexOf(QByteArray(CatalogService::kCookieName + '='));
    if (!answer.startsWith("HTTP/1.1 200") || at < 0) {
        fprintf(stderr, "the login was refused: %s\n", answer.constData());
        std::abort();
    }
    g_session = answer.mid(at + CatalogService::kCookieName.size() + 1, 32);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray request(reinterpret_cast<const char*>(data), qsizetype(size));
    request.replace("@SESSION@", g_session);
    const QByteArray answer = exchange(request);
    // DEDIZO_FUZZ_SHOW=1 prints the first line of each answer (to look at what seeds reach).
    static const bool show = qEnvironmentVariableIsSet("DEDIZO_FUZZ_SHOW");
    if (show)
        fprintf(stderr, "answer: %s\n", answer.left(answer.indexOf('\r')).constData());
    checkAnswers(answer);
    return 0;
}
