#include "core/RowWriter.h"

#include "core/Connection.h"
#include "core/DatabaseError.h"
#include "core/FieldCatalogue.h"
#include "core/RowConflict.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace dedizo {

RowWriter::RowWriter(Connection& connection, const FieldCatalogue& fields, const QString& table,
                     const QString& keyColumn, const QString& storedRowStatement)
    : m_connection(connection), m_fields(fields), m_table(table), m_keyColumn(keyColumn),
      m_storedRowStatement(storedRowStatement), m_keyIndex(fields.indexOf(keyColumn))
{
}

// "Memo" is bracket-quoted where the database kind expects it.
QString RowWriter::columnSql(const QString& name) const
{
    return name == QLatin1String("Memo") ? m_connection.dialect().quoteName(name) : name;
}

int RowWriter::invalidValue(const DatasetRow& row, bool inserting, QString& message) const
{
    // Every kind refuses the same values with the same message, before the
    // database sees them, so a save or an import row fails alike everywhere.
    if (row.values.size() < m_fields.count())
        return -1; // unchanged since read
    for (int i = 0; i < m_fields.count(); ++i) {
        const DatasetField& f = m_fields.at(i);
        const QVariant& v = row.values[i];
        if (!f.writable || v.isNull() || !v.isValid())
            continue;
        if (!inserting && FieldCatalogue::sameValue(v, m_fields.originalCell(row, i)))
            continue;
        const QString label = m_fields.messageLabel(i);
        message.clear();
        if (f.type == ColumnType::DateTime && !FieldCatalogue::parseDate(v).isValid())
            message = FieldValueError::invalidDateMessage(label);
        if (f.size > 0) {
            // Characters as the databases count them, not UTF-16 units.
            const int length = int(v.toString().toUcs4().size());
            if (length > f.size)
                message = FieldValueError::tooLongMessage(label, f.size, length);
        }
        if (!message.isEmpty())
            return i;
    }
    return -1;
}

QList<int> RowWriter::changedColumns(const DatasetRow& row) const
{
    QList<int> changed;
    for (int i = 0; i < m_fields.count(); ++i)
        if (m_fields.at(i).writable &&
            !FieldCatalogue::sameValue(row.values[i], m_fields.originalCell(row, i)))
            changed << i;
    return changed;
}

void RowWriter::deleteKey(const QVariant& key)
{
    m_connection.execute(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(m_table, m_keyColumn), {key});
}

void RowWriter::write(DatasetRow& row, bool guarded, const ConflictHandler& onConflict)
{
    m_fields.beginChange(row);
    if (row.change == RowChange::Inserted) {
        insert(row);
        if (row.change == RowChange::None)
            return; // the insert gave back the stored row
    } else {
        update(row, guarded, onConflict);
    }
    row.change = RowChange::None;
    reload(row);
}

void RowWriter::insert(DatasetRow& row)
{
    Connection& c = m_connection;
    QStringList columns;
    QVariantList values;
    // Where every field is a column of the table written to, the insert
    // returns the stored row (defaults included) and nothing is read back.
    QStringList returning;
    for (int i = 0; i < m_fields.count(); ++i) {
        const DatasetField& f = m_fields.at(i);
        if (f.writable && !row.values[i].isNull()) {
            columns << columnSql(f.name);
            values << m_fields.toDatabase(i, row.values[i], c.dialect());
        }
        if (i == m_keyIndex || f.writable)
            returning << columnSql(f.name);
    }
    const bool wholeRow = m_keyIndex >= 0 && returning.size() == m_fields.count();
    if (!wholeRow)
        returning = QStringList{m_keyColumn};
    const QString sql = c.dialect().insertReturning(m_table, columns, returning);
    // With statements held for the next request, the insert carries them
    // (its values written in) rather than sending them on their own.
    QSqlQuery carrying;
    const bool carries = c.holdsStatements();
    if (carries)
        carrying = c.selectOnce(sql, values);
    QSqlQuery& q = carries ? carrying : c.prepared(sql);
    if (!carries)
        for (int i = 0; i < values.size(); ++i)
            q.bindValue(i, values[i]);
    if ((!carries && !q.exec()) || !q.next()) {
        const QSqlError error = q.lastError();
        q.finish();
        c.throwFailure(error, sql);
    }
    if (wholeRow) {
        QVector<QVariant> raw(m_fields.count());
        for (int i = 0; i < m_fields.count(); ++i)
            raw[i] = q.value(i);
        q.finish();
        row.change = RowChange::None;
        FieldCatalogue::setRaw(row, raw);
        return;
    }
    const QVariant key = q.value(0);
    q.finish();
    if (m_keyIndex >= 0)
        row.values[m_keyIndex] = key.toInt();
}

