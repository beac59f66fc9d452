/*
 * Stores a per-printer offset and scale in an ini section and turns them into a painter transform.
 * It also draws a test page of rulers and framed label cells, so a print can be measured against a
 * sheet. Keys are built from the trimmed printer name, and scales outside 0.5 to 2 become 1 on
 * both load and save. renderCalibrationPageToPdf applies the calibration before painting the page
 * at 600 dpi, so the PDF itself carries the correction its caption states.
 */
#include "printing/PrinterCalibration.h"

#include "core/IniFile.h"

#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>

namespace dedizo::printing {

namespace {

const QString kSection = QStringLiteral("PrinterCalibration");

// Characters that would break an ini key or section line become "_": " HP [A] " gives "HP
// _A_.OffsetX".
QString keyOf(const QString& printer, const char* what)
{
    QString name = printer.trimmed();
    static const QRegularExpression bad(QStringLiteral(R"([=\[\]\r\n])"));
    name.replace(bad, QStringLiteral("_"));
    return name + QLatin1Char('.') + QLatin1String(what);
}

// Scales outside a sane band are typing errors, not printer drift.
double sane(double scale)
{
    // The band is inclusive: 2 stays 2, while 2.5 and 0 both become 1.
    return scale >= 0.5 && scale <= 2 ? scale : 1;
}

} // namespace

void PrinterCalibration::apply(QPainter& painter, double dpi) const
{
    // Pixels per millimetre; at 600 dpi, 1 mm is about 23.6 px.
    const double u = dpi / 25.4;
    // Translating before scaling keeps the offset in unscaled millimetres; the scale then acts
    // about the shifted origin.
    painter.translate(offsetX * u, offsetY * u);
    painter.scale(scaleX, scaleY);
}

PrinterCalibration loadPrinterCalibration(const IniFile& ini, const QString& printerName)
{
    PrinterCalibration c;
    c.offsetX = ini.readFloat(kSection, keyOf(printerName, "OffsetX"), 0);
    c.offsetY = ini.readFloat(kSection, keyOf(printerName, "OffsetY"), 0);
    c.scaleX = sane(ini.readFloat(kSection, keyOf(printerName, "ScaleX"), 1));
    c.scaleY = sane(ini.readFloat(kSection, keyOf(printerName, "ScaleY"), 1));
    return c;
}

bool savePrinterCalibration(IniFile& ini, const QString& printerName, const PrinterCalibration& c)
{
    // && stops at the first failed write, leaving the later keys unwritten, and returns false.
    return ini.writeFloat(kSection, keyOf(printerName, "OffsetX"), c.offsetX) &&
           ini.writeFloat(kSection, keyOf(printerName, "OffsetY"), c.offsetY) &&
           ini.writeFloat(kSection, keyOf(printerName, "ScaleX"), sane(c.scaleX)) &&
           ini.writeFloat(kSection, keyOf(printerName, "ScaleY"), sane(c.scaleY));
}

void paintCalibrationPage(QPainter& painter, double dpi, const SheetGeometry& g, const QString& caption)
{
    const double u = dpi / 25.4;
    // The pen, brush and font set below are undone by the restore at the end, so the caller's
    // painter state is kept.
    painter.save();
    QPen thin(Qt::black, 0.1 * u);
    painter.setPen(thin);
    painter.setBrush(Qt::NoBrush);
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPointSizeF(5);
    painter.setFont(font);

    // Rulers: a tick every millimetre, longer every 5, numbered every 10.
    for (int mm = 0; mm <= int(g.pageWidth); ++mm) {
        const double len = mm % 10 == 0 ? 5 : mm % 5 == 0 ? 3 : 1.5;
        painter.drawLine(QPointF(mm * u, 0), QPointF(mm * u, len * u));
        if (mm % 10 == 0 && mm > 0)
            painter.drawText(QRectF((mm - 5) * u, 5 * u, 10 * u, 3 * u), Qt::AlignCenter,
                             QString::number(mm));
    }
    for (int mm = 0; mm <= int(g.pageHeight); ++mm) {
        const double len = mm % 10 == 0 ? 5 : mm % 5 == 0 ? 3 : 1.5;
        painter.drawLine(QPointF(0, mm * u), QPointF(len * u, mm * u));
        if (mm % 10 == 0 && mm > 0)
            painter.drawText(QRectF(5.5 * u, (mm - 1.5) * u, 8 * u, 3 * u), Qt::AlignLeft | Qt::AlignVCenter,
                             QString::number(mm));
    }

    // A quarter of the label height in points, kept within 4 to 12: a 30 mm label gets 7.5, a 10
    // mm label 4.
    font.setPointSizeF(std::clamp(g.labelHeight / 4, 4.0, 12.0));
    painter.setFont(font);
    for (int cell = 0; cell < g.labelsPerPage(); ++cell) {
        const QRectF r(g.cellX(cell) * u, g.cellY(cell) * u, g.labelWidth * u, g.labelHeight * u);
        painter.setPen(QPen(Qt::black, 0.2 * u));
        painter.drawRect(r);
        painter.setPen(thin);
        const QPointF c = r.center();
        painter.drawLine(QPointF(c.x() - 3 * u, c.y()), QPointF(c.x() + 3 * u, c.y()));
        painter.drawLine(QPointF(c.x(), c.y() - 3 * u), QPointF(c.x(), c.y() + 3 * u));
        // Cell numbers are 1-based and inset 1 mm from the frame's corner.
        painter.drawText(r.adjusted(u, u, -u, -u), Qt::AlignLeft | Qt::AlignTop, QString::number(cell + 1));
    }
    if (!caption.isEmpty()) {
        font.setPointSizeF(7);
        painter.setFont(font);
        // The caption starts 15 mm in and 8 mm down, clear of the left ruler's numbers and below
        // the top ruler's numbers, which end at 8 mm.
        painter.drawText(QRectF(15 * u, 8 * u, (g.pageWidth - 20) * u, 5 * u),
                         Qt::AlignLeft | Qt::AlignVCenter, caption);
    }
    painter.restore();
}

bool renderCalibrationPageToPdf(const QString& pdfPath, const SheetGeometry& sheet,
                                const PrinterCalibration& calibration, QString* error)
{
    const int dpi = 600;
    // Written under a temporary name and renamed when complete: a run that is
    // stopped half-way leaves no empty or partial PDF under the chosen name.
    QSaveFile file(pdfPath);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("无法写入 %1：%2").arg(pdfPath, file.errorString());
        return false;
    }
    QPdfWriter writer(&file);
    writer.setResolution(dpi);
    writer.setPageSize(QPageSize(QSizeF(sheet.pageWidth, sheet.pageHeight), QPageSize::Millimeter));
    // With no margins the painter's origin is the page corner, so ruler 0 is the paper edge.
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setCreator(QStringLiteral("DedIzo"));
    QPainter painter;
    if (!painter.begin(&writer)) {
        // Returning without commit lets QSaveFile discard its temporary file.
        if (error)
            *error = QStringLiteral("无法写入 %1。").arg(pdfPath);
        return false;
    }
    // The transform is set before painting, so everything drawn, caption included, is shifted and
    // scaled.
    calibration.apply(painter, dpi);
    paintCalibrationPage(painter, dpi, sheet,
                         QStringLiteral("打印测试页：偏移 X %1 mm，Y %2 mm；缩放 X %3，Y %4")
                             .arg(calibration.offsetX)
                             .arg(calibration.offsetY)
                             .arg(calibration.scaleX)
                             .arg(calibration.scaleY));
    // The painter is ended before commit, so the PDF is fully written into the file before it is
    // renamed into place.
    painter.end();
    if (!file.commit()) {
        if (error)
            *error = QStringLiteral("无法写入 %1：%2").arg(pdfPath, file.errorString());
        return false;
    }
    return true;
}

} // namespace dedizo::printing
