// The copies list over a large library of realistic rows, on the file database
// and on PostgreSQL: open, sort, filter, footer total, distinct list, jumps to
// the middle and the end, reading to the end page by page, export of each
// format, memory. Every figure is printed beside its anchor: the same SQL run
// by sqlite3 / psql in the same run (output thrown away); reading to the end
// and the export's reading also beside the same statement read in this
// process through the sqlite3 C API / one libpq query streamed row by row,
// once after ours and once in turns with ours (on a loaded machine both then
// meet the same load).
//
// Usage: bench_dataset [titles]   (3 copies per title; default DEDIZO_BENCH_TITLES or 100000)
//   DEDIZO_BENCH_PG=host=...;port=...;user=...   also runs on that PostgreSQL server
//   DEDIZO_BENCH_RUNS=n                          runs per figure (default 3)
//   DEDIZO_BENCH_LONG_RUNS=n                     runs of the whole-list figures (default 2)
//   DEDIZO_BENCH_ONLY=text                       only the figures whose name contains it
//                                                ("export: reading": the export's reading alone)
//   DEDIZO_BENCH_SERVER_ONLY=1                   skips the file database (profiling the server path)
#include "bench/support/BenchDatabase.h"
#include "bench/support/BenchFigures.h"
#include "core/DataModule.h"
#include "core/Dataset.h"
#include "core/DatasetModel.h"
#include "core/GridExport.h"
#include "core/PageCursor.h"
#include "core/QueryTexts.h"
#include "core/SQLBuilder.h"
#include "core/ui/DataGrid.h"
#include "core/ui/FatherForm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScrollBar>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/resource.h>

using namespace dedizo;

