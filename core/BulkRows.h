#pragma once

#include <QStringList>
#include <QVariant>
#include <memory>

namespace dedizo {

class Connection;

// Writes many new rows into one table inside the connection's open
// transaction, as fast as the kind takes them: on PostgreSQL one
// COPY … FROM STDIN; on the file database one prepared INSERT stepped row
// after row through SQLite itself; elsewhere INSERTs of many rows. Values as
// a Connection binds them: null, whole numbers, decimal text, text, dates
// (the kind's stored form) and bytes; an empty text stays empty, never NULL.
// A refused row throws as the connection's statements do (a text too long
// names its field). A writer dropped before finish() leaves its rows
// unwritten or half-written: the transaction must then be rolled back.
class BulkRows
{
public:
    virtual ~BulkRows();
    // The writer for `columns` of `table` on `connection`.
    static std::unique_ptr<BulkRows> open(Connection& connection, const QString& table,
                                          const QStringList& columns, bool pictures = false);

    // Takes one row (the values in the order of the columns).
    virtual void add(const QVariantList& row) = 0;
    // Writes what is still pending; throws when the database refused a row.
    virtual void finish() = 0;
};

// The kind's settings for loading many rows into a new database
// (SqlDialect::bulkLoadSettings), taken outside any transaction for the life
// of this object and set back as they were when it ends.
class BulkLoadSettings
{
public:
    BulkLoadSettings(Connection& connection, bool throwaway);
    ~BulkLoadSettings();
    BulkLoadSettings(const BulkLoadSettings&) = delete;
    BulkLoadSettings& operator=(const BulkLoadSettings&) = delete;

    // The rows whose reference names no row, as "table row → referenced
    // table", at most `limit`; throws DatabaseError when they cannot be read.
    // Empty where the database checked every row as it came.
    static QStringList brokenReferences(Connection& connection, int limit);

private:
    Connection& m_connection;
    QList<QPair<QString, QString>> m_before;
};

} // namespace dedizo
