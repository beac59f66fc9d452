#pragma once

#include "admin/migrate/MigrationSource.h"

namespace dedizo {

// A source reached through Qt Sql: our file database (opened read only),
// PostgreSQL (one read-only snapshot for the whole migration) or an ODBC
// data source (read-only connection).
class SqlMigrationSource : public MigrationSource
{
public:
    explicit SqlMigrationSource(const MigrationEndpoint& endpoint);
    ~SqlMigrationSource() override;

    QStringList tableNames() override;
    QStringList columnNames(const QString& table) override;
    qint64 rowCount(const QString& table) override;
    int schemaVersion() override;
    void readRows(const QString& table, const QStringList& columns, const QString& key,
                  const std::function<void(const QVariantList&)>& row) override;

private:
    QString name(const QString& identifier) const;

    QString m_connection;
    bool m_pages = false; // read in keyset pages (file database, PostgreSQL)
};

} // namespace dedizo
