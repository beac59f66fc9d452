// The real dedizo-catalogd loading N real CNMARC records (the records of tests/data/marc
// repeated with changed ISBNs, 100,000 by default): the time until it listens, its processor
// time, and its memory resident after loading and at the peak, beside yaz-marcdump reading
// the same file (GBK to UTF-8) in the same run. Goal: <= 1.5 kB resident per record, loading
// at >= 0.5x yaz-marcdump's speed.
//   DEDIZO_BENCH_CATALOG_LOAD=n, DEDIZO_BENCH_RUNS=n (default 3),
//   DEDIZO_BENCH_CATALOGD=path (another build of the service)
#include "bench/support/BenchFigures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

#include "bench/catalogd/GeneratedRecords.h"

using dedizo::bench::Figures;
using namespace dedizo::bench;

namespace {

// A line of /proc/PID/status in kilobytes.
double statusKb(qint64 pid, const char* name)
{
    // Reads the status file of another process by pid. If the process has already exited or the
    // file cannot be opened, the result is 0, so a failed run prints zeros and the program does
    // not stop.
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // Each line has the form "VmRSS:   123456 kB". Because `name` already ends in the colon,
    // skipping strlen(name)+1 characters, trimming and taking the first space-separated token
    // leaves "123456", which becomes 123456.0. If no line matches, the result is 0.
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(qsizetype(strlen(name)) + 1).trimmed().split(' ').value(0).toDouble();
    }
    return 0;
}

// Gives the user plus system processor time, in seconds, that the process has used so far.
double processSeconds(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = f.readAll();
    // The command name in parentheses may contain spaces, so fields are counted from just after
    // the last ')' and its space. Field 0 there is the state (the line's 3rd field), so indexes 11
    // and 12 are the 14th and 15th fields, utime and stime in clock ticks.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// Gives the summed processor time of all waited-for children. The difference of two calls brackets
// one child, but only if that child has been reaped before the second call.
double childrenSeconds()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int count = dedizo::bench::envInt("DEDIZO_BENCH_CATALOG_LOAD", 100000);
    // At least one run, even if the variable is 0 or negative.
    const int runs = std::max(1, dedizo::bench::envInt("DEDIZO_BENCH_RUNS", 3));
    const QString service = dedizo::bench::envText("DEDIZO_BENCH_CATALOGD", QStringLiteral(DEDIZO_CATALOGD));
    // Empty when yaz-marcdump is not on PATH; the anchor runs and its summary lines are then
    // skipped.
    const QString yaz = QStandardPaths::findExecutable(QStringLiteral("yaz-marcdump"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("catalog.iso"));
    {
        QFile f(path);
        // The file is written once and shared by every service run and every yaz-marcdump run; a
        // write failure stops the program.
        if (!f.open(QIODevice::WriteOnly) || f.write(isoFile(templates(), count)) < 0)
            qFatal("cannot write %s", qPrintable(path));
    }
    std::printf("bench_catalogd_memory: %s loading %d records (%lld MB), %d runs\n", qPrintable(service),
                count, static_cast<long long>(QFile(path).size() >> 20), runs);
    std::fflush(stdout);
    Figures wall, cpu, resident, peak, yazWall, yazCpu;
    static const QRegularExpression listening(QStringLiteral("listening on port"));
    for (int run = 0; run < runs; ++run) {
        QProcess catalogd;
        QElapsedTimer t;
        t.start();
        catalogd.start(service, {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--listen"),
                                 QStringLiteral("127.0.0.1"), QStringLiteral("--load"), path});
        QByteArray out;
        // Output is accumulated so that a message split across reads still matches.
        // waitForReadyRead gives up after 300 s or when the process ends, and the figures are then
        // taken anyway.
        while (!listening.match(QString::fromUtf8(out)).hasMatch() && catalogd.waitForReadyRead(300000))
            out += catalogd.readAllStandardOutput();
        wall.ms << t.nsecsElapsed() / 1e6;
        // The pid, processor time, VmRSS and VmHWM are all read while the service is still
        // running, before terminate().
        const qint64 pid = catalogd.processId();
        cpu.ms << processSeconds(pid) * 1000;
        resident.ms << statusKb(pid, "VmRSS:");
        peak.ms << statusKb(pid, "VmHWM:");
        catalogd.terminate();
        catalogd.waitForFinished(10000);
        std::printf("run %d: loaded in %.0f ms (processor %.0f ms), resident %.0f MB (%.2f kB/record), peak "
                    "%.0f MB\n",
                    run + 1, wall.ms.last(), cpu.ms.last(), resident.ms.last() / 1024,
                    resident.ms.last() / count, peak.ms.last() / 1024);
        std::fflush(stdout);
        if (!yaz.isEmpty()) {
            QProcess p;
            // Output is discarded so that the figure covers reading and conversion, not writing to
            // the terminal.
            p.setStandardOutputFile(QProcess::nullDevice());
            const double before = childrenSeconds();
            t.restart();
            p.start(yaz, {QStringLiteral("-f"), QStringLiteral("gbk"), QStringLiteral("-t"),
                          QStringLiteral("utf-8"), path});
            // The wait has no time limit; it must reap the child so that the next
            // childrenSeconds() includes its time.
            p.waitForFinished(-1);
            yazWall.ms << t.nsecsElapsed() / 1e6;
            yazCpu.ms << (childrenSeconds() - before) * 1000;
            std::printf("run %d: yaz-marcdump %.0f ms (processor %.0f ms)\n", run + 1, yazWall.ms.last(),
                        yazCpu.ms.last());
            std::fflush(stdout);
        }
    }
    std::printf("summary (min / median):\n");
    std::printf("  load until listening       %8.0f / %8.0f ms   processor %8.0f / %8.0f ms\n", wall.min(),
                wall.median(), cpu.min(), cpu.median());
    std::printf(
        "  resident after loading     %8.2f / %8.2f kB per record (goal <= 1.5); peak %.0f / %.0f MB\n",
        resident.min() / count, resident.median() / count, peak.min() / 1024, peak.median() / 1024);
    if (!yazWall.ms.isEmpty()) {
        std::printf("  anchor: yaz-marcdump        %8.0f / %8.0f ms   processor %8.0f / %8.0f ms\n",
                    yazWall.min(), yazWall.median(), yazCpu.min(), yazCpu.median());
        // Values at or above 0.5 meet the goal. For example, yaz-marcdump at 400 ms and ours at
        // 800 ms gives 0.50.
        std::printf("  speed ratio yaz/ours (goal >= 0.5): wall %.2f, processor %.2f (medians)\n",
                    yazWall.median() / wall.median(), yazCpu.median() / cpu.median());
    }
    return 0;
}
