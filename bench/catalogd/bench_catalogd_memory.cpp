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

using dedizo::bench::Figures;

namespace {

const QString kFixture = QStringLiteral(DEDIZO_TEST_DATA_DIR "/marc/bnu_cnmarc.gbk.iso");

// The n-th generated ISBN-10, "7-1ddd-dddd-c" (13 characters like the records' own).
QByteArray isbn10(int n)
{
    const QByteArray d = QByteArray::number(100000000 + n).right(8);
    const QByteArray digits = "7" + d;
    int sum = 0;
    for (int i = 0; i < 9; ++i)
        sum += (10 - i) * (digits[i] - '0');
    const int check = (11 - sum % 11) % 11;
    return "7-" + d.left(4) + "-" + d.mid(4) + "-" +
           (check == 10 ? QByteArray("X") : QByteArray::number(check));
}

// The fixture's records as raw ISO 2709 and their ISBN texts.
struct Template
{
    QByteArray raw;
    QByteArray isbn;
};

QList<Template> templates()
{
    QFile f(kFixture);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(kFixture));
    QList<Template> out;
    for (const QByteArray& r : f.readAll().split('\x1D')) {
        if (r.size() < 30)
            continue;
        const qsizetype at = r.indexOf("\x1F"
                                       "a7-");
        if (at < 0)
            qFatal("a fixture record without an ISBN");
        out.append({r + '\x1D', r.mid(at + 2, 13)});
    }
    return out;
}

// n records, each a fixture record whose ISBN is replaced (same length, so the directory holds).
QByteArray isoFile(const QList<Template>& ts, int n)
{
    QByteArray file;
    file.reserve(qsizetype(n) * ts[0].raw.size());
    for (int i = 0; i < n; ++i) {
        QByteArray r = ts[i % ts.size()].raw;
        r.replace(ts[i % ts.size()].isbn, isbn10(i));
        file += r;
    }
    return file;
}

// A line of /proc/PID/status in kilobytes.
double statusKb(qint64 pid, const char* name)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(qsizetype(strlen(name)) + 1).trimmed().split(' ').value(0).toDouble();
    }
    return 0;
}

double processSeconds(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = f.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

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
    const int count = qEnvironmentVariableIsSet("DEDIZO_BENCH_CATALOG_LOAD")
                          ? qEnvironmentVariableIntValue("DEDIZO_BENCH_CATALOG_LOAD")
                          : 100000;
    const int runs = std::max(1, qEnvironmentVariableIsSet("DEDIZO_BENCH_RUNS")
                                     ? qEnvironmentVariableIntValue("DEDIZO_BENCH_RUNS")
                                     : 3);
    const QString service = qEnvironmentVariableIsSet("DEDIZO_BENCH_CATALOGD")
                                ? qEnvironmentVariable("DEDIZO_BENCH_CATALOGD")
                                : QStringLiteral(DEDIZO_CATALOGD);
    const QString yaz = QStandardPaths::findExecutable(QStringLiteral("yaz-marcdump"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("catalog.iso"));
    {
        QFile f(path);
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
        while (!listening.match(QString::fromUtf8(out)).hasMatch() && catalogd.waitForReadyRead(300000))
            out += catalogd.readAllStandardOutput();
        wall.ms << t.nsecsElapsed() / 1e6;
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
            p.setStandardOutputFile(QProcess::nullDevice());
            const double before = childrenSeconds();
            t.restart();
            p.start(yaz, {QStringLiteral("-f"), QStringLiteral("gbk"), QStringLiteral("-t"),
                          QStringLiteral("utf-8"), path});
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
        std::printf("  speed ratio yaz/ours (goal >= 0.5): wall %.2f, processor %.2f (medians)\n",
                    yazWall.median() / wall.median(), yazCpu.median() / cpu.median());
    }
    return 0;
}
