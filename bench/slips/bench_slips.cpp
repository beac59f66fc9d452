// Loan slips and loan histories in a library with many loans: 20,000 readers and
// 200,000 loan rows (DEDIZO_BENCH_LOANS), the reader at the desk with 300 loans of
// their own (five open, three of them lent today). Figures, each beside its anchor
// from the same run, processor time beside wall time (least and median of many runs):
//   - a slip: the reader's loans read, laid out for 58 mm paper, encoded to ESC/POS
//     (GB18030) and written to a file standing in for the printer's device; goal ≤ 50 ms;
//   - the history: the reader's 300 loans with days kept and totals;
//   - the PDF confirmation of the day (the shared HTML report writer), as measured.
// The anchor is the slip's select run through the sqlite3 / libpq API on a
// connection already open, every cell read as text.
//
// Usage: bench_slips [loans]
//   DEDIZO_BENCH_PG=host=...;port=...;user=...   also runs on that PostgreSQL server
#include "bench/support/BenchDatabase.h"
#include "bench/support/BenchFigures.h"
#include "circulation/loans/LoanHistory.h"
#include "circulation/loans/LoanSlip.h"
#include "circulation/loans/LoanSlipPdf.h"
#include "core/SqlDialect.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/resource.h>

using namespace dedizo;

