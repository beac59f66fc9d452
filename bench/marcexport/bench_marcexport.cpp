// MARC export of a library's titles with their copies: 100,000 titles with
// 3 copies each (default; DEDIZO_BENCH_TITLES or the first argument) from the
// file database into ISO 2709 (CNMARC) and MARCXML. The anchor, from the same
// run: yaz-marcdump reading the written ISO 2709 file and writing it again
// as ISO 2709 and as MARCXML (the same records through YAZ's own code).
//
// Usage: bench_marcexport [titles]
#include "acquisition/marcexport/MarcExport.h"
#include "bench/support/BenchDatabase.h"
#include "bench/support/BenchFigures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

using namespace dedizo;

namespace {

void fill(Connection& c, int titles)
{
    // series(n) gives a WITH clause whose counter i runs from 1 to n, so each INSERT below makes
    // all its rows in one statement. The CAST makes i a BIGINT from the first row on.
    auto series = [](int n) {
        return QStringLiteral("WITH RECURSIVE n(i) AS (SELECT CAST(1 AS BIGINT) UNION ALL SELECT i + 1 FROM "
                              "n WHERE i < %1) ")
            .arg(n);
    };
    inTransaction(c, [&] {
        // One title per i. For example, i = 42 gives ISBN '978750' || 1000042 = '9787501000042',
        // and i = 12345 gives price (12345 % 9000) / 100.0 = 33.45. TotalCount is 3 to match the
        // three copies made next.
        c.execute(
            series(titles) +
            QStringLiteral(
                "INSERT INTO Books_tab (ISBNISSN, BookName, Author, Publisher, PublishPlace, "
                "PublishDate, BookType, CateCode, BookPrice, Keywords, TotalCount) SELECT "
                "'978750' || (1000000 + i), '书名 ' || i, '著者 ' || (i % 5000), '出版社 ' || (i % 300), "
                "'北京', '2020', '图书', 'I' || (i % 900), (i % 9000) / 100.0, '主题 ' || (i % 700), "
                "3 FROM n"));
        // ((i - 1) / 3) + 1 puts copies 1 to 3 on BookID 1, copies 4 to 6 on BookID 2, and so on.
        // The copies therefore land on BookIDs 1 to titles.
        c.execute(series(titles * 3) +
                  QStringLiteral(
                      "INSERT INTO Copies_tab (BookID, BookBarCode, BookState, BookRoom, BookCode, Price) "
                      "SELECT ((i - 1) / 3) + 1, 'B' || i, '在架', '一室', 'I' || (i % 900) || '/' || i, "
                      "12.5 FROM n"));
    });
}

// Opening the file, the export and closing it all fall inside the timing, so flushing the last
// bytes to disk is counted. The export's record count comes back through records and the time in
// seconds as the result.
double exportTo(Connection& c, const QString& file, MarcOutputFormat format, qint64* records)
{
    QElapsedTimer t;
    t.start();
    QFile out(file);
    out.open(QIODevice::WriteOnly);
    MarcExportRequest request;
    request.format = format;
    *records = exportMarc(c, request, out).records;
    out.close();
    return double(t.nsecsElapsed()) / 1e9;
}

// Times one yaz-marcdump run from process start to exit. Its standard output goes to the null
// device, so writing a result file is not part of the anchor's time.
double yaz(const QStringList& args)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(QStringLiteral("yaz-marcdump"), args);
    p.waitForFinished(-1);
    return double(t.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The first argument wins over DEDIZO_BENCH_TITLES; an argument that is not a number gives 0
    // titles.
    const int titles =
        argc > 1 ? QString::fromLatin1(argv[1]).toInt() : bench::envInt("DEDIZO_BENCH_TITLES", 100000);
    bench::BenchDatabase db;
    fill(db.connection(), titles);
    QTemporaryDir dir;
    const QString iso = dir.filePath(QStringLiteral("out.iso"));
    qint64 records = 0;
    std::printf("marc-export: %d titles, %d copies\n", titles, titles * 3);
    // The ISO 2709 export runs first because both yaz-marcdump anchors read the file it writes.
    const double isoSeconds = exportTo(db.connection(), iso, MarcOutputFormat::Iso2709, &records);
    std::printf("  %-40s %8.2f s  (%lld records)   %-34s %8.2f s\n", "CNMARC ISO 2709", isoSeconds, records,
                "yaz-marcdump ISO 2709 -> ISO 2709", yaz({"-i", "marc", "-o", "marc", iso}));
    // records is overwritten with the MARCXML run's own count.
    const double xmlSeconds = exportTo(db.connection(), dir.filePath(QStringLiteral("out.xml")),
                                       MarcOutputFormat::MarcXml, &records);
    std::printf("  %-40s %8.2f s  (%lld records)   %-34s %8.2f s\n", "CNMARC MARCXML", xmlSeconds, records,
                "yaz-marcdump ISO 2709 -> MARCXML", yaz({"-i", "marc", "-o", "marcxml", iso}));
    return 0;
}
