// The web catalogue's searches over a library of 300,000 copies, on the file database and on
// PostgreSQL, answered by the real dedizo-opac over HTTP: one client already connected
// (kept-alive) asking searches of every kind one after another (median and 95th percentile),
// beside the anchor of the same searches run by the catalogue service in this process on its
// own connection (the same statements without HTTP and pages), and the same searches in the
// database alone (what the service's search index saves); then 50 clients at once for
// 20 s (each bounded in time), counting errors, with the service's resident memory before
// and after.
//
// Usage: bench_opac [titles]   (3 copies per title; default DEDIZO_BENCH_TITLES or 100000)
//   DEDIZO_BENCH_PG=host=...;port=...;user=...   also runs on that PostgreSQL server
//   DEDIZO_BENCH_SEARCHES=n  searches of the single client (default 300)
//   DEDIZO_BENCH_CLIENTS=n, DEDIZO_BENCH_SECONDS=n   the load (default 50 clients, 20 s)
#include "bench/support/BenchDatabase.h"
#include "bench/support/BenchFigures.h"
#include "catalogue/inputcode/InputCode.h"
#include "opac/OpacCatalogue.h"
#include "opac/TitleSearchIndex.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

using namespace dedizo;
using bench::Figures;

namespace {

// Eighty words that the title, keyword and search generators below combine by index arithmetic, so
// every run builds the same catalogue and the same searches.
const QStringList kWords{
    QStringLiteral("中国"), QStringLiteral("历史"), QStringLiteral("文学"), QStringLiteral("科学"),
    QStringLiteral("数学"), QStringLiteral("物理"), QStringLiteral("故事"), QStringLiteral("小说"),
    QStringLiteral("世界"), QStringLiteral("儿童"), QStringLiteral("教育"), QStringLiteral("生活"),
    QStringLiteral("艺术"), QStringLiteral("音乐"), QStringLiteral("自然"), QStringLiteral("地理"),
    QStringLiteral("经济"), QStringLiteral("管理"), QStringLiteral("程序"), QStringLiteral("设计"),
    QStringLiteral("语言"), QStringLiteral("英语"), QStringLiteral("作文"), QStringLiteral("诗歌"),
    QStringLiteral("散文"), QStringLiteral("科普"), QStringLiteral("动物"), QStringLiteral("植物"),
    QStringLiteral("宇宙"), QStringLiteral("海洋"), QStringLiteral("森林"), QStringLiteral("城市"),
    QStringLiteral("古代"), QStringLiteral("现代"), QStringLiteral("少年"), QStringLiteral("家庭"),
    QStringLiteral("健康"), QStringLiteral("体育"), QStringLiteral("美术"), QStringLiteral("化学")};
const QStringList kSurnames{QStringLiteral("王"), QStringLiteral("李"), QStringLiteral("张"),
                            QStringLiteral("刘"), QStringLiteral("陈"), QStringLiteral("杨"),
                            QStringLiteral("赵"), QStringLiteral("黄")};
const QStringList kGiven{QStringLiteral("明"), QStringLiteral("华"), QStringLiteral("伟"),
                         QStringLiteral("芳"), QStringLiteral("强"), QStringLiteral("磊"),
                         QStringLiteral("静"), QStringLiteral("丽"), QStringLiteral("军"),
                         QStringLiteral("敏")};
const QStringList kClasses{QStringLiteral("I247"), QStringLiteral("K209"), QStringLiteral("O1"),
                           QStringLiteral("TP3"),  QStringLiteral("G634"), QStringLiteral("H31"),
                           QStringLiteral("Q95"),  QStringLiteral("J2")};

// Three words are picked by the base-40 digits of i. For example, i = 1641 gives digits 1, 1, 1,
// so kWords[1] appears three times. Every seventh title also gets a volume suffix numbered i % 12
// + 1 (i = 7 gives 8). The word triples repeat after 64,000 titles.
QString titleOf(int i)
{
    return kWords[i % 40] + kWords[(i / 40) % 40] + kWords[(i / 1600) % 40] +
           (i % 7 == 0 ? QStringLiteral("（第%1册）").arg(i % 12 + 1) : QString());
}

// Pads i to six digits and i % 100 to two. For example, i = 42 gives "978-7-000042-42-0".
// searches() asks for the same two groups in ISBN-10 form.
QString isbn13Of(int i)
{
    return QStringLiteral("978-7-%1-%2-0")
        .arg(i, 6, 10, QLatin1Char('0'))
        .arg(i % 100, 2, 10, QLatin1Char('0'));
}

// Makes an SQL string literal by doubling each single quote, so O'Brien becomes 'O''Brien'. An
// empty text becomes ''.
QString q(const QString& text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QLatin1String("''")) +
           QLatin1Char('\'');
}

