#pragma once

#include "import/ImportSource.h"

namespace dedizo {

// Access databases (.mdb of Access 97-2003, .accdb of Access 2007 and later)
// read through mdbtools: the user tables (system tables left out), every
// value as text; dates as "yyyy/MM/dd" (with the time when it has one).
// A database protected by a password is refused with a clear message; a
// damaged one with "文件已损坏：数据表“…”…" once what is read goes beyond what
// the file can hold (rows, text, time), or a definition is impossible.
class ImportSourceAccess : public ImportSource
{
public:
    ImportSourceAccess();
    ~ImportSourceAccess() override;

    QList<ImportFileFormat> fileFormats() const override
    {
        return {ImportFileFormat::Access2003, ImportFileFormat::Access2007};
    }
    QStringList TableNames() const override { return m_tables; }
    bool ReadTable(const QString& table, ImportTable* result) override;

    // Whether the file's header carries a database password.
    static bool HasDatabasePassword(const QString& fileName);

protected:
    bool openFile(const QString& fileName) override;
    void closeFile() override;

private:
    void* m_mdb = nullptr;
    QStringList m_tables;
    QHash<QString, unsigned long> m_tablePages; // the definition page of each table
};

} // namespace dedizo