void RowWriter::update(DatasetRow& row, bool guarded, const ConflictHandler& onConflict)
{
    // A save of one row checks that what it overwrites is still what was
    // read, so a change another workstation saved meanwhile is never lost
    // unseen. Only the columns written are compared: the others keep
    // whatever the other program stored.
    Connection& c = m_connection;
    QStringList columns;
    QVariantList values;
    QStringList guards;
    QVariantList guardValues;
    QList<int> changed;
    for (int i = 0; i < m_fields.count(); ++i) {
        const DatasetField& f = m_fields.at(i);
        if (!f.writable || FieldCatalogue::sameValue(row.values[i], m_fields.originalCell(row, i)))
            continue;
        const QString column = columnSql(f.name);
        columns << column + QStringLiteral(" = ?");
        values << m_fields.toDatabase(i, row.values[i], c.dialect());
        changed << i;
        if (!guarded || f.type == ColumnType::Blob)
            continue;
        const QVariant read = m_fields.toDatabase(i, m_fields.originalCell(row, i), c.dialect());
        if (read.isNull()) {
            guards << column + QStringLiteral(" IS NULL");
        } else if (f.type == ColumnType::Bool) {
            // Any non-zero value is true (older data may hold -1).
            guards << column + (read.toInt() ? QStringLiteral(" <> 0") : QStringLiteral(" = 0"));
        } else if (f.type == ColumnType::Money) {
            // Amounts come back as floating point numbers.
            guards << QStringLiteral("ABS(%1 - ?) < 0.00005").arg(column);
            guardValues << read;
        } else {
            guards << column + QStringLiteral(" = ?");
            guardValues << read;
        }
    }
    if (columns.isEmpty())
        return;
    values << m_fields.originalCell(row, m_keyIndex);
    const QString update = QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                               .arg(m_table, columns.join(QStringLiteral(", ")), m_keyColumn);
    if (guards.isEmpty()) {
        c.execute(update, values);
    } else if (c.execute(update + QStringLiteral(" AND ") + guards.join(QStringLiteral(" AND ")),
                         values + guardValues) == 0) {
        // No question while a transaction holds the database.
        if (c.inTransaction())
            throw DatabaseError(RowConflict::changedJustNowMessage());
        onConflict(row, changed);
        c.execute(update, values);
    }
}

bool RowWriter::readStored(const QVariant& key, QVector<QVariant>& raw)
{
    Connection& c = m_connection;
    const QString& sql = m_storedRowStatement;
    QSqlQuery& q = c.prepared(sql);
    q.setForwardOnly(true);
    q.bindValue(0, key.toLongLong());
    if (!q.exec()) {
        const QSqlError error = q.lastError();
        q.finish();
        c.throwFailure(error, sql);
    }
    const bool found = q.next();
    if (found) {
        raw.resize(m_fields.count());
        for (int i = 0; i < m_fields.count(); ++i)
            raw[i] = q.value(i);
    }
    q.finish();
    return found;
}

void RowWriter::reload(DatasetRow& row)
{
    // Computed columns (RemainCount, ReaderCateName) and database defaults
    // come from the database after a write.
    if (m_keyIndex < 0 || row.values.value(m_keyIndex).isNull()) {
        FieldCatalogue::setRaw(row, row.values);
        return;
    }
    try {
        // Prepared once per select text: a row written after another reads
        // back with the same statement.
        Connection& c = m_connection;
        const QString& sql = m_storedRowStatement;
        QSqlQuery& q = c.prepared(sql);
        q.setForwardOnly(true);
        q.bindValue(0, row.values[m_keyIndex].toLongLong());
        if (!q.exec()) {
            const QSqlError error = q.lastError();
            q.finish();
            c.throwFailure(error, sql);
        }
        if (q.next() && q.record().count() == m_fields.count()) {
            QVector<QVariant> raw(m_fields.count());
            for (int i = 0; i < m_fields.count(); ++i)
                raw[i] = q.value(i);
            q.finish();
            FieldCatalogue::setRaw(row, raw);
            return;
        }
        q.finish();
    } catch (const DatabaseError&) {
        // The select may not allow wrapping; the written values stand.
    }
    FieldCatalogue::setRaw(row, row.values);
}

} // namespace dedizo
