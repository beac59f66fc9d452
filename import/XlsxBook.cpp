/*
 * Reads an xlsx package through ZipReader into rows of display text. open lists the worksheets
 * from xl/workbook.xml and its relationships and reads the 1904 date flag. It then loads the
 * shared strings and the cellXfs styles that readSheet needs. readSheet reads from m_zip, so it
 * must follow a successful open. For a sheet, it streams the XML, turns each cell into text
 * according to its type, and fills an ImportTable with the non-empty rows, their 1-based sheet row
 * numbers and any cell faults.
 */
#include "import/XlsxBook.h"

#include "import/ImportSource.h"
#include "import/ImportSourceExcel.h"

#include <QDir>
#include <QXmlStreamReader>

namespace dedizo {

namespace {

// "xl/" + "worksheets/sheet1.xml", "/xl/a.xml", "../x.xml" → a package path.
QString resolvePart(const QString& base, const QString& target)
{
    // A leading slash means the path is relative to the package root. Otherwise cleanPath folds
    // '..', so "xl/" + "../x.xml" gives "x.xml".
    if (target.startsWith(u'/'))
        return target.mid(1);
    return QDir::cleanPath(base + target);
}

// Column index (0-based) of a cell reference like "AB12"; -1 without letters or
// beyond the last column a sheet has (XFD, the 16,384th): such a cell is taken as
// one without reference, never as a row millions of cells wide.
int columnOf(QStringView ref)
{
    constexpr int kSheetColumns = 16384;
    int col = 0;
    int letters = 0;
    // Reads the letters as base 26 with A=1, in either case, up to the first non-letter. "AB12"
    // gives 1*26+2 = 28, so column 27; "XFE" passes 16384 and gives -1.
    for (QChar ch : ref) {
        const char16_t c = ch.toUpper().unicode();
        if (c < u'A' || c > u'Z')
            break;
        col = col * 26 + (c - u'A' + 1);
        if (col > kSheetColumns)
            return -1;
        ++letters;
    }
    return letters ? col - 1 : -1;
}

// Excel writes characters XML cannot carry as _xHHHH_ (a line feed in a
// cell as _x000D_ before the real one); "_x005F_" escapes a literal "_x".
QString decodeEscapes(const QString& text)
{
    if (!text.contains(QLatin1String("_x")))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A match needs seven characters: "_x", four hex digits and "_". "a_x0041_b" becomes
        // "aAb". If the digits are not hex, the text is kept as it is.
        if (text.at(i) == u'_' && i + 6 < text.size() && text.at(i + 1) == u'x' && text.at(i + 6) == u'_') {
            bool ok = false;
            const ushort code = text.mid(i + 2, 4).toUShort(&ok, 16);
            if (ok) {
                if (code != 0x000D)
                    out += QChar(code);
                // Together with the loop's increment, this skips all seven characters.
                i += 6;
                continue;
            }
        }
        out += text.at(i);
    }
    return out;
}

// Text of an <si> or <is> element: its <t> runs, without phonetic (<rPh>) runs.
QString readRichText(QXmlStreamReader& xml)
{
    // Must be called with the reader on the element's start tag; it reads up to the end tag of
    // that name.
    const QString end = xml.name().toString();
    QString text;
    int phonetic = 0;
    while (!xml.atEnd() && !xml.hasError()) {
        xml.readNext();
        if (xml.isStartElement()) {
            // A counter rather than a flag, so nested end tags keep it balanced.
            if (xml.name() == QLatin1String("rPh"))
                ++phonetic;
            else if (xml.name() == QLatin1String("t") && !phonetic)
                text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (xml.isEndElement()) {
            if (xml.name() == QLatin1String("rPh"))
                --phonetic;
            else if (xml.name() == end)
                break;
        }
    }
    return decodeEscapes(text);
}

// Whether a number format code shows a date, a time, or both; quoted text,
// bracketed parts ([Red], [$-804]) and escaped characters don't count.
void classifyFormat(const QString& code, bool* hasDate, bool* hasTime)
{
    *hasDate = *hasTime = false;
    // "yyyy/mm/dd" gives a date, and "h:mm" or "mm:ss" gives only a time. "[Red]0.00" gives
    // neither.
    bool quoted = false;
    bool bracket = false;
    bool anyM = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i).toLower();
        if (quoted) {
            quoted = c != u'"';
            continue;
        }
        if (bracket) {
            // [h], [mm], [ss] are elapsed-time parts.
            if (c == u'h' || c == u's')
                *hasTime = true;
            bracket = c != u']';
            continue;
        }
        if (c == u'"')
            quoted = true;
        else if (c == u'[')
            bracket = true;
        else if (c == u'\\' || c == u'_' || c == u'*')
            ++i;
        else if (c == u'y' || c == u'd')
            *hasDate = true;
        else if (c == u'h' || c == u's')
            *hasTime = true;
        else if (c == u'm')
            anyM = true;
        else if (c == u';')
            break; // the first section decides
    }
    // An m with no hour or second anywhere before the first ';' is read as a month; otherwise it
    // is taken as minutes.
    if (anyM && !*hasTime)
        *hasDate = true;
}

} // namespace

