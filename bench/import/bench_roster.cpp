// A school's roster of 3,000 pupils laid over a library that holds the school
// already: 2,600 of the pupils are readers (400 of them move to another
// class), 400 are new, and 150 readers of the roster's classes have left.
// Measured from the roster file (CSV, as a school's office exports it) on a
// new file database and a new PostgreSQL database: the preview (read, match
// by student number, compare, list the missing) and the application (the
// same, then 400 inserts and 400 updates in one transaction).
// The anchor, from the same run on the same kind: the plain import
// (ImportRun with the readers target) of the same 3,000 rows into the same
// starting database, the rows of pupils already there refused by its
// uniqueness test.
//   DEDIZO_BENCH_PG (or DEDIZO_TEST_PG) names the server; without it only the file database runs.
//   DEDIZO_BENCH_RUNS=n (default 3), DEDIZO_BENCH_ROSTER_ROWS=n (default 3000).
// Each figure gives wall time and the processor time of this process (the
// server's own work on PostgreSQL is in the wall time only).
#include "bench/support/BenchDatabase.h"
#include "bench/support/BenchFigures.h"
#include "core/UserInfo.h"
#include "import/ImportRun.h"
#include "import/ImportSourceText.h"
#include "import/ImportTarget.h"
#include "import/RosterImport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>

using namespace dedizo;

namespace {

const QStringList kFields{"ReaderCode", "ReaderName", "Sex", "DeptName", "ReaderCateName", "CardID"};

struct School
{
    int rows = 3000;
    int known() const { return rows * 13 / 15; } // pupils who are readers already
    int movers() const { return rows * 2 / 15; } // of those, moving class
    int leavers() const { return rows / 20; }    // readers of the classes not on the roster
    static QString code(int i) { return QStringLiteral("S%1").arg(i, 6, 10, QLatin1Char('0')); }
    static QString klass(int i) { return QStringLiteral("初一(%1)班").arg(i % 60 + 1); }
};

void writeRoster(const QString& path, const School& s)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    QByteArray out = "学号,姓名,性别,班级,读者类别,证卡编码\n";
    for (int i = 0; i < s.rows; ++i) {
        // Movers are the first known pupils: their roster class differs from the stored one.
        const QString dept = School::klass(i < s.movers() ? i + 1 : i);
        out += QStringLiteral("%1,学生%2,%3,%4,学生,C%5\n")
                   .arg(School::code(i))
                   .arg(i)
                   .arg(i % 2 ? QStringLiteral("女") : QStringLiteral("男"), dept)
                   .arg(i, 6, 10, QLatin1Char('0'))
                   .toUtf8();
    }
    f.write(out);
}

// The readers the library holds before the roster comes: the known pupils and the leavers.
void fillLibrary(Connection& c, const School& s)
{
    c.execute(
        QStringLiteral("INSERT INTO ReaderCate_tab (ReaderCateName, LimitBooksCount) VALUES ('学生', 3)"));
    const int cate =
        c.scalar(QStringLiteral("SELECT ReaderCateID FROM ReaderCate_tab WHERE ReaderCateName = '学生'"))
            .toInt();
    inTransaction(c, [&] {
        auto add = [&](const QString& code, const QString& name, int sex, const QString& dept,
                       const QString& card) {
            c.execute(QStringLiteral("INSERT INTO Readers_tab (ReaderCode, ReaderName, ReaderInputCode, Sex, "
                                     "DeptName, ReaderCateID, CardID) VALUES (?, ?, 'XS', ?, ?, ?, ?)"),
                      {code, name, sex, dept, cate, card});
        };
        for (int i = 0; i < s.known(); ++i)
            add(School::code(i), QStringLiteral("学生%1").arg(i), i % 2 ? 0 : 1, School::klass(i),
                QStringLiteral("C%1").arg(i, 6, 10, QLatin1Char('0')));
        for (int i = 0; i < s.leavers(); ++i)
            add(QStringLiteral("L%1").arg(i, 6, 10, QLatin1Char('0')), QStringLiteral("离校%1").arg(i), 1,
                School::klass(i), QStringLiteral("L%1").arg(i, 6, 10, QLatin1Char('0')));
    });
}

ImportTable readRoster(const QString& path)
{
    ImportSourceText source;
    ImportTable table;
    if (!source.Open(path) || !source.ReadTable(source.TableNames().first(), &table))
        qFatal("cannot read %s: %s", qPrintable(path), qPrintable(source.errorText()));
    return table;
}

