#pragma once

#include "import/ImportSource.h"

namespace dedizo {

// Delimited text files (.csv, .tsv, .txt) as older tools export them: one
// table named after the file; UTF-8 (with or without BOM), UTF-16 with BOM,
// or else GBK/GB18030; separated by tabs, commas or semicolons (whichever the
// first line uses most), fields optionally in double quotes ("" inside). Rows keep the
// fields of their line: the columns reach the widest row, shorter rows are not padded.
class ImportSourceText : public ImportSource
{
public:
    QList<ImportFileFormat> fileFormats() const override { return {ImportFileFormat::Text}; }
    QStringList TableNames() const override;
    bool ReadTable(const QString& table, ImportTable* result) override;

    // The encoding the file was read with: "UTF-8", "UTF-16" or "GB18030".
    QString encoding() const { return m_encoding; }
    QChar delimiter() const { return m_delimiter; }

    // Decodes file bytes, telling which encoding it took.
    static QString DecodeText(const QByteArray& data, QString* encoding);
    // Splits text into records of fields.
    static QList<QStringList> ParseDelimited(const QString& text, QChar delimiter);
    static QChar GuessDelimiter(const QString& text, bool tabPreferred);

protected:
    bool openFile(const QString& fileName) override;
    void closeFile() override;

private:
    QString m_table;
    QString m_text;
    QString m_encoding;
    QChar m_delimiter;
};

} // namespace dedizo
