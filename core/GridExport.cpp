/*
 * Lists the export formats, reads an export source's rows from a dataset or a model, and writes
 * HTML or tab-separated text itself. exportGrid checks that a source exists, then hands it to the
 * writer for the chosen format. Both text writers go through writeText, which commits a QSaveFile
 * only when the stream stayed sound. The exportdetail helpers serve the spreadsheet writers.
 * classify turns one value into a cell kind with a number or text. columnWidths sizes columns from
 * captions and sample rows. forEachRowSized holds the first rows to get the widths, then passes
 * every row on in order.
 */
#include "core/GridExport.h"

#include "core/Dataset.h"
#include "core/DatasetModel.h"

#include <QAbstractItemModel>
#include <QDateTime>
#include <QSaveFile>
#include <QTextStream>
#include <cmath>
#include <functional>

namespace dedizo {

// Built once, on the first call, and shared by every later caller.
const QList<ExportFormatInfo>& exportFormats()
{
    static const QList<ExportFormatInfo> formats = {
        {ExportFormat::Xls, QStringLiteral("Excel 97-2003 格式"), QStringLiteral(".xls")},
        {ExportFormat::Xlsx, QStringLiteral("Excel 2007 及以上格式"), QStringLiteral(".xlsx")},
        {ExportFormat::Html, QStringLiteral("Html 网页文件"), QStringLiteral(".html")},
        {ExportFormat::Txt, QStringLiteral("文本文件"), QStringLiteral(".txt")},
    };
    return formats;
}

// Linear search; a value not in the list falls back to the first entry, the Xls one.
const ExportFormatInfo& exportFormatInfo(ExportFormat format)
{
    for (const ExportFormatInfo& info : exportFormats()) {
        if (info.format == format)
            return info;
    }
    return exportFormats().first();
}

// Counts the exported columns: the explicit list when given, else every model column, else every
// dataset field when there is no model; with neither model nor dataset and no list it is 0.
int GridExportSource::columnCount() const
{
    if (!model)
        return dataset && columns.isEmpty() ? dataset->fieldCount() : int(columns.size());
    return columns.isEmpty() ? model->columnCount() : int(columns.size());
}

QString GridExportSource::caption(int column) const
{
    // `column` is a position among the exported columns, which the list maps to a model column or
    // dataset field; e.g. columns {3, 1} make column 0 read source column 3.
    const int c = columns.isEmpty() ? column : columns.at(column);
    if (!model)
        return dataset ? dataset->displayLabel(dataset->field(c).name) : QString();
    return model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
}

void GridExportSource::forEachRow(const std::function<bool(const QVariantList&)>& row) const
{
    const int n = columnCount();
    QVariantList cells;
    cells.reserve(n);
    // A dataset, when set, supplies the rows even if a model is set too, and it gets the column
    // list unchanged.
    if (dataset) {
        dataset->forEachRowText(row, columns);
        return;
    }
    if (!model)
        return;
    const int rows = model->rowCount();
    for (int r = 0; r < rows; ++r) {
        // One list is reused for every row, so `row` must copy anything it keeps past the call.
        cells.clear();
        for (int i = 0; i < n; ++i)
            cells << model->index(r, columns.isEmpty() ? i : columns.at(i)).data(Qt::DisplayRole);
        // A false return from `row` ends the walk at once; later rows are not read.
        if (!row(cells))
            return;
    }
}

QString exportCellText(const QVariant& value)
{
    // Dates and times get fixed patterns, e.g. a time of 9:05:03 becomes "09:05:03"; booleans
    // become one of two fixed words; every other type uses QVariant's own text.
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy/MM/dd"));
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("是") : QStringLiteral("否");
    default:
        return value.toString();
    }
}

void fetchAllRows(QAbstractItemModel& model)
{
    // Only top-level rows are fetched, through the invalid root index.
    while (model.canFetchMore(QModelIndex()))
        model.fetchMore(QModelIndex());
}

bool exportGrid(const GridExportSource& source, ExportFormat format, const QString& path, QString* error)
{
    // `error` may be null; every failing path checks it before writing.
    if (!source.model && !source.dataset) {
        if (error)
            *error = QStringLiteral("没有可导出的数据。");
        return false;
    }
    switch (format) {
    case ExportFormat::Xls:
        return exportXls(source, path, error);
    case ExportFormat::Xlsx:
        return exportXlsx(source, path, error);
    case ExportFormat::Html:
        return exportHtml(source, path, error);
    case ExportFormat::Txt:
        return exportTxt(source, path, error);
    }
    // Reached only for a value outside the enum's listed ones; it fails without setting `error`.
    return false;
}