XlsxBook::XlsxBook() = default;
XlsxBook::~XlsxBook() = default;

bool XlsxBook::readPart(const QString& path, QByteArray* data)
{
    return m_zip->read(path, data);
}

// Maps each relationship Id to its target and to its type. Returns false when the part is missing
// or its XML is faulty; open ignores the result and falls back to default paths.
bool XlsxBook::readRelations(const QString& path, QHash<QString, QString>* targets,
                             QHash<QString, QString>* types)
{
    QByteArray data;
    if (!readPart(path, &data))
        return false;
    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("Relationship")) {
            const auto a = xml.attributes();
            const QString id = a.value(QLatin1String("Id")).toString();
            targets->insert(id, a.value(QLatin1String("Target")).toString());
            types->insert(id, a.value(QLatin1String("Type")).toString());
        }
    }
    return !xml.hasError();
}

bool XlsxBook::open(const QString& fileName, QString* error)
{
    // Replaces any earlier package.
    m_zip = std::make_unique<ZipReader>();
    if (!m_zip->open(fileName)) {
        *error = QStringLiteral("无法打开Excel文件（不是有效的xlsx文件）：%1").arg(fileName);
        return false;
    }
    QByteArray workbook;
    if (!readPart(QStringLiteral("xl/workbook.xml"), &workbook)) {
        *error = QStringLiteral("Excel文件中没有工作簿：%1").arg(fileName);
        return false;
    }
    QHash<QString, QString> targets;
    QHash<QString, QString> types;
    readRelations(QStringLiteral("xl/_rels/workbook.xml.rels"), &targets, &types);

    QXmlStreamReader xml(workbook);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("workbookPr")) {
            const QStringView v = xml.attributes().value(QLatin1String("date1904"));
            m_date1904 = v == QLatin1String("1") || v == QLatin1String("true");
        } else if (xml.name() == QLatin1String("sheet")) {
            const auto a = xml.attributes();
            QString rid;
            // The relationship id attribute is matched by its local name, whatever its namespace
            // prefix.
            for (const QXmlStreamAttribute& at : a)
                if (at.name() == QLatin1String("id"))
                    rid = at.value().toString();
            const QString type = types.value(rid);
            // A sheet whose relationship type is unknown is kept as a worksheet.
            if (!type.isEmpty() && !type.endsWith(QLatin1String("/worksheet")))
                continue; // chart sheets hold no rows
            QString path = targets.contains(rid)
                               ? resolvePart(QStringLiteral("xl/"), targets.value(rid))
                               : QStringLiteral("xl/worksheets/sheet%1.xml").arg(m_sheets.size() + 1);
            m_sheets.append({a.value(QLatin1String("name")).toString(), path});
        }
    }
    if (xml.hasError()) {
        *error = QStringLiteral("Excel工作簿内容有误：%1").arg(xml.errorString());
        return false;
    }

    QString sharedPath = QStringLiteral("xl/sharedStrings.xml");
    QString stylesPath = QStringLiteral("xl/styles.xml");
    // Shared strings and styles are found by the suffix of their relationship type; otherwise the
    // default paths stay. A missing part leaves its list empty, so shared-string cells read as
    // empty and every style reads as Number.
    for (auto it = types.cbegin(); it != types.cend(); ++it) {
        if (it.value().endsWith(QLatin1String("/sharedStrings")))
            sharedPath = resolvePart(QStringLiteral("xl/"), targets.value(it.key()));
        else if (it.value().endsWith(QLatin1String("/styles")))
            stylesPath = resolvePart(QStringLiteral("xl/"), targets.value(it.key()));
    }
    QByteArray data;
    if (readPart(sharedPath, &data))
        readSharedStrings(data);
    if (readPart(stylesPath, &data))
        readStyles(data);
    return true;
}

void XlsxBook::readSharedStrings(const QByteArray& data)
{
    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("si"))
            m_sharedStrings.append(readRichText(xml));
    }
}

