#pragma once

#include "admin/migrate/MigrationEndpoint.h"

#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

namespace dedizo {

// Where a migration reads: the tables of a library database, read only.
// Failures throw DatabaseError with a message for the librarian.
class MigrationSource
{
public:
    virtual ~MigrationSource();

    // Tables as the source spells them.
    virtual QStringList tableNames() = 0;
    // Columns of a table as the source spells them.
    virtual QStringList columnNames(const QString& table) = 0;
    virtual qint64 rowCount(const QString& table) = 0;
    // The layout version the source carries (1 when it has no version table).
    virtual int schemaVersion() = 0;
    // Every row of `table`, the `columns` in that order, by `key` where the
    // source can order; values as the source gives them (the migration
    // brings them to the column's type).
    virtual void readRows(const QString& table, const QStringList& columns, const QString& key,
                          const std::function<void(const QVariantList&)>& row) = 0;

    // The source an endpoint names, opened; throws DatabaseError.
    static std::unique_ptr<MigrationSource> open(const MigrationEndpoint& endpoint);
};

} // namespace dedizo
