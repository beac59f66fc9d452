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
    QList<QStringList> rows;
    bool ok = false;
    if (m_xlsx)
        ok = m_xlsx->readSheet(table, &rows, &error);
    else if (m_xls)
        ok = m_xls->readSheet(table, &rows, &error);
    else
        error = QStringLiteral("文件未打开。");
    if (!ok)
        return fail(error);
    // Drop trailing rows without any text; pad every row to the widest one.
    while (!rows.isEmpty()) {
        const QStringList& last = rows.constLast();
        if (std::any_of(last.cbegin(), last.cend(), [](const QString& s) { return !s.isEmpty(); }))
            break;
        rows.removeLast();
    }
    qsizetype width = 0;
    for (QStringList& row : rows) {
        while (!row.isEmpty() && row.constLast().isEmpty())
            row.removeLast();
        width = std::max(width, row.size());
    }
    for (QStringList& row : rows)
        while (row.size() < width)
            row.append(QString());
    result->name = table;
    result->columns = SpreadsheetColumnNames(int(width));
    result->rows = std::move(rows);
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