namespace {

// Runs per figure. main overrides this from DEDIZO_BENCH_RUNS when that is positive.
int g_runs = 3;
int g_longRuns = 2; // runs of the figures that read the whole list
QString g_only;     // DEDIZO_BENCH_ONLY: run only the parts whose name contains it

// An empty filter selects every part. Otherwise the part's name must contain the filter as a
// case-sensitive substring; for example, "jump" selects both jump figures.
bool wanted(const QString& part)
{
    return g_only.isEmpty() || part.contains(g_only);
}

// Reads a line of this process's status file. `key` includes the colon (for example "VmRSS:"), and
// the first token after it is returned in kB, or 0 if the key is absent.
long statusKb(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLong();
    return 0;
}
long rssKb()
{
    return statusKb("VmRSS:");
}
// Peak resident size since the process started or since the last resetPeak().
long peakKb()
{
    return statusKb("VmHWM:");
}
// Starts a new peak: the kernel resets VmHWM to the current resident size.
void resetPeak()
{
    // If the file cannot be opened, nothing is written and later peak figures still count from any
    // earlier high.
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

using bench::Figures;

// Processor time (user + system) in ms of this process or of its finished children.
double cpuMs(int who)
{
    // `who` is RUSAGE_SELF or RUSAGE_CHILDREN. Seconds are scaled up and microseconds down to ms;
    // for example, 1 s plus 250,000 µs gives 1250 ms.
    rusage u{};
    getrusage(who, &u);
    return (double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// On a loaded machine wall-clock figures mostly measure the wait for a core;
// processor time is printed beside them (for the file database it covers the
// whole work on both sides; for a server only the client's part).
Figures g_lastCpu;

// Runs f `runs` times. The wall time of each run goes into the result, and its processor time goes
// into g_lastCpu. g_lastCpu is cleared on entry, so a caller must copy it before the next
// measure() call. With RUSAGE_CHILDREN, only children that f has waited for are counted.
template <typename F> Figures measure(F&& f, int runs = g_runs, int who = RUSAGE_SELF)
{
    Figures r;
    g_lastCpu = {};
    for (int i = 0; i < runs; ++i) {
        const double cpu = cpuMs(who);
        QElapsedTimer t;
        t.start();
        f();
        r.ms << double(t.nsecsElapsed()) / 1e6;
        g_lastCpu.ms << cpuMs(who) - cpu;
    }
    return r;
}

// Runs every figure against one database. It holds references to the BenchDatabase and its
// connection, so the database must outlive it.
class Bench
{
public:
    Bench(bench::BenchDatabase& db) : m_db(db), m_c(db.connection()) {}

    QString kindName() const
    {
        return m_c.isFileDatabase() ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL");
    }

    // The same SQL run by the database's own command-line client, its output thrown away.
    Figures raw(const QStringList& statements, int runs = g_runs)
    {
        // Each run starts a new client process, so client startup and connection time are part of
        // every anchor figure.
        return measure(
            [&] {
                QProcess p;
                p.setStandardOutputFile(QProcess::nullDevice());
                if (m_c.isFileDatabase()) {
                    // sqlite3 takes the database file followed by each statement as its own
                    // argument.
                    QStringList args{m_db.params().database};
                    args << statements;
                    p.start(QStringLiteral("sqlite3"), args);
                } else {
                    // -X skips the startup file, -q, -A and -t keep the output bare, -d passes the
                    // connection info, and each statement gets its own -c in order.
                    QStringList args{QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"),
                                     QStringLiteral("-t"), QStringLiteral("-d"), m_db.psqlConnInfo()};
                    for (const QString& s : statements)
                        args << QStringLiteral("-c") << s;
                    p.start(QStringLiteral("psql"), args);
                }
                p.waitForFinished(-1);
                // A failed anchor is reported, but its time is still recorded.
                if (p.exitCode() != 0)
                    std::fprintf(stderr, "anchor failed: %s\n", p.readAllStandardError().constData());
            },
            runs, RUSAGE_CHILDREN);
    }

    static void print(const char* what, const Figures& ours, const Figures& anchor, const char* anchorName)
    {
        // The ratio is ours over the anchor, using minimums, and is 0 when the anchor minimum is
        // 0. For example, 12.0 / 8.0 = 1.50 means ours takes half as long again.
        std::printf("  %-44s %9.1f / %9.1f ms   %s %9.1f / %9.1f ms   ratio %5.2f\n", what, ours.min(),
                    ours.median(), anchorName, anchor.min(), anchor.median(),
                    anchor.min() > 0 ? ours.min() / anchor.min() : 0.0);
        std::fflush(stdout);
    }

    // The psql and libpq names are padded so that columns line up with the sqlite3 names.
    const char* client() const { return m_c.isFileDatabase() ? "sqlite3" : "psql   "; }
    const char* library() const { return m_c.isFileDatabase() ? "sqlite3 API" : "libpq   "; }

    // The rows of `sql` read in this process through the database's own C
    // library on a connection already open: sqlite3 prepare + step, each column
    // read as an integer or as text; libpq one query streamed row by row
    // (single-row mode), each value read. The figure a reader of rows cannot beat.
    class InProcessReader
    {
    public:
        // The connection is opened here, once, so that read() times only the query. The file
        // database is opened read-only.
        InProcessReader(bench::BenchDatabase& db, bool file, const QString& sql) : m_text(sql.toUtf8())
        {
            if (file) {
                if (sqlite3_open_v2(db.params().database.toUtf8().constData(), &m_sqlite,
                                    SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
                    std::fprintf(stderr, "anchor failed: %s\n", sqlite3_errmsg(m_sqlite));
                return;
            }
            m_pg = PQconnectdb(db.psqlConnInfo().toUtf8().constData());
            if (PQstatus(m_pg) != CONNECTION_OK)
                std::fprintf(stderr, "anchor failed: %s\n", PQerrorMessage(m_pg));
        }
        // m_seen stays 0 only if no run of read() saw any value, and that case is reported.
        ~InProcessReader()
        {
            if (m_sqlite)
                sqlite3_close(m_sqlite);
            if (m_pg)
                PQfinish(m_pg);
            if (m_seen == 0)
                std::printf("anchor read no rows?\n");
        }
        InProcessReader(const InProcessReader&) = delete;
        InProcessReader& operator=(const InProcessReader&) = delete;

        // Every value is folded into m_seen (an integer's low bit, or text's first byte plus its
        // length) so that each column is actually fetched.
        void read()
        {
            if (m_sqlite) {
                sqlite3_stmt* stmt = nullptr;
                if (sqlite3_prepare_v2(m_sqlite, m_text.constData(), int(m_text.size()), &stmt, nullptr) !=
                    SQLITE_OK) {
                    std::fprintf(stderr, "anchor failed: %s\n", sqlite3_errmsg(m_sqlite));
                    return;
                }
                const int columns = sqlite3_column_count(stmt);
                while (sqlite3_step(stmt) == SQLITE_ROW)
                    for (int i = 0; i < columns; ++i) {
                        // Integers are checked first so they are not converted to text. NULLs give
                        // a null text pointer and are skipped.
                        if (sqlite3_column_type(stmt, i) == SQLITE_INTEGER)
                            m_seen += sqlite3_column_int64(stmt, i) & 1;
                        else if (const unsigned char* t = sqlite3_column_text(stmt, i))
                            m_seen += t[0] + sqlite3_column_bytes(stmt, i);
                    }
                sqlite3_finalize(stmt);
                return;
            }
            // Single-row mode must be chosen right after PQsendQuery and before the first
            // PQgetResult. Each row then arrives as its own PGRES_SINGLE_TUPLE result.
            if (!PQsendQuery(m_pg, m_text.constData()) || !PQsetSingleRowMode(m_pg)) {
                std::fprintf(stderr, "anchor failed: %s\n", PQerrorMessage(m_pg));
                return;
            }
            // The loop runs until PQgetResult returns null. This drains the closing
            // PGRES_TUPLES_OK result and leaves the connection free for the next read().
            while (PGresult* res = PQgetResult(m_pg)) {
                if (PQresultStatus(res) == PGRES_SINGLE_TUPLE) {
                    const int columns = PQnfields(res);
                    for (int i = 0; i < columns; ++i)
                        if (!PQgetisnull(res, 0, i))
                            m_seen += PQgetvalue(res, 0, i)[0] + PQgetlength(res, 0, i);
                } else if (PQresultStatus(res) != PGRES_TUPLES_OK) {
                    std::fprintf(stderr, "anchor failed: %s\n", PQresultErrorMessage(res));
                }
                PQclear(res);
            }
        }

    private:
        QByteArray m_text;
        sqlite3* m_sqlite = nullptr;
        PGconn* m_pg = nullptr;
        // Accumulates across every read() of this reader.
        qint64 m_seen = 0;
    };

    // The reader is created outside measure(), so connecting is not timed. RUSAGE_SELF counts only
    // this process, so a server's own work is not included.
    Figures rawInProcess(const QString& sql, int runs)
    {
        InProcessReader reader(m_db, m_c.isFileDatabase(), sql);
        return measure([&] { reader.read(); }, runs);
    }

    // Ours and the in-process anchor run in turns, `runs` times each: on a
    // machine whose load changes from second to second both meet the same load.
    void printInTurns(const char* what, const std::function<void()>& ours, const QString& anchorSql, int runs)
    {
        InProcessReader reader(m_db, m_c.isFileDatabase(), anchorSql);
        Figures o, a, oCpu, aCpu;
        for (int i = 0; i < runs; ++i) {
            // Each turn measures one run of each side. g_lastCpu is copied right after each
            // measure() because the next call clears it.
            const Figures one = measure(ours, 1);
            o.ms << one.ms;
            oCpu.ms << g_lastCpu.ms;
            const Figures other = measure([&] { reader.read(); }, 1);
            a.ms << other.ms;
            aCpu.ms << g_lastCpu.ms;
        }
        // The ratios are anchor over ours, the inverse of print(). For example, 0.80 means the
        // library took 80% of our time. A zero denominator prints 0.
        std::printf("  %-44s %9.1f / %9.1f ms   %s %9.1f / %9.1f ms   in turns\n", what, o.min(), o.median(),
                    library(), a.min(), a.median());
        std::printf(
            "    anchor / ours: wall %.2f (min) %.2f (median); processor time %.2f (min) %.2f (median)\n",
            o.min() > 0 ? a.min() / o.min() : 0.0, o.median() > 0 ? a.median() / o.median() : 0.0,
            oCpu.min() > 0 ? aCpu.min() / oCpu.min() : 0.0,
            oCpu.median() > 0 ? aCpu.median() / oCpu.median() : 0.0);
        std::fflush(stdout);
    }

    // Opens a dataset on `sql` and records the statements it runs.
    QStringList openStatements(Dataset& ds, const QString& sql)
    {
        QStringList statements;
        // The observer captures the local list by reference, so it is removed right after open();
        // otherwise later statements would be appended through a dangling reference.
        m_c.setStatementObserver([&](const QString& s) { statements << s; });
        ds.setSql(sql);
        ds.open();
        m_c.setStatementObserver({});
        return statements;
    }

    QString listSql(const QString& condition, const QString& order)
    {
        // The select is split into lines so that SQLBuilder can edit its clauses; `order` is
        // passed on as given, even when empty.
        QStringList lines = CopiesSelect(condition).split(QLatin1Char('\n'));
        SQLBuilder::OrderBy(lines, order);
        return lines.join(QLatin1Char('\n'));
    }

    // The whole list in its order, as one raw statement.
    QString fullSql(const QString& order)
    {
        // For example, "CopyID" gives "SELECT * FROM (\n…\n) AS page_\nORDER BY CopyID": the inner
        // select's ordering is cleared and the order is applied outside.
        QStringList lines = CopiesSelect(QString()).split(QLatin1Char('\n'));
        SQLBuilder::OrderBy(lines, QString());
        return QStringLiteral("SELECT * FROM (\n") + lines.join(QLatin1Char('\n')) +
               QStringLiteral("\n) AS page_\nORDER BY ") + order;
    }

    void run()
    {
        const QString title = QStringLiteral("BookName");
        std::printf("\n== %s: %d copies (figures: min / median of %d runs; anchors: the same SQL in %s)\n",
                    qPrintable(kindName()),
                    m_c.scalar(QStringLiteral("SELECT COUNT(*) FROM Copies_tab")).toInt(), g_runs, client());

        // Open, sort, filter: the statements of one open, and the same in the client.
        struct OpenCase
        {
            const char* name;
            QString condition;
            QString order;
        };
        // The dialect's LIKE operator lets the same filter text run on both kinds of database.
        const QString like = m_c.dialect().likeOperator();
        const QList<OpenCase> opens = {
            {"open (by key)", QString(), QString()},
            {"sort by title", QString(), title},
            {"sort by title descending", QString(), title + QStringLiteral(" DESC")},
            {"filter (title contains)", QStringLiteral("BookName ") + like + QStringLiteral(" '%数据%'"),
             QString()},
        };
        for (const OpenCase& oc : opens) {
            if (!wanted(QString::fromUtf8(oc.name)))
                continue;
            QStringList statements;
            // Each run opens a new Dataset. `statements` is replaced each time, so raw() replays
            // the statements of the last run.
            const Figures ours = measure([&] {
                Dataset ds;
                statements = openStatements(ds, listSql(oc.condition, oc.order));
            });
            print(oc.name, ours, raw(statements), client());
        }

        // Footer total and distinct list, built as the grid builds them.
        if (wanted(QStringLiteral("footer"))) {
            QStringList lines = CopiesSelect(QString()).split(QLatin1Char('\n'));
            // The select list becomes the two sums, so the query returns a single row; only that
            // row is read below.
            SQLBuilder::SelectList(lines, QStringLiteral("SUM(BookPrice), SUM(Price)"));
            SQLBuilder::OrderBy(lines, QString());
            const QString sql = lines.join(QLatin1Char('\n'));
            print("footer sums", measure([&] {
                      QSqlQuery q = m_c.select(sql);
                      q.next();
                  }),
                  raw({sql}), client());
        }
        if (wanted(QStringLiteral("distinct"))) {
            QStringList lines = CopiesSelect(QString()).split(QLatin1Char('\n'));
            SQLBuilder::SelectList(lines, QStringLiteral("DISTINCT Publisher"));
            // NULL publishers are excluded, and the list is sorted the way the grid shows it.
            SQLBuilder::Where(lines, QStringLiteral("Publisher IS NOT NULL"));
            SQLBuilder::OrderBy(lines, QStringLiteral("Publisher"));
            const QString sql = lines.join(QLatin1Char('\n'));
            print("distinct list (publisher)", measure([&] {
                      QSqlQuery q = m_c.select(sql);
                      while (q.next()) {
                      }
                  }),
                  raw({sql}), client());
        }

        // Jumps in the title-sorted list (the open is not timed).
        for (const bool end : {false, true}) {
            if (!wanted(QStringLiteral("jump")))
                continue;
            QStringList statements;
            const Figures ours = measure([&] {
                Dataset ds;
                ds.setSql(listSql(QString(), title));
                ds.open();
                QElapsedTimer t;
                m_c.setStatementObserver([&](const QString& s) { statements << s; });
                statements.clear();
                ds.setCurrentRow(end ? ds.recordCount() - 1 : ds.recordCount() / 2);
                m_c.setStatementObserver({});
            });
            // Timed again without the open, which the line above includes.
            QList<double> jumps;
            // Each run opens a new Dataset without timing it, and only setCurrentRow is timed.
            // With 300,000 copies, the middle is row 150,000 and the end is row 299,999.
            for (int i = 0; i < g_runs; ++i) {
                Dataset ds;
                ds.setSql(listSql(QString(), title));
                ds.open();
                QElapsedTimer t;
                t.start();
                ds.setCurrentRow(end ? ds.recordCount() - 1 : ds.recordCount() / 2);
                jumps << double(t.nsecsElapsed()) / 1e6;
            }
            Q_UNUSED(ours);
            const int count = m_c.scalar(QStringLiteral("SELECT COUNT(*) FROM Copies_tab")).toInt();
            // The anchor reads 200 rows near the target. For the end, these are the first 200 in
            // reverse order. For the middle, 300,000 copies gives OFFSET 149,900, which is rows
            // 149,900–150,099. CopyID breaks ties between equal titles.
            const QString anchorSql =
                end ? fullSql(QStringLiteral("BookName DESC, CopyID DESC")) + QStringLiteral(" LIMIT 200")
                    : fullSql(QStringLiteral("BookName, CopyID")) +
                          QStringLiteral(" LIMIT 200 OFFSET %1").arg(count / 2 - 100);
            print(end ? "jump to the last row (title order)" : "jump to the middle row (title order)",
                  Figures{jumps}, raw({anchorSql}), client());
        }

        // Reading to the end page by page, as a grid scrolled to the bottom does.
        for (const QString& order : {QStringLiteral("CopyID"), title}) {
            if (!wanted(QStringLiteral("read to the end")))
                continue;
            // These are filled by each run of walk, so the printed values come from the last run.
            long heldKb = 0;
            qint64 bytes = 0;
            int held = 0;
            const std::function<void()> walk = [&] {
                // Resident size is taken before and after while `ds` is still alive, so heldKb
                // covers the rows it holds plus any other growth.
                const long before = rssKb();
                Dataset ds;
                ds.setSql(listSql(QString(), order == title ? title : QString()));
                ds.open();
                const int barcode = ds.fieldIndex(QStringLiteral("BookBarCode"));
                qint64 sum = 0;
                // recordCount() is read on every pass. Summing the barcode lengths forces each
                // row's value to be read, and a sum of 0 means nothing came back.
                for (int row = 0; row < ds.recordCount(); ++row)
                    sum += ds.value(row, barcode).toString().size();
                heldKb = rssKb() - before;
                bytes = ds.cachedBytes();
                held = ds.fetchedCount();
                if (sum == 0)
                    std::printf("no rows?\n");
            };
            const Figures ours = measure(walk, g_longRuns);
            // Copied at once, because raw() below calls measure() again.
            const Figures oursCpu = g_lastCpu;
            const Figures anchor =
                raw({fullSql(order == title ? QStringLiteral("BookName, CopyID") : QStringLiteral("CopyID"))},
                    g_longRuns);
            const Figures anchorCpu = g_lastCpu;
            const QString what = QStringLiteral("read to the end by ") +
                                 (order == title ? QStringLiteral("title") : QStringLiteral("key"));
            print(qPrintable(what), ours, anchor, client());
            // The same rows read in this process through the database's C library
            // (on a server one query streamed row by row).
            const Figures direct = rawInProcess(
                fullSql(order == title ? QStringLiteral("BookName, CopyID") : QStringLiteral("CopyID")),
                g_longRuns);
            print(qPrintable(what), ours, direct, library());
            // Here the ratio is the in-process reader over ours; below 1 it reads faster.
            std::printf("    anchor / ours (min): wall %.2f\n",
                        ours.min() > 0 ? direct.min() / ours.min() : 0.0);
            std::printf("    processor time: ours %.1f / %.1f ms, %s %.1f / %.1f ms, ratio %.2f\n",
                        oursCpu.min(), oursCpu.median(), client(), anchorCpu.min(), anchorCpu.median(),
                        anchorCpu.min() > 0 ? oursCpu.min() / anchorCpu.min() : 0.0);
            std::printf("    rows held at the end %d, %.0f bytes a row, resident +%ld KiB\n", held,
                        held ? double(bytes) / held : 0.0, heldKb);
            // Runs walk again in alternation with the reader. The rows-held figures above are
            // already printed.
            printInTurns(
                qPrintable(what), walk,
                fullSql(order == title ? QStringLiteral("BookName, CopyID") : QStringLiteral("CopyID")),
                g_longRuns);
        }

        // Export of the title-sorted list, every visible column.
        // DEDIZO_BENCH_ONLY="export: reading" times the reading without the formats.
        if (wanted(QStringLiteral("export: reading the rows only")) ||
            wanted(QStringLiteral("export formats"))) {
            // The exported files live in this directory and are deleted when this block ends.
            QTemporaryDir dir;
            const Figures rawRead = raw({fullSql(QStringLiteral("BookName, CopyID"))}, g_longRuns);
            Dataset ds;
            ds.setSql(listSql(QString(), title));
            ds.open();
            QList<int> columns;
            // Only visible columns are included, matching what the export writes.
            for (int i = 0; i < ds.fieldCount(); ++i)
                if (!ds.field(i).hidden)
                    columns << i;
            // The reading part alone: the rows as the export gets them, written nowhere.
            QStringList statements;
            // Statements are collected both from the connection and from the PageCursor-wide
            // observer. Both observers are cleared after the timed runs.
            m_c.setStatementObserver([&](const QString& s) { statements << s; });
            PageCursor::setStatementObserver([&](const QString& s) { statements << s; });
            const Figures readOnly = measure(
                [&] {
                    // Rows are fetched as the export fetches them and handed to a callback that
                    // discards them.
                    GridExportSource{nullptr, columns, &ds}.forEachRow(
                        [](const QVariantList&) { return true; });
                },
                g_longRuns);
            const Figures readCpu = g_lastCpu;
            m_c.setStatementObserver({});
            PageCursor::setStatementObserver({});
            print("export: reading the rows only", readOnly, rawRead, client());
            // The same statement read through the database's C library in this process:
            // the select itself (where the export declares a cursor for it, without).
            QStringList selects;
            // Text up to and including "CURSOR FOR\n" is cut off and only SELECTs are kept. For
            // example, "DECLARE c … CURSOR FOR\nSELECT …" becomes "SELECT …".
            for (QString s : std::as_const(statements)) {
                const QLatin1String cursorFor("CURSOR FOR\n");
                if (s.contains(cursorFor))
                    s = s.mid(s.indexOf(cursorFor) + cursorFor.size());
                if (s.contains(QLatin1String("SELECT")))
                    selects << s;
            }
            selects.removeDuplicates(); // one a run
            // The reader binds no parameters, so it replays the export's query only when there is
            // exactly one distinct select and it has no '?' placeholder.
            if (selects.size() == 1 && !selects.first().contains(QLatin1Char('?'))) {
                const Figures direct = rawInProcess(selects.first(), g_longRuns);
                const Figures directCpu = g_lastCpu;
                print("export: reading the rows only", readOnly, direct, library());
                std::printf(
                    "    anchor / ours (min): wall %.2f; processor time: ours %.1f / %.1f ms, %s %.1f / "
                    "%.1f ms, %.2f\n",
                    readOnly.min() > 0 ? direct.min() / readOnly.min() : 0.0, readCpu.min(), readCpu.median(),
                    library(), directCpu.min(), directCpu.median(),
                    readCpu.min() > 0 ? directCpu.min() / readCpu.min() : 0.0);
                printInTurns(
                    "export: reading the rows only",
                    [&] {
                        GridExportSource{nullptr, columns, &ds}.forEachRow(
                            [](const QVariantList&) { return true; });
                    },
                    selects.first(), g_longRuns);
            } else {
                std::printf("    (no in-process anchor: the export ran %lld selects)\n",
                            qlonglong(selects.size()));
            }
            for (const ExportFormatInfo& info : exportFormats()) {
                // If formats are not wanted, the loop ends on its first pass and no format runs.
                if (!wanted(QStringLiteral("export formats")))
                    break;
                long peak = 0;
                const Figures ours = measure(
                    [&] {
                        // The resident base and peak are reset before every export. `peak` keeps
                        // the largest rise across runs.
                        const long base = rssKb();
                        resetPeak();
                        QString error;
                        if (!exportGrid(GridExportSource{nullptr, columns, &ds}, info.format,
                                        dir.filePath(QStringLiteral("list") + info.extension), &error))
                            std::printf("export failed: %s\n", qPrintable(error));
                        peak = std::max(peak, peakKb() - base);
                    },
                    g_longRuns);
                // The writer's own time is estimated as the export minimum minus the reading
                // minimum, floored at 0; for example, 900 − 600 = 300 ms. The ratio is then 900 /
                // (client read 500 + 300) = 1.125.
                const double writer = std::max(0.0, ours.min() - readOnly.min());
                std::printf("  export %-37s %9.1f / %9.1f ms   writer's own ~%8.1f ms; %s read %8.1f ms; "
                            "ratio to (read + writer) %4.2f; peak +%ld KiB; file %lld KiB\n",
                            qPrintable(info.extension), ours.min(), ours.median(), writer, client(),
                            rawRead.min(), ours.min() / (rawRead.min() + writer), peak,
                            QFile(dir.filePath(QStringLiteral("list") + info.extension)).size() / 1024);
                std::fflush(stdout);
            }
        }

        // The list window scrolled through every row.
        if (wanted(QStringLiteral("list window"))) {
            const long base = rssKb();
            resetPeak();
            Dataset list;
            list.setSql(listSql(QString(), title));
            FatherForm form(&list);
            QElapsedTimer t;
            t.start();
            form.ApplyWhere(QString());
            form.resize(1000, 700);
            form.show();
            QApplication::processEvents();
            // This covers ApplyWhere, resize, show and one pass of the event loop.
            const double shown = double(t.nsecsElapsed()) / 1e6;
            QTableView* view = form.grid()->view();
            t.restart();
            const int rows = list.recordCount();
            // A screen at a time: the rows of each screen are asked for as painting asks
            // for them; the window itself is painted every 50 screens.
            const int step = std::max(1, view->verticalScrollBar()->pageStep());
            const QAbstractItemModel* model = view->model();
            int screens = 0;
            // Each scroll value is taken as the first row of a screen. Every visible cell of that
            // screen is asked for its data, and events are processed every 50 screens so the
            // window is sometimes painted.
            for (int v = 0; v <= view->verticalScrollBar()->maximum(); v += step) {
                view->verticalScrollBar()->setValue(v);
                for (int r = v; r < std::min(rows, v + step); ++r)
                    for (int col = 0; col < model->columnCount(); ++col)
                        if (!view->isColumnHidden(col))
                            model->index(r, col).data();
                if (++screens % 50 == 0)
                    QApplication::processEvents();
            }
            view->setFocus();
            const double scrolled = double(t.nsecsElapsed()) / 1e6;
            t.restart();
            QTest_keyEnd(view);
            const double end = double(t.nsecsElapsed()) / 1e6;
            std::printf(
                "  list window: shown in %.1f ms; scrolled through %d rows a screen at a time in %.1f ms; "
                "Ctrl+End %.1f ms\n    resident +%ld KiB after scrolling, peak +%ld KiB, rows held %d\n",
                shown, rows, scrolled, end, rssKb() - base, peakKb() - base, list.fetchedCount());
            std::fflush(stdout);
        }
    }

    static void QTest_keyEnd(QTableView* view)
    {
        // Selects column 1 of the last row and scrolls to it. Processing events afterwards
        // includes the loads and painting this causes in the timing.
        const QModelIndex last = view->model()->index(view->model()->rowCount() - 1, 1);
        view->setCurrentIndex(last);
        view->scrollTo(last);
        QApplication::processEvents();
    }

private:
    bench::BenchDatabase& m_db;
    Connection& m_c;
};

// Realistic titles and copies generated by the database itself, the same on both kinds.
void fill(Connection& c, int titles, int copiesPerTitle)
{
    const SqlDialect& d = c.dialect();
    // Builds "CASE (expr) % n WHEN 0 THEN 'w0' … END". For example, with "i * 7" over 15 words, i
    // = 3 gives 21 % 15 = 6, which is "城市". Words are inserted unescaped, so none may contain a
    // single quote.
    const auto pick = [](const QString& expr, const QStringList& words) -> QString {
        QString s = QStringLiteral("CASE (%1) % %2").arg(expr).arg(words.size());
        for (int i = 0; i < words.size(); ++i)
            s += QStringLiteral(" WHEN %1 THEN '%2'").arg(i).arg(words[i]);
        return s + QStringLiteral(" END");
    };
    const QStringList first = {"中国", "现代", "数据", "计算机", "儿童", "世界", "城市", "经济",
                               "语文", "历史", "科学", "艺术",   "植物", "海洋", "心理"};
    const QStringList second = {"文学", "简史", "原理", "导论", "故事", "研究",
                                "手册", "教程", "百科", "评论", "概论", "探索"};
    const QStringList third = {"", "（修订版）", "：理论与实践", "新编", "上册", "下册", "精选", "图解"};
    const QStringList surnames = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵",
                                  "吴", "周", "徐", "孙", "马", "朱", "胡", "郭"};
    const QStringList given = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊",   "军",
                               "洋", "勇", "艳", "杰", "涛", "明", "超", "秀英", "建华"};
    const QStringList publishers = {
        "人民文学出版社", "商务印书馆",     "中华书局",       "科学出版社",
        "清华大学出版社", "高等教育出版社", "北京大学出版社", "上海译文出版社",
        "电子工业出版社", "机械工业出版社", "作家出版社",     "译林出版社",
        "三联书店",       "人民邮电出版社", "中信出版社",     "外语教学与研究出版社"};
    const QStringList classes = {"I247.5", "K20", "TP311", "G624", "O13", "F12", "H31", "J2", "Q94", "B84"};
    // A recursive CTE yields i = 1 … n, so each INSERT … SELECT creates all its rows in one
    // statement.
    const QString series =
        QStringLiteral("WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < %1) ");
    // Both inserts run in one transaction.
    inTransaction(c, [&] {
        // Titles combine words that change at different rates (i*7, i/15, i/180) with i % 37.
        // TotalCount is copiesPerTitle, and the registration dates spread over 3000 days from the
        // start of 2015.
        c.execute(QStringLiteral(
                      "INSERT INTO Books_tab (BookID, ISBNISSN, BookName, BookInputCode, Author, BookType, "
                      "CateCode, Publisher, PublishPlace, PublishDate, BookPrice, TotalCount, LoanCount, "
                      "RegDate, Operator) ") +
                  series.arg(titles) +
                  QStringLiteral(
                      "SELECT i, '978-7-' || CAST(100000 + i AS TEXT), %1 || %2 || %3 || ' ' || CAST(i % 37 "
                      "AS TEXT), "
                      "'INPUT' || CAST(i % 1000 AS TEXT), %4 || %5 || ' 著', '图书', %6, %7, '北京', "
                      "CAST(1990 + i % 34 AS TEXT) || '.' || CAST(1 + i % 12 AS TEXT), 10 + (i % 90) + 0.5, "
                      "%8, 0, %9, 'Admin' FROM s")
                      .arg(pick(QStringLiteral("i * 7"), first), pick(QStringLiteral("i / 15"), second),
                           pick(QStringLiteral("i / 180"), third), pick(QStringLiteral("i * 3"), surnames),
                           pick(QStringLiteral("i / 16"), given), pick(QStringLiteral("i"), classes),
                           pick(QStringLiteral("i * 5"), publishers))
                      .arg(copiesPerTitle)
                      .arg(d.addDays(d.dateLiteral(QDate(2015, 1, 1)), QStringLiteral("i % 3000"))));
        // With 3 copies per title, i = 1, 2, 3 give BookID 1 and i = 4 gives 2. Barcodes
        // 10000000+i are unique, 4 of the 6 states are "可借", and the class comes from the copy's
        // BookID.
        c.execute(QStringLiteral(
                      "INSERT INTO Copies_tab (BookID, BookBarCode, BookState, BookCode, BookRoom, BookPos, "
                      "Price, RegDate, Operator) ") +
                  series.arg(titles * copiesPerTitle) +
                  QStringLiteral("SELECT 1 + (i - 1) / %1, CAST(10000000 + i AS TEXT), %2, %3 || '/' || "
                                 "CAST(1 + (i - 1) / %1 AS TEXT), "
                                 "%4, 'A' || CAST(i % 40 AS TEXT) || '-' || CAST(i % 7 AS TEXT), 10 + (i % "
                                 "90) + 0.5, %5, 'Admin' FROM s")
                      .arg(copiesPerTitle)
                      .arg(pick(QStringLiteral("i"), {"可借", "可借", "可借", "借出", "可借", "剔除"}),
                           pick(QStringLiteral("1 + (i - 1) / ") + QString::number(copiesPerTitle), classes),
                           pick(QStringLiteral("i"), {"一室", "二室", "阅览室"}),
                           d.addDays(d.dateLiteral(QDate(2015, 1, 1)), QStringLiteral("i % 3000"))));
    });
    // Refreshes the planner statistics after the bulk insert, before anything is timed.
    c.execute(QStringLiteral("ANALYZE"));
}

void runOn(DbKind kind, const QString& server, int titles)
{
    bench::BenchDatabase database(kind, server);
    QElapsedTimer t;
    t.start();
    // Each title gets 3 copies, so the copy count is titles × 3.
    fill(database.connection(), titles, 3);
    std::printf("\nfilled %d titles, %d copies in %lld ms\n", titles, titles * 3, t.elapsed());
    Bench(database).run();
}

} // namespace

int main(int argc, char** argv)
{
    // Defaults to the offscreen platform so windows can be created without a display; an explicit
    // setting is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int titles = qEnvironmentVariableIntValue("DEDIZO_BENCH_TITLES");
    // The command-line argument overrides the variable. A non-positive or unparsable value falls
    // back to 100,000.
    if (argc > 1)
        titles = atoi(argv[1]);
    if (titles <= 0)
        titles = 100000;
    if (qEnvironmentVariableIntValue("DEDIZO_BENCH_RUNS") > 0)
        g_runs = qEnvironmentVariableIntValue("DEDIZO_BENCH_RUNS");
    // Long runs are the variable's value or 2, capped at g_runs; for example, RUNS=1 gives 1.
    g_longRuns = std::min(g_runs, qEnvironmentVariableIntValue("DEDIZO_BENCH_LONG_RUNS") > 0
                                      ? qEnvironmentVariableIntValue("DEDIZO_BENCH_LONG_RUNS")
                                      : 2);
    g_only = qEnvironmentVariable("DEDIZO_BENCH_ONLY");
    std::printf("program base: resident %ld KiB\n", rssKb());
    // The file database is skipped whenever the variable is set, even if it is empty.
    if (!qEnvironmentVariableIsSet("DEDIZO_BENCH_SERVER_ONLY"))
        runOn(DbKind::File, QString(), titles);
    const QString pg = qEnvironmentVariable("DEDIZO_BENCH_PG");
    if (!pg.isEmpty())
        runOn(DbKind::PostgreSql, pg, titles);
    else
        std::printf(
            "\n(PostgreSQL: set DEDIZO_BENCH_PG=host=...;port=...;user=... or run scripts/bench.sh)\n");
    return 0;
}
