/*
 * Draws label sheets from a template and a sequence of records. `evaluateExpression` builds an
 * item's text from quoted literals, CorpName, GetBookCodePart calls and field names joined by '+'.
 * `paintBarcode` encodes data with zint and draws its vector rectangles. `renderLabels` walks the
 * records cell by cell and calls `newPage` whenever a page is full. `renderLabelsToPdf` wraps that
 * with a size estimate, a QSaveFile written under a temporary name and a pass mending the PDF's
 * text maps. RecordSource gives records by count and index, so a run need not hold them in a list.
 */
#include "printing/LabelRenderer.h"

#include "printing/BookCodePart.h"
#include "core/pdf/PdfTextMaps.h"

#include <QBuffer>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <functional>
#include <memory>
#include <zint.h>

namespace dedizo::printing {

namespace {

QString fieldValue(const PrintRecord& record, const QString& name)
{
    auto it = record.constFind(name);
    // A field missing from the record reads as empty text.
    return it == record.constEnd() ? QString() : it->toString();
}

// Splits at "+" outside quotes and parentheses.
QStringList splitTerms(const QString& expr)
{
    // Each apostrophe toggles quoting and parentheses are counted outside quotes. Example: "'No.
    // '+[BookCode]+GetBookCodePart(BookCode,1)" splits into "'No.'", "[BookCode]" and
    // "GetBookCodePart(BookCode,1)"; each term is trimmed, so the literal loses its trailing
    // space.
    QStringList terms;
    QString cur;
    bool quoted = false;
    int depth = 0;
    for (QChar c : expr) {
        if (c == u'\'')
            quoted = !quoted;
        else if (!quoted && c == u'(')
            ++depth;
        else if (!quoted && c == u')')
            --depth;
        if (!quoted && depth == 0 && c == u'+') {
            terms << cur.trimmed();
            cur.clear();
        } else {
            cur += c;
        }
    }
    terms << cur.trimmed();
    return terms;
}

int symbologyCode(Symbology s)
{
    switch (s) {
    case Symbology::Code128:
        return BARCODE_CODE128;
    case Symbology::Code39:
        return BARCODE_CODE39;
    case Symbology::Ean13:
        return BARCODE_EANX;
    case Symbology::Qr:
        return BARCODE_QRCODE;
    }
    // Reached only for a value outside the enum; such a value is encoded as Code 128.
    return BARCODE_CODE128;
}

// A picture item's image: the record's own value (an image or stored bytes),
// else the context's picture of the record.
QImage recordPicture(const PrintRecord& record, const QString& field, const RenderContext& ctx)
{
    // An empty field name means the record's `kPictureField`.
    const auto it = record.constFind(field.isEmpty() ? kPictureField : field);
    if (it != record.constEnd()) {
        // A stored QImage is used as it is and stored bytes are decoded. Anything else, or no
        // value, falls back to `ctx.picture`, and to a null image when that is unset.
        if (it->canConvert<QImage>() && it->typeId() == QMetaType::QImage)
            return it->value<QImage>();
        if (it->typeId() == QMetaType::QByteArray)
            return QImage::fromData(it->toByteArray());
    }
    return ctx.picture ? ctx.picture(record) : QImage();
}

// Label text is drawn unshaped: the CJK font's shaped digits are glyphs no character maps to,
// so a PDF's text would lose them (complex scripts are still shaped).
QFont labelFont(double points, bool bold)
{
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setStyleStrategy(QFont::PreferNoShaping);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

} // namespace

QString evaluateExpression(const QString& expression, const PrintRecord& record, const RenderContext& ctx)
{
    // Matches "GetBookCodePart(field, n)" in any letter case: a field name without commas or
    // blanks, optionally in brackets, and a whole number that may be negative.
    static const QRegularExpression call(
        QStringLiteral(R"(^GetBookCodePart\s*\(\s*([^,\s]+)\s*,\s*(-?\d+)\s*\)$)"),
        QRegularExpression::CaseInsensitiveOption);
    QString out;
    for (const QString& term : splitTerms(expression)) {
        // A quoted literal is copied without its quotes; a lone apostrophe is too short and is
        // read as a field name.
        if (term.size() >= 2 && term.startsWith(u'\'') && term.endsWith(u'\'')) {
            out += term.mid(1, term.size() - 2);
        } else if (term.compare(QLatin1String("CorpName"), Qt::CaseInsensitive) == 0) {
            out += ctx.corpName;
        } else if (const auto m = call.match(term); m.hasMatch()) {
            QString f = m.captured(1);
            if (f.startsWith(u'[') && f.endsWith(u']'))
                f = f.mid(1, f.size() - 2);
            // Example: with BookCode "TP312/A", "'Call: '+GetBookCodePart([BookCode],2)" gives
            // "Call: A".
            out += getBookCodePart(fieldValue(record, f), m.captured(2).toInt());
        } else {
            QString f = term;
            // Any other term is a field name, with optional brackets removed, so "[BookCode]" and
            // "BookCode" read the same field.
            if (f.startsWith(u'[') && f.endsWith(u']'))
                f = f.mid(1, f.size() - 2);
            out += fieldValue(record, f);
        }
    }
    return out;
}

bool paintBarcode(QPainter& painter, const QRectF& rect, Symbology symbology, const QString& data,
                  bool showText, double fontPoints, QString* error)
{
    // The deleter frees the zint symbol on every return, including the failure path.
    std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> sym(ZBarcode_Create(), ZBarcode_Delete);
    sym->symbology = symbologyCode(symbology);
    sym->input_mode = UNICODE_MODE;
    // zint draws no human-readable text; for linear codes with `showText` set, Qt draws the data
    // below the bars instead.
    sym->show_hrt = 0;
    sym->output_options |= BARCODE_QUIET_ZONES;
    if (symbology == Symbology::Qr)
        sym->option_1 = 2; // error correction level M
    const QByteArray utf8 = data.toUtf8();
    const int rc = ZBarcode_Encode_and_Buffer_Vector(
        sym.get(), reinterpret_cast<const unsigned char*>(utf8.constData()), int(utf8.size()), 0);
    // Results below ZINT_ERROR are warnings and the code is still drawn.
    if (rc >= ZINT_ERROR || !sym->vector) {
        if (error)
            *error = QStringLiteral("条码“%1”无法编码：%2").arg(data, QString::fromUtf8(sym->errtxt));
        return false;
    }
    const zint_vector* v = sym->vector;
    QRectF area = rect;
    QRectF textRect;
    const bool linear = symbology != Symbology::Qr;
    if (showText && linear) {
        painter.setFont(labelFont(fontPoints, false));
        // The text strip is one font line high at the bottom of `rect`, and the bars take what is
        // left above it.
        const double textHeight = painter.fontMetrics().height();
        textRect = QRectF(rect.left(), rect.bottom() - textHeight, rect.width(), textHeight);
        area.setBottom(textRect.top());
    }
    // zint's vector units are stretched separately in each direction to fill the area. QR uses the
    // smaller scale for both and is centred. Example: area 40×30, symbol 20×20: scale 1.5, offset
    // (40 − 30) / 2 = 5 across.
    double sx = area.width() / v->width, sy = area.height() / v->height;
    double ox = area.left(), oy = area.top();
    if (!linear) { // square modules, centred
        sx = sy = std::min(sx, sy);
        ox += (area.width() - v->width * sx) / 2;
        oy += (area.height() - v->height * sy) / 2;
    }
    // Saved and restored so that the caller's pen and brush come back after the bars.
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (const zint_vector_rect* r = v->rectangles; r; r = r->next)
        if (r->colour == -1 || r->colour == 7)
            painter.drawRect(QRectF(ox + r->x * sx, oy + r->y * sy, r->width * sx, r->height * sy));
    painter.restore();
    if (textRect.isValid())
        painter.drawText(textRect, Qt::AlignHCenter | Qt::AlignVCenter, data);
    return true;
}

RecordSource RecordSource::of(const QList<PrintRecord>& records)
{
    // The lambda holds a reference to `records`, so the source is valid only while that list
    // lives; both callers use it within their own call.
    return RecordSource(records.size(), [&records](qint64 i) { return records.at(i); });
}

bool renderLabels(QPainter& painter, double dpi, const LabelTemplate& t, const QList<PrintRecord>& records,
                  const RenderContext& ctx, int startPosition, const std::function<bool()>& newPage,
                  QString* error)
{
    return renderLabels(painter, dpi, t, RecordSource::of(records), ctx, startPosition, newPage, error);
}

bool renderLabels(QPainter& painter, double dpi, const LabelTemplate& t, const RecordSource& records,
                  const RenderContext& ctx, int startPosition, const std::function<bool()>& newPage,
                  QString* error)
{
    const SheetGeometry& g = t.sheet;
    const double u = dpi / 25.4; // device units per millimetre
    // Point sizes are taken at the device's own resolution: scale them so a
    // 9 pt text is 9 pt on the label at `dpi` (a screen image, a preview).
    const int deviceDpi = painter.device() ? painter.device()->logicalDpiY() : 0;
    const double pointScale = deviceDpi > 0 ? dpi / deviceDpi : 1.0;
    const int perPage = g.labelsPerPage();
    // `cell` is 0-based, so the first record lands in cell `startPosition - 1`.
    int cell = std::clamp(startPosition, 1, perPage) - 1;
    struct Restore
    {
        QPainter& p;
        ~Restore() { p.restore(); }
    } restore{painter};
    painter.save();
    // The calibration is applied inside the save, so it does not outlast the run.
    if (!ctx.calibration.isIdentity())
        ctx.calibration.apply(painter, dpi);
    // The fonts of the text items, made once for the run rather than per label.
    QList<QFont> fonts;
    // One font per item, text or not, so `fonts.at(itemIndex)` lines up with `t.items`.
    for (const LabelItem& it : t.items)
        fonts << labelFont(it.fontSize * pointScale, it.bold);
    for (qint64 index = 0; index < records.count; ++index) {
        const PrintRecord record = records.at(index);
        // `newPage` is called only before a record that needs a new page, never after the last
        // one, so no blank page trails. A `false` from it stops the run.
        if (cell >= perPage) {
            cell = 0;
            if (!newPage())
                return false;
        }
        const double lx = g.cellX(cell) * u, ly = g.cellY(cell) * u;
        QImage picture;
        bool pictureRead = false;
        for (qsizetype itemIndex = 0; itemIndex < t.items.size(); ++itemIndex) {
            const LabelItem& it = t.items.at(itemIndex);
            const QRectF r(lx + it.x * u, ly + it.y * u, it.w * u, it.h * u);
            switch (it.type) {
            case ItemType::Text: {
                // A non-empty expression takes precedence over the plain field.
                const QString text = it.expression.isEmpty() ? fieldValue(record, it.field)
                                                             : evaluateExpression(it.expression, record, ctx);
                painter.setFont(fonts.at(itemIndex));
                painter.setPen(Qt::black);
                int flags = int(it.align) | Qt::AlignVCenter;
                if (it.wrap)
                    flags |= Qt::TextWordWrap;
                // A line too long for its box ends in "…" instead of running into the next label.
                const QString shown =
                    it.wrap ? text : painter.fontMetrics().elidedText(text, Qt::ElideRight, int(r.width()));
                painter.drawText(r, flags, shown);
                break;
            }
            case ItemType::Barcode: {
                const QString data = it.expression.isEmpty() ? fieldValue(record, it.field)
                                                             : evaluateExpression(it.expression, record, ctx);
                // Empty data draws no barcode and is no error, but a failed encoding stops the
                // whole run with the message in `error`.
                if (!data.isEmpty() && !paintBarcode(painter, r, it.symbology, data, it.showText,
                                                     it.fontSize * pointScale, error))
                    return false;
                break;
            }
            case ItemType::Line:
                painter.setPen(QPen(Qt::black, it.penWidth * u));
                // A line runs from (x, y) to (x2, y2) inside the cell; its width and height are
                // not used.
                painter.drawLine(QPointF(lx + it.x * u, ly + it.y * u),
                                 QPointF(lx + it.x2 * u, ly + it.y2 * u));
                break;
            case ItemType::Rect:
                painter.setPen(QPen(Qt::black, it.penWidth * u));
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(r);
                break;
            case ItemType::Picture: {
                // The picture is read once per record and shared by every picture item of the
                // label, all of which use the field of the first one.
                if (!pictureRead) {
                    pictureRead = true;
                    picture = recordPicture(record, it.field, ctx);
                }
                if (picture.isNull())
                    break;
                // Scaled to fit with its aspect kept and centred. Example: a 200×100 image in a
                // 40×40 box is drawn 40×20, 10 down from the top.
                const QSizeF fit = QSizeF(picture.size()).scaled(r.size(), Qt::KeepAspectRatio);
                const QRectF target(r.left() + (r.width() - fit.width()) / 2,
                                    r.top() + (r.height() - fit.height()) / 2, fit.width(), fit.height());
                painter.save();
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                painter.drawImage(target, picture);
                painter.restore();
                break;
            }
            }
        }
        ++cell;
    }
    return true;
}

bool renderLabelsToPdf(const QString& pdfPath, const LabelTemplate& t, const QList<PrintRecord>& records,
                       const RenderContext& ctx, int startPosition, int dpi, QString* error)
{
    // This overload sets no progress callback.
    PdfRun run;
    run.startPosition = startPosition;
    run.dpi = dpi;
    return renderLabelsToPdf(pdfPath, t, RecordSource::of(records), ctx, run, error);
}

namespace {

void setUpPdf(QPdfWriter& writer, const LabelTemplate& t, int dpi)
{
    writer.setResolution(dpi);
    // The page is the sheet's size in millimetres with no margins, so cell positions measure from
    // the paper's edge.
    writer.setPageSize(QPageSize(QSizeF(t.sheet.pageWidth, t.sheet.pageHeight), QPageSize::Millimeter));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setCreator(QStringLiteral("DedIzo"));
}

// Writes `pages` pages of the records from `first` on into memory, the first page from cell
// `startPosition`; the PDF's size, or -1.
qint64 trialSize(const LabelTemplate& t, const RecordSource& records, qint64 first, int startPosition,
                 const RenderContext& ctx, int dpi, int pages)
{
    const int perPage = t.sheet.labelsPerPage();
    // The first page loses the cells before `startPosition`, and the part is cut at the end of the
    // records.
    const qint64 cells = qint64(pages) * perPage - (std::clamp(startPosition, 1, perPage) - 1);
    const RecordSource part(std::min(records.count - first, cells),
                            [&records, first](qint64 i) { return records.at(first + i); });
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        setUpPdf(writer, t, dpi);
        QPainter painter;
        if (!painter.begin(&writer) ||
            !renderLabels(painter, dpi, t, part, ctx, startPosition, [&] { return writer.newPage(); }))
            return -1;
        painter.end();
    }
    // The size is read after the painter has ended, when the PDF in the buffer is complete.
    return buffer.size();
}

// Refuses a run whose PDF would be too large for one file. The size is estimated from the
// first two pages and the last one (labels further on may carry longer numbers); runs of a
// few hundred pages are never near the limit and are not estimated.
bool checkPdfSize(const LabelTemplate& t, const RecordSource& records, const RenderContext& ctx,
                  const PdfRun& run, QString* error)
{
    const int perPage = t.sheet.labelsPerPage();
    const int skipped = std::clamp(run.startPosition, 1, perPage) - 1;
    // Pages are counted with the skipped cells. Example: perPage 40, startPosition 5, 20000
    // records: (20000 + 4 + 39) / 40 = 501 pages, so the size is estimated.
    const qint64 pages = (records.count + skipped + perPage - 1) / perPage;
    if (pages <= 500)
        return true;
    const qint64 one = trialSize(t, records, 0, run.startPosition, ctx, run.dpi, 1);
    const qint64 two = trialSize(t, records, 0, run.startPosition, ctx, run.dpi, 2);
    // The last page is measured as a full page of the final records, starting at cell 1.
    const qint64 last = trialSize(t, records, records.count - perPage, 1, ctx, run.dpi, 1);
    if (one < 0 || two < 0 || last < 0)
        return true;                                         // the run itself reports what fails
    // One page is fixed + p and two are fixed + 2p, so 2·one − two leaves fixed. Example: one 60
    // 000, two 100 000: fixed 20 000.
    const qint64 fixed = std::max<qint64>(0, 2 * one - two); // what a PDF of no pages takes
    // The larger of the second page's cost and the last page's cost, at least 1. Same example with
    // last 55 000: max(40 000, 35 000) = 40 000 a page.
    const qint64 perPageBytes = std::max({qint64(1), two - one, last - fixed});
    const qint64 estimate = fixed + pages * perPageBytes;
    const qint64 limit = kMaxPdfBytes / 20 * 19; // some room for pages that come out larger
    if (estimate <= limit)
        return true;
    // The labels that fit: whole pages under the limit times `perPage`, less the cells skipped on
    // the first page.
    const qint64 mostLabels = (limit - fixed) / perPageBytes * perPage - skipped;
    if (error)
        *error = QStringLiteral(
                     "%1 个标签约需 %2 MB，超过一个 PDF 文件所能容纳的 %3 MB；请分批打印，每批不超过 %4 个。")
                     .arg(records.count)
                     .arg(estimate / 1'000'000)
                     .arg(kMaxPdfBytes / 1'000'000)
                     .arg(mostLabels);
    return false;
}

} // namespace

bool renderLabelsToPdf(const QString& pdfPath, const LabelTemplate& t, const RecordSource& records,
                       const RenderContext& ctx, const PdfRun& run, QString* error)
{
    if (!checkPdfSize(t, records, ctx, run, error))
        return false;
    // Written under a temporary name and renamed when complete: a run that is
    // stopped half-way leaves no empty or partial PDF under the chosen name.
    QSaveFile file(pdfPath);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("无法写入 %1：%2").arg(pdfPath, file.errorString());
        return false;
    }
    bool ok = false;
    {
        QPdfWriter writer(&file);
        setUpPdf(writer, t, run.dpi);
        QPainter painter;
        if (!painter.begin(&writer)) {
            if (error)
                *error = QStringLiteral("无法写入 %1。").arg(pdfPath);
        } else {
            const int perPage = t.sheet.labelsPerPage();
            // `done` starts at what the first page holds, so each progress call reports the
            // records placed before the next page begins.
            qint64 done =
                std::min<qint64>(records.count, perPage - (std::clamp(run.startPosition, 1, perPage) - 1));
            bool tooLarge = false;
            const auto nextPage = [&] {
                if (run.progress)
                    run.progress(done, records.count);
                done = std::min(records.count, done + perPage);
                // Each page reaches the file when the next begins.
                if (file.size() > kMaxPdfBytes) {
                    tooLarge = true;
                    return false;
                }
                return writer.newPage();
            };
            ok = renderLabels(painter, run.dpi, t, records, ctx, run.startPosition, nextPage, error);
            // A stop for size replaces the message with one asking for smaller batches.
            if (tooLarge && error)
                *error = QStringLiteral("PDF 文件超过 %1 MB，请分批打印。").arg(kMaxPdfBytes / 1'000'000);
            painter.end();
            // The final call reports the whole run only when it succeeded.
            if (ok && run.progress)
                run.progress(records.count, records.count);
        }
    }
    // A write error on the file during the run also counts as failure.
    ok = ok && file.error() == QFileDevice::NoError;
    if (!ok) {
        file.cancelWriting(); // the temporary file goes, nothing appears under the name
        return false;
    }
    // `commit` puts the finished file under the chosen name.
    if (!file.commit()) {
        if (error)
            *error = QStringLiteral("无法写入 %1：%2").arg(pdfPath, file.errorString());
        return false;
    }
    // The text maps are mended in place: a stop here leaves a complete PDF.
    if (!pdf::mendPdfTextMaps(pdfPath, error)) {
        // If mending fails, the committed file is deleted, so no PDF is left under the name.
        QFile::remove(pdfPath);
        return false;
    }
    return true;
}

} // namespace dedizo::printing
