#pragma once

#include "import/ImportSource.h"

class QSqlDatabase;

namespace dedizo {

// Any other database, reached by a connection description in place of a file
// name, in the form the reader synchronisation uses:
//   Driver=QSQLITE;Database=/path/to/file.db
//   Driver=QPSQL;Server=host;Port=5432;Database=name;User=user;Password=secret
//   any other text: an ODBC connection string ("DRIVER={…};SERVER=…;…")
// Lists the database's tables (and views) and reads a table or the result of
// an SQL text as rows of text, columns named as the database names them.
// SQLite files are opened read only; a missing file is an error. The source
// is only read: an SQL text must be one query (SELECT or WITH), run on
// PostgreSQL in a read-only transaction and on ODBC over a read-only
// connection (SQL_ATTR_ACCESS_MODE), in a transaction rolled back afterwards.
class ImportSourceOther : public ImportSource
{
public:
    ImportSourceOther();
    ~ImportSourceOther() override;

    QList<ImportFileFormat> fileFormats() const override { return {ImportFileFormat::Other}; }
    QStringList TableNames() const override { return m_tables; }
    bool ReadTable(const QString& table, ImportTable* result) override;
    bool canReadQuery() const override { return true; }
    bool ReadQuery(const QString& sql, ImportTable* result) override;

    // The description with its password masked, for status texts.
    static QString DisplayText(const QString& description);

protected:
    bool openFile(const QString& description) override;
    void closeFile() override;

private:
    bool readRows(const QSqlDatabase& db, const QString& sql, ImportTable* result);

    QString m_connName;
    QStringList m_tables;
};

} // namespace dedizo
