// 1,000 Code 128 barcode labels (library name + barcode) to a PDF of A4 label
// sheets; the anchor is the same sheets with the text only, no barcodes.
#include "printing/LabelRenderer.h"
#include "printing/PrintSeries.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdio>

using namespace dedizo::printing;

// Times the same 1,000 records rendered to PDF twice: with the text-only template, then with the
// barcode added. It exits with 1 when the barcode run exceeds 5,000 ms.
int main(int argc, char** argv)
{
    // Falls back to the offscreen platform so the benchmark runs without a display, unless a
    // platform is already chosen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    LabelTemplate t;
    t.sheet = {210, 297, 7, 15, 63.5, 38.1, 3, 7, 2.5, 0};
    LabelItem title;
    title.type = ItemType::Text;
    title.x = 3, title.y = 2, title.w = 57.5, title.h = 6;
    title.expression = QStringLiteral("CorpName");
    LabelItem bar;
    bar.type = ItemType::Barcode;
    bar.x = 3, bar.y = 9, bar.w = 57.5, bar.h = 26;
    bar.field = QStringLiteral("BookBarCode");
    t.items << title;
    // The copy is taken before the barcode item is added, so t stays the text-only anchor.
    LabelTemplate withBarcode = t;
    withBarcode.items << bar;

    QList<PrintRecord> records;
    for (const QString& v : barcodeSeries({"A", "", "000001", "1"}, 1000).values)
        records << PrintRecord{{"BookBarCode", v}};
    QTemporaryDir dir;
    const RenderContext ctx{QStringLiteral("市图书馆")};
    auto timed = [&](const LabelTemplate& tpl, const char* name) {
        QElapsedTimer timer;
        timer.start();
        QString error;
        // A rendering error is printed, but the elapsed time is still returned and reported.
        if (!renderLabelsToPdf(dir.filePath(name), tpl, records, ctx, 1, 600, &error))
            std::fprintf(stderr, "%s\n", qPrintable(error));
        return timer.elapsed();
    };
    const qint64 anchor = timed(t, "anchor.pdf");
    const qint64 labels = timed(withBarcode, "labels.pdf");
    std::printf("anchor: 1000 text-only labels to PDF: %lld ms\n", static_cast<long long>(anchor));
    std::printf("1000 Code 128 barcode labels to PDF: %lld ms (goal <= 5000 ms)\n",
                static_cast<long long>(labels));
    return labels <= 5000 ? 0 : 1;
}
