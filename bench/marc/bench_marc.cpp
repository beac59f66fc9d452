// Converts 100,000 ISO 2709 records to resources and times it next to yaz-marcdump
// converting the same file to its line form, in the same run. Each run times all three
// (reading only, the whole conversion, yaz-marcdump) one after the other, by the wall clock
// and by processor time (yaz-marcdump's from the kernel's account of the finished child);
// the ratios are given of the minimums, of the medians and as the median of each run's own
// ratio, which holds best while other work shares the machine.
//   DEDIZO_BENCH_MARC_RECORDS=n (default 100000), DEDIZO_BENCH_RUNS=n (default 7)
//   DEDIZO_BENCH_MARC_SET=samples (default: the sample records, UTF-8 and GBK, one of them
//   MARC 21) or real (the real CNMARC records of a university library, UTF-8 and GBK)
#include "acquisition/marc/Iso2709Reader.h"
#include "acquisition/marc/MarcRecord.h"
#include "bench/support/BenchFigures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>

using namespace dedizo;

namespace {

QList<QByteArray> sampleRecords(bool real)
{
    QList<QByteArray> records;
    static const char* const kSamples[] = {"samples-utf8.mrc", "samples-gbk.mrc"};
    static const char* const kReal[] = {"bnu_cnmarc.utf8.iso", "bnu_cnmarc.gbk.iso"};
    for (const char* name : real ? kReal : kSamples) {
        QFile f(QStringLiteral(DEDIZO_TEST_DATA_DIR "/marc/") + QLatin1String(name));
        if (!f.open(QIODevice::ReadOnly))
            qFatal("cannot read sample %s", name);
        for (const QByteArray& r : f.readAll().split('\x1D')) {
            if (!r.isEmpty())
                records << r + '\x1D';
        }
    }
    return records;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return f.readAll();
}

struct Figures
{
    QList<double> read, convert, yaz;          // wall clock, seconds
    QList<double> readCpu, convertCpu, yazCpu; // processor time, seconds
};

double processSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Processor time of the children that have finished and been waited for.
double childrenSeconds()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double minOf(QList<double> v)
{
    return v.isEmpty() ? 0 : *std::min_element(v.begin(), v.end());
}

double medianOf(QList<double> v)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int records = bench::envInt("DEDIZO_BENCH_MARC_RECORDS", 100000);
    const int runs = std::max(1, bench::envInt("DEDIZO_BENCH_RUNS", 7));
    const bool real = qEnvironmentVariable("DEDIZO_BENCH_MARC_SET") == QLatin1String("real");
    const QList<QByteArray> samples = sampleRecords(real);
    QByteArray file;
    for (int i = 0; i < records; ++i)
        file += samples[i % samples.size()];
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.mrc"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(file) != file.size())
            qFatal("cannot write %s", qPrintable(path));
    }
    std::printf("bench_marc: %d ISO 2709 records (%lld bytes, UTF-8 and GBK) from %lld %s records, %d runs\n",
                records, static_cast<long long>(file.size()), static_cast<long long>(samples.size()),
                real ? "real" : "sample", runs);
    const QString yaz = QStandardPaths::findExecutable(QStringLiteral("yaz-marcdump"));

    Figures figures;
    for (int run = 0; run < runs; ++run) {
        // Reading only: ISO 2709 to line form.
        QElapsedTimer timer;
        timer.start();
        double cpu = processSeconds();
        qint64 lines = 0;
        {
            Iso2709Reader reader(readFile(path));
            Marc record;
            while (reader.readNext(record))
                lines += record.size();
        }
        figures.read << timer.nsecsElapsed() / 1e9;
        figures.readCpu << processSeconds() - cpu;

        // The whole conversion, record by record as a file is read: file to resources.
        timer.restart();
        cpu = processSeconds();
        qint64 resources = 0, priced = 0;
        {
            Iso2709Reader reader(readFile(path));
            Marc record;
            while (reader.readNext(record)) {
                const Resource r = marcToResource(record);
                ++resources;
                priced += r.price.isZero() ? 0 : 1;
            }
        }
        figures.convert << timer.nsecsElapsed() / 1e9;
        figures.convertCpu << processSeconds() - cpu;
        if (resources != records)
            qFatal("converted %lld of %d records", static_cast<long long>(resources), records);

        if (!yaz.isEmpty()) {
            QProcess process;
            process.setStandardOutputFile(QProcess::nullDevice());
            process.setStandardErrorFile(QProcess::nullDevice());
            const double children = childrenSeconds();
            timer.restart();
            process.start(yaz, {QStringLiteral("-i"), QStringLiteral("marc"), QStringLiteral("-o"),
                                QStringLiteral("line"), path});
            if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit) {
                std::printf("yaz-marcdump failed: %s\n", qPrintable(process.errorString()));
                return 1;
            }
            figures.yaz << timer.nsecsElapsed() / 1e9;
            figures.yazCpu << childrenSeconds() - children;
        }
        std::printf(
            "run %d: read %.3f s (%lld lines), ISO 2709 -> TResource %.3f s (%lld priced)%s\n", run + 1,
            figures.read.last(), static_cast<long long>(lines), figures.convert.last(),
            static_cast<long long>(priced),
            figures.yaz.isEmpty()
                ? ""
                : qPrintable(QStringLiteral(", yaz-marcdump %1 s").arg(figures.yaz.last(), 0, 'f', 3)));
    }

    const auto line = [records](const char* what, const QList<double>& v) {
        std::printf("%-36s min %.3f s  median %.3f s  (%.0f records/s at the median)\n", what, minOf(v),
                    medianOf(v), medianOf(v) > 0 ? records / medianOf(v) : 0);
    };
    line("dedizo read ISO 2709 -> lines:", figures.read);
    line("dedizo ISO 2709 -> TResource:", figures.convert);
    line("  processor time:", figures.convertCpu);
    if (figures.yaz.isEmpty()) {
        std::printf("yaz-marcdump not found; no outside figure\n");
        return 0;
    }
    line("yaz-marcdump ISO 2709 -> line:", figures.yaz);
    line("  processor time:", figures.yazCpu);
    // Each run's own ratio: yaz-marcdump and dedizo ran within a second of each other.
    const auto paired = [](const QList<double>& yaz, const QList<double>& ours) {
        QList<double> r;
        for (qsizetype i = 0; i < std::min(yaz.size(), ours.size()); ++i)
            r << (ours[i] > 0 ? yaz[i] / ours[i] : 0);
        return medianOf(r);
    };
    std::printf("ratio yaz/dedizo (above 1: dedizo faster; goal for the conversion >= 0.50):\n"
                "                            of min  of median  median of runs\n"
                "  read only, wall           %5.2f  %9.2f  %14.2f\n"
                "  full conversion, wall     %5.2f  %9.2f  %14.2f\n"
                "  full conversion, processor%5.2f  %9.2f  %14.2f\n",
                minOf(figures.yaz) / minOf(figures.read), medianOf(figures.yaz) / medianOf(figures.read),
                paired(figures.yaz, figures.read), minOf(figures.yaz) / minOf(figures.convert),
                medianOf(figures.yaz) / medianOf(figures.convert), paired(figures.yaz, figures.convert),
                minOf(figures.yazCpu) / minOf(figures.convertCpu),
                medianOf(figures.yazCpu) / medianOf(figures.convertCpu),
                paired(figures.yazCpu, figures.convertCpu));
    return 0;
}
