#pragma once

#include "core/RowStore.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <functional>

namespace dedizo {

class Connection;
class FieldCatalogue;

// Writes a dataset's rows to its update table: inserts (reading back the
// stored row), updates guarded against changes others saved meanwhile,
// deletes, and the checks every kind applies before the database sees a value.
class RowWriter
{
public:
    // Called when a guarded update finds that another program changed the
    // columns `changed` of the row since it was read: returns to write the
    // row anyway, throws to give up.
    using ConflictHandler = std::function<void(DatasetRow& row, const QList<int>& changed)>;

    // `storedRowStatement` reads the row of the dataset's select with the key bound.
    RowWriter(Connection& connection, const FieldCatalogue& fields, const QString& table,
              const QString& keyColumn, const QString& storedRowStatement);

    // Writes a row inserted or modified; with `guarded`, an update first
    // checks that the columns it writes still hold what was read. The row
    // then stands on the stored values.
    void write(DatasetRow& row, bool guarded, const ConflictHandler& onConflict);
    void deleteKey(const QVariant& key);
    // The row of the select with this key as stored now; false when there is none.
    bool readStored(const QVariant& key, QVector<QVariant>& raw);
    // The row stands on what the database stores now (computed columns,
    // defaults), or on its written values where it cannot be read back.
    void reload(DatasetRow& row);

    // The writable fields whose edited value differs from the one read.
    QList<int> changedColumns(const DatasetRow& row) const;
    // The first value its column cannot hold, as its field's index with the
    // message, or -1.
    int invalidValue(const DatasetRow& row, bool inserting, QString& message) const;

private:
    void insert(DatasetRow& row);
    void update(DatasetRow& row, bool guarded, const ConflictHandler& onConflict);
    QString columnSql(const QString& name) const;

    Connection& m_connection;
    const FieldCatalogue& m_fields;
    const QString& m_table;
    const QString& m_keyColumn;
    QString m_storedRowStatement;
    int m_keyIndex = -1;
};

} // namespace dedizo
