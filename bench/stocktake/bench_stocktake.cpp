// Stock-taking over a large library: 300,000 copies in scope (100,000
// titles, 5 rooms, 100 shelves each) on the file database and on
// PostgreSQL. Starting a session (freezing the expected copies), one scan
// (median of many, each a lookup and the stored first scan), and the full
// report with a quarter of the copies scanned. Each figure beside its
// anchor from the same run: for the start, the same INSERT … SELECT on the
// client library; for a scan, the same copy lookup and insert prepared once
// on the sqlite3 / libpq API (no session check, no duplicate test, no
// judging); for the report, its item statement stepped to the end on the
// client library (with the program's synchronous=NORMAL). Goals: start ≤ 3 s, scan ≤ 5 ms (file) / ≤ 10 ms
// (server), report ≤ 3 s.
//
// Usage: bench_stocktake [copies]   (default DEDIZO_BENCH_COPIES or 300000)
//   DEDIZO_BENCH_PG=host=...;port=...;user=...   also runs on that PostgreSQL server
//   DEDIZO_BENCH_SCANS=N                          scans timed (default 2000)
//   DEDIZO_BENCH_RUNS=N                           starts and reports timed (default 3)
#include "bench/support/BenchDatabase.h"
#include "bench/support/BenchFigures.h"
#include "circulation/stocktake/StockTakeReport.h"
#include "circulation/stocktake/StockTakeScanner.h"
#include "circulation/stocktake/StockTakeSessions.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <libpq-fe.h>
#include <sqlite3.h>

using namespace dedizo;

