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

// The records of a run, handed out one at a time: a run of a million generated labels holds
// one record at a time instead of a list of them.
struct RecordSource
{
    // No default and explicit, so that {} or {record} at a call still means a list of records.
    explicit RecordSource(qint64 n, std::function<PrintRecord(qint64)> record)
        : count(n), at(std::move(record))
    {
    }

    qint64 count;
    std::function<PrintRecord(qint64)> at;

    static RecordSource of(const QList<PrintRecord>& records); // the list must outlive the source
};

// How a PDF run goes: the first record goes to cell startPosition (1-based) of the first
// page; progress, when set, hears the count of labels written after each page.
struct PdfRun
{
    int startPosition = 1;
    int dpi = 600;
    std::function<void(qint64 done, qint64 total)> progress = nullptr;
};

// The largest PDF file written: Qt's PDF writer keeps file offsets in 32-bit integers, so a
// file of 2 GiB or more would be damaged.
inline constexpr qint64 kMaxPdfBytes = 2'000'000'000;

// Lays the records onto label sheets row by row, the first record going to
// cell startPosition (1-based) of the first page, and writes a PDF.
bool renderLabelsToPdf(const QString& pdfPath, const LabelTemplate& t, const QList<PrintRecord>& records,
                       const RenderContext& ctx, int startPosition = 1, int dpi = 600,
                       QString* error = nullptr);

// The same, page after page onto the file with memory independent of the count. A run whose
// PDF would pass kMaxPdfBytes (estimated from its first pages) is refused before anything is
// written, naming the most labels one file takes; a failed run leaves no file behind.
bool renderLabelsToPdf(const QString& pdfPath, const LabelTemplate& t, const RecordSource& records,
                       const RenderContext& ctx, const PdfRun& run, QString* error = nullptr);

// Paints the records onto a painter whose device is already set up; newPage
// is called between pages. Unit: device pixels at dpi.
bool renderLabels(QPainter& painter, double dpi, const LabelTemplate& t, const QList<PrintRecord>& records,
                  const RenderContext& ctx, int startPosition, const std::function<bool()>& newPage,
                  QString* error = nullptr);
bool renderLabels(QPainter& painter, double dpi, const LabelTemplate& t, const RecordSource& records,
                  const RenderContext& ctx, int startPosition, const std::function<bool()>& newPage,
                  QString* error = nullptr);

} // namespace dedizo::printing
