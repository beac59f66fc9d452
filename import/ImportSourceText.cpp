/*
 * Reads a delimited text file as one table. openFile decodes the whole file once and keeps the
 * text, the encoding it took and a delimiter guessed from the first line. ReadTable then splits
 * that kept text into rows each time it is called. The table is named after the file's complete
 * base name, and ReadTable accepts only that name while the file is open.
 */
#include "import/ImportSourceText.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace dedizo {

QString ImportSourceText::DecodeText(const QByteArray& data, QString* encoding)
{
    // The UTF-8 byte order mark is cut off so that the first field does not begin with U+FEFF.
    if (data.startsWith("\xEF\xBB\xBF")) {
        *encoding = QStringLiteral("UTF-8");
        return QString::fromUtf8(data.mid(3));
    }
    if (data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF")) {
        *encoding = QStringLiteral("UTF-16");
        QStringDecoder decoder(QStringDecoder::Utf16); // takes the byte order from the BOM and drops it
        return decoder(data);
    }
    // Stateless decoding over the whole buffer lets hasError report any invalid UTF-8 sequence,
    // such as GBK bytes. Plain ASCII always passes as UTF-8.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(data);
    if (!utf8.hasError()) {
        *encoding = QStringLiteral("UTF-8");
        return text;
    }
    // Not UTF-8: the Chinese Windows code page (GBK, read as its superset GB18030).
    QStringDecoder gb("GB18030");
    if (gb.isValid()) {
        *encoding = QStringLiteral("GB18030");
        return gb(data);
    }
    *encoding = QStringLiteral("UTF-8");
    return text;
}

QChar ImportSourceText::GuessDelimiter(const QString& text, bool tabPreferred)
{
    int tabs = 0, commas = 0, semicolons = 0;
    bool quoted = false;
    // Only the first line is counted. Characters inside double quotes, newlines included, are
    // skipped, so commas in quoted fields do not vote.
    for (QChar c : text) {
        if (c == u'"')
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == u'\n')
            break;
        else if (c == u'\t')
            ++tabs;
        else if (c == u',')
            ++commas;
        else if (c == u';')
            ++semicolons;
    }
    // Example: "a\tb,c" has one tab and one comma, so tab wins. With tabPreferred any tab wins.
    // "a;b;c,d" gives ';'. A line with no delimiter gives ',' unless tabPreferred.
    if (tabs > 0 && (tabPreferred || tabs >= commas))
        return u'\t';
    if (semicolons > commas)
        return u';';
    return commas > 0 || !tabPreferred ? QChar(u',') : QChar(u'\t');
}

QList<QStringList> ImportSourceText::ParseDelimited(const QString& text, QChar delimiter)
{
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    bool fieldStarted = false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < n && text.at(i + 1) == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        // A quote opens quoting only at the start of a field; a quote met mid-field is kept as
        // text.
        if (c == u'"' && field.isEmpty()) {
            quoted = true;
            fieldStarted = true;
        } else if (c == delimiter) {
            row.append(field);
            field.clear();
            fieldStarted = true;
        } else if (c == u'\r' || c == u'\n') {
            // CRLF counts as one line end; a lone CR or LF also ends the row.
            if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
            row.append(field);
            rows.append(row);
            row.clear();
            field.clear();
            fieldStarted = false;
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    // A last line without a line break still becomes a row, while text that ends in a line break
    // adds no empty row: "a,b" and "a,b\n" both give [["a","b"]].
    if (fieldStarted || !row.isEmpty()) {
        row.append(field);
        rows.append(row);
    }
    return rows;
}

bool ImportSourceText::openFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("无法打开文件：%1").arg(file.errorString()));
    m_text = DecodeText(file.readAll(), &m_encoding);
    m_table = QFileInfo(fileName).completeBaseName();
    m_delimiter = GuessDelimiter(
        m_text, QFileInfo(fileName).suffix().compare(QLatin1String("tsv"), Qt::CaseInsensitive) == 0);
    return true;
}

void ImportSourceText::closeFile()
{
    m_text.clear();
    m_table.clear();
}

QStringList ImportSourceText::TableNames() const
{
    return isOpen() ? QStringList{m_table} : QStringList{};
}

bool ImportSourceText::ReadTable(const QString& table, ImportTable* result)
{
    if (!isOpen() || table != m_table)
        return fail(QStringLiteral("文件中没有数据表“%1”。").arg(table));
    QList<QStringList> rows = ParseDelimited(m_text, m_delimiter);
    // Blank lines at the end are no rows.
    while (!rows.isEmpty() && rows.constLast().join(QString()).trimmed().isEmpty())
        rows.removeLast();
    // Rows stay as read: the columns reach the widest, and a short row is not padded
    // to them (one very wide line would otherwise make every row as wide).
    qsizetype width = 0;
    // Example: rows of 3 and 5 fields give five column names.
    for (const QStringList& row : rows)
        width = std::max(width, row.size());
    result->name = table;
    result->columns = SpreadsheetColumnNames(int(width));
    result->rows = std::move(rows);
    return true;
}

} // namespace dedizo
