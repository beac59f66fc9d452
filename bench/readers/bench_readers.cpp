// The reader list over 100,000 readers and the lookup of one reader by card
// number (the circulation desk's scan), on the file database and on
// PostgreSQL. Every figure is printed beside its anchor: the same SQL run by
// sqlite3 / psql in the same run (process start included, output thrown away).
//
// Usage: bench_readers [readers]   (default DEDIZO_BENCH_READERS or 100000)
//   DEDIZO_BENCH_PG=host=...;port=...;user=...   also runs on that PostgreSQL server
//   DEDIZO_BENCH_RUNS=n                          runs per figure (default 5)
#include "bench/support/BenchDatabase.h"
#include "bench/support/BenchFigures.h"
#include "core/DataModule.h"
#include "core/Dataset.h"
#include "core/DbUtils.h"
#include "core/QueryTexts.h"
#include "core/UserInfo.h"
#include "core/ui/DataGrid.h"
#include "readers/records/ReaderRecords.h"
#include "readers/records/ui/ReadersForm.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTableView>
#include <algorithm>
#include <cstdio>

using namespace dedizo;

namespace {

// Runs per figure, read as the default by measure and printed in each header; main replaces it
// with DEDIZO_BENCH_RUNS when that is positive, before any runOn.
int g_runs = 5;

using bench::Figures;

// Calls f runs times, each on a fresh QElapsedTimer, and appends the elapsed nanoseconds divided
// by 1e6 to r.ms. Figures then gives the min and median over that list. With runs of 0 the list
// stays empty.
template <typename F> Figures measure(F&& f, int runs = g_runs)
{
    Figures r;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        r.ms << double(t.nsecsElapsed()) / 1e6;
    }
    return r;
}

// Builds every reader in one INSERT … SELECT over a recursive counting series, so the database
// makes all rows in a single statement. CardID is 3000000000 + i, so with the default 100,000
// readers the cards run from 3000000001 to 3000100000, which is the range card() draws from.
void fill(Connection& c, int readers)
{
    // Makes a SQL CASE that picks one word by the expression modulo the list's size. With the 12
    // surnames and "i * 7", i = 2 gives 14 % 12 = 2, the third surname. Words are pasted in as
    // quoted literals.
    const auto pick = [](const QString& expr, const QStringList& words) -> QString {
        QString s = QStringLiteral("CASE (%1) % %2").arg(expr).arg(words.size());
        for (int i = 0; i < words.size(); ++i)
            s += QStringLiteral(" WHEN %1 THEN '%2'").arg(i).arg(words[i]);
        return s + QStringLiteral(" END");
    };
    const QStringList surnames = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周", "徐", "孙"};
    const QStringList given = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋", "秀英", "建华"};
    const QStringList depts = {"一年级", "二年级", "三年级", "四年级",
                               "五年级", "六年级", "教务处", "图书馆"};
    const QStringList rooms = {"一室", "二室", "阅览室"};
    // Both inserts share one transaction, and the category row goes in before the readers.
    inTransaction(c, [&] {
        c.execute(QStringLiteral(
            "INSERT INTO ReaderCate_tab (ReaderCateName, LimitBooksCount, LimitDays, ReLoanTimes, "
            "ReLoanDays) VALUES ('学生', 3, 30, 1, 15)"));
        // Given names use i / 12, so twelve readers in a row share a given name while the surname
        // (i * 7) changes, which spreads the names.
        c.execute(
            QStringLiteral("INSERT INTO Readers_tab (ReaderName, ReaderInputCode, ReaderCode, CardID, "
                           "ReaderCateID, Sex, DeptName, CorpName, HomePhone, MobilePhone, Operator) "
                           "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < %1) "
                           "SELECT %2 || %3, 'DZ' || CAST(i % 97 AS TEXT), 'R' || CAST(100000 + i AS TEXT), "
                           "CAST(3000000000 + i AS TEXT), 1 + i % 2, i % 2, %4, '实验小学', %5, "
                           "'139' || CAST(10000000 + i AS TEXT), 'Admin' FROM s")
                .arg(readers)
                .arg(pick(QStringLiteral("i * 7"), surnames), pick(QStringLiteral("i / 12"), given),
                     pick(QStringLiteral("i"), depts), pick(QStringLiteral("i"), rooms)));
    });
    // Statistics are gathered after the transaction so the list and the card lookup are planned on
    // the filled table.
    c.execute(QStringLiteral("ANALYZE"));
}

// Times one database's reader list and card lookup, each beside the statements it ran replayed by
// the command-line client. It holds references to db and its connection, so it must not outlive
// them.
class Bench
{
public:
    explicit Bench(bench::BenchDatabase& db) : m_db(db), m_c(db.connection()) {}

    // Starts a new sqlite3 or psql process for every run, so the anchor includes process start.
    // sqlite3 gets the database path followed by each statement. psql gets -X so no startup file
    // is read, quiet unaligned tuples-only output, and one -c per statement. Output goes to the
    // null device, and waitForFinished(-1) waits with no time limit.
    Figures raw(const QStringList& statements)
    {
        return measure([&] {
            QProcess p;
            p.setStandardOutputFile(QProcess::nullDevice());
            if (m_c.isFileDatabase()) {
                p.start(QStringLiteral("sqlite3"), QStringList{m_db.params().database} + statements);
            } else {
                QStringList args{QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"),
                                 QStringLiteral("-t"), QStringLiteral("-d"), m_db.psqlConnInfo()};
                for (const QString& s : statements)
                    args << QStringLiteral("-c") << s;
                p.start(QStringLiteral("psql"), args);
            }
            p.waitForFinished(-1);
        });
    }
    // Both names are seven characters wide so the printed columns line up.
    const char* client() const { return m_c.isFileDatabase() ? "sqlite3" : "psql   "; }
    // Prints the min and median for ours and for the anchor, and reports "met" when our median is
    // at most goal ms. The flush shows each line at once even when stdout is a pipe.
    void print(const char* what, const Figures& ours, const Figures& anchor, double goal)
    {
        std::printf("  %-46s %8.2f / %8.2f ms   %s %8.2f / %8.2f ms   goal %5.0f ms %s\n", what, ours.min(),
                    ours.median(), client(), anchor.min(), anchor.median(), goal,
                    ours.median() <= goal ? "met" : "MISSED");
        std::fflush(stdout);
    }

