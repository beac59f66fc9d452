// The online catalogue service with many records: loading 100,000 records from an ISO 2709
// file (beside yaz-marcdump reading the same file), and searches over 1,000,000 records
// through HTTP on loopback with the real client (beside the same searches answered by the
// store without HTTP, and an HTTP request that finds nothing). The records are the real
// CNMARC records of tests/data/marc repeated with changed ISBNs.
//   DEDIZO_BENCH_CATALOG_LOAD=n (default 100000), DEDIZO_BENCH_CATALOG_SEARCH=n (default 1000000),
//   DEDIZO_BENCH_RUNS=n (default 3)
#include "acquisition/catalogd/CatalogService.h"
#include "acquisition/catalogd/CatalogStore.h"
#include "acquisition/kelvgate/KelvGate.h"
#include "acquisition/marc/MarcFile.h"
#include "bench/catalogd/GeneratedRecords.h"
#include "bench/support/BenchFigures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>

using namespace dedizo;
using bench::Figures;
using namespace dedizo::bench;

namespace {

// The service on its own thread, as a separate process would run it.
class ServiceThread : public QThread
{
public:
    // Holds the store by reference. The main thread keeps searching the same store directly while
    // this thread serves it.
    explicit ServiceThread(CatalogStore& store) : m_store(store) {}
    // Written in run() before ready is released. The main thread reads it only after acquire(), so
    // the semaphore orders the two.
    quint16 port = 0;
    QSemaphore ready;

protected:
    void run() override
    {
        // Made inside run(), so the service belongs to this thread and is served by its event
        // loop. Port 0 lets the system pick a free port.
        CatalogService service(m_store);
        port = service.listen(QHostAddress::LocalHost, 0);
        ready.release();
        // Serves until the main thread calls quit().
        exec();
    }

private:
    CatalogStore& m_store;
};

void print(const char* what, const Figures& f, const char* unit = "ms")
{
    std::printf("  %-58s min %9.3f %s  median %9.3f %s\n", what, f.min(), unit, f.median(), unit);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Defaults: 100000 records to load, 1000000 to search, 3 runs.
    const int loadCount = envInt("DEDIZO_BENCH_CATALOG_LOAD", 100000);
    const int searchCount = envInt("DEDIZO_BENCH_CATALOG_SEARCH", 1000000);
    const int runs = std::max(1, envInt("DEDIZO_BENCH_RUNS", 3));
    const QList<Template> ts = templates();

    // ---- loading ----
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("catalog.iso"));
    {
        QFile f(path);
        // Written once. Every run loads the same file, and the file is removed after the last run.
        if (!f.open(QIODevice::WriteOnly) || f.write(isoFile(ts, loadCount)) < 0)
            qFatal("cannot write %s", qPrintable(path));
    }
    std::printf("dedizo-catalogd loading %d records (%s), %d runs\n", loadCount, qPrintable(path), runs);
    Figures load, yaz;
    const QString yazTool = QStandardPaths::findExecutable(QStringLiteral("yaz-marcdump"));
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer t;
        t.start();
        {
            CatalogStore store;
            QString error;
            // The load must give exactly loadCount records, or the bench stops.
            if (!store.loadFile(path, error) || store.size() != loadCount)
                qFatal("load failed: %s (%lld records)", qPrintable(error),
                       static_cast<long long>(store.size()));
            // The timed span also includes one title search after loading and the store's
            // destruction at the closing brace.
            store.search(sfTitle, QStringLiteral("a"));
        }
        load.ms << t.nsecsElapsed() / 1e6;
        // The yaz-marcdump anchor runs only when that tool is found on the path. Its output is
        // thrown away, so only its run time is measured.
        if (!yazTool.isEmpty()) {
            QProcess p;
            p.setStandardOutputFile(QProcess::nullDevice());
            t.restart();
            p.start(yazTool, {QStringLiteral("-f"), QStringLiteral("gbk"), QStringLiteral("-t"),
                              QStringLiteral("utf-8"), path});
            p.waitForFinished(-1);
            yaz.ms << t.nsecsElapsed() / 1e6;
        }
    }
    print("load file into the store (goal <= 30000 ms)", load);
    if (!yaz.ms.isEmpty())
        print("anchor: yaz-marcdump -f gbk -t utf-8 of the same file", yaz);
    QFile::remove(path);

    // ---- searching ----
    std::printf("dedizo-catalogd searching %d records over HTTP on loopback\n", searchCount);
    CatalogStore store;
    QElapsedTimer t;
    t.start();
    {
        // Records are made and parsed in chunks of 100000, so only one chunk's raw bytes are held
        // at a time. The first block serves only a full first chunk. Every other chunk is rebuilt
        // with its global index, so ISBNs continue: for 250000 records, chunks start at 0, 100000
        // and 200000, the last holding 50000.
        const QByteArray block = isoFile(ts, std::min(searchCount, 100000));
        for (int first = 0; first < searchCount; first += 100000) {
            const int n = std::min(100000, searchCount - first);
            QByteArray part;
            if (first == 0 && n == 100000) {
                part = block;
            } else {
                part.reserve(block.size());
                for (int i = first; i < first + n; ++i) {
                    QByteArray r = ts[i % ts.size()].raw;
                    r.replace(ts[i % ts.size()].isbn, isbn10(i));
                    part += r;
                }
            }
            const MarcFileContents contents = readMarcData(part);
            for (const Marc& m : contents.records)
                store.add(m);
        }
        store.search(sfTitle, QStringLiteral("a"));
    }
    std::printf("  (%lld records loaded in %.1f s)\n", static_cast<long long>(store.size()),
                t.elapsed() / 1000.0);

    ServiceThread server(store);
    server.start();
    // Waits until the service listens, so the port read next is the real one.
    server.ready.acquire();
    KelvGateSettings settings;
    settings.host = QStringLiteral("http://127.0.0.1:%1/").arg(server.port);
    KelvGate client(settings);
    client.Login();

    const int queries = 200;
    // A fixed seed asks for the same ISBNs on every run. Odd positions use the hyphenated ISBN-10
    // and even positions its 13-digit form.
    QRandomGenerator random(20261212);
    QList<QString> isbns;
    for (int i = 0; i < queries; ++i) {
        const int n = int(random.bounded(quint32(searchCount)));
        const QString ten = QString::fromLatin1(isbn10(n));
        isbns << (i % 2 ? ten : ISBNTo13(ten.split(QLatin1Char('-')).join(QString())));
    }
    const QString title = QStringLiteral("'96 中国发展报告");
    Figures http, direct, empty, byTitle, byTitleDirect;
    qsizetype found = 0;
    for (int run = 0; run < runs; ++run) {
        // For each ISBN this times the HTTP search, then the store's own search and answer, then
        // an HTTP search for "0".
        for (const QString& isbn : std::as_const(isbns)) {
            QElapsedTimer q;
            q.start();
            found += client.Resources(sfStandardNumber, isbn).size();
            http.ms << q.nsecsElapsed() / 1e6;
            q.restart();
            const QByteArray a = store.answer(store.search(sfStandardNumber, isbn));
            direct.ms << q.nsecsElapsed() / 1e6;
            q.restart();
            client.Resources(sfStandardNumber, QStringLiteral("0"));
            empty.ms << q.nsecsElapsed() / 1e6;
        }
        for (int i = 0; i < 20; ++i) {
            QElapsedTimer q;
            q.start();
            client.Resources(sfTitle, title);
            byTitle.ms << q.nsecsElapsed() / 1e6;
            q.restart();
            const QByteArray a = store.answer(store.search(sfTitle, title));
            byTitleDirect.ms << q.nsecsElapsed() / 1e6;
        }
    }
    // Every generated ISBN should find exactly one record, so the total must equal the query count
    // times the runs.
    if (found != qsizetype(queries) * runs)
        qFatal("expected one record per ISBN, found %lld", static_cast<long long>(found));
    print("search by ISBN, client over HTTP (goal median <= 20 ms)", http);
    print("anchor: the same search in the store, no HTTP", direct);
    print("anchor: HTTP search that finds nothing", empty);
    // Each fixture record is repeated searchCount / ts.size() times, so that many records share
    // the searched title.
    std::printf("  title prefix matching %lld records (answer capped at %lld):\n",
                static_cast<long long>(searchCount / ts.size()),
                static_cast<long long>(CatalogStore::kMaxHits));
    print("search by title, client over HTTP", byTitle);
    print("anchor: the same search in the store, no HTTP", byTitleDirect);
    // Quits the service thread's event loop and waits for the thread, so the service is destroyed
    // before the store.
    server.quit();
    server.wait();
    return 0;
}