namespace {

QString writeError(const QString& path, const QString& reason)
{
    return QStringLiteral("无法写入文件 %1：%2").arg(path, reason);
}

// Writes through a temporary file, so a failed export never leaves half a file behind.
bool writeText(const QString& path, const std::function<void(QTextStream&)>& body, QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = writeError(path, file.errorString());
        return false;
    }
    QTextStream out(&file);
    out.setEncoding(QStringConverter::Utf8);
    body(out);
    // Flushing first makes any pending write error show in the stream status checked next.
    out.flush();
    // The commit is attempted only when the stream is sound; otherwise the QSaveFile is dropped
    // uncommitted and the target file stays as it was.
    if (out.status() != QTextStream::Ok || !file.commit()) {
        if (error)
            *error = writeError(path, file.errorString());
        return false;
    }
    return true;
}

QString htmlCell(const QString& text)
{
    // Escaping comes before line breaks turn into <br>, or the tags would be escaped themselves;
    // \r\n is handled first so it gives one <br> and leaves no stray \r. Example: "a<b\nc" becomes
    // "a&lt;b<br>c".
    QString s = text.toHtmlEscaped();
    s.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    s.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return s;
}

// A tab or line break inside a cell would cut the row; it becomes a blank.
QString txtCell(const QString& text)
{
    QString s = text;
    // \r\n is replaced first so one line break gives one blank, e.g. "a\r\nb\tc" becomes "a b c".
    s.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (QChar& ch : s) {
        if (ch == QLatin1Char('\t') || ch == QLatin1Char('\n') || ch == QLatin1Char('\r'))
            ch = QLatin1Char(' ');
    }
    return s;
}

} // namespace

bool exportHtml(const GridExportSource& source, const QString& path, QString* error)
{
    return writeText(
        path,
        [&](QTextStream& out) {
            const int columns = source.columnCount();
            out << "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title></title>\n"
                   "<style>\ntable { border-collapse: collapse; }\n"
                   "th, td { border: 1px solid #999; padding: 2px 6px; vertical-align: top; }\n"
                   "th { background: #eee; }\n</style>\n</head>\n<body>\n<table>\n<thead>\n<tr>";
            for (int c = 0; c < columns; ++c)
                out << "<th>" << htmlCell(source.caption(c)) << "</th>";
            out << "</tr>\n</thead>\n<tbody>\n";
            // Each row must hold at least `columns` cells, as at() is used; returning the stream
            // status stops reading rows once a write fails.
            source.forEachRow([&](const QVariantList& cells) {
                out << "<tr>";
                for (int c = 0; c < columns; ++c)
                    out << "<td>" << htmlCell(exportCellText(cells.at(c))) << "</td>";
                out << "</tr>\n";
                return out.status() == QTextStream::Ok;
            });
            // The closing tags are written even after a stop; writeText then reports the failure
            // from the stream status.
            out << "</tbody>\n</table>\n</body>\n</html>\n";
        },
        error);
}

bool exportTxt(const GridExportSource& source, const QString& path, QString* error)
{
    return writeText(
        path,
        [&](QTextStream& out) {
            // The byte order mark lets Windows programs (Notepad, Excel) recognise UTF-8.
            out.setGenerateByteOrderMark(true);
            // The first line is the captions, tab-separated, and every line ends in \r\n.
            const int columns = source.columnCount();
            for (int c = 0; c < columns; ++c) {
                if (c > 0)
                    out << '\t';
                out << txtCell(source.caption(c));
            }
            out << "\r\n";
            source.forEachRow([&](const QVariantList& cells) {
                for (int c = 0; c < columns; ++c) {
                    if (c > 0)
                        out << '\t';
                    out << txtCell(exportCellText(cells.at(c)));
                }
                out << "\r\n";
                return out.status() == QTextStream::Ok;
            });
        },
        error);
}

