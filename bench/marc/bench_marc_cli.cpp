// dedizo-cli marc beside yaz-marcdump on the same ISO 2709 files: a MARC 21 mix (the real
// CNMARC records in GBK and UTF-8, the sample records with their MARC 21 one, MARC-8
// records, and every 500th record damaged in its directory) of two sizes, to show that memory
// does not grow with the file. For each: wall and processor time, peak memory, and the
// records printed beside the records yaz-marcdump reads, each figure printed as measured.
//   DEDIZO_BENCH_MARC_RECORDS=n (the larger file, default 40000; the smaller is a quarter),
//   DEDIZO_BENCH_RUNS=n (default 3), DEDIZO_BENCH_CLI=path (another build of dedizo-cli)
#include "bench/support/BenchFigures.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using dedizo::bench::Figures;

namespace {

QList<QByteArray> records(const char* name)
{
    QFile f(QStringLiteral(DEDIZO_TEST_DATA_DIR "/marc/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", name);
    QList<QByteArray> out;
    for (const QByteArray& r : f.readAll().split('\x1D')) {
        if (r.size() > 24)
            out << r + '\x1D';
    }
    return out;
}

QByteArray mix(int count)
{
    QList<QByteArray> all;
    for (const char* name : {"bnu_cnmarc.gbk.iso", "bnu_cnmarc.utf8.iso", "samples-utf8.mrc",
                             "samples-gbk.mrc", "marc8-damaged.mrc"})
        all += records(name);
    QByteArray file;
    for (int i = 0; i < count; ++i) {
        QByteArray r = all[i % all.size()];
        if (i % 500 == 499)
            r.replace(12, 3, "00A"); // the base address
        file += r;
    }
    return file;
}

struct Measure
{
    double wallMs = -1, cpuMs = -1, peakMb = -1;
    QByteArray out;
    int exitCode = -1;
};

// One run under GNU time: its figures from the format line it appends to standard error.
Measure timed(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/time"),
            QStringList{QStringLiteral("-f"), QStringLiteral("@@ %e %U %S %M"), program} + arguments);
    Measure m;
    QByteArray err;
    while (p.state() != QProcess::NotRunning || p.bytesAvailable()) {
        p.waitForReadyRead(100);
        m.out += p.readAllStandardOutput();
        err += p.readAllStandardError();
        if (p.state() == QProcess::NotRunning && !p.bytesAvailable())
            break;
    }
    p.waitForFinished(-1);
    m.out += p.readAllStandardOutput();
    err += p.readAllStandardError();
    m.exitCode = p.exitCode();
    const qsizetype at = err.lastIndexOf("@@ ");
    if (at >= 0) {
        const QList<QByteArray> f = err.mid(at + 3).trimmed().split(' ');
        m.wallMs = f.value(0).toDouble() * 1000;
        m.cpuMs = (f.value(1).toDouble() + f.value(2).toDouble()) * 1000;
        m.peakMb = f.value(3).toDouble() / 1024;
    }
    return m;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int large = dedizo::bench::envInt("DEDIZO_BENCH_MARC_RECORDS", 40000);
    const int runs = std::max(1, dedizo::bench::envInt("DEDIZO_BENCH_RUNS", 3));
    const QString cli = dedizo::bench::envText("DEDIZO_BENCH_CLI", QStringLiteral(DEDIZO_CLI));
    const QString yaz = QStandardPaths::findExecutable(QStringLiteral("yaz-marcdump"));
    if (yaz.isEmpty() || !QFile::exists(QStringLiteral("/usr/bin/time"))) {
        std::printf("bench_marc_cli: yaz-marcdump and /usr/bin/time are needed\n");
        return 1;
    }
    QTemporaryDir dir;
    std::printf("bench_marc_cli: %s, %d runs\n", qPrintable(cli), runs);
    for (const int count : {large / 4, large}) {
        const QString path = dir.filePath(QStringLiteral("mix-%1.mrc").arg(count));
        {
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly) || f.write(mix(count)) < 0)
                qFatal("cannot write %s", qPrintable(path));
        }
        std::printf("%d records (%lld MB):\n", count, static_cast<long long>(QFile(path).size() >> 20));
        std::fflush(stdout);
        Figures wall, cpu, peak, yazWall, yazCpu, yazPeak;
        for (int run = 0; run < runs; ++run) {
            const Measure ours = timed(cli, {QStringLiteral("marc"), path});
            const qsizetype printed = ours.out.count("\n  {\n");
            wall.ms << ours.wallMs;
            cpu.ms << ours.cpuMs;
            peak.ms << ours.peakMb;
            const Measure theirs = timed(yaz, {QStringLiteral("-p"), path});
            const qsizetype read = theirs.out.count("<!-- Record ");
            yazWall.ms << theirs.wallMs;
            yazCpu.ms << theirs.cpuMs;
            yazPeak.ms << theirs.peakMb;
            std::printf(
                "  run %d: dedizo-cli marc %.0f ms (processor %.0f ms), peak %.1f MB, %lld records printed, "
                "exit %d | yaz-marcdump %.0f ms (processor %.0f ms), peak %.1f MB, %lld records read\n",
                run + 1, ours.wallMs, ours.cpuMs, ours.peakMb, static_cast<long long>(printed), ours.exitCode,
                theirs.wallMs, theirs.cpuMs, theirs.peakMb, static_cast<long long>(read));
            std::fflush(stdout);
        }
        std::printf("  min/median: dedizo-cli marc %.0f/%.0f ms, processor %.0f/%.0f ms, peak %.1f/%.1f MB\n"
                    "      anchor: yaz-marcdump   %.0f/%.0f ms, processor %.0f/%.0f ms, peak %.1f/%.1f MB\n",
                    wall.min(), wall.median(), cpu.min(), cpu.median(), peak.min(), peak.median(),
                    yazWall.min(), yazWall.median(), yazCpu.min(), yazCpu.median(), yazPeak.min(),
                    yazPeak.median());
        std::fflush(stdout);
    }
    return 0;
}
