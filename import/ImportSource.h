#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace dedizo {

// The file kinds an import can read, as offered by the file dialog.
enum class ImportFileFormat
{
    None,
    Excel2003,
    Excel2007,
    Access2003,
    Access2007,
    Text,
    CNMARC,
    Other, // a database reached by a connection description (ImportSourceOther)
};

// Display name ("Microsoft Excel 97-2003", …) and file pattern ("*.xls") of a format.
QString ImportFileFormatName(ImportFileFormat format);
QString ImportFileFormatPattern(ImportFileFormat format);
// The format a file name's extension stands for; None when it is none of them.
ImportFileFormat ImportFileFormatOf(const QString& fileName);

// One table of a source read as text: the column names (letters A, B, … for
// spreadsheets and text files, field names for database tables) and the rows.
// A row holds no more cells than the column list and may hold fewer (the
// cells after its last value of a spreadsheet row are left out: a stray cell
// far to the right costs nothing). Spreadsheets have no header row: the
// first sheet row is data like any other; their blank rows are left out.
struct ImportTable
{
    QString name;
    QStringList columns;
    QList<QStringList> rows;
    // The source's number of each row (from 1) where rows were left out; empty:
    // row i is the source's row i + 1.
    QList<int> rowNumbers;
    // Rows named otherwise in messages ("记录 3《三体》" of a MARC file), by index.
    QHash<int, QString> rowNames;
    // Cells whose value could not be read: row index → column → why; such a
    // row is refused when the column is imported.
    QHash<int, QHash<int, QString>> cellFaults;

    // How messages name row i: "第 5 行" (the source's row) or its name.
    QString rowName(qsizetype i) const;
    // The faults of row i by column.
    QHash<int, QString> faultsOfRow(qsizetype i) const { return cellFaults.value(int(i)); }
};

// Where import rows come from. Open a file, list its tables, read one table.
// Every value comes out as a person reads it in the program that wrote it.
class ImportSource
{
public:
    virtual ~ImportSource();

    // Opens the file; false with errorText() when it cannot be read.
    bool Open(const QString& fileName);
    void Close();
    bool isOpen() const { return m_open; }
    QString fileName() const { return m_fileName; }
    ImportFileFormat fileFormat() const { return m_format; }
    // The formats this kind of source reads.
    virtual QList<ImportFileFormat> fileFormats() const = 0;

    // The tables (sheets, database tables) in file order, system tables left out.
    virtual QStringList TableNames() const = 0;
    // Reads a whole table; false with errorText() when it cannot be read.
    virtual bool ReadTable(const QString& table, ImportTable* result) = 0;

    // Database sources also read the rows of an SQL text typed in the table
    // dialog (columns named by the statement); the others refuse.
    virtual bool canReadQuery() const { return false; }
    virtual bool ReadQuery(const QString& sql, ImportTable* result);

    QString errorText() const { return m_error; }

    // A source for the file's kind, not yet opened; null for an unknown kind.
    static std::unique_ptr<ImportSource> ForFile(const QString& fileName);

protected:
    virtual bool openFile(const QString& fileName) = 0;
    virtual void closeFile() = 0;
    bool fail(const QString& text);
    void setFileFormat(ImportFileFormat format) { m_format = format; }

private:
    QString m_fileName;
    QString m_error;
    ImportFileFormat m_format = ImportFileFormat::None;
    bool m_open = false;
};

// Shared by the sources: column names A … Z, AA … for a count.
QStringList SpreadsheetColumnNames(int count);
// A spreadsheet number as a person reads it: whole numbers without exponent or
// decimals (an ISBN typed as a number stays "9787111213826"), others with up
// to 15 significant digits ("35.5").
QString SpreadsheetNumberText(double value);
// The digits a spreadsheet number format pads whole numbers to with zeros
// ("000000" → 6); 0 for "0", decimals, dates, text and all other formats.
int SpreadsheetZeroPadding(const QString& formatCode);
// A whole number's text padded to `digits` with zeros (others unchanged).
QString SpreadsheetZeroPadded(const QString& text, int digits);

} // namespace dedizo
