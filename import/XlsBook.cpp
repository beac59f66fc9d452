#include "import/XlsBook.h"

#include "import/ImportSource.h"
#include "import/XlsNumberFormats.h"

#include <freexl.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace dedizo {

namespace {

// Reads every cell of the workbook as the import does, in this process.
void readWholeWorkbook(const char* path)
{
    const void* h = nullptr;
    if (freexl_open(path, &h) != FREEXL_OK) {
        if (h)
            freexl_close(h);
        return;
    }
    unsigned sheets = 0;
    freexl_get_info(h, FREEXL_BIFF_SHEET_COUNT, &sheets);
    for (unsigned s = 0; s < sheets; ++s) {
        const char* name = nullptr;
        freexl_get_worksheet_name(h, quint16(s), &name);
        unsigned rows = 0;
        unsigned short columns = 0;
        if (freexl_select_active_worksheet(h, quint16(s)) != FREEXL_OK ||
            freexl_worksheet_dimensions(h, &rows, &columns) != FREEXL_OK)
            continue;
        FreeXL_CellValue value;
        for (unsigned r = 0; r < rows; ++r)
            for (unsigned short c = 0; c < columns; ++c)
                freexl_get_cell_value(h, r, c, &value);
    }
    freexl_close(h);
}

// libfreexl crashes (a segfault, a heap overrun) on some damaged workbooks,
// which would end the whole program. A child process reads the workbook
// first; false when it did not come through within a minute. Where no child
// can be made the workbook is read here as before.
bool freexlComesThrough(const QString& fileName)
{
    const QByteArray path = QFile::encodeName(fileName);
    const pid_t child = fork();
    if (child < 0)
        return true;
    if (child == 0) {
        // Nothing of Qt here: only freexl, then straight out.
        readWholeWorkbook(path.constData());
        _exit(0);
    }
    QElapsedTimer clock;
    clock.start();
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child)
            break;
        if (done < 0 && errno != EINTR)
            return true;
        if (clock.elapsed() > 60000) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return false;
        }
        QThread::msleep(5);
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

XlsBook::XlsBook() = default;

XlsBook::~XlsBook()
{
    if (m_handle)
        freexl_close(m_handle);
}

bool XlsBook::open(const QString& fileName, QString* error)
{
    m_fileName = fileName;
    if (QFile::exists(fileName) && !freexlComesThrough(fileName)) {
        *error = QStringLiteral("文件已损坏：无法读出这个 Excel 97-2003（.xls）文件的内容。");
        return false;
    }
    const int rc = freexl_open(QFile::encodeName(fileName).constData(), &m_handle);
    if (rc != FREEXL_OK) {
        if (m_handle)
            freexl_close(m_handle);
        m_handle = nullptr;
        *error = rc == FREEXL_BIFF_OBFUSCATED
                     ? QStringLiteral("Excel文件已加密（设有密码），请先在Excel中取消密码再导入。")
                     : QStringLiteral("无法打开Excel文件（不是有效的xls文件，错误 %1）。").arg(rc);
        return false;
    }
    unsigned info = 0;
    if (freexl_get_info(m_handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK &&
        info == FREEXL_BIFF_OBFUSCATED) {
        *error = QStringLiteral("Excel文件已加密（设有密码），请先在Excel中取消密码再导入。");
        return false;
    }
    unsigned count = 0;
    freexl_get_info(m_handle, FREEXL_BIFF_SHEET_COUNT, &count);
    for (unsigned i = 0; i < count; ++i) {
        const char* name = nullptr;
        if (freexl_get_worksheet_name(m_handle, quint16(i), &name) == FREEXL_OK && name)
            m_sheets.append(QString::fromUtf8(name));
        else
            m_sheets.append(QStringLiteral("Sheet%1").arg(i + 1));
    }
    return true;
}

bool XlsBook::readSheet(const QString& name, ImportTable* table, QString* error)
{
    const qsizetype index = m_sheets.indexOf(name);
    if (index < 0 || freexl_select_active_worksheet(m_handle, quint16(index)) != FREEXL_OK) {
        *error = QStringLiteral("Excel文件中没有工作表“%1”。").arg(name);
        return false;
    }
    unsigned rowCount = 0;
    unsigned short colCount = 0;
    if (freexl_worksheet_dimensions(m_handle, &rowCount, &colCount) != FREEXL_OK) {
        *error = QStringLiteral("无法读取工作表“%1”。").arg(name);
        return false;
    }
    // freexl gives no number formats: the zero-padding ones are read apart.
    if (!m_formatsRead) {
        m_formatsRead = true;
        m_formats = std::make_unique<XlsNumberFormats>();
        m_formats->read(m_fileName);
    }
    table->rows.clear();
    table->rowNumbers.clear();
    for (unsigned r = 0; r < rowCount; ++r) {
        QStringList row;
        for (unsigned short c = 0; c < colCount; ++c) {
            FreeXL_CellValue v;
            QString text;
            if (freexl_get_cell_value(m_handle, r, c, &v) == FREEXL_OK) {
                switch (v.type) {
                case FREEXL_CELL_INT:
                    text = SpreadsheetZeroPadded(QString::number(v.value.int_value),
                                                 m_formats->zeroPadding(int(index), int(r), c));
                    break;
                case FREEXL_CELL_DOUBLE:
                    text = SpreadsheetZeroPadded(SpreadsheetNumberText(v.value.double_value),
                                                 m_formats->zeroPadding(int(index), int(r), c));
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                case FREEXL_CELL_TIME:
                    text = QString::fromUtf8(v.value.text_value);
                    break;
                case FREEXL_CELL_DATE:
                    text = QString::fromUtf8(v.value.text_value).replace(u'-', u'/');
                    break;
                case FREEXL_CELL_DATETIME: {
                    // "yyyy-mm-dd hh:mm:ss"; a date at midnight reads as the date alone
                    QString t = QString::fromUtf8(v.value.text_value);
                    if (t.endsWith(QLatin1String(" 00:00:00")))
                        t.chop(9);
                    text = t.left(10).replace(u'-', u'/') + t.mid(10);
                    break;
                }
                default:
                    break;
                }
            }
            if (text.isEmpty())
                continue;
            while (row.size() < c)
                row.append(QString());
            row.append(text);
        }
        if (row.isEmpty())
            continue; // a blank row
        table->rows.append(row);
        table->rowNumbers.append(int(r) + 1);
    }
    return true;
}

} // namespace dedizo
