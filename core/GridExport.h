#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

class QAbstractItemModel;

namespace dedizo {

class Dataset;

// The file formats a grid can be exported to, in the order the export window lists them.
enum class ExportFormat
{
    Xls,  // Excel 97-2003 workbook (BIFF8 in an OLE2 compound document)
    Xlsx, // Excel 2007 and later (Office Open XML)
    Html, // one UTF-8 table page
    Txt,  // tab-separated UTF-8 text
};

struct ExportFormatInfo
{
    ExportFormat format;
    QString name;      // "Excel 97-2003 格式"
    QString extension; // ".xls"
};

const QList<ExportFormatInfo>& exportFormats();
const ExportFormatInfo& exportFormatInfo(ExportFormat format);

// What is exported: the listed columns of a model (in that order, captions
// from the horizontal header) and every row of the list, read once from the
// first to the last. With a dataset the rows are streamed from the database
// with one forward statement (the list is never held); otherwise they are the
// rows the model holds.
struct GridExportSource
{
    const QAbstractItemModel* model = nullptr;
    QList<int> columns;         // empty: every column
    Dataset* dataset = nullptr; // the list behind the model, when there is one

    int columnCount() const;
    QString caption(int column) const;
    // Calls `row` with each row's cells as the grid shows them (display
    // role), in order; stops when it returns false.
    void forEachRow(const std::function<bool(const QVariantList& cells)>& row) const;
};

// A cell value as text in the program's formats: dates "yyyy/MM/dd", times "HH:mm:ss".
QString exportCellText(const QVariant& value);

// Asks a lazily filled model for the rest of its rows until it has no more.
void fetchAllRows(QAbstractItemModel& model);

// Writes `source` to `path` in `format`; false with a message in `error`.
// Without a dataset the caller fetches every row of a lazy model first (fetchAllRows).
bool exportGrid(const GridExportSource& source, ExportFormat format, const QString& path, QString* error);

// The single formats (GridExport*.cpp).
bool exportXls(const GridExportSource& source, const QString& path, QString* error);
bool exportXlsx(const GridExportSource& source, const QString& path, QString* error);
bool exportHtml(const GridExportSource& source, const QString& path, QString* error);
bool exportTxt(const GridExportSource& source, const QString& path, QString* error);

namespace exportdetail {

enum class CellKind
{
    Empty,
    Text,
    Number,
    Date,
    DateTime,
    Time,
};

// How a cell goes into a spreadsheet: numbers stay numbers (unless too long
// for a spreadsheet's 15 digits), dates become dates, everything else text.
struct Cell
{
    CellKind kind = CellKind::Empty;
    QString text;
    double number = 0; // Number; Date/DateTime/Time as the spreadsheet serial (days since 1899-12-30)
};
Cell classify(const QVariant& value);

// Column widths in characters (CJK counted twice) from the captions and the first rows.
QList<int> columnWidths(const GridExportSource& source, const QList<QVariantList>& firstRows);

// Reads the rows once: the first `sampleRows` are held to size the columns,
// `start` gets the widths, then `row` every row in order (false stops).
void forEachRowSized(const GridExportSource& source,
                     const std::function<void(const QList<int>& widths)>& start,
                     const std::function<bool(const QVariantList& cells)>& row, int sampleRows = 500);

// Longest text a spreadsheet cell takes.
constexpr int kMaxCellText = 32767;

} // namespace exportdetail

} // namespace dedizo