// Inserts all rows inside one transaction, using multi-row INSERTs of 500 titles at a time. For
// example, 1200 titles go in as 1–500, 501–1000 and 1001–1200. Each title gets three copies, and
// 20,000 loans are added on top.
void fill(Connection& c, int titles)
{
    const SqlDialect& d = c.dialect();
    const QDate today = QDate::currentDate();
    const int batch = 500;
    inTransaction(c, [&] {
        for (int from = 1; from <= titles; from += batch) {
            QStringList books, copies;
            for (int i = from; i < std::min(titles + 1, from + batch); ++i) {
                const QString name = titleOf(i);
                const QString cls = kClasses[i % kClasses.size()];
                // A third of the titles without a stored input code: the service computes theirs.
                const QString code = i % 3 == 0 ? QString() : InputCode(name);
                // Every hundredth title is registered within the last 30 days (i = 200 is 20 days
                // ago). The others are 30 days ago or older (i = 201 is 231 days ago).
                const QDate reg = i % 100 == 0 ? today.addDays(-(i % 30)) : today.addDays(-30 - i % 3000);
                books << QStringLiteral(
                             "(%1, %2, %3, %4, %5, %6, '中文图书', %7, %8, '%9', 3, 0, %10, 'Admin')")
                             .arg(QString::number(i), q(isbn13Of(i)), q(name), q(code),
                                  q(kSurnames[i % 8] + kGiven[(i / 8) % 10] + kGiven[(i / 80) % 10]),
                                  q(kWords[(i * 7) % 40] + QStringLiteral("；") + kWords[(i * 11) % 40]),
                                  q(cls), q(QStringLiteral("出版社%1").arg(i % 40)),
                                  QString::number(2000 + i % 24), d.dateLiteral(reg));
                // Copy numbers are consecutive across titles: title 1 owns copies 1–3 and title 2
                // owns 4–6. Barcodes are 10,000,000 plus the copy number. Copies whose number is a
                // multiple of 10 get the other state, and the third copy of each title gets the
                // other room.
                for (int k = 0; k < 3; ++k) {
                    const int copy = (i - 1) * 3 + k + 1;
                    copies << QStringLiteral("(%1, '%2', '%3', %4, '%5', 'A%6')")
                                  .arg(QString::number(i), QString::number(10000000 + copy),
                                       copy % 10 == 0 ? QStringLiteral("借出") : QStringLiteral("可借"),
                                       q(kClasses[i % kClasses.size()] + QLatin1Char('/') +
                                         QString::number(i)),
                                       k == 2 ? QStringLiteral("二室") : QStringLiteral("一室"),
                                       QString::number(i % 50));
                }
            }
            c.execute(
                QStringLiteral("INSERT INTO Books_tab (BookID, ISBNISSN, BookName, BookInputCode, Author, "
                               "Keywords, BookType, CateCode, Publisher, PublishDate, TotalCount, LoanCount, "
                               "RegDate, Operator) VALUES ") +
                books.join(QStringLiteral(", ")));
            c.execute(
                QStringLiteral("INSERT INTO Copies_tab (BookID, BookBarCode, BookState, BookCode, BookRoom, "
                               "BookPos) VALUES ") +
                copies.join(QStringLiteral(", ")));
        }
        // Loans of the last 90 days for the popular titles.
        QStringList loans;
        // Spreads the loans over all copies. Each loan's BookID is derived from its copy, so copy
        // 4 belongs to book 2. The loan dates cycle over the last 90 days.
        for (int n = 0; n < 20000; ++n) {
            const int copy = 1 + (n * 7919) % (titles * 3);
            loans << QStringLiteral("(%1, %2, 1, %3, '09:00:00', %3, 1)")
                         .arg(copy)
                         .arg((copy - 1) / 3 + 1)
                         .arg(d.dateLiteral(today.addDays(-(n % 90))));
            // 20,000 is a multiple of 500, so every loan has gone out by the last flush and no
            // tail batch is left over.
            if (loans.size() == batch) {
                c.execute(
                    QStringLiteral("INSERT INTO LoanList_tab (CopyID, BookID, ReaderID, LoanDate, LoanTime, "
                                   "ShouldReturnDate, IsReturn) VALUES ") +
                    loans.join(QStringLiteral(", ")));
                loans.clear();
            }
        }
    });
    // On PostgreSQL, the BookID serial sequence is moved past the explicitly inserted ids. Without
    // this, a later insert that leaves BookID to the sequence would collide with these rows.
    if (!c.isFileDatabase())
        c.execute(QStringLiteral("SELECT setval(pg_get_serial_sequence('books_tab', 'bookid'), "
                                 "(SELECT MAX(BookID) FROM Books_tab))"));
    // Refreshes the planner statistics after the bulk load, so the timed statements are planned
    // for the filled tables.
    c.execute(QStringLiteral("ANALYZE"));
}

