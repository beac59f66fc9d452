// Reads a 100,000-row workbook (8 columns: titles, authors, ISBNs as numbers,
// barcodes as text, prices, dates) and times it next to merely inflating the
// same sheet from the zip; prints the peak memory of the process.
#include "bench/import/BenchWorkbook.h"
#include "import/ImportSourceExcel.h"
#include "import/ZipArchive.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>

using namespace dedizo;
using dedizo::bench::writeWorkbook;

namespace {

constexpr int kRows = 100000;

long peakKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.xlsx"));
    writeWorkbook(path, kRows);
    const long baseKb = peakKb();

    // Anchor: inflating the sheet and the shared strings, nothing parsed.
    QElapsedTimer timer;
    timer.start();
    qint64 bytes = 0;
    {
        ZipReader zip;
        zip.open(path);
        for (const char* part : {"xl/sharedStrings.xml", "xl/worksheets/sheet1.xml"}) {
            QByteArray data;
            zip.read(QString::fromLatin1(part), &data);
            bytes += data.size();
        }
    }
    const qint64 inflateMs = timer.elapsed();

    timer.restart();
    ImportSourceExcel source;
    ImportTable table;
    if (!source.Open(path) || !source.ReadTable(source.TableNames().value(0), &table))
        qFatal("read failed: %s", qPrintable(source.errorText()));
    const qint64 readMs = timer.elapsed();
    std::printf("bench_importsources: %lld rows x %lld columns (%lld XML bytes)\n",
                static_cast<long long>(table.rows.size()), static_cast<long long>(table.columns.size()),
                static_cast<long long>(bytes));
    std::printf("  anchor: inflate only   %6lld ms\n", static_cast<long long>(inflateMs));
    std::printf("  ImportSourceExcel read %6lld ms (%.1fx anchor)\n", static_cast<long long>(readMs),
                inflateMs > 0 ? double(readMs) / double(inflateMs) : 0.0);
    std::printf("  peak memory %ld MB (%ld MB before reading)\n", peakKb() / 1024, baseKb / 1024);
    return table.rows.size() == kRows ? 0 : 1;
}
