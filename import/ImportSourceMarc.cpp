#include "import/ImportSourceMarc.h"

#include "acquisition/marc/Currency.h"
#include "acquisition/marc/MarcFile.h"
#include "acquisition/marc/MarcRecord.h"

#include <QFileInfo>

namespace dedizo {

namespace {

// The book columns, then the copy columns, in the target's order.
const QStringList& columnList()
{
    static const QStringList columns{
        QStringLiteral("ISBNISSN"),     QStringLiteral("BookName"),     QStringLiteral("Author"),
        QStringLiteral("BookType"),     QStringLiteral("CateCode"),     QStringLiteral("Publisher"),
        QStringLiteral("PublishPlace"), QStringLiteral("PublishDate"),  QStringLiteral("BookPrice"),
        QStringLiteral("Keywords"),     QStringLiteral("SeriesName"),   QStringLiteral("EditionTime"),
        QStringLiteral("BookLanguage"), QStringLiteral("BookFaceInfo"), QStringLiteral("BookAddons"),
        QStringLiteral("ContentIntro"), QStringLiteral("BookBarCode"),  QStringLiteral("BookCode"),
        QStringLiteral("BookRoom"),     QStringLiteral("Price")};
    return columns;
}

QString priceText(const Currency& price)
{
    return price > Currency() ? SpreadsheetNumberText(price.toDouble()) : QString();
}

QString first(const QString& line, char16_t code)
{
    const QStringList values = marcSubfieldValues(line, QChar(code));
    return values.isEmpty() ? QString() : values.first().trimmed();
}

// "$d/$e" (class number / book number), or $d alone.
QString callNumberOf(const QString& line)
{
    const QString s = first(line, u's');
    if (!s.isEmpty())
        return s;
    const QString d = first(line, u'd');
    const QString e = first(line, u'e');
    if (d.isEmpty())
        return {};
    return e.isEmpty() ? d : d + QLatin1Char('/') + e;
}

struct Copy
{
    QString barcode, callNumber, room, price;
};

// Holdings: every $b of a 905 or 906 field is one copy. The call number is
// the field's own ($s, else $d/$e), else the record's 905; the room is the
// 905 field's $c (collection / room); a price $r is kept when it has an amount.
QList<Copy> copiesOf(const Marc& marc)
{
    QString recordCallNumber;
    QString recordRoom;
    for (const QString& line : marc) {
        if (!line.startsWith(QLatin1String("905")))
            continue;
        if (recordCallNumber.isEmpty())
            recordCallNumber = callNumberOf(line);
        if (recordRoom.isEmpty())
            recordRoom = first(line, u'c');
    }
    QList<Copy> copies;
    for (const QString& line : marc) {
        const bool holding = line.startsWith(QLatin1String("905"));
        if (!holding && !line.startsWith(QLatin1String("906")))
            continue;
        QString callNumber = callNumberOf(line);
        if (callNumber.isEmpty())
            callNumber = recordCallNumber;
        const QString room = holding && !first(line, u'c').isEmpty() ? first(line, u'c') : recordRoom;
        QString price;
        if (const QString r = first(line, u'r'); !r.isEmpty())
            price = priceText(MarcRecord::parsePriceDetail(r, true).price);
        for (const QString& b : marcSubfieldValues(line, QLatin1Char('b'))) {
            const QString barcode = b.trimmed();
            if (!barcode.isEmpty())
                copies.append({barcode, callNumber, room, price});
        }
    }
    return copies;
}

} // namespace

ImportSourceMarc::ImportSourceMarc() = default;

ImportSourceMarc::~ImportSourceMarc() = default;

QStringList ImportSourceMarc::Columns()
{
    return columnList();
}

bool ImportSourceMarc::openFile(const QString& fileName)
{
    m_tableName = QFileInfo(fileName).completeBaseName();
    return true;
}

void ImportSourceMarc::closeFile()
{
    m_warnings.clear();
}

bool ImportSourceMarc::ReadTable(const QString& table, ImportTable* result)
{
    if (!isOpen())
        return fail(QStringLiteral("文件未打开。"));
    Q_UNUSED(table);
    MarcFileContents contents;
    QString error;
    if (!readMarcFile(fileName(), contents, error, mfCNMarc))
        return fail(error);
    m_warnings.clear();
    for (const MarcReadIssue& issue : contents.issues)
        m_warnings << QStringLiteral("记录 %1：%2").arg(issue.record).arg(issue.reason);
    *result = ImportTable{};
    result->name = m_tableName;
    result->columns = columnList();
    int number = 0;
    for (const Marc& marc : std::as_const(contents.records)) {
        ++number;
        Resource r;
        try {
            r = marcToResource(marc);
        } catch (const MarcError& e) {
            m_warnings << QStringLiteral("记录 %1：%2").arg(number).arg(e.message());
            continue;
        }
        const QStringList book{r.standardNumber,   r.title,     r.responsibility,   r.resourceType,
                               r.classNumber,      r.publisher, r.publicationPlace, r.publicationDate,
                               priceText(r.price), r.subjects,  r.series,           r.edition,
                               r.language,         r.physical,  r.accompanying,     r.summary};
        const QList<Copy> copies = copiesOf(marc);
        // Messages name the record rather than the row: a record gives a row per copy.
        const QString recordName = QStringLiteral("记录 %1《%2》").arg(number).arg(r.title);
        for (qsizetype i = 0, rows = qMax(qsizetype(1), copies.size()); i < rows; ++i)
            result->rowNames.insert(int(result->rows.size() + i), recordName);
        if (copies.isEmpty()) {
            result->rows.append(book + QStringList{QString(), QString(), QString(), QString()});
            continue;
        }
        for (const Copy& c : copies)
            result->rows.append(book + QStringList{c.barcode, c.callNumber, c.room, c.price});
    }
    if (result->rows.isEmpty() && !contents.records.isEmpty())
        return fail(QStringLiteral("文件中没有可读的CNMARC记录。"));
    return true;
}

} // namespace dedizo
