#pragma once

#include "import/ImportSource.h"

namespace dedizo {

// CNMARC files (*.iso, ISO 2709; line form is read too). Each record is parsed
// leniently into the book fields; a record that carries holdings gives one
// row per copy with the copy fields filled from its holdings fields, a record
// without holdings one row without copy fields. One table named after the
// file; the columns are the target's field names (BookName, Author, …,
// BookBarCode, CallNo, BookRoom), so the window can assign them by name.
//
// Fields read:
//   book   — as the MARC parser maps a record for the book editor (lenient): 010 (ISBN,
//            price), 200 (title, responsibility), 205, 210, 215, 225, 330, 606, 690, 101, …
//   copies — every $b of a 905 or 906 field is one copy with that barcode. Its call number
//            (BookCode) is the field's $s, else its $d "/" $e, else the record's first 905
//            call number; its room (BookRoom) is the 905 field's $c (for a 906, the record's
//            first 905 $c); a 906 $r with an amount ("CNY80.00") gives the copy's Price.
class ImportSourceMarc : public ImportSource
{
public:
    ImportSourceMarc();
    ~ImportSourceMarc() override;

    QList<ImportFileFormat> fileFormats() const override { return {ImportFileFormat::CNMARC}; }
    QStringList TableNames() const override { return {m_tableName}; }
    bool ReadTable(const QString& table, ImportTable* result) override;

    // The book and copy columns a MARC source gives, in order.
    static QStringList Columns();
    // Records that could not be read or were damaged ("记录 3：…"), after ReadTable.
    const QStringList& warnings() const { return m_warnings; }

protected:
    bool openFile(const QString& fileName) override;
    void closeFile() override;

private:
    QString m_tableName;
    QStringList m_warnings;
};

} // namespace dedizo
