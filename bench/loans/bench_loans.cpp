// Circulation over a large library: 100,000 readers, 300,000 copies and
// 1,000,000 loan rows over one year, on the file database and on PostgreSQL.
// One lend and one return (median of many), the rankings as the statistics
// window opens them (the year, a month, one room), the summary figures and
// the overdue list's first rows (median and least of several runs). Each
// figure is printed beside its anchor: for a business, the cheapest write
// transaction on the same connection (one UPDATE and the commit); for the
// rankings, the same SQL run by sqlite3 / psql; for the overdue list's
// opening, the count of the open loans and the list's first page through the
// sqlite3 / libpq API on a connection already open, processor time beside
// wall time.
//
// Usage: bench_loans [loans]   (default DEDIZO_BENCH_LOANS or 1000000; readers = loans/10, copies =
// loans*3/10)
//   DEDIZO_BENCH_PG=host=...;port=...;user=...   also runs on that PostgreSQL server
//   DEDIZO_BENCH_ONLY=desk|statistics|overdue     only that part
#include "bench/support/BenchDatabase.h"
#include "circulation/loans/LoanRecords.h"
#include "circulation/loans/LoanService.h"
#include "core/Dataset.h"
#include "core/QueryTexts.h"
#include "core/UserInfo.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/resource.h>

using namespace dedizo;

