// Converts 100,000 ISO 2709 records to resources and times it next to yaz-marcdump
// converting the same file to its line form, in the same run.
//   DEDIZO_BENCH_MARC_RECORDS=n (default 100000), DEDIZO_BENCH_RUNS=n (default 3)
#include "acquisition/marc/Iso2709Reader.h"
#include "acquisition/marc/MarcRecord.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace dedizo;

namespace {

int envInt(const char* name, int fallback)
{
    return qEnvironmentVariableIsSet(name) ? qEnvironmentVariableIntValue(name) : fallback;
}

QList<QByteArray> sampleRecords()
{
    QList<QByteArray> records;
    for (const char* name : {"samples-utf8.mrc", "samples-gbk.mrc"}) {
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
    QList<double> read, convert, yaz; // seconds
};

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
    const int records = envInt("DEDIZO_BENCH_MARC_RECORDS", 100000);
    const int runs = std::max(1, envInt("DEDIZO_BENCH_RUNS", 3));
    const QList<QByteArray> samples = sampleRecords();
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
    std::printf("bench_marc: %d ISO 2709 records (%lld bytes, UTF-8 and GBK) from %lld samples, %d runs\n",
                records, static_cast<long long>(file.size()), static_cast<long long>(samples.size()), runs);
    const QString yaz = QStandardPaths::findExecutable(QStringLiteral("yaz-marcdump"));

    Figures figures;
    for (int run = 0; run < runs; ++run) {
        // Reading only: ISO 2709 to line form.
        QElapsedTimer timer;
        timer.start();
        qint64 lines = 0;
        {
            Iso2709Reader reader(readFile(path));
            Marc record;
            while (reader.readNext(record))
                lines += record.size();
        }
        figures.read << timer.nsecsElapsed() / 1e9;

        // The whole conversion, record by record as a file is read: file to resources.
        timer.restart();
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
        if (resources != records)
            qFatal("converted %lld of %d records", static_cast<long long>(resources), records);

        if (!yaz.isEmpty()) {
            QProcess process;
            process.setStandardOutputFile(QProcess::nullDevice());
            process.setStandardErrorFile(QProcess::nullDevice());
            timer.restart();
            process.start(yaz, {QStringLiteral("-i"), QStringLiteral("marc"), QStringLiteral("-o"),
                                QStringLiteral("line"), path});
            if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit) {
                std::printf("yaz-marcdump failed: %s\n", qPrintable(process.errorString()));
                return 1;
            }
            figures.yaz << timer.nsecsElapsed() / 1e9;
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
    if (figures.yaz.isEmpty()) {
        std::printf("yaz-marcdump not found; no outside figure\n");
        return 0;
    }
    line("yaz-marcdump ISO 2709 -> line:", figures.yaz);
    std::printf("ratio yaz/dedizo (above 1: dedizo faster; goal for the conversion >= 0.50):\n"
                "  read only        min %.2f  median %.2f\n"
                "  full conversion  min %.2f  median %.2f\n",
                minOf(figures.yaz) / minOf(figures.read), medianOf(figures.yaz) / medianOf(figures.read),
                minOf(figures.yaz) / minOf(figures.convert),
                medianOf(figures.yaz) / medianOf(figures.convert));
    return 0;
}