namespace {

template <typename F> double timeMs(F&& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

// The processor time this process has used so far (the server's is not in it).
double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Min / median of the runs, ours beside the anchor's, and the processor time
// of ours in this process (on a busy machine the clock runs while others work).
void lines(const char* what, const bench::Figures& ours, const bench::Figures& cpu, const char* anchorName,
           const bench::Figures& anchor, const char* goal)
{
    std::printf("  %-34s %9.1f / %9.1f ms   %-30s %9.1f / %9.1f ms   %s (min / median of %d; processor "
                "%.1f / %.1f ms)\n",
                what, ours.min(), ours.median(), anchorName, anchor.min(), anchor.median(), goal,
                int(ours.ms.size()), cpu.min(), cpu.median());
}

QString barcode(int i)
{
    return QStringLiteral("B%1").arg(i, 7, 10, QLatin1Char('0'));
}

void fill(Connection& c, int copies)
{
    const int titles = copies / 3;
    auto series = [](int n) {
        return QStringLiteral("WITH RECURSIVE n(i) AS (SELECT CAST(1 AS BIGINT) UNION ALL SELECT i + 1 FROM "
                              "n WHERE i < %1) ")
            .arg(n);
    };
    const QString pad = c.isFileDatabase() ? QStringLiteral("printf('%07d', i)")
                                           : QStringLiteral("lpad(CAST(i AS TEXT), 7, '0')");
    const QString shelf = c.isFileDatabase()
                              ? QStringLiteral("printf('A%02d', (i / 3) % 100)")
                              : QStringLiteral("'A' || lpad(CAST((i / 3) % 100 AS TEXT), 2, '0')");
    inTransaction(c, [&] {
        c.execute(series(titles) +
                  QStringLiteral("INSERT INTO Books_tab (BookName, BookInputCode, BookType, CateCode, "
                                 "TotalCount, LoanCount) SELECT 'Title ' || i, 'T' || i, '中文图书', "
                                 "'I' || CAST(200 + i % 100 AS TEXT), 3, 0 FROM n"));
        c.execute(
            series(copies) +
            QStringLiteral(
                "INSERT INTO Copies_tab (BookID, BookBarCode, BookState, BookRoom, BookPos, BookCode) "
                "SELECT ((i - 1) / 3) + 1, 'B' || %1, CASE WHEN i %% 50 = 0 THEN '借出' ELSE '可借' END, "
                "'室' || CAST(i %% 5 AS TEXT), %2, 'I' || CAST(200 + ((i - 1) / 3) %% 100 AS TEXT) || '/' "
                "|| CAST(i AS TEXT) FROM n")
                .arg(pad, shelf)
                .replace(QStringLiteral("%%"), QStringLiteral("%")));
    });
    c.execute(c.isFileDatabase() ? QStringLiteral("ANALYZE") : QStringLiteral("VACUUM ANALYZE"));
}

// The same work through the client library on a connection of its own.
class RawClient
{
public:
    explicit RawClient(bench::BenchDatabase& db) : m_file(db.params().kind == DbKind::File)
    {
        if (m_file) {
            sqlite3_open_v2(db.params().database.toUtf8().constData(), &m_lite, SQLITE_OPEN_READWRITE,
                            nullptr);
            sqlite3_busy_timeout(m_lite, 5000);
            // As the program's connections: write-ahead log, synchronous=NORMAL.
            sqlite3_exec(m_lite, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
        } else {
            m_pg = PQconnectdb(db.psqlConnInfo().toUtf8().constData());
        }
    }
    ~RawClient()
    {
        if (m_lite)
            sqlite3_close(m_lite);
        if (m_pg)
            PQfinish(m_pg);
    }
    // Runs `sql` (no result wanted).
    void exec(const QByteArray& sql)
    {
        if (m_file) {
            sqlite3_exec(m_lite, sql.constData(), nullptr, nullptr, nullptr);
        } else {
            PQclear(PQexec(m_pg, sql.constData()));
        }
    }
    // Steps through every row of `sql`; the row count.
    int readAll(const QByteArray& sql)
    {
        int rows = 0;
        if (m_file) {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(m_lite, sql.constData(), int(sql.size()), &st, nullptr);
            const int columns = sqlite3_column_count(st);
            while (sqlite3_step(st) == SQLITE_ROW) {
                for (int i = 0; i < columns; ++i)
                    sqlite3_column_text(st, i);
                ++rows;
            }
            sqlite3_finalize(st);
            return rows;
        }
        PGresult* r = PQexec(m_pg, sql.constData());
        rows = PQntuples(r);
        PQclear(r);
        return rows;
    }
    // Prepares the lookup and the insert of a scan.
    void prepareScan()
    {
        const char* lookup =
            "SELECT Copies_tab.CopyID, Copies_tab.BookState, Copies_tab.BookRoom, Copies_tab.BookPos, "
            "Copies_tab.BookCode, Books_tab.BookName FROM Copies_tab JOIN Books_tab ON "
            "Books_tab.BookID = Copies_tab.BookID WHERE Copies_tab.BookBarCode = $1";
        const char* insert =
            "INSERT INTO StockTakeScan_tab (TakeID, BarCode, CopyID, ScanResult) VALUES ($1, $2, $3, "
            "'在架') ON CONFLICT (TakeID, BarCode) DO NOTHING";
        if (m_file) {
            const QByteArray l = QByteArray(lookup).replace("$1", "?1");
            const QByteArray i =
                QByteArray(insert).replace("$1", "?1").replace("$2", "?2").replace("$3", "?3");
            sqlite3_prepare_v2(m_lite, l.constData(), -1, &m_lookup, nullptr);
            sqlite3_prepare_v2(m_lite, i.constData(), -1, &m_insert, nullptr);
        } else {
            PQclear(PQprepare(m_pg, "lookup", lookup, 1, nullptr));
            PQclear(PQprepare(m_pg, "insert", insert, 3, nullptr));
        }
    }
    void scan(int session, const QByteArray& code)
    {
        if (m_file) {
            sqlite3_bind_text(m_lookup, 1, code.constData(), int(code.size()), SQLITE_TRANSIENT);
            int copy = 0;
            if (sqlite3_step(m_lookup) == SQLITE_ROW) {
                copy = sqlite3_column_int(m_lookup, 0);
                for (int i = 1; i < 6; ++i)
                    sqlite3_column_text(m_lookup, i);
            }
            sqlite3_reset(m_lookup);
            sqlite3_bind_int(m_insert, 1, session);
            sqlite3_bind_text(m_insert, 2, code.constData(), int(code.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(m_insert, 3, copy);
            sqlite3_step(m_insert);
            sqlite3_reset(m_insert);
            return;
        }
        const char* one[] = {code.constData()};
        PGresult* r = PQexecPrepared(m_pg, "lookup", 1, one, nullptr, nullptr, 0);
        const QByteArray copy = PQntuples(r) ? QByteArray(PQgetvalue(r, 0, 0)) : QByteArray("0");
        PQclear(r);
        const QByteArray s = QByteArray::number(session);
        const char* three[] = {s.constData(), code.constData(), copy.constData()};
        PQclear(PQexecPrepared(m_pg, "insert", 3, three, nullptr, nullptr, 0));
    }

private:
    bool m_file;
    sqlite3* m_lite = nullptr;
    sqlite3_stmt* m_lookup = nullptr;
    sqlite3_stmt* m_insert = nullptr;
    PGconn* m_pg = nullptr;
};

void runOn(DbKind kind, const QString& server, int copies, int scans, int runs)
{
    bench::BenchDatabase db(kind, server);
    Connection& c = db.connection();
    const bool file = kind == DbKind::File;
    std::printf("\n%s: %d copies in scope\n", file ? "file database" : "PostgreSQL", copies);
    std::printf("  filling: %.0f ms\n", timeMs([&] { fill(c, copies); }));
    RawClient raw(db);

    // Starting: the expected copies frozen, `runs` sessions over the same copies.
    StockTakeSessions sessions(c);
    int session = 0;
    bench::Figures start, startCpu, startAnchor;
    for (int run = 0; run < runs; ++run) {
        const double cpu = cpuMs();
        start.ms << timeMs([&] {
            const int id = sessions.start(QStringLiteral("全馆盘点%1").arg(run + 1), {});
            session = session ? session : id;
        });
        startCpu.ms << cpuMs() - cpu;
    }
    // With the same unique index as the expected copies' table.
    raw.exec(
        "CREATE TABLE anchor_items (TakeID INTEGER NOT NULL, CopyID INTEGER NOT NULL, BookState VARCHAR(10), "
        "UNIQUE (TakeID, CopyID))");
    for (int run = 0; run < runs; ++run)
        startAnchor.ms << timeMs([&] {
            raw.exec("BEGIN");
            raw.exec(QByteArray("INSERT INTO anchor_items SELECT ") + QByteArray::number(run + 1) +
                     ", Copies_tab.CopyID, Copies_tab.BookState FROM Copies_tab JOIN Books_tab ON "
                     "Books_tab.BookID = Copies_tab.BookID WHERE (Copies_tab.BookState IS NULL OR NOT "
                     "Copies_tab.BookState IN ('遗失', '注销'))");
            raw.exec("COMMIT");
        });
    lines("start (freeze the expected copies)", start, startCpu, "INSERT…SELECT on the client", startAnchor,
          "goal ≤ 3000 ms");

    // Scanning: a shelf label, then copies in random order.
    StockTakeScanner scanner(c, session);
    scanner.scan(QStringLiteral("SHELF:室1/A01"));
    QRandomGenerator rng(7);
    bench::Figures ours, anchor;
    for (int i = 0; i < scans; ++i) {
        const QString code = barcode(1 + int(rng.bounded(copies)));
        ours.ms << timeMs([&] { scanner.scan(code); });
    }
    StockTakeScope none;
    none.rooms = {QStringLiteral("无此书室")};
    const int anchorSession = sessions.start(QStringLiteral("对照"), none);
    raw.prepareScan();
    for (int i = 0; i < scans; ++i) {
        const QByteArray code = barcode(1 + int(rng.bounded(copies))).toUtf8();
        anchor.ms << timeMs([&] { raw.scan(anchorSession, code); });
    }
    std::printf("  %-34s %10.3f ms   %-30s %10.3f ms   %s (min %.3f / %.3f)\n", "one scan (median)",
                ours.median(), "lookup + insert, prepared", anchor.median(),
                file ? "goal ≤ 5 ms" : "goal ≤ 10 ms", ours.min(), anchor.min());

    // A quarter of the copies scanned, then the full report.
    c.execute(
        QStringLiteral(
            "INSERT INTO StockTakeScan_tab (TakeID, BarCode, CopyID, ScanResult) SELECT %1, "
            "BookBarCode, CopyID, '在架' FROM Copies_tab WHERE CopyID %% 4 = 0 AND NOT EXISTS (SELECT 1 "
            "FROM StockTakeScan_tab s WHERE s.TakeID = %1 AND s.BarCode = Copies_tab.BookBarCode)")
            .arg(session)
            .replace(QStringLiteral("%%"), QStringLiteral("%")));
    StockTakeReport report;
    bench::Figures full, fullCpu, reportAnchor;
    for (int run = 0; run < runs; ++run) {
        const double cpu = cpuMs();
        full.ms << timeMs([&] { report = readStockTakeReport(c, session); });
        fullCpu.ms << cpuMs() - cpu;
    }
    // The report's item statement with its values written in (the session's start is today's).
    const StockTakeInfo info = sessions.load(session);
    const QString day = c.dialect().dateLiteral(info.started.date());
    const QByteArray items =
        QStringLiteral(
            "SELECT c.BookBarCode, b.BookName, c.BookCode, c.BookRoom, c.BookPos, "
            "COALESCE(NULLIF(b.CateCode, ''), c.BookCode), c.BookState, s.CopyID, r.CopyID, i.MarkedLost, "
            "c.CopyID FROM StockTakeItem_tab i LEFT JOIN Copies_tab c ON c.CopyID = i.CopyID LEFT JOIN "
            "Books_tab b ON b.BookID = c.BookID LEFT JOIN (SELECT DISTINCT CopyID FROM StockTakeScan_tab "
            "WHERE TakeID = %1) s ON s.CopyID = i.CopyID LEFT JOIN (SELECT DISTINCT CopyID FROM "
            "LoanList_tab l WHERE l.IsReturn <> 0 AND (l.FactReturnDate > %2 OR (l.FactReturnDate = %2 AND "
            "l.FactReturnTime >= '%3'))) r ON r.CopyID = i.CopyID WHERE i.TakeID = %1")
            .arg(session)
            .arg(day, info.started.time().toString(QStringLiteral("HH:mm:ss")))
            .toUtf8();
    int rows = 0;
    for (int run = 0; run < runs; ++run)
        reportAnchor.ms << timeMs([&] { rows = raw.readAll(items); });
    lines("full report", full, fullCpu, "its item statement on the client", reportAnchor, "goal ≤ 3000 ms");
    std::printf("  (report: %d expected, %d seen, %d missing, %d on loan; %d item rows)\n",
                report.all.expected, report.all.seen, report.all.missing, report.all.onLoan, rows);
    std::fflush(stdout);
}

// The machine's load (1, 5 and 15 minutes), for reading the figures.
QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readLine()) : QStringLiteral("?\n");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int copies = bench::envInt("DEDIZO_BENCH_COPIES", 300000);
    if (argc > 1)
        copies = atoi(argv[1]);
    const int scans = bench::envInt("DEDIZO_BENCH_SCANS", 2000);
    const int runs = std::max(1, bench::envInt("DEDIZO_BENCH_RUNS", 3));
    std::printf("load average: %s", qPrintable(loadAverage()));
    runOn(DbKind::File, QString(), copies, scans, runs);
    const QString pg = qEnvironmentVariable("DEDIZO_BENCH_PG");
    if (!pg.isEmpty())
        runOn(DbKind::PostgreSql, pg, copies, scans, runs);
    else
        std::printf(
            "\n(PostgreSQL: set DEDIZO_BENCH_PG=host=...;port=...;user=... or run scripts/bench.sh)\n");
    std::printf("\nload average: %s", qPrintable(loadAverage()));
    return 0;
}