// The searches a reader types: words, an author, ISBN-10 of titles stored as ISBN-13, a
// barcode, a call number, pinyin initials stored and computed, two words, a filter.
QStringList searches(int titles)
{
    // Matches every character that is not an uppercase letter or a digit. It is used to cut a
    // stored input code down to its plain initials.
    static const QRegularExpression notCode(QStringLiteral("[^A-Z0-9]"));
    QStringList out;
    // Twelve rounds of nine texts give 108 searches, in a fixed order that the timing loops cycle
    // through.
    for (int n = 0; n < 12; ++n) {
        // Title 1 and the 11 titles spaced from it by the multiplier, wrapped into 1..titles.
        const int i = 1 + (n * 7753) % titles;
        // The largest multiple of 3 not above i, and never below 3. For example, i = 7754 gives
        // 7752. fill() stores no input code for multiples of 3.
        const int computed = std::max(3, i - i % 3); // a title without a stored code
        const QString isbn10 =
            QStringLiteral("7-%1-%2-X").arg(i, 6, 10, QLatin1Char('0')).arg(i % 100, 2, 10, QLatin1Char('0'));
        // Per round: a word, an author name, an ISBN-10, the barcode of the title's third copy
        // (copy number 3i), the title's call number, four stored initials, six computed initials,
        // two words, and the title's first five characters.
        out << kWords[n % 40] << kSurnames[n % 8] + kGiven[n % 10] << isbn10
            << QString::number(10000000 + i * 3)
            << kClasses[i % kClasses.size()] + QLatin1Char('/') + QString::number(i)
            << InputCode(titleOf(i)).remove(notCode).left(4) << InputCode(titleOf(computed)).left(6)
            << kWords[n % 40] + QLatin1Char(' ') + kWords[(n * 3 + 1) % 40] << titleOf(i).left(5);
    }
    return out;
}

OpacQuery queryOf(const QString& text)
{
    OpacQuery query;
    query.text = text;
    return query;
}

// One kept-alive connection asking GET requests and reading whole answers.
class Client
{
public:
    // Waits up to 5 s for the TCP connection to 127.0.0.1.
    bool connectTo(quint16 port)
    {
        m_socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        return m_socket.waitForConnected(5000);
    }
    // The status of the answer, 0 when none came within the time.
    int get(const QByteArray& path, int timeoutMs = 10000)
    {
        m_socket.write("GET " + path + " HTTP/1.1\r\nHost: opac\r\n\r\n");
        QByteArray data;
        QElapsedTimer t;
        t.start();
        qsizetype headerEnd = -1;
        qsizetype length = -1;
        while (t.elapsed() < timeoutMs) {
            // Waits only for the time still left. It gives up when nothing arrived and nothing is
            // buffered, but keeps going when data is already waiting.
            if (!m_socket.waitForReadyRead(int(timeoutMs - t.elapsed())) && m_socket.bytesAvailable() == 0)
                return 0;
            data += m_socket.readAll();
            // Looks for the end of the headers once, then reads Content-Length from them. With no
            // such header, captured(1) is empty and the length becomes 0, so the answer is
            // complete as soon as the headers end.
            if (headerEnd < 0 && (headerEnd = data.indexOf("\r\n\r\n")) >= 0) {
                static const QRegularExpression cl(QStringLiteral("(?i)content-length:\\s*(\\d+)"));
                length = cl.match(QString::fromLatin1(data.left(headerEnd))).captured(1).toLongLong();
            }
            // The status is the three characters after "HTTP/1.1 ". For example, "HTTP/1.1 200 OK"
            // gives 200.
            if (headerEnd >= 0 && data.size() >= headerEnd + 4 + length)
                return data.mid(9, 3).toInt();
        }
        return 0;
    }

private:
    QTcpSocket m_socket;
};

QByteArray pathOf(const QString& text)
{
    // Percent-encodes the UTF-8 bytes of the text for the q parameter.
    return "/search?q=" + QUrl::toPercentEncoding(text);
}