void XlsxBook::readStyles(const QByteArray& data)
{
    // Custom formats are collected as they appear, so an xf finds only the numFmt elements that
    // came before it.
    QHash<int, QString> custom;
    QXmlStreamReader xml(data);
    bool inCellXfs = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("numFmt")) {
                const auto a = xml.attributes();
                custom.insert(a.value(QLatin1String("numFmtId")).toInt(),
                              a.value(QLatin1String("formatCode")).toString());
            } else if (xml.name() == QLatin1String("cellXfs")) {
                inCellXfs = true;
            } else if (inCellXfs && xml.name() == QLatin1String("xf")) {
                const int id = xml.attributes().value(QLatin1String("numFmtId")).toInt();
                CellKind kind = CellKind::Number;
                bool hasDate = false;
                bool hasTime = false;
                // A custom code takes precedence over the built-in ranges for the same id.
                if (custom.contains(id)) {
                    classifyFormat(custom.value(id), &hasDate, &hasTime);
                } else if ((id >= 14 && id <= 17) || (id >= 27 && id <= 36) || (id >= 50 && id <= 58)) {
                    hasDate = true; // built-in date formats (with the East Asian ones)
                } else if (id == 22) {
                    hasDate = hasTime = true;
                } else if ((id >= 18 && id <= 21) || (id >= 45 && id <= 47)) {
                    hasTime = true;
                }
                if (hasDate)
                    kind = hasTime ? CellKind::DateTime : CellKind::Date;
                else if (hasTime)
                    kind = CellKind::Time;
                m_styleKinds.append(kind);
                // Padding comes only from a custom code; a built-in id finds no code in the hash.
                m_styleZeroPad.append(SpreadsheetZeroPadding(custom.value(id)));
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("cellXfs")) {
            inCellXfs = false;
        }
    }
}

QStringList XlsxBook::sheetNames() const
{
    QStringList names;
    for (const Sheet& s : m_sheets)
        names.append(s.name);
    return names;
}

QString XlsxBook::numberText(const QString& value, int style) const
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    // Text that is not a number is shown as written.
    if (!ok)
        return value;
    // A style outside cellXfs formats as a plain number.
    const CellKind kind =
        style >= 0 && style < m_styleKinds.size() ? m_styleKinds.at(style) : CellKind::Number;
    switch (kind) {
    case CellKind::Number: {
        const int pad = style >= 0 && style < m_styleZeroPad.size() ? m_styleZeroPad.at(style) : 0;
        return SpreadsheetZeroPadded(SpreadsheetNumberText(number), pad);
    }
    case CellKind::Date:
        return SpreadsheetDateText(number, m_date1904, true, false);
    case CellKind::DateTime:
        return SpreadsheetDateText(number, m_date1904, true, true);
    case CellKind::Time:
        // A time format passes number >= 1.0 where the date kinds pass true. So 1.25 gets the same
        // flags as a date-time, while 0.25 has its third flag false.
        return SpreadsheetDateText(number, m_date1904, number >= 1.0, true);
    }
    return value;
}

