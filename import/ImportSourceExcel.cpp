#include "import/ImportSourceExcel.h"

#include "import/XlsBook.h"
#include "import/XlsxBook.h"

#include <QDateTime>

#include <cmath>

namespace dedizo {

ImportSourceExcel::ImportSourceExcel() = default;
ImportSourceExcel::~ImportSourceExcel() = default;

bool ImportSourceExcel::openFile(const QString& fileName)
{
    QString error;
    if (fileFormat() == ImportFileFormat::Excel2003) {
        m_xls = std::make_unique<XlsBook>();
        if (!m_xls->open(fileName, &error))
            return fail(error);
        return true;
    }
    setFileFormat(ImportFileFormat::Excel2007);
    m_xlsx = std::make_unique<XlsxBook>();
    if (!m_xlsx->open(fileName, &error))
        return fail(error);
    return true;
}

void ImportSourceExcel::closeFile()
{
    m_xlsx.reset();
    m_xls.reset();
}

QStringList ImportSourceExcel::TableNames() const
{
    if (m_xlsx)
        return m_xlsx->sheetNames();
    if (m_xls)
        return m_xls->sheetNames();
    return {};
}

bool ImportSourceExcel::ReadTable(const QString& table, ImportTable* result)
{
    QString error;
    ImportTable read;
    bool ok = false;
    if (m_xlsx)
        ok = m_xlsx->readSheet(table, &read, &error);
    else if (m_xls)
        ok = m_xls->readSheet(table, &read, &error);
    else
        error = QStringLiteral("文件未打开。");
    if (!ok)
        return fail(error);
    // The books read only rows with a value, each up to its last value: the
    // columns reach the widest row, and no row is padded to them.
    qsizetype width = 0;
    for (const QStringList& row : std::as_const(read.rows))
        width = std::max(width, row.size());
    for (auto it = read.cellFaults.cbegin(); it != read.cellFaults.cend(); ++it)
        for (auto cell = it->cbegin(); cell != it->cend(); ++cell)
            width = std::max(width, qsizetype(cell.key()) + 1);
    read.name = table;
    read.columns = SpreadsheetColumnNames(int(width));
    *result = std::move(read);
    return true;
}

QString SpreadsheetDateText(double serial, bool date1904, bool withDate, bool withTime)
{
    const QDate epoch = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    double days = std::floor(serial);
    // Whole seconds of the day, rounded (serials carry binary fractions).
    qint64 seconds = std::llround((serial - days) * 86400.0);
    if (seconds >= 86400) {
        days += 1;
        seconds -= 86400;
    }
    // Excel counts a 29 February 1900 that never was: serials before it
    // (January and February 1900) are one day later than the epoch says.
    if (!date1904 && days >= 1 && days < 60)
        days += 1;
    const QDate date = epoch.addDays(qint64(days));
    const QTime time = QTime(0, 0).addSecs(int(seconds));
    if (!withDate)
        return time.toString(QStringLiteral("hh:mm:ss"));
    QString text = date.toString(QStringLiteral("yyyy/MM/dd"));
    if (withTime && seconds != 0)
        text += u' ' + time.toString(QStringLiteral("hh:mm:ss"));
    return text;
}

} // namespace dedizo
