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
//   book   — 010 (ISBN, price), 200 (title, responsibility), 205 (edition),
//            210 (place, publisher, date), 215 (physical description, accompanying),
//            225 (series), 330 (summary), 606/610 (subjects), 690 (class number),
//            101 (language), leader/06-07 (resource type); as the MARC parser maps them.
//   copies — 905 $b barcode, $d call number (else 905 $f/$s and 690 $a + 905 $e are
//            ignored), $a book room (the holding library's location);
//            906 $b barcode, $d call number, $a book room as a second holdings form.
//            Each $b of a 905/906 is one copy; a field with several $b gives several copies
//            sharing its call number and room.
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