namespace {

QString g_only; // DEDIZO_BENCH_ONLY: only the parts whose name contains it

bool wanted(const char* part)
{
    return g_only.isEmpty() || QString::fromLatin1(part).contains(g_only);
}

struct Figures
{
    QList<double> ms;
    double median() const
    {
        if (ms.isEmpty())
            return 0;
        QList<double> s = ms;
        std::sort(s.begin(), s.end());
        return s[s.size() / 2];
    }
    double min() const { return ms.isEmpty() ? 0 : *std::min_element(ms.begin(), ms.end()); }
};

template <typename F> double timeMs(F&& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

void print(const char* what, double ours, double anchor, const char* anchorName)
{
    std::printf("  %-44s %9.2f ms   %-22s %9.2f ms\n", what, ours, anchorName, anchor);
    std::fflush(stdout);
}

// Median and least of several runs, beside the anchor's.
void report(const char* what, const Figures& ours, const Figures& anchor, const char* anchorName)
{
    std::printf("  %-44s %9.2f ms (min %7.2f)   %-20s %9.2f ms (min %7.2f)\n", what, ours.median(),
                ours.min(), anchorName, anchor.median(), anchor.min());
    std::fflush(stdout);
}

void fill(Connection& c, int loans)
{
    const int readers = loans / 10;
    const int copies = loans * 3 / 10;
    const int titles = copies / 3;
    const SqlDialect& d = c.dialect();
    auto series = [](int n) {
        return QStringLiteral("WITH RECURSIVE n(i) AS (SELECT CAST(1 AS BIGINT) UNION ALL SELECT i + 1 FROM "
                              "n WHERE i < %1) ")
            .arg(n);
    };
    inTransaction(c, [&] {
        c.execute(QStringLiteral(
            "INSERT INTO ReaderCate_tab (ReaderCateName, LimitBooksCount, LimitDays, ReLoanTimes, "
            "ReLoanDays) VALUES ('基准', 30000, 30, 1, 15)"));
        const int cate = c.scalar(QStringLiteral("SELECT MAX(ReaderCateID) FROM ReaderCate_tab")).toInt();
        c.execute(series(titles) +
                  QStringLiteral("INSERT INTO Books_tab (BookName, BookInputCode, BookType, TotalCount, "
                                 "LoanCount) SELECT 'Title ' || i, 'T' || i, '中文图书', 3, 0 FROM n"));
        c.execute(series(copies) +
                  QStringLiteral("INSERT INTO Copies_tab (BookID, BookBarCode, BookState, BookRoom) "
                                 "SELECT ((i - 1) / 3) + 1, 'B' || i, '可借', '一室' FROM n"));
        c.execute(
            series(readers) +
            QStringLiteral(
                "INSERT INTO Readers_tab (ReaderName, ReaderCode, CardID, ReaderCateID, Sex, HomePhone) "
                "SELECT 'Reader ' || i, 'R' || i, 'C' || i, %1, 1, '一室' FROM n")
                .arg(cate));
        // Returned loans over 2025; every 100th is still open and overdue.
        const QString day =
            d.addDays(d.dateLiteral(QDate(2025, 1, 1)), QStringLiteral("CAST(i % 365 AS INTEGER)"));
        const QString due =
            d.addDays(d.dateLiteral(QDate(2025, 1, 31)), QStringLiteral("CAST(i % 365 AS INTEGER)"));
        const QString back =
            d.addDays(d.dateLiteral(QDate(2025, 1, 20)), QStringLiteral("CAST(i % 365 AS INTEGER)"));
        c.execute(
            series(loans) +
            QStringLiteral(
                "INSERT INTO LoanList_tab (CopyID, BookID, ReaderID, LoanDate, LoanTime, "
                "ShouldReturnDate, IsReturn, FactReturnDate, FactReturnTime, LoanOperator, "
                "ReturnOperator) SELECT ((i * 7919) %% %1) + 1, ((((i * 7919) %% %1)) / 3) + 1, "
                "((i * 104729) %% %2) + 1, %3, '09:00:00', %4, CASE WHEN i %% 100 = 0 THEN 0 ELSE 1 "
                "END, CASE WHEN i %% 100 = 0 THEN NULL ELSE %5 END, '10:00:00', 'bench', 'bench' FROM n")
                .replace(QStringLiteral("%%"), QStringLiteral("%"))
                .arg(copies)
                .arg(readers)
                .arg(day, due, back));
    });
    // A library's database at rest: statistics gathered and, on the server,
    // the visibility map set by a vacuum as autovacuum would have done.
    c.execute(c.isFileDatabase() ? QStringLiteral("ANALYZE") : QStringLiteral("VACUUM ANALYZE"));
}

// The SQL run by the database's own client, output thrown away.
double rawClient(bench::BenchDatabase& db, Connection& c, const QString& sql)
{
    return timeMs([&] {
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        if (c.isFileDatabase())
            p.start(QStringLiteral("sqlite3"), {db.params().database, sql});
        else
            p.start(QStringLiteral("psql"),
                    {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"), QStringLiteral("-t"),
                     QStringLiteral("-d"), db.psqlConnInfo(), QStringLiteral("-c"), sql});
        p.waitForFinished(-1);
        if (p.exitCode() != 0)
            std::fprintf(stderr, "anchor failed: %s\n", p.readAllStandardError().constData());
    });
}

// Processor time (user + system) of this process in ms.
double cpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// Wall and processor time of several runs.
struct Timed
{
    Figures wall, cpu;
    template <typename F> void add(F&& f)
    {
        const double c = cpuMs();
        wall.ms << timeMs(f);
        cpu.ms << cpuMs() - c;
    }
};

void reportTimed(const char* what, const Timed& ours, const Timed& anchor, const char* anchorName)
{
    std::printf("  %-44s %8.2f / %8.2f ms (cpu %7.2f)   %-16s %8.2f / %8.2f ms (cpu %7.2f)   ratio %5.2f\n",
                what, ours.wall.min(), ours.wall.median(), ours.cpu.median(), anchorName, anchor.wall.min(),
                anchor.wall.median(), anchor.cpu.median(),
                ours.wall.median() > 0 ? anchor.wall.median() / ours.wall.median() : 0.0);
    std::fflush(stdout);
}

// A client of the database's own API, connected once: runs a statement and
// reads every cell of every row as text, as a program showing them would.
class RawClient
{
public:
    RawClient(bench::BenchDatabase& db, bool file)
    {
        if (file) {
            if (sqlite3_open_v2(db.params().database.toUtf8().constData(), &m_lite, SQLITE_OPEN_READONLY,
                                nullptr) != SQLITE_OK)
                std::fprintf(stderr, "sqlite3_open_v2 failed\n");
        } else {
            m_pg = PQconnectdb(db.psqlConnInfo().toUtf8().constData());
            if (PQstatus(m_pg) != CONNECTION_OK)
                std::fprintf(stderr, "PQconnectdb failed: %s\n", PQerrorMessage(m_pg));
        }
    }
    ~RawClient()
    {
        if (m_lite)
            sqlite3_close(m_lite);
        if (m_pg)
            PQfinish(m_pg);
    }
    // Rows read; the first cell of the first row in `first`.
    int run(const QString& sql, QByteArray* first = nullptr)
    {
        const QByteArray text = sql.toUtf8();
        int rows = 0;
        std::size_t bytes = 0;
        if (m_lite) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(m_lite, text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK) {
                std::fprintf(stderr, "anchor failed: %s\n", sqlite3_errmsg(m_lite));
                return -1;
            }
            const int columns = sqlite3_column_count(st);
            while (sqlite3_step(st) == SQLITE_ROW) {
                for (int i = 0; i < columns; ++i) {
                    const unsigned char* v = sqlite3_column_text(st, i);
                    bytes += std::size_t(sqlite3_column_bytes(st, i));
                    if (first && rows == 0 && i == 0)
                        *first = QByteArray(reinterpret_cast<const char*>(v));
                }
                ++rows;
            }
            sqlite3_finalize(st);
        } else {
            PGresult* r = PQexec(m_pg, text.constData());
            if (PQresultStatus(r) != PGRES_TUPLES_OK) {
                std::fprintf(stderr, "anchor failed: %s\n", PQerrorMessage(m_pg));
                PQclear(r);
                return -1;
            }
            rows = PQntuples(r);
            const int columns = PQnfields(r);
            for (int k = 0; k < rows; ++k)
                for (int i = 0; i < columns; ++i)
                    bytes += std::size_t(PQgetlength(r, k, i)) + (PQgetvalue(r, k, i) ? 0 : 1);
            if (first && rows > 0)
                *first = QByteArray(PQgetvalue(r, 0, 0));
            PQclear(r);
        }
        m_sink += bytes;
        return rows;
    }

private:
    sqlite3* m_lite = nullptr;
    PGconn* m_pg = nullptr;
    std::size_t m_sink = 0;
};

// The overdue list as the window opens it (its count and first page), beside
// the count of the same loans from their own table and the first page in key
// order through the client API.
void overdueOpening(bench::BenchDatabase& db, Connection& c, const char* what, const QString& sql,
                    const QString& rawCount)
{
    RawClient raw(db, c.isFileDatabase());
    QString page = sql;
    page += QStringLiteral("\nORDER BY LoanListID\nLIMIT 200");
    Timed ours, anchor;
    int shown = 0;
    QByteArray counted;
    for (int run = 0; run < 5; ++run) {
        Dataset list(&c);
        list.setSql(sql);
        ours.add([&] {
            list.open();
            list.first();
        });
        shown = list.recordCount();
        anchor.add([&] {
            raw.run(rawCount, &counted);
            raw.run(page);
        });
    }
    if (counted.toInt() != shown)
        std::fprintf(stderr, "counts differ: list %d, anchor %s\n", shown, counted.constData());
    std::printf("    (%d loans listed)\n", shown);
    reportTimed(what, ours, anchor, c.isFileDatabase() ? "sqlite3 API" : "libpq");
}

void runOn(DbKind kind, const QString& server, int loans)
{
    bench::BenchDatabase db(kind, server);
    Connection& c = db.connection();
    const char* name = kind == DbKind::File ? "SQLite" : "PostgreSQL";
    std::printf("\n== %s: %d readers, %d copies, %d loans\n", name, loans / 10, loans * 3 / 10, loans);
    const double fillMs = timeMs([&] { fill(c, loans); });
    std::printf("  (filled in %.1f s)\n", fillMs / 1000);

    currentUser().UserCode = QStringLiteral("bench");
    if (wanted("desk")) {
        LoanService service(c);
        const int copies = loans * 3 / 10;
        const int readers = loans / 10;
        Figures lend, giveBack, floor;
        for (int k = 0; k < 200; ++k) {
            const int copy = copies - k;
            const int reader = readers - k;
            if (c.scalar(
                     QStringLiteral("SELECT COUNT(*) FROM LoanList_tab WHERE IsReturn = 0 AND CopyID = %1")
                         .arg(copy))
                    .toInt())
                continue;
            lend.ms << timeMs([&] {
                if (!service.lend(copy, reader).ok())
                    std::fprintf(stderr, "lend refused\n");
            });
            giveBack.ms << timeMs([&] {
                if (!service.giveBack(copy, reader).ok())
                    std::fprintf(stderr, "return refused\n");
            });
            floor.ms << timeMs([&] {
                inTransaction(c, [&] {
                    c.execute(QStringLiteral("UPDATE Copies_tab SET BookPos = ? WHERE CopyID = ?"),
                              {QStringLiteral("A1"), copy});
                });
            });
        }
        print("lend (median)", lend.median(), floor.median(), "one-UPDATE transaction");
        print("return (median)", giveBack.median(), floor.median(), "one-UPDATE transaction");
    }
    if (wanted("statistics")) {
        // As the statistics window opens them: the rankings read whole.
        const QDate from(2025, 1, 1), to(2025, 12, 31);
        const QString room = loanRoomCondition({1, QStringLiteral("一室")});
        struct RankingCase
        {
            const char* label;
            Ranking which;
            QDate from, to;
            QString room;
        };
        const RankingCase cases[] = {
            {"book ranking, one year (opened in grid)", Ranking::Books, from, to, {}},
            {"reader ranking, one year (opened in grid)", Ranking::Readers, from, to, {}},
            {"book ranking, one month", Ranking::Books, QDate(2025, 3, 1), QDate(2025, 3, 31), {}},
            {"book ranking, one year, one room", Ranking::Books, from, to, room},
            {"reader ranking, one year, one room", Ranking::Readers, from, to, room},
        };
        for (const RankingCase& k : cases) {
            Dataset ranking(&c);
            Figures ours;
            for (int run = 0; run < 3; ++run) {
                ours.ms << timeMs([&] { openRanking(ranking, k.which, k.from, k.to, k.room); });
                ranking.close();
            }
            const QString sql =
                k.which == Ranking::Books
                    ? bookRankingSql(k.from, k.to, k.room, c.dialect(), rankingRead(c, k.from, k.to))
                    : readerRankingSql(k.from, k.to, k.room, c.dialect(), rankingRead(c, k.from, k.to));
            Figures raw;
            for (int run = 0; run < 3; ++run)
                raw.ms << rawClient(db, c, sql);
            report(k.label, ours, raw, c.isFileDatabase() ? "sqlite3 full query" : "psql full query");
        }
        // The summary beside the statistics; its anchor is its dearest statement,
        // the period's reader-days.
        Figures summary, readerDays;
        for (int run = 0; run < 3; ++run) {
            summary.ms << timeMs([&] { computeLoanSummary(c, from, to, {}); });
            readerDays.ms << rawClient(
                db, c,
                QStringLiteral(
                    "SELECT COUNT(*) FROM (SELECT DISTINCT LoanDate, ReaderID FROM LoanList_tab WHERE "
                    "LoanDate BETWEEN %1 AND %2) AS TempTable")
                    .arg(c.dialect().dateLiteral(from), c.dialect().dateLiteral(to)));
        }
        report("summary figures, one year", summary, readerDays, "client, reader-days");
    }
    if (!wanted("overdue"))
        return;
    // The overdue list: every open loan due by today, then a room's share as
    // an operator bound to a book room sees it.
    const QString condition =
        exceedCondition(ExceedCategory::All, QDate::currentDate(), QDate::currentDate(), c.dialect());
    std::printf(
        "  overdue list opened (wall min / median, cpu median; anchor: its count + first 200 rows)\n");
    overdueOpening(db, c, "overdue list, opened", LoanListSelect(condition, false, c.dialect()),
                   QStringLiteral("SELECT COUNT(*) FROM LoanList_tab WHERE ") + condition);
    currentUser().BookRoom = QStringLiteral("一室");
    const QString inRoom = LoanListSelect(condition, false, c.dialect());
    currentUser().BookRoom.clear();
    overdueOpening(
        db, c, "overdue list of one room, opened", inRoom,
        QStringLiteral("SELECT COUNT(*) FROM LoanList_tab WHERE ") + condition +
            QStringLiteral(" AND CopyID IN (SELECT CopyID FROM Copies_tab WHERE BookRoom = '一室')"));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    g_only = qEnvironmentVariable("DEDIZO_BENCH_ONLY");
    int loans = qEnvironmentVariableIntValue("DEDIZO_BENCH_LOANS");
    if (argc > 1)
        loans = atoi(argv[1]);
    if (loans <= 0)
        loans = 1000000;
    runOn(DbKind::File, QString(), loans);
    const QString pg = qEnvironmentVariable("DEDIZO_BENCH_PG");
    if (!pg.isEmpty())
        runOn(DbKind::PostgreSql, pg, loans);
    else
        std::printf(
            "\n(PostgreSQL: set DEDIZO_BENCH_PG=host=...;port=...;user=... or run scripts/bench.sh)\n");
    return 0;
}