struct Timing
{
    bench::Figures wall, cpu;
};

template <typename Fn> void timed(Timing& t, Fn&& work)
{
    QElapsedTimer wall;
    wall.start();
    const std::clock_t cpu = std::clock();
    work();
    t.cpu.ms << double(std::clock() - cpu) * 1000.0 / CLOCKS_PER_SEC;
    t.wall.ms << double(wall.nsecsElapsed()) / 1e6;
}

void print(const char* kind, const char* what, const Timing& t, double goalMs)
{
    std::printf("%-14s %-28s wall min %7.0f ms  median %7.0f ms   processor median %7.0f ms", kind, what,
                t.wall.min(), t.wall.median(), t.cpu.median());
    if (goalMs > 0)
        std::printf("   (goal <= %.0f ms)", goalMs);
    std::printf("\n");
}

void measure(DbKind kind, const QString& server, const QString& path, const School& s, int runs)
{
    const char* name = kind == DbKind::File ? "file database" : "PostgreSQL";
    Timing preview, apply, import;
    for (int run = 0; run < runs; ++run) {
        {
            bench::BenchDatabase db(kind, server);
            fillLibrary(db.connection(), s);
            RosterOutcome o;
            timed(preview, [&] {
                RosterImport roster(db.connection());
                roster.setFieldOfColumn(kFields);
                roster.setSkipFirstRow(true);
                o = roster.preview(readRoster(path));
            });
            if (o.count(RosterLine::New) != s.rows - s.known() ||
                o.count(RosterLine::Changed) != s.movers() || o.count(RosterLine::Missing) != s.leavers() ||
                o.count(RosterLine::Error) != 0)
                qFatal("preview: %s", qPrintable(o.summary().join(QLatin1Char(' '))));
            timed(apply, [&] {
                RosterImport roster(db.connection());
                roster.setFieldOfColumn(kFields);
                roster.setSkipFirstRow(true);
                o = roster.apply(readRoster(path));
            });
            const int readers =
                db.connection().scalar(QStringLiteral("SELECT COUNT(*) FROM Readers_tab")).toInt();
            if (readers != s.rows + s.leavers())
                qFatal("apply left %d readers", readers);
        }
        {
            bench::BenchDatabase db(kind, server);
            fillLibrary(db.connection(), s);
            int written = 0;
            timed(import, [&] {
                const ImportTable table = readRoster(path);
                auto target = ImportTarget::Create(ImportTargetKind::Readers);
                target->setImportFields(kFields);
                if (!target->Prepare().isEmpty())
                    qFatal("prepare failed");
                ImportRun r(*target);
                r.begin();
                for (qsizetype i = 1; i < table.rows.size(); ++i)
                    r.importRow(MakeImportPairs(table.rows.at(i), kFields));
                r.finish();
                written = r.count(ImportRecordState::Success);
            });
            if (written != s.rows - s.known())
                qFatal("plain import wrote %d rows", written);
        }
        std::printf("%-14s run %d: preview %.0f ms, apply %.0f ms, plain import %.0f ms\n", name, run + 1,
                    preview.wall.ms.last(), apply.wall.ms.last(), import.wall.ms.last());
    }
    char what[64];
    std::snprintf(what, sizeof what, "roster preview %d rows", s.rows);
    print(name, what, preview, 2000);
    std::snprintf(what, sizeof what, "roster apply %d rows", s.rows);
    print(name, what, apply, 5000);
    print(name, "anchor: plain import", import, 0);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    School school;
    school.rows = bench::envInt("DEDIZO_BENCH_ROSTER_ROWS", 3000);
    const int runs = bench::envInt("DEDIZO_BENCH_RUNS", 3);
    currentUser().UserCode = QStringLiteral("Admin");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("roster.csv"));
    writeRoster(path, school);
    measure(DbKind::File, {}, path, school, runs);
    QString server = qEnvironmentVariable("DEDIZO_BENCH_PG");
    if (server.isEmpty())
        server = qEnvironmentVariable("DEDIZO_TEST_PG");
    if (!server.isEmpty())
        measure(DbKind::PostgreSql, server, path, school, runs);
    else
        std::printf("PostgreSQL: no server named (DEDIZO_BENCH_PG)\n");
    return 0;
}
