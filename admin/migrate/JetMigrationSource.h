#pragma once

#include "admin/migrate/MigrationSource.h"

#include <QHash>

namespace dedizo {

// The older Windows edition's file database: a Jet/Access file with the
// library's tables, read through mdbtools with the values typed (dates as
// QDateTime, amounts as their exact decimal text, OLE objects as their
// bytes). A file with a database password is refused before it is read.
class JetMigrationSource : public MigrationSource
{
public:
    explicit JetMigrationSource(const QString& path);
    ~JetMigrationSource() override;

    QStringList tableNames() override { return m_tables; }
    QStringList columnNames(const QString& table) override;
    qint64 rowCount(const QString& table) override;
    int schemaVersion() override { return 1; }
    void readRows(const QString& table, const QStringList& columns, const QString& key,
                  const std::function<void(const QVariantList&)>& row) override;

private:
    void* m_mdb = nullptr;
    QString m_path;
    QStringList m_tables;
};

} // namespace dedizo
