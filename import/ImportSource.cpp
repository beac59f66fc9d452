/*
 * Maps import files to formats by extension, with a display name and dialog pattern for each, and
 * has ForFile pick the source class. It also gives every source one life cycle: Open and Close
 * wrap the subclasses' openFile and closeFile and keep the last error text. The rest are helpers
 * for spreadsheet cells: column letters, the text of a number, and zero padding taken from a
 * number format.
 */
#include "import/ImportSource.h"

#include "import/ImportSourceAccess.h"
#include "import/ImportSourceExcel.h"
#include "import/ImportSourceMarc.h"
#include "import/ImportSourceText.h"

#include <QFileInfo>

#include <cmath>

namespace dedizo {

QString ImportFileFormatName(ImportFileFormat format)
{
    switch (format) {
    case ImportFileFormat::None:
        return {};
    case ImportFileFormat::Excel2003:
        return QStringLiteral("Microsoft Excel 97-2003");
    case ImportFileFormat::Excel2007:
        return QStringLiteral("Microsoft Excel 2007 及以上");
    case ImportFileFormat::Access2003:
        return QStringLiteral("Microsoft Access 2000-2003");
    case ImportFileFormat::Access2007:
        return QStringLiteral("Microsoft Access 2007 及以上");
    case ImportFileFormat::Text:
        return QStringLiteral("文本文件 (CSV/TSV)");
    case ImportFileFormat::CNMARC:
        return QStringLiteral("CNMARC");
    case ImportFileFormat::Other:
        return QStringLiteral("其他数据源");
    }
    return {};
}

QString ImportFileFormatPattern(ImportFileFormat format)
{
    switch (format) {
    case ImportFileFormat::None:
        return {};
    case ImportFileFormat::Excel2003:
        return QStringLiteral("*.xls");
    case ImportFileFormat::Excel2007:
        return QStringLiteral("*.xlsx");
    case ImportFileFormat::Access2003:
        return QStringLiteral("*.mdb");
    case ImportFileFormat::Access2007:
        return QStringLiteral("*.accdb");
    case ImportFileFormat::Text:
        return QStringLiteral("*.csv *.tsv *.txt");
    case ImportFileFormat::CNMARC:
        return QStringLiteral("*.iso");
    case ImportFileFormat::Other:
        return {};
    }
    return {};
}

// Only the suffix after the last dot counts, in any case: "Books.XLS" is Excel2003, "a.tar.csv" is
// Text, and a name with no known suffix is None.
ImportFileFormat ImportFileFormatOf(const QString& fileName)
{
    const QString ext = QFileInfo(fileName).suffix().toLower();
    if (ext == QLatin1String("xls"))
        return ImportFileFormat::Excel2003;
    if (ext == QLatin1String("xlsx"))
        return ImportFileFormat::Excel2007;
    if (ext == QLatin1String("mdb"))
        return ImportFileFormat::Access2003;
    if (ext == QLatin1String("accdb"))
        return ImportFileFormat::Access2007;
    if (ext == QLatin1String("csv") || ext == QLatin1String("tsv") || ext == QLatin1String("txt"))
        return ImportFileFormat::Text;
    if (ext == QLatin1String("iso"))
        return ImportFileFormat::CNMARC;
    return ImportFileFormat::None;
}

ImportSource::~ImportSource() = default;

bool ImportSource::Open(const QString& fileName)
{
    // Any earlier file is closed and the last error cleared first, so one object can be opened
    // again.
    Close();
    m_error.clear();
    m_fileName = fileName;
    // A source that lists Other among its formats reads a connection text, not a file, so the file
    // check is skipped and its format is Other whatever the text ends with.
    const bool isDatabase = fileFormats().contains(ImportFileFormat::Other);
    m_format = isDatabase ? ImportFileFormat::Other : ImportFileFormatOf(fileName);
    if (!isDatabase && !QFileInfo(fileName).isFile())
        return fail(QStringLiteral("文件不存在：%1").arg(fileName));
    // closeFile runs even when openFile fails, so a subclass can release what it opened halfway;
    // Close will not run it again, because m_open stays false.
    m_open = openFile(fileName);
    if (!m_open)
        closeFile();
    return m_open;
}

void ImportSource::Close()
{
    if (m_open)
        closeFile();
    m_open = false;
}

// The default for sources that cannot run SQL: it always fails with an error text.
bool ImportSource::ReadQuery(const QString& sql, ImportTable* result)
{
    Q_UNUSED(sql);
    Q_UNUSED(result);
    return fail(QStringLiteral("该数据源不能执行SQL语句。"));
}

bool ImportSource::fail(const QString& text)
{
    m_error = text;
    return false;
}

std::unique_ptr<ImportSource> ImportSource::ForFile(const QString& fileName)
{
    switch (ImportFileFormatOf(fileName)) {
    case ImportFileFormat::Excel2003:
    case ImportFileFormat::Excel2007:
        return std::make_unique<ImportSourceExcel>();
    case ImportFileFormat::Access2003:
    case ImportFileFormat::Access2007:
        return std::make_unique<ImportSourceAccess>();
    case ImportFileFormat::Text:
        return std::make_unique<ImportSourceText>();
    case ImportFileFormat::CNMARC:
        return std::make_unique<ImportSourceMarc>();
    default:
        return nullptr;
    }
}

// A name set for the row wins; otherwise the stored sheet row number for that index, or else the
// index plus one, so index 0 of a table without numbers is "第 1 行".
QString ImportTable::rowName(qsizetype i) const
{
    if (const auto it = rowNames.constFind(int(i)); it != rowNames.cend())
        return *it;
    const qsizetype number = i < rowNumbers.size() ? rowNumbers.at(i) : i + 1;
    return QStringLiteral("第 %1 行").arg(number);
}

QStringList SpreadsheetColumnNames(int count)
{
    QStringList names;
    names.reserve(count);
    for (int i = 0; i < count; ++i) {
        QString name;
        // Bijective base 26 from n = i+1: each step prepends letter (n-1)%26 and moves to
        // (n-1)/26, so i=0 gives A, i=25 Z, i=26 AA (n=27 gives A, then n=1 gives A), i=701 ZZ and
        // i=702 AAA.
        for (int n = i + 1; n > 0; n = (n - 1) / 26)
            name.prepend(QChar(u'A' + (n - 1) % 26));
        names.append(name);
    }
    return names;
}

QString SpreadsheetNumberText(double value)
{
    // Infinity and NaN are printed by QString::number as they are.
    if (!std::isfinite(value))
        return QString::number(value);
    // Whole numbers up to 2^53 are exact in a double: print every digit.
    if (value == std::floor(value) && std::fabs(value) < 9007199254740992.0)
        return QString::number(static_cast<qint64>(value));
    // Other values get 15 significant digits, the most a double always keeps, so 0.1 prints as
    // 0.1; 1e20, whole but past 2^53, prints as 1E+20.
    return QString::number(value, 'G', 15);
}

} // namespace dedizo

namespace dedizo {

// Only a first section made wholly of two or more zeros counts: "000" and "000;-000" give 3, while
// "0", "00.0" and "#000" give 0.
int SpreadsheetZeroPadding(const QString& formatCode)
{
    const QString first = formatCode.section(QLatin1Char(';'), 0, 0);
    if (first.size() < 2)
        return 0;
    for (const QChar c : first)
        if (c != u'0')
            return 0;
    return int(first.size());
}

// Pads an all-digit text on the left to the given width, so "42" with 5 gives "00042"; a text
// already that long, an empty text, or one with any non-digit such as "-4" or "4.5" comes back
// unchanged.
QString SpreadsheetZeroPadded(const QString& text, int digits)
{
    if (digits <= text.size() || text.isEmpty())
        return text;
    for (const QChar c : text)
        if (!c.isDigit())
            return text;
    return text.rightJustified(digits, QLatin1Char('0'));
}

} // namespace dedizo