bool XlsxBook::readSheet(const QString& name, ImportTable* table, QString* error)
{
    // Sheets are found by name; when names repeat, the first one wins.
    const auto it =
        std::find_if(m_sheets.cbegin(), m_sheets.cend(), [&](const Sheet& s) { return s.name == name; });
    if (it == m_sheets.cend()) {
        *error = QStringLiteral("Excel文件中没有工作表“%1”。").arg(name);
        return false;
    }
    const std::unique_ptr<ZipEntry> sheet = m_zip->openEntry(it->path);
    if (!sheet) {
        *error = QStringLiteral("Excel文件中缺少工作表“%1”的内容。").arg(name);
        return false;
    }
    QIODevice& file = *sheet;
    table->rows.clear();
    table->rowNumbers.clear();
    table->cellFaults.clear();
    // The row being read, kept only when a cell of it holds a value.
    QStringList row;
    // Faults of the row in progress, keyed by column.
    QHash<int, QString> rowFaults;
    int rowIndex = -1;
    int lastRowIndex = -1;
    // Called at each new row and after the last one. A row with no text and no fault is dropped.
    // Otherwise its faults are filed under its index in table->rows and its number is rowIndex +
    // 1.
    auto keepRow = [&] {
        if (row.isEmpty() && rowFaults.isEmpty())
            return;
        if (!rowFaults.isEmpty())
            table->cellFaults.insert(int(table->rows.size()), std::exchange(rowFaults, {}));
        table->rows.append(std::exchange(row, {}));
        table->rowNumbers.append(rowIndex + 1);
    };
    // Read straight from the zip entry: on damaged compressed data every read fails, and
    // the reader reports a premature end without ever being at the end, so the loops
    // stop on an error too.
    QXmlStreamReader xml(&file);
    while (!xml.atEnd() && !xml.hasError()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("row")) {
            keepRow();
            const QStringView r = xml.attributes().value(QLatin1String("r"));
            // r is 1-based: r="5" gives index 4 and row number 5. A row without r follows the
            // previous row.
            rowIndex = r.isEmpty() ? rowIndex + 1 : r.toInt() - 1;
            // Rows may not go backward. A repeated number is allowed and becomes a separate table
            // row.
            if (rowIndex < 0 || rowIndex < lastRowIndex) {
                *error = QStringLiteral("工作表“%1”的行号有误。").arg(name);
                return false;
            }
            lastRowIndex = rowIndex;
            continue;
        }
        if (xml.name() != QLatin1String("c"))
            continue;
        // A cell that comes before any row element is placed in row 0, which is numbered 1.
        if (rowIndex < 0)
            rowIndex = lastRowIndex = 0;
        const auto a = xml.attributes();
        int col = columnOf(a.value(QLatin1String("r")));
        // A cell without a usable reference goes just after the row's last kept value.
        if (col < 0)
            col = int(row.size());
        const QString type = a.value(QLatin1String("t")).toString();
        // A missing s means style 0.
        const int style = a.hasAttribute(QLatin1String("s")) ? a.value(QLatin1String("s")).toInt() : 0;
        QString raw;
        QString inlineText;
        bool hasInline = false;
        bool hasValue = false;
        bool formula = false;
        // Reads the cell's children up to its end tag. A formula's text is skipped; only its saved
        // value is used.
        while (!xml.atEnd() && !xml.hasError()) {
            xml.readNext();
            if (xml.isStartElement()) {
                if (xml.name() == QLatin1String("v")) {
                    raw = xml.readElementText();
                    hasValue = true;
                } else if (xml.name() == QLatin1String("is")) {
                    inlineText = readRichText(xml);
                    hasInline = true;
                } else if (xml.name() == QLatin1String("f")) {
                    formula = true;
                    xml.skipCurrentElement();
                }
            } else if (xml.isEndElement() && xml.name() == QLatin1String("c")) {
                break;
            }
        }
        if (formula && !hasValue && !hasInline) {
            // Written by a program that leaves the calculation to Excel: the
            // value is unknown here, and an empty cell would pass for one.
            rowFaults.insert(
                col, QStringLiteral("%1 列是没有保存计算结果的公式（请在 Excel 中打开、保存后再导入）。")
                         .arg(SpreadsheetColumnNames(col + 1).constLast()));
            continue;
        }
        QString text;
        // A shared-string index that cannot be parsed or is out of range gives empty text, and the
        // cell is dropped.
        if (type == QLatin1String("s")) {
            bool ok = false;
            const int index = raw.toInt(&ok);
            if (ok && index >= 0 && index < m_sharedStrings.size())
                text = m_sharedStrings.at(index);
        } else if (type == QLatin1String("inlineStr")) {
            text = hasInline ? inlineText : raw;
        } else if (type == QLatin1String("str") || type == QLatin1String("e")) {
            text = raw;
        } else if (type == QLatin1String("b")) {
            // For booleans, "0" is FALSE and any other value is TRUE.
            text = raw.isEmpty()
                       ? QString()
                       : (raw == QLatin1String("0") ? QStringLiteral("FALSE") : QStringLiteral("TRUE"));
        } else if (type == QLatin1String("d")) {
            // An ISO date-time at midnight shows only the date; one that does not parse is shown
            // raw.
            const QDateTime dt = QDateTime::fromString(raw, Qt::ISODate);
            text = dt.isValid()
                       ? (dt.time() == QTime(0, 0) ? dt.toString(QStringLiteral("yyyy/MM/dd"))
                                                   : dt.toString(QStringLiteral("yyyy/MM/dd hh:mm:ss")))
                       : raw;
        } else if (!raw.isEmpty()) {
            text = numberText(raw, style);
        }
        // Empty values are never stored, so each row ends at its last value.
        if (text.isEmpty())
            continue;
        // A later cell for a column that is already filled replaces it.
        if (col < row.size()) {
            row[col] = text;
            continue;
        }
        row.reserve(col + 1);
        // Gaps are filled with empty strings: a value at column 3 in an empty row gives ["", "",
        // "", text].
        while (row.size() < col)
            row.append(QString());
        row.append(text);
    }
    // Checked before the XML error, because damaged compressed data also shows up as a premature
    // end of the XML.
    if (!sheet->finish()) {
        *error = QStringLiteral("文件已损坏：工作表“%1”的压缩数据无法读出。").arg(name);
        return false;
    }
    if (xml.hasError()) {
        *error = QStringLiteral("工作表“%1”内容有误：%2").arg(name, xml.errorString());
        return false;
    }
    // The last row is kept only now, after both checks have passed.
    keepRow();
    return true;
}

} // namespace dedizo