namespace {

// The fixed day that the slip, the history and both anchors use. Reader 1's three loans of the day
// carry it, so the figures do not depend on the clock.
const QDate kDay(2025, 6, 16);

// User plus system time of this process from getrusage, in ms: seconds times 1e3 plus microseconds
// divided by 1e3. The server's own work is not in it.
double cpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// Wall and processor figures in pairs, one entry in each per timed call.
struct Timed
{
    bench::Figures wall, cpu;
    // Reads the processor time before the wall timer starts and again after the wall figure is
    // stored, so the processor figure brackets the whole call.
    template <typename F> void add(F&& f)
    {
        const double c = cpuMs();
        QElapsedTimer t;
        t.start();
        f();
        wall.ms << double(t.nsecsElapsed()) / 1e6;
        cpu.ms << cpuMs() - c;
    }
};

// Prints the least and median wall time and the median processor time, ours beside the anchor's.
void line(const char* what, const Timed& ours, const char* anchorName, const Timed& anchor, const char* goal)
{
    std::printf("  %-34s %8.2f / %8.2f ms (cpu %7.2f)   %-24s %8.2f / %8.2f ms (cpu %7.2f)   %s\n", what,
                ours.wall.min(), ours.wall.median(), ours.cpu.median(), anchorName, anchor.wall.min(),
                anchor.wall.median(), anchor.cpu.median(), goal);
    std::fflush(stdout);
}

// With 200,000 loans this makes 20,000 readers, 60,000 copies and 20,000 titles. The qMax floors
// keep small runs at 100 readers and 300 copies, enough for reader 1's 300 loans on copies 1 to
// 300.
void fill(Connection& c, int loans)
{
    const int readers = qMax(100, loans / 10);
    const int copies = qMax(300, loans * 3 / 10);
    const SqlDialect& d = c.dialect();
    // The series starts as BIGINT so products such as 200000 × 104729 (about 2.1e10) in the loan
    // insert do not overflow a 32-bit integer on PostgreSQL.
    auto series = [](int n) {
        return QStringLiteral(
                   "WITH RECURSIVE n(i) AS (SELECT CAST(1 AS BIGINT) UNION ALL SELECT i + 1 FROM n "
                   "WHERE i < %1) ")
            .arg(n);
    };
    // Builds a date plus an SQL day offset through the dialect, so the same text works on both
    // kinds.
    const auto day = [&](const QDate& from, const QString& offset) {
        return d.addDays(d.dateLiteral(from), offset);
    };
    // The bulk loans give reader ((i × 104729) % (readers − 1)) + 2, which ranges from 2 to
    // readers. Each is lent on 2024-06-01 plus i % 365, due 30 days later and returned 19 days
    // after lending. Reader 1's rows 298–300 are lent on kDay and due 30 days later; rows 296–297
    // are open from before.
    inTransaction(c, [&] {
        c.execute(QStringLiteral("INSERT INTO ReaderCate_tab (ReaderCateName, LimitBooksCount, LimitDays, "
                                 "ReLoanTimes, ReLoanDays) VALUES ('学生', 10, 30, 1, 15)"));
        // Titles are copies / 3, and each has a TotalCount of 3.
        c.execute(series(copies / 3) +
                  QStringLiteral("INSERT INTO Books_tab (BookName, BookInputCode, BookType, "
                                 "TotalCount, LoanCount) SELECT '义务教育教科书第' || i || "
                                 "'册', 'T' || i, '中文图书', 3, 0 FROM n"));
        // Copy i belongs to title (i − 1) / 3 + 1, so copies 1–3 are title 1. The loan inserts
        // rely on this same mapping for their BookID.
        c.execute(series(copies) +
                  QStringLiteral("INSERT INTO Copies_tab (BookID, BookBarCode, BookState, BookRoom) "
                                 "SELECT ((i - 1) / 3) + 1, 'B' || i, '可借', '一室' FROM n"));
        // All readers are in category 1, the only category inserted.
        c.execute(series(readers) +
                  QStringLiteral("INSERT INTO Readers_tab (ReaderName, ReaderCode, CardID, "
                                 "ReaderCateID, Sex, HomePhone) SELECT '读者' || i, 'R' || i, "
                                 "'C' || i, 1, 1, '一室' FROM n"));
        // Everyone's returned loans over the year before the day; reader 1 has none of these.
        c.execute(series(loans) +
                  QStringLiteral(
                      "INSERT INTO LoanList_tab (CopyID, BookID, ReaderID, LoanDate, LoanTime, "
                      "ShouldReturnDate, IsReturn, FactReturnDate, FactReturnTime, LoanOperator) "
                      "SELECT ((i * 7919) % %1) + 1, (((i * 7919) % %1) / 3) + 1, ((i * 104729) % %2) + 2, "
                      "%3, '09:00:00', %4, 1, %5, '10:00:00', 'bench' FROM n")
                      .arg(copies)
                      .arg(readers - 1)
                      .arg(day(QDate(2024, 6, 1), QStringLiteral("CAST(i % 365 AS INTEGER)")),
                           day(QDate(2024, 7, 1), QStringLiteral("CAST(i % 365 AS INTEGER)")),
                           day(QDate(2024, 6, 20), QStringLiteral("CAST(i % 365 AS INTEGER)"))));
        // Reader 1: 295 returned loans, two open from before, three lent on the day.
        c.execute(series(300) +
                  QStringLiteral(
                      "INSERT INTO LoanList_tab (CopyID, BookID, ReaderID, LoanDate, LoanTime, "
                      "ShouldReturnDate, IsReturn, FactReturnDate, FactReturnTime, LoanOperator) "
                      "SELECT i, ((i - 1) / 3) + 1, 1, CASE WHEN i > 297 THEN %1 ELSE %2 END, '09:00:00', "
                      "CASE WHEN i > 297 THEN %3 ELSE %4 END, CASE WHEN i > 295 THEN 0 ELSE 1 END, "
                      "CASE WHEN i > 295 THEN NULL ELSE %5 END, '10:00:00', 'bench' FROM n")
                      .arg(d.dateLiteral(kDay), day(QDate(2024, 9, 1), QStringLiteral("CAST(i AS INTEGER)")),
                           d.dateLiteral(kDay.addDays(30)),
                           day(QDate(2024, 10, 1), QStringLiteral("CAST(i AS INTEGER)")),
                           day(QDate(2024, 9, 20), QStringLiteral("CAST(i AS INTEGER)"))));
    });
    // Runs outside the transaction, since PostgreSQL refuses VACUUM inside a transaction block.
    c.execute(c.isFileDatabase() ? QStringLiteral("ANALYZE") : QStringLiteral("VACUUM ANALYZE"));
}

// The slip's select through the client library, every cell read as text.
class RawClient
{
public:
    // Opens a connection of its own, so the anchor does not share the program's. The file database
    // is opened read-only, since the anchor only selects.
    RawClient(bench::BenchDatabase& db, bool file)
    {
        if (file)
            sqlite3_open_v2(db.params().database.toUtf8().constData(), &m_lite, SQLITE_OPEN_READONLY,
                            nullptr);
        else
            m_pg = PQconnectdb(db.psqlConnInfo().toUtf8().constData());
    }
    ~RawClient()
    {
        if (m_lite)
            sqlite3_close(m_lite);
        if (m_pg)
            PQfinish(m_pg);
    }
    // Steps through every row and reads each cell as text, summing the lengths so every value is
    // really converted; the total is returned. qstrlen counts a NULL cell as 0.
    qint64 run(const QByteArray& sql)
    {
        qint64 bytes = 0;
        if (m_lite) {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(m_lite, sql.constData(), -1, &st, nullptr);
            while (sqlite3_step(st) == SQLITE_ROW)
                for (int i = 0; i < sqlite3_column_count(st); ++i)
                    bytes += qstrlen(reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
            sqlite3_finalize(st);
        } else {
            // PQexec returns the whole result at once, so the loop only reads it from memory.
            PGresult* r = PQexec(m_pg, sql.constData());
            for (int row = 0; row < PQntuples(r); ++row)
                for (int col = 0; col < PQnfields(r); ++col)
                    bytes += qstrlen(PQgetvalue(r, row, col));
            PQclear(r);
        }
        return bytes;
    }

private:
    sqlite3* m_lite = nullptr;
    PGconn* m_pg = nullptr;
};

void runOn(DbKind kind, const QString& server, int loans, int runs)
{
    bench::BenchDatabase db(kind, server);
    Connection& c = db.connection();
    const bool file = kind == DbKind::File;
    // Adds reader 1's own 300 loans to the bulk rows.
    std::printf("\n%s: %d loan rows, the reader's own 300\n", file ? "file database" : "PostgreSQL",
                loans + 300);
    QElapsedTimer t;
    t.start();
    fill(c, loans);
    std::printf("  filling: %lld ms\n", t.elapsed());
    QTemporaryDir dir;
    // Each slip is written to the file lp0 in the temporary directory, which is removed when dir
    // goes out of scope at the end of runOn.
    const QString device = dir.filePath(QStringLiteral("lp0"));
    // 16:00 on kDay is the slip's printing time.
    const QDateTime at(kDay, QTime(16, 0));

    Timed slip, history, pdf, anchor, historyAnchor;
    // Connected before any timing, so connection setup is outside the anchor's figures.
    RawClient raw(db, file);
    // The same statements as the slip's and the history's.
    const QByteArray anchorSql =
        QStringLiteral(
            "SELECT LoanDate, ShouldReturnDate, ReLoanDate, FactReturnDate, IsReturn, (SELECT BookName FROM "
            "Books_tab WHERE Books_tab.BookID = LoanList_tab.BookID), (SELECT BookBarCode FROM Copies_tab "
            "WHERE Copies_tab.CopyID = LoanList_tab.CopyID) FROM LoanList_tab WHERE ReaderID = 1 AND "
            "(IsReturn = 0 OR LoanDate = %1 OR FactReturnDate = %1 OR ReLoanDate = %1) ORDER BY LoanListID")
            .arg(c.dialect().dateLiteral(kDay))
            .toUtf8();
    // Reader 1's 300 loans, newest first, matching the history's statement.
    const QByteArray historyAnchorSql = QByteArray(
        "SELECT LoanListID, (SELECT BookName FROM Books_tab WHERE Books_tab.BookID = LoanList_tab.BookID), "
        "(SELECT "
        "BookBarCode FROM Copies_tab WHERE Copies_tab.CopyID = LoanList_tab.CopyID), LoanDate, "
        "ShouldReturnDate, "
        "FactReturnDate, ReLoanTimes, IsReturn FROM LoanList_tab WHERE ReaderID = 1 ORDER BY LoanDate DESC, "
        "LoanListID DESC");
    // Newline count of the last slip, printed with the figures.
    int lines = 0;
    // Ours and its anchor alternate within each run, so both meet the same cache state.
    for (int i = 0; i < runs; ++i) {
        slip.add([&] {
            const LoanSlip s = readLoanSlip(c, 1, kDay, at);
            const QByteArray bytes = escPosSlip(s, 32);
            QFile out(device);
            // Opening in WriteOnly truncates the file, so each run writes a whole slip to an empty
            // file.
            out.open(QIODevice::WriteOnly);
            out.write(bytes);
            lines = int(bytes.count('\n'));
        });
        anchor.add([&] { raw.run(anchorSql); });
        history.add([&] { readLoanHistory(c, 1, kDay); });
        historyAnchor.add([&] { raw.run(historyAnchorSql); });
    }
    // The PDF is slower, so it gets a tenth of the runs, but at least 3: 50 runs give 5.
    for (int i = 0; i < qMax(3, runs / 10); ++i)
        pdf.add([&] {
            QString error;
            // Reading the slip is inside the timing, and each run overwrites the same slip.pdf.
            writeLoanSlipPdf(readLoanSlip(c, 1, kDay, at), dir.filePath(QStringLiteral("slip.pdf")), &error);
        });
    std::printf("  (%d runs; least / median)   the slip has %d lines\n", runs, lines);
    line("slip to ESC/POS (58 mm)", slip, "its select, raw client", anchor, "goal <= 50 ms");
    line("history (300 loans, totals)", history, "its select, raw client", historyAnchor, "");
    // The PDF has no select of its own, so it is printed beside the slip's select anchor.
    line("PDF confirmation", pdf, "the slip's select, raw", anchor, "");
}

} // namespace

// Selects the offscreen platform unless one is set. Loans come from DEDIZO_BENCH_LOANS (default
// 200000), overridden by argv through atoi. The file database always runs; PostgreSQL runs only
// when DEDIZO_BENCH_PG is set.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // the PDF's fonts
    int loans = bench::envInt("DEDIZO_BENCH_LOANS", 200000);
    if (argc > 1)
        loans = atoi(argv[1]);
    const int runs = bench::envInt("DEDIZO_BENCH_RUNS", 50);
    runOn(DbKind::File, QString(), loans, runs);
    const QString pg = qEnvironmentVariable("DEDIZO_BENCH_PG");
    if (!pg.isEmpty())
        runOn(DbKind::PostgreSql, pg, loans, runs);
    else
        std::printf(
            "\n(PostgreSQL: set DEDIZO_BENCH_PG=host=...;port=...;user=... or run scripts/bench.sh)\n");
    return 0;
}
