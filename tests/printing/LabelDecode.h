#pragma once

// Reads rendered labels back: pdftoppm rasterises the PDF, each label cell is
// cropped and zbarimg decodes what is printed in it.
#include "printing/LabelTemplate.h"
#include "tests/support/RequiredTools.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace dedizo::test {

using printing::SheetGeometry;

// Rasterises every page of pdf at dpi, crops each used label cell and
// decodes it with zbarimg; returns one decoded text per cell ("" if none).
inline QStringList decodeCells(const QString& dir, const QString& pdf, const SheetGeometry& g, int firstCell,
                               int count, int dpi = 300)
{
    QProcess p;
    p.start(QStringLiteral("pdftoppm"), {"-r", QString::number(dpi), "-gray", "-png", pdf, dir + "/page"});
    if (!p.waitForFinished(300000) || p.exitCode() != 0)
        return {};
    QDir d(dir);
    const QStringList pages = d.entryList({"page*.png"}, QDir::Files, QDir::Name);
    const double u = dpi / 25.4;
    QStringList crops;
    int cell = firstCell;
    int page = 0;
    QImage img;
    for (int i = 0; i < count; ++i, ++cell) {
        if (cell >= g.labelsPerPage()) {
            cell = 0;
            ++page;
        }
        if (img.isNull() || i == 0 || cell == 0)
            img.load(d.filePath(pages.value(page)));
        const QRect r(int(g.cellX(cell) * u), int(g.cellY(cell) * u), int(g.labelWidth * u),
                      int(g.labelHeight * u));
        const QString name = d.filePath(QStringLiteral("cell%1.png").arg(i, 5, 10, QLatin1Char('0')));
        img.copy(r).save(name);
        crops << name;
    }
    QStringList results;
    for (const QString& c : crops) { // one file at a time, so a miss keeps the order
        QProcess z;
        z.start(QStringLiteral("zbarimg"), {"-q", "--raw", c});
        z.waitForFinished(60000);
        results << QString::fromUtf8(z.readAllStandardOutput()).trimmed();
    }
    return results;
}

inline bool haveDecodingTools()
{
    return haveTools({QStringLiteral("pdftoppm"), QStringLiteral("zbarimg")});
}

// Every symbol zbarimg finds in one image file, one text per symbol.
inline QStringList decodeImage(const QString& file)
{
    QProcess z;
    z.start(QStringLiteral("zbarimg"), {"-q", "--raw", file});
    z.waitForFinished(60000);
    return QString::fromUtf8(z.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// Rasterises page `page` (0-based) of pdf at dpi.
inline QImage pdfPage(const QString& dir, const QString& pdf, int page, int dpi = 300)
{
    QProcess p;
    const QString prefix = QDir(dir).filePath(QStringLiteral("p%1").arg(page));
    p.start(QStringLiteral("pdftoppm"), {"-r", QString::number(dpi), "-f", QString::number(page + 1), "-l",
                                         QString::number(page + 1), "-png", "-singlefile", pdf, prefix});
    if (!p.waitForFinished(300000) || p.exitCode() != 0)
        return {};
    return QImage(prefix + QStringLiteral(".png"));
}

// The text pdftotext reads from pdf, laid out as printed.
inline QString pdfText(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {"-layout", pdf, "-"});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace dedizo::test

// Ends the running test when pdftoppm or zbarimg is missing (a failure when CI is set).
#define DEDIZO_REQUIRE_DECODING_TOOLS()                                                                      \
    DEDIZO_REQUIRE_TOOL(::dedizo::test::haveDecodingTools(),                                                 \
                        QStringLiteral("pdftoppm or zbarimg (poppler-utils, zbar-tools)"))
