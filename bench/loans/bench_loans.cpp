// Circulation over a large library: 100,000 readers, 300,000 copies and
// 1,000,000 loan rows over one year, on the file database and on PostgreSQL.
// One lend and one return (median of many), the rankings as the statistics
// window opens them (the year, a month, one room), the summary figures and
// the overdue list's first rows (median and least of several runs). Each
// figure is printed beside its anchor: for a business, the cheapest write
// transaction on the same connection (one UPDATE and the commit); for the
// lists, the same SQL run by sqlite3 / psql.
//
// Usage: bench_loans [loans]   (default DEDIZO_BENCH_LOANS or 1000000; readers = loans/10, copies =
// loans*3/10)
//   DEDIZO_BENCH_PG=host=...;port=...;user=...   also runs on that PostgreSQL server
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

using namespace dedizo;

namespace {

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

void runOn(DbKind kind, const QString& server, int loans)
{
    bench::BenchDatabase db(kind, server);
    Connection& c = db.connection();
    const char* name = kind == DbKind::File ? "SQLite" : "PostgreSQL";
    std::printf("\n== %s: %d readers, %d copies, %d loans\n", name, loans / 10, loans * 3 / 10, loans);
    const double fillMs = timeMs([&] { fill(c, loans); });
    std::printf("  (filled in %.1f s)\n", fillMs / 1000);

    currentUser().UserCode = QStringLiteral("bench");
    LoanService service(c);
    const int copies = loans * 3 / 10;
    const int readers = loans / 10;
    Figures lend, giveBack, floor;
    for (int k = 0; k < 200; ++k) {
        const int copy = copies - k;
        const int reader = readers - k;
        if (c.scalar(QStringLiteral("SELECT COUNT(*) FROM LoanList_tab WHERE IsReturn = 0 AND CopyID = %1")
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
            QStringLiteral("SELECT COUNT(*) FROM (SELECT DISTINCT LoanDate, ReaderID FROM LoanList_tab WHERE "
                           "LoanDate BETWEEN %1 AND %2) AS TempTable")
                .arg(c.dialect().dateLiteral(from), c.dialect().dateLiteral(to)));
    }
    report("summary figures, one year", summary, readerDays, "client, reader-days");

    const QString overdue = LoanListSelect(
        exceedCondition(ExceedCategory::All, QDate::currentDate(), QDate::currentDate(), c.dialect()), false,
        c.dialect());
    Figures first, firstRaw;
    int due = 0;
    for (int run = 0; run < 5; ++run) {
        Dataset list(&c);
        list.setSql(overdue);
        first.ms << timeMs([&] {
            list.open();
            list.first();
        });
        due = list.recordCount();
        firstRaw.ms << rawClient(db, c, overdue + QStringLiteral(" LIMIT 100"));
    }
    std::printf("    (%d open loans due)\n", due);
    report("overdue list, first rows", first, firstRaw, "client, first 100");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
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