    void run()
    {
        std::printf("\n== %s: %d readers (min / median of %d runs)\n",
                    m_c.isFileDatabase() ? "SQLite" : "PostgreSQL",
                    m_c.scalar(QStringLiteral("SELECT COUNT(*) FROM Readers_tab")).toInt(), g_runs);

        // The list window: created, tree built, first rows in the grid.
        QStringList statements;
        // Each run clears the list and records only its own statements, so raw() replays the last
        // run's set.
        const Figures list = measure([&] {
            statements.clear();
            m_c.setStatementObserver([&](const QString& s) { statements << s; });
            ReadersForm form;
            // Reading the row count and the first cell makes the timing cover rows that have
            // reached the grid's model.
            const int rows = form.grid()->view()->model()->rowCount();
            form.grid()->view()->model()->data(form.grid()->view()->model()->index(0, 0));
            m_c.setStatementObserver({});
            if (rows <= 0)
                std::fprintf(stderr, "no rows in the list\n");
            // Closing the dataset is part of the timed run.
            form.GetDataSet()->close();
        });
        print("reader list opens with first rows", list, raw(statements), 150);
        // With DEDIZO_BENCH_VERBOSE set, every statement of one extra window is printed with the
        // milliseconds since that window was started. This is outside the figures.
        if (qEnvironmentVariableIsSet("DEDIZO_BENCH_VERBOSE")) {
            QElapsedTimer clock;
            clock.start();
            m_c.setStatementObserver([&](const QString& s) {
                std::printf("    %8.2f ms  %s\n", clock.nsecsElapsed() / 1e6,
                            qPrintable(s.simplified().left(110)));
            });
            {
                ReadersForm form;
                std::printf("    %8.2f ms  window ready\n", clock.nsecsElapsed() / 1e6);
                form.GetDataSet()->close();
            }
            m_c.setStatementObserver({});
        }

        // The desk's scan: one reader by card number through ReadersSelect.
        int n = 0;
        // Opens a Dataset on ReadersSelect for the condition and warns unless exactly one reader
        // comes back. Reading ReaderName touches the row's value.
        const auto lookup = [&](const QString& condition) {
            Dataset ds;
            ds.setSql(ReadersSelect(condition));
            ds.open();
            if (ds.recordCount() != 1)
                std::fprintf(stderr, "lookup found %d readers\n", ds.recordCount());
            ds.value(QStringLiteral("ReaderName"));
        };
        // Each call moves n on by one and gives 3000000001 + (n × 7919) % 100000. For example, n =
        // 0 gives 3000000001, n = 1 gives 3000007920, and n = 13 gives 3000002948. This spreads
        // the lookups over the cards.
        const auto card = [&] { return QStringLiteral("%1").arg(3000000000LL + 1 + (n++ * 7919) % 100000); };
        // One untimed lookup with the observer on captures the statements for the anchor, and it
        // uses up one card.
        statements.clear();
        m_c.setStatementObserver([&](const QString& s) { statements << s; });
        lookup(ReaderCardCondition(card()));
        m_c.setStatementObserver({});
        // The lookup is quick, so it gets four times the runs, with a goal of 5 ms.
        print("reader by CardID (ReaderCardCondition)",
              measure([&] { lookup(ReaderCardCondition(card())); }, g_runs * 4), raw(statements), 5);
    }

private:
    bench::BenchDatabase& m_db;
    Connection& m_c;
};

// The database lives only for this call. It is filled, the time to fill it is printed, and the
// bench runs on it.
void runOn(DbKind kind, const QString& server, int readers)
{
    bench::BenchDatabase database(kind, server);
    QElapsedTimer t;
    t.start();
    fill(database.connection(), readers);
    std::printf("\nfilled %d readers in %lld ms\n", readers, t.elapsed());
    Bench(database).run();
}

} // namespace

// Selects the offscreen platform unless one is set, so QApplication and ReadersForm work without a
// display. The reader count comes from the environment, then from argv (atoi gives 0 for text),
// then falls back to 100000 when it is not positive. The file database always runs; PostgreSQL
// runs only when DEDIZO_BENCH_PG is set.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    currentUser().UserCode = QStringLiteral("Admin");
    int readers = qEnvironmentVariableIntValue("DEDIZO_BENCH_READERS");
    if (argc > 1)
        readers = atoi(argv[1]);
    if (readers <= 0)
        readers = 100000;
    if (qEnvironmentVariableIntValue("DEDIZO_BENCH_RUNS") > 0)
        g_runs = qEnvironmentVariableIntValue("DEDIZO_BENCH_RUNS");
    runOn(DbKind::File, QString(), readers);
    const QString pg = qEnvironmentVariable("DEDIZO_BENCH_PG");
    if (!pg.isEmpty())
        runOn(DbKind::PostgreSql, pg, readers);
    else
        std::printf(
            "\n(PostgreSQL: set DEDIZO_BENCH_PG=host=...;port=...;user=... or run scripts/bench.sh)\n");
    return 0;
}
