// Delimited text files (.csv, .tsv, .txt): decoding, the delimiter guess, the field
// splitting and the table the import gets, the file read as .csv and as .tsv.
#include "../support/FuzzSupport.h"
#include "import/ImportSourceText.h"

#include <cstdint>

using namespace dedizo;

namespace {

void checkParse(const QString& text, QChar delimiter)
{
    const QList<QStringList> rows = ImportSourceText::ParseDelimited(text, delimiter);
    qsizetype characters = 0;
    for (const QStringList& row : rows) {
        DEDIZO_FUZZ_CHECK(!row.isEmpty());
        for (const QString& field : row)
            characters += field.size();
    }
    // Fields only lose quotes, delimiters and line ends.
    DEDIZO_FUZZ_CHECK(characters <= text.size());
    // Without quotes, a row is its line split at the delimiter.
    if (!text.contains(u'"') && !text.contains(u'\r')) {
        QStringList lines = text.split(u'\n');
        if (lines.constLast().isEmpty())
            lines.removeLast();
        DEDIZO_FUZZ_CHECK(lines.size() == rows.size());
        for (qsizetype i = 0; i < rows.size(); ++i)
            DEDIZO_FUZZ_CHECK(rows[i].join(delimiter) == lines[i]);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QString encoding;
    const QString text = ImportSourceText::DecodeText(bytes, &encoding);
    DEDIZO_FUZZ_CHECK(encoding == QLatin1String("UTF-8") || encoding == QLatin1String("UTF-16") ||
                      encoding == QLatin1String("GB18030"));
    for (bool tabPreferred : {false, true}) {
        const QChar delimiter = ImportSourceText::GuessDelimiter(text, tabPreferred);
        DEDIZO_FUZZ_CHECK(delimiter == u'\t' || delimiter == u',' || delimiter == u';');
    }
    checkParse(text, u',');
    checkParse(text, u'\t');

    for (const char* suffix : {"csv", "tsv"}) {
        ImportSourceText source;
        DEDIZO_FUZZ_CHECK(source.Open(fuzz::scratchFile(bytes, suffix)));
        DEDIZO_FUZZ_CHECK(source.encoding() == encoding);
        const QStringList tables = source.TableNames();
        DEDIZO_FUZZ_CHECK(tables.size() == 1);
        ImportTable table;
        DEDIZO_FUZZ_CHECK(source.ReadTable(tables.first(), &table));
        fuzz::checkTable(table);
        // Rows stay as read: the columns are exactly as many as the widest row has.
        qsizetype widest = 0;
        for (const QStringList& row : table.rows)
            widest = std::max(widest, row.size());
        DEDIZO_FUZZ_CHECK(widest == table.columns.size());
    }
    return 0;
}
