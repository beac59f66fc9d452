// The school year's promotion of a school of 3,000 pupils (初一..初三, 20
// classes of 50 each, half of the classes written with full-width
// parentheses) and 300 other readers, on the file database and on
// PostgreSQL: the plan proposed from the class names, the promotion applied
// (recording every move for the undo, graduates into their category) and
// undone. Each figure is wall time with the process's processor time beside
// it (the server's own work is not in it), the median of several runs.
// The anchor from the same run: one UPDATE … CASE that moves the same
// classes on the client library (sqlite3 / libpq) in one transaction,
// without recording anything, and one that moves them back. Goal: the
// promotion of 3,000 pupils ≤ 2 s on both kinds.
//
// Usage: bench_promotion [pupils]   (default DEDIZO_BENCH_PUPILS or 3000)
//   DEDIZO_BENCH_PG=host=...;port=...;user=...   also runs on that PostgreSQL server
//   DEDIZO_BENCH_RUNS=N                           runs (default 5)
#include "bench/support/BenchDatabase.h"
#include "bench/support/BenchFigures.h"
#include "circulation/schoolyear/Leavers.h"
#include "circulation/schoolyear/Promotion.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <ctime>
#include <libpq-fe.h>
#include <sqlite3.h>

using namespace dedizo;

namespace {

struct Timing
{
    double wallMs = 0;
    double cpuMs = 0;
};

template <typename F> Timing timed(F&& f)
{
    QElapsedTimer t;
    const std::clock_t cpu = std::clock();
    t.start();
    f();
    return {double(t.nsecsElapsed()) / 1e6, double(std::clock() - cpu) * 1000.0 / CLOCKS_PER_SEC};
}

struct Series
{
    bench::Figures wall, cpu;
    void add(const Timing& t)
    {
        wall.ms << t.wallMs;
        cpu.ms << t.cpuMs;
    }
};

void line(const char* what, const Series& ours, const char* anchorName, const Series& anchor,
          const char* goal)
{
    std::printf("  %-22s %9.1f ms (cpu %7.1f)   %-26s %9.1f ms (cpu %7.1f)   %s\n", what, ours.wall.median(),
                ours.cpu.median(), anchorName, anchor.wall.median(), anchor.cpu.median(), goal);
}

const char* kGrades[] = {"初一", "初二", "初三"};

QString className(int grade, int cls)
{
    return cls % 2 ? QStringLiteral("%1(%2)班").arg(QString::fromUtf8(kGrades[grade])).arg(cls)
                   : QStringLiteral("%1（%2）班").arg(QString::fromUtf8(kGrades[grade])).arg(cls);
}

void fill(Connection& c, int pupils)
{
    const int perClass = 50;
    const int classes = std::max(1, pupils / perClass / 3);
    const int category = Leavers(c).categoryNamed(QStringLiteral("学生"));
    inTransaction(c, [&] {
        int card = 0;
        for (int g = 0; g < 3; ++g)
            for (int k = 1; k <= classes; ++k)
                for (int i = 0; i < perClass; ++i, ++card)
                    c.execute(QStringLiteral("INSERT INTO Readers_tab (ReaderName, ReaderCode, CardID, "
                                             "ReaderCateID, CorpName, DeptName) VALUES (?, ?, ?, ?, ?, ?)"),
                              {QStringLiteral("学生%1").arg(card), QStringLiteral("S%1").arg(card),
                               QStringLiteral("S%1").arg(card), category, QStringLiteral("实验中学"),
                               className(g, k)});
        for (int i = 0; i < 300; ++i)
            c.execute(
                QStringLiteral("INSERT INTO Readers_tab (ReaderName, CardID, ReaderCateID, DeptName) VALUES "
                               "(?, ?, ?, ?)"),
                {QStringLiteral("教师%1").arg(i), QStringLiteral("T%1").arg(i), category,
                 QStringLiteral("教研组%1").arg(i % 12)});
    });
    c.execute(c.isFileDatabase() ? QStringLiteral("ANALYZE") : QStringLiteral("VACUUM ANALYZE"));
}

// The same moves on the client library: one UPDATE with a CASE over the classes.
class RawClient
{
public:
    explicit RawClient(bench::BenchDatabase& db) : m_file(db.params().kind == DbKind::File)
    {
        if (m_file) {
            sqlite3_open_v2(db.params().database.toUtf8().constData(), &m_lite, SQLITE_OPEN_READWRITE,
                            nullptr);
            sqlite3_busy_timeout(m_lite, 5000);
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
    void exec(const QByteArray& sql)
    {
        if (m_file)
            sqlite3_exec(m_lite, sql.constData(), nullptr, nullptr, nullptr);
        else
            PQclear(PQexec(m_pg, sql.constData()));
    }

private:
    bool m_file;
    sqlite3* m_lite = nullptr;
    PGconn* m_pg = nullptr;
};

QByteArray moveAll(const PromotionPlan& plan, bool back)
{
    QString cases;
    QStringList from;
    for (const PromotionLine& l : plan.lines()) {
        if (!l.moves())
            continue;
        const QString a = back ? l.to : l.from, b = back ? l.from : l.to;
        cases += QStringLiteral(" WHEN '%1' THEN '%2'").arg(a, b);
        from << QStringLiteral("'%1'").arg(a);
    }
    return QStringLiteral(
               "BEGIN; UPDATE Readers_tab SET DeptName = CASE DeptName%1 END WHERE DeptName IN (%2); "
               "COMMIT;")
        .arg(cases, from.join(QStringLiteral(", ")))
        .toUtf8();
}

void run(DbKind kind, const QString& server, int pupils, int runs)
{
    bench::BenchDatabase db(kind, server);
    Connection& c = db.connection();
    fill(c, pupils);
    std::printf("%s: %d pupils in %d classes, 300 other readers\n",
                kind == DbKind::File ? "file database" : "PostgreSQL", pupils, pupils / 50);
    const int graduates = Leavers(c).categoryNamed(QStringLiteral("毕业生"));
    Series propose, apply, undo, anchorMove, anchorBack;
    int moved = 0;
    for (int r = 0; r < runs; ++r) {
        PromotionPlan plan;
        propose.add(timed([&] { plan = PromotionPlan::propose(c); }));
        PromotionOptions options;
        options.graduateCategoryId = graduates;
        apply.add(timed([&] { Promotion(c).apply(plan, options); }));
        moved = Promotion(c).latest().readers;
        undo.add(timed([&] { Promotion(c).undoLatest(); }));
        RawClient raw(db);
        anchorMove.add(timed([&] { raw.exec(moveAll(plan, false)); }));
        anchorBack.add(timed([&] { raw.exec(moveAll(plan, true)); }));
    }
    std::printf("  (%d readers recorded and moved per promotion, median of %d runs)\n", moved, runs);
    std::printf("  %-22s %9.1f ms (cpu %7.1f)   (no anchor: reads one grouped count of the readers)\n",
                "propose plan", propose.wall.median(), propose.cpu.median());
    line("apply promotion", apply, "UPDATE … CASE (raw)", anchorMove, "goal <= 2000 ms");
    line("undo promotion", undo, "UPDATE … CASE back (raw)", anchorBack, "");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int pupils =
        argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : bench::envInt("DEDIZO_BENCH_PUPILS", 3000);
    const int runs = bench::envInt("DEDIZO_BENCH_RUNS", 5);
    run(DbKind::File, {}, pupils, runs);
    const QString pg = bench::envText("DEDIZO_BENCH_PG", {});
    if (!pg.isEmpty())
        run(DbKind::PostgreSql, pg, pupils, runs);
    return 0;
}