namespace exportdetail {

namespace {

// Counting days from this date gives the spreadsheet serial numbers from 1900-03-01 on, e.g. that
// day is 61; classify writes earlier dates as text.
const QDate kSerialEpoch(1899, 12, 30);

double timeFraction(const QTime& t)
{
    // The share of the day gone, e.g. 06:00 gives 0.25 and 18:00 gives 0.75.
    return t.msecsSinceStartOfDay() / 86400000.0;
}

} // namespace

Cell classify(const QVariant& value)
{
    Cell cell;
    // Invalid and null values give an Empty cell, which the writers skip.
    if (!value.isValid() || value.isNull())
        return cell;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Float:
    case QMetaType::Double: {
        // Every numeric type goes through double: 1234567890123456 reaches 1e15 and becomes text,
        // while 123456789012345 stays a number.
        const double d = value.toDouble();
        // Beyond 15 digits a spreadsheet number loses digits (long keys, codes): keep the text.
        if (std::isfinite(d) && std::fabs(d) < 1e15) {
            cell.kind = CellKind::Number;
            cell.number = d;
            return cell;
        }
        break;
    }
    case QMetaType::QDate: {
        const QDate d = value.toDate();
        // Invalid dates and dates before 1900-03-01 fall through to text.
        if (d.isValid() && d >= QDate(1900, 3, 1)) {
            cell.kind = CellKind::Date;
            cell.number = double(kSerialEpoch.daysTo(d));
            return cell;
        }
        break;
    }
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (dt.isValid() && dt.date() >= QDate(1900, 3, 1)) {
            cell.kind = CellKind::DateTime;
            // Date and time of day are added as they stand, with no time-zone conversion:
            // 1900-03-02 18:00 gives 62 + 0.75 = 62.75.
            cell.number = double(kSerialEpoch.daysTo(dt.date())) + timeFraction(dt.time());
            return cell;
        }
        break;
    }
    case QMetaType::QTime: {
        const QTime t = value.toTime();
        if (t.isValid()) {
            cell.kind = CellKind::Time;
            cell.number = timeFraction(t);
            return cell;
        }
        break;
    }
    default:
        break;
    }
    // Every value not returned above lands here as text in the program's formats.
    cell.text = exportCellText(value);
    // A value whose text is empty stays an Empty cell.
    if (cell.text.isEmpty())
        return cell;
    cell.kind = CellKind::Text;
    // Longer texts are cut to the spreadsheet limit rather than refused.
    if (cell.text.size() > kMaxCellText)
        cell.text.truncate(kMaxCellText);
    return cell;
}

QList<int> columnWidths(const GridExportSource& source, const QList<QVariantList>& firstRows)
{
    // Code units from U+2E80 up count two wide; a character outside the BMP is two such units and
    // counts four.
    const auto width = [](const QString& text) {
        int w = 0;
        for (const QChar ch : text)
            w += ch.unicode() >= 0x2E80 ? 2 : 1;
        return w;
    };
    const int columns = source.columnCount();
    QList<int> widths;
    for (int c = 0; c < columns; ++c) {
        int w = width(source.caption(c));
        for (const QVariantList& row : firstRows)
            w = qMax(w, width(exportCellText(row.value(c))));
        // Two characters of margin, kept between 6 and 60: a caption of two CJK characters (4)
        // over samples at most 3 wide gives 6, and a 70-character text gives 60.
        widths.append(qBound(6, w + 2, 60));
    }
    return widths;
}

void forEachRowSized(const GridExportSource& source, const std::function<void(const QList<int>&)>& start,
                     const std::function<bool(const QVariantList&)>& row, int sampleRows)
{
    QList<QVariantList> first;
    bool started = false;
    bool stopped = false;
    // Hands the widths to `start`, then replays the held rows in order; a false from `row` marks
    // the walk stopped.
    const auto flush = [&] {
        start(columnWidths(source, first));
        started = true;
        for (const QVariantList& r : std::as_const(first)) {
            if (!row(r)) {
                stopped = true;
                break;
            }
        }
        first.clear();
    };
    source.forEachRow([&](const QVariantList& cells) {
        // After the widths are out, rows pass straight through without being held.
        if (started)
            return row(cells);
        first.append(cells);
        // With a sampleRows of 0 or less, the first row already triggers the flush.
        if (first.size() >= sampleRows)
            flush();
        // Returning false after a stop during the replay ends the source's walk too.
        return !stopped;
    });
    // With fewer rows than the sample, none included, the flush comes after reading, so `start` is
    // called exactly once and before any row.
    if (!started)
        flush();
}

} // namespace exportdetail

} // namespace dedizo