// Nearest rank by index floor(p·n), clamped to the last element. For example, 300 timings give
// index 150 for the median and 285 for p = 0.95. An empty list gives 0.
double percentile(QList<double> ms, double p)
{
    std::sort(ms.begin(), ms.end());
    return ms.isEmpty() ? 0 : ms[std::min<qsizetype>(ms.size() - 1, qsizetype(p * double(ms.size())))];
}

// Reads the VmRSS line of the Linux /proc status file, whose value is in kB. Returns 0 when the
// file cannot be read or has no such line.
qint64 residentKb(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// Fills a fresh database and starts dedizo-opac on it. It then times the in-process anchor, the
// database-only searches, a single kept-alive HTTP client, and finally the concurrent load while
// sampling the service's memory.
void runOn(DbKind kind, const QString& server, int titles)
{
    bench::BenchDatabase db(kind, server);
    Connection& c = db.connection();
    QElapsedTimer t;
    t.start();
    fill(c, titles);
    std::printf("\n== %s: %d titles, %d copies (filled in %lld ms)\n",
                c.isFileDatabase() ? "file database" : "PostgreSQL", titles, titles * 3, t.elapsed());

    // The service's data folder: a Config.ini naming the database.
    QTemporaryDir home;
    QString dataDir = home.path();
    {
        QFile ini(home.filePath(QStringLiteral("Config.ini")));
        ini.open(QIODevice::WriteOnly);
        if (c.isFileDatabase()) {
            // For the file database, the service's data folder is the database file's own folder.
            // A Config.ini with DBType=0 is written there, and the temporary home is not passed.
            dataDir = QFileInfo(db.params().database).absolutePath();
            QFile own(dataDir + QStringLiteral("/Config.ini"));
            own.open(QIODevice::WriteOnly);
            own.write("[Database]\nDBType=0\n");
        } else {
            // The two-string arg() fills %3 and %4 with the database name and the user in one
            // call.
            ini.write(
                QStringLiteral("[Database]\nDBType=2\n[PostgreSQL]\nServer=%1\nPort=%2\nDBName=%3\nUser=%4\n")
                    .arg(db.params().server)
                    .arg(db.params().port)
                    .arg(db.params().database, db.params().user)
                    .toUtf8());
        }
    }
    QProcess opac;
    opac.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Port 0 is passed, and the port actually used is taken from the service's first output line
    // below.
    opac.start(bench::envText("DEDIZO_BENCH_OPAC", QStringLiteral(DEDIZO_OPAC)),
               {QStringLiteral("--data-dir"), dataDir, QStringLiteral("--port"), QStringLiteral("0")});
    QElapsedTimer started;
    started.start();
    QByteArray banner;
    // Reads standard output until a full line has arrived, allowing up to 120 s for each wait.
    while (!banner.contains('\n') && opac.waitForReadyRead(120000))
        banner += opac.readAllStandardOutput();
    const QRegularExpressionMatch port =
        QRegularExpression(QStringLiteral("port (\\d+)")).match(QString::fromUtf8(banner));
    if (!port.hasMatch()) {
        std::fprintf(stderr, "dedizo-opac did not start: %s\n", banner.constData());
        std::exit(1);
    }
    // The count printed is titles / 3, the number of titles stored without an input code in
    // fill().
    std::printf("  dedizo-opac ready in %lld ms (search index read, input codes of %d titles computed)\n",
                started.elapsed(), titles / 3);

    // Anchor: the same searches by the service in this process, without HTTP and pages.
    TitleSearchIndex index;
    QElapsedTimer reading;
    reading.start();
    // Builds a separate index from the same database, so the anchor does the index lookup that the
    // service does.
    index.rebuild(c);
    std::printf("  search index: %lld titles read in %lld ms, %lld kB\n",
                static_cast<long long>(index.size()), static_cast<long long>(reading.elapsed()),
                static_cast<long long>(index.bytes() / 1024));
    OpacCatalogue catalogue(c, &index);
    const QStringList texts = searches(titles);
    const int count = bench::envInt("DEDIZO_BENCH_SEARCHES", 300);
    QList<double> anchor, http;
    for (int n = 0; n < count; ++n) {
        QElapsedTimer one;
        one.start();
        const SearchResult r = catalogue.search(queryOf(texts[n % texts.size()]));
        anchor << double(one.nsecsElapsed()) / 1e6;
        // Only the first pass over the texts is checked, so a search that finds nothing is
        // reported once.
        if (n < texts.size() && r.total == 0)
            std::fprintf(stderr, "  nothing found for %s\n", qUtf8Printable(texts[n]));
    }
    // What the search index saves: each search once in the database alone.
    QList<double> database;
    for (const QString& text : texts) {
        QElapsedTimer one;
        one.start();
        // Each text runs once without the index, so these figures come from 108 timings rather
        // than from count.
        catalogue.searchInDatabase(queryOf(text));
        database << double(one.nsecsElapsed()) / 1e6;
    }
    if (qEnvironmentVariableIsSet("DEDIZO_BENCH_VERBOSE")) {
        for (int n = 0; n < texts.size() && n < count; ++n) {
            QList<double> own;
            // Collects the repetitions of text n, which sit every texts.size() entries in the
            // anchor timings.
            for (int k = n; k < count; k += int(texts.size()))
                own << anchor[k];
            std::printf("    %-24s %6.1f ms\n", qUtf8Printable(texts[n]), percentile(own, 0.5));
        }
    }
    Client client;
    if (!client.connectTo(quint16(port.captured(1).toUInt()))) {
        std::fprintf(stderr, "cannot connect\n");
        std::exit(1);
    }
    // The TCP connect and the first exchange happen before the timed loop, so every timed request
    // reuses an open connection.
    client.get("/"); // the connection is open and the start page read before measuring
    int errors = 0;
    for (int n = 0; n < count; ++n) {
        QElapsedTimer one;
        one.start();
        // A timeout, which get() reports as 0, counts as an error just like a non-200 status.
        if (client.get(pathOf(texts[n % texts.size()])) != 200)
            ++errors;
        http << double(one.nsecsElapsed()) / 1e6;
    }
    const double median = percentile(http, 0.5), p95 = percentile(http, 0.95);
    std::printf(
        "  search over HTTP, connected client      median %6.1f ms  p95 %6.1f ms   (goal 50 / 150 ms: %s)"
        "  errors %d\n",
        median, p95, median <= 50 && p95 <= 150 && errors == 0 ? "met" : "MISSED", errors);
    std::printf("  anchor: same searches, service in-process median %6.1f ms  p95 %6.1f ms\n",
                percentile(anchor, 0.5), percentile(anchor, 0.95));
    std::printf("  (without the search index, in the database alone: median %6.1f ms  p95 %6.1f ms)\n",
                percentile(database, 0.5), percentile(database, 0.95));

    // 50 clients at once, each with its own connection, for a bounded time.
    const int clients = bench::envInt("DEDIZO_BENCH_CLIENTS", 50);
    const int seconds = bench::envInt("DEDIZO_BENCH_SECONDS", 20);
    const qint64 before = residentKb(opac.processId());
    std::atomic<int> answered{0}, failed{0};
    std::vector<std::unique_ptr<QThread>> threads;
    const quint16 p = quint16(port.captured(1).toUInt());
    for (int k = 0; k < clients; ++k) {
        // Each thread gets its own socket. The captures by reference stay valid because runOn
        // waits for every thread below.
        threads.emplace_back(QThread::create([&, k] {
            Client mine;
            if (!mine.connectTo(p)) {
                ++failed;
                return;
            }
            QElapsedTimer run;
            run.start();
            // Each client starts at its own text offset k. A request begun just before the
            // deadline may still take up to its 30 s timeout.
            for (int n = k; run.elapsed() < seconds * 1000; ++n) {
                if (mine.get(pathOf(texts[n % texts.size()]), 30000) == 200)
                    ++answered;
                else
                    ++failed;
            }
        }));
        threads.back()->start();
    }
    qint64 peak = before;
    for (auto& th : threads) {
        // While waiting for the threads, the service's resident memory is sampled every 500 ms to
        // record its peak.
        while (!th->wait(500))
            peak = std::max(peak, residentKb(opac.processId()));
    }
    const qint64 after = residentKb(opac.processId());
    std::printf(
        "  %d clients for %d s: %d searches answered, %d errors (%s); resident memory %lld kB before, "
        "%lld kB after, %lld kB at most\n",
        clients, seconds, answered.load(), failed.load(), failed.load() == 0 ? "met" : "MISSED", before,
        after, peak);
    // Ends the service and allows it 5 s to exit.
    opac.terminate();
    opac.waitForFinished(5000);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Uses the command-line title count if given, otherwise DEDIZO_BENCH_TITLES, otherwise
    // 100,000.
    const int titles = argc > 1 ? std::atoi(argv[1]) : bench::envInt("DEDIZO_BENCH_TITLES", 100000);
    // The file database always runs. PostgreSQL runs only when DEDIZO_BENCH_PG is set and
    // non-empty.
    runOn(DbKind::File, {}, titles);
    const QString pg = qEnvironmentVariable("DEDIZO_BENCH_PG");
    if (!pg.isEmpty())
        runOn(DbKind::PostgreSql, pg, titles);
    return 0;
}
