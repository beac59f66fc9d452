#pragma once

#include "printing/LabelTemplate.h"
#include "printing/PrinterCalibration.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QVariantMap>

#include <functional>

class QPainter;

namespace dedizo::printing {

using PrintRecord = QVariantMap; // field name -> value

struct RenderContext
{
    RenderContext() = default;
    RenderContext(QString corp) : corpName(std::move(corp)) {} // NOLINT: {name} reads well at call sites

    QString corpName; // the library's name, the CorpName variable
    // The printer's offset and scale; set when printing, left as is for
    // previews and PDF files.
    PrinterCalibration calibration;
    // The picture of a record for picture items whose field the record does
    // not hold (the picture store read per record); none when unset.
    std::function<QImage(const PrintRecord&)> picture = nullptr;
};

// Evaluates a text expression: terms joined by "+", each a quoted literal
// ('...'), CorpName, GetBookCodePart(Field, N) or a field name.
QString evaluateExpression(const QString& expression, const PrintRecord& record, const RenderContext& ctx);

// Paints one barcode with libzint's vector output into rect (device units).
// Returns false with error when the data cannot be encoded in that symbology.
bool paintBarcode(QPainter& painter, const QRectF& rect, Symbology symbology, const QString& data,
                  bool showText, double fontPoints, QString* error = nullptr);

// Lays the records onto label sheets row by row, the first record going to
// cell startPosition (1-based) of the first page, and writes a PDF.
bool renderLabelsToPdf(const QString& pdfPath, const LabelTemplate& t, const QList<PrintRecord>& records,
                       const RenderContext& ctx, int startPosition = 1, int dpi = 600,
                       QString* error = nullptr);

// Paints the records onto a painter whose device is already set up; newPage
// is called between pages. Unit: device pixels at dpi.
bool renderLabels(QPainter& painter, double dpi, const LabelTemplate& t, const QList<PrintRecord>& records,
                  const RenderContext& ctx, int startPosition, const std::function<bool()>& newPage,
                  QString* error = nullptr);

} // namespace dedizo::printing
