#pragma once

#include "core/RowStore.h"
#include "schema/ColumnCatalog.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QVariant>
#include <QVector>

namespace dedizo {

class SqlDialect;

// One column of a dataset's result.
struct DatasetField
{
    QString name;  // as the catalogue spells it ("BookName", "Copies_tab.BookID")
    QString label; // display label; empty for hidden fields
    ColumnType type = ColumnType::Text;
    bool hidden = false;
    bool writable = false; // a column of the update table other than its key
    int size = 0;          // characters a writable text column holds; 0 = no limit
    // How WHERE and ORDER BY of the dataset's own text name the column: the
    // name, or for a column two joined tables share the qualified name
    // ("Copies_tab.RegDate"); empty when the column cannot be named there.
    QString sqlName;
};

// The fields of a dataset's result: their names, types and labels from the
// column catalogue, how the dataset's text names each of them, and the
// conversion of their values between the database's form and the dataset's.
// Knows the select's text, never a database.
class FieldCatalogue
{
public:
    // A column of the result as the database describes it.
    struct ResultColumn
    {
        QString name;
        int metaType = 0; // QMetaType id of its values
    };

    // The fields of a result of `sqlText`, whose rows are written to
    // `updateTable` by `keyColumn`; labels set with setLabel() stay.
    void read(const QVector<ResultColumn>& columns, const QString& sqlText, const QString& updateTable,
              const QString& keyColumn);
    void clear() { m_fields.clear(); }

    int count() const { return int(m_fields.size()); }
    bool isEmpty() const { return m_fields.isEmpty(); }
    const DatasetField& at(int index) const { return m_fields[index]; }
    int indexOf(const QString& name) const; // any letter case; -1 when unknown
    QString displayLabel(const QString& name) const;
    // The label a message names the field by (its name when it has none).
    QString messageLabel(int index) const;
    QString sqlName(const QString& name) const;
    // A label that stays for this name across reads ("" hides the field).
    void setLabel(const QString& name, const QString& label);

    // A value as read from the database, in the field's type.
    QVariant fromDatabase(int column, const QVariant& raw) const;
    // A value in the form the database stores for the field.
    QVariant toDatabase(int column, const QVariant& value, const SqlDialect& dialect) const;

    // A held row's value as shown (edited or as read), and as read.
    QVariant cell(const DatasetRow& row, int column) const
    {
        if (!row.values.isEmpty())
            return row.values.value(column);
        return originalCell(row, column);
    }
    QVariant originalCell(const DatasetRow& row, int column) const;
    // Unpacks the row's values for editing (once).
    void beginChange(DatasetRow& row) const;
    // The row stands on these raw database values, without edits.
    static void setRaw(DatasetRow& row, const QVector<QVariant>& raw);

    // The date of "yyyy-MM-dd", "yyyy/MM/dd" (also without leading zeros),
    // with or without a time of day, or of a date value.
    static QDate parseDate(const QVariant& raw);
    // Equal values, nulls equal to nulls only; text compared as text.
    static bool sameValue(const QVariant& a, const QVariant& b);
    // The tables and views of the catalogue a select reads, in their order.
    static QList<const TableDef*> sourceTables(const QString& sqlText);

private:
    void nameJoinedColumns(const QString& sqlText, const QString& updateTable);

    QVector<DatasetField> m_fields;
    QHash<QString, QString> m_labelOverrides;
};

} // namespace dedizo
