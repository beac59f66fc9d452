// Excel 2007 and later workbooks through libxlsxwriter.
#include "core/GridExport.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <type_traits>
#include <xlsxwriter.h>

namespace dedizo {

namespace {

// libxlsxwriter writes its zip container through minizip's zipOpen and friends. QuaZip, which the
// programs link for reading zipped spreadsheets, exports functions of the same names with other
// arguments, and the first library loaded wins: linked as usual, a workbook is written through
// QuaZip's functions and the program crashes. Loaded on its own with RTLD_DEEPBIND, libxlsxwriter
// finds minizip's functions (its own dependency) before anyone else's.
struct XlsxWriterApi
{
    decltype(&::workbook_new_opt) workbook_new_opt = nullptr;
    decltype(&::workbook_add_format) workbook_add_format = nullptr;
    decltype(&::workbook_add_worksheet) workbook_add_worksheet = nullptr;
    decltype(&::workbook_close) workbook_close = nullptr;
    decltype(&::format_set_bold) format_set_bold = nullptr;
    decltype(&::format_set_num_format) format_set_num_format = nullptr;
    decltype(&::worksheet_set_column) worksheet_set_column = nullptr;
    decltype(&::worksheet_write_string) worksheet_write_string = nullptr;
    decltype(&::worksheet_write_number) worksheet_write_number = nullptr;
    decltype(&::worksheet_freeze_panes) worksheet_freeze_panes = nullptr;
    decltype(&::lxw_strerror) lxw_strerror = nullptr;
    QString problem;

    XlsxWriterApi()
    {
        void* lib = nullptr;
        for (const char* name : {"libxlsxwriter.so.4", "libxlsxwriter.so"})
            if ((lib = dlopen(name, RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND)))
                break;
        if (!lib) {
            problem = QStringLiteral("无法加载 libxlsxwriter：%1").arg(QString::fromLocal8Bit(dlerror()));
            return;
        }
        const auto take = [&](auto& fn, const char* symbol) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, symbol));
            if (!fn && problem.isEmpty())
                problem = QStringLiteral("libxlsxwriter 缺少 %1").arg(QLatin1String(symbol));
        };
        take(workbook_new_opt, "workbook_new_opt");
        take(workbook_add_format, "workbook_add_format");
        take(workbook_add_worksheet, "workbook_add_worksheet");
        take(workbook_close, "workbook_close");
        take(format_set_bold, "format_set_bold");
        take(format_set_num_format, "format_set_num_format");
        take(worksheet_set_column, "worksheet_set_column");
        take(worksheet_write_string, "worksheet_write_string");
        take(worksheet_write_number, "worksheet_write_number");
        take(worksheet_freeze_panes, "worksheet_freeze_panes");
        take(lxw_strerror, "lxw_strerror");
    }
};

const XlsxWriterApi& xlsxWriter()
{
    static const XlsxWriterApi api;
    return api;
}

constexpr int kRowsPerSheet = LXW_ROW_MAX; // header row included
constexpr int kMaxColumns = LXW_COL_MAX;

QString sheetName(int index)
{
    return QStringLiteral("Sheet%1").arg(index + 1);
}

} // namespace

bool exportXlsx(const GridExportSource& source, const QString& path, QString* error)
{
    using namespace exportdetail;
    const auto fail = [&](const QString& reason) {
        if (error)
            *error = QStringLiteral("无法写入文件 %1：%2").arg(path, reason);
        return false;
    };
    const XlsxWriterApi& x = xlsxWriter();
    if (!x.problem.isEmpty())
        return fail(x.problem);
    const int columns = source.columnCount();
    if (columns > kMaxColumns)
        return fail(QStringLiteral("列数超过 %1。").arg(kMaxColumns));

    // libxlsxwriter writes the file itself: write beside the target and rename at the end,
    // so a failure never leaves a broken file under the chosen name.
    const QByteArray tempName = QFile::encodeName(path + QStringLiteral(".part"));

    // Constant memory: rows go to the file as they are written, so the list is never held.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = LXW_FALSE; // ZIP64 containers upset older Excel versions
    lxw_workbook* book = x.workbook_new_opt(tempName.constData(), &options);
    if (!book)
        return fail(QStringLiteral("无法创建工作簿。"));

    lxw_format* header = x.workbook_add_format(book);
    x.format_set_bold(header);
    lxw_format* dateFormat = x.workbook_add_format(book);
    x.format_set_num_format(dateFormat, "yyyy/mm/dd");
    lxw_format* dateTimeFormat = x.workbook_add_format(book);
    x.format_set_num_format(dateTimeFormat, "yyyy/mm/dd hh:mm:ss");
    lxw_format* timeFormat = x.workbook_add_format(book);
    x.format_set_num_format(timeFormat, "hh:mm:ss");

    const int rowsPerSheet = kRowsPerSheet - 1;
    lxw_error status = LXW_NO_ERROR;
    QList<int> widths;
    lxw_worksheet* ws = nullptr;
    int sheets = 0;
    int rowInSheet = rowsPerSheet; // a sheet is begun with the first row
    const auto newSheet = [&] {
        ws = x.workbook_add_worksheet(book, sheetName(sheets++).toUtf8().constData());
        for (int c = 0; c < columns; ++c) {
            x.worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), widths.at(c), nullptr);
            QString caption = source.caption(c);
            caption.truncate(kMaxCellText);
            x.worksheet_write_string(ws, 0, lxw_col_t(c), caption.toUtf8().constData(), header);
        }
        x.worksheet_freeze_panes(ws, 1, 0);
        rowInSheet = 0;
    };
    forEachRowSized(
        source, [&](const QList<int>& w) { widths = w; },
        [&](const QVariantList& cells) {
            if (rowInSheet == rowsPerSheet)
                newSheet();
            const lxw_row_t row = lxw_row_t(++rowInSheet);
            for (int c = 0; c < columns && status == LXW_NO_ERROR; ++c) {
                const Cell cell = classify(cells.at(c));
                switch (cell.kind) {
                case CellKind::Empty:
                    break;
                case CellKind::Text:
                    status = x.worksheet_write_string(ws, row, lxw_col_t(c), cell.text.toUtf8().constData(),
                                                      nullptr);
                    break;
                case CellKind::Number:
                    status = x.worksheet_write_number(ws, row, lxw_col_t(c), cell.number, nullptr);
                    break;
                case CellKind::Date:
                    status = x.worksheet_write_number(ws, row, lxw_col_t(c), cell.number, dateFormat);
                    break;
                case CellKind::DateTime:
                    status = x.worksheet_write_number(ws, row, lxw_col_t(c), cell.number, dateTimeFormat);
                    break;
                case CellKind::Time:
                    status = x.worksheet_write_number(ws, row, lxw_col_t(c), cell.number, timeFormat);
                    break;
                }
            }
            return status == LXW_NO_ERROR;
        });
    if (sheets == 0)
        newSheet(); // an empty list still gives its header row
    const lxw_error closed = x.workbook_close(book);
    if (status == LXW_NO_ERROR)
        status = closed;
    if (status != LXW_NO_ERROR) {
        std::remove(tempName.constData());
        return fail(QString::fromUtf8(x.lxw_strerror(status)));
    }
    if (std::rename(tempName.constData(), QFile::encodeName(path).constData()) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        std::remove(tempName.constData());
        return fail(reason);
    }
    return true;
}

} // namespace dedizo
