#pragma once

#include "schema/ColumnCatalog.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace dedizo {

class FieldCatalogue;
class SqlDialect;

// The statements a dataset reads its rows with, from its SQL text, its fields
// and its key: the list's order made total by the key, the seek conditions of
// keyset paging, and the page, count and lookup statements. Pure text: it
// runs nothing and knows no connection.
//
// The list is ordered by its ORDER BY columns followed by the key, so the
// order is total and pages are stable on every database kind. A page next to
// rows already read is found by a seek condition on the values of the
// neighbouring row; where the order names something other than result
// columns, pages are read by position over the statement as written.
class DatasetPlanner
{
public:
    struct OrderItem
    {
        QString sql; // as the paged statement names the result column
        int field = -1;
        bool desc = false;
        ColumnType type = ColumnType::Text;
    };

    // --- the text as written ---
    static bool isOrderByLine(const QString& line) { return line.startsWith(QLatin1String("ORDER BY ")); }
    static QString selectWithoutOrder(const QStringList& sql);
    static bool hasOrderBy(const QStringList& sql);
    // The statement that describes the result's columns without reading a row.
    static QString fieldsStatement(const SqlDialect& dialect, const QStringList& sql);
    // The number of rows of a list.
    static QString countStatement(const QString& selectWithoutOrder);
    // An ORDER BY list split at the commas outside brackets and quotes.
    static QStringList splitOrderList(const QString& list);
    // A key as a literal of a statement: a number as it is, other text quoted.
    static QString keyLiteral(const QVariant& key);

    // Plans the reads of `sql` whose result has `fields`, keyed by `keyColumn`.
    void prepare(const QStringList& sql, const FieldCatalogue& fields, const QString& keyColumn);

    // Whether pages are read by seek conditions (the order names result
    // columns and the key is among them); otherwise by position.
    bool isKeyset() const { return m_keyset; }
    const QVector<OrderItem>& order() const { return m_order; }
    // ORDER BY text of positional paging.
    const QString& fallbackOrder() const { return m_fallbackOrder; }
    const QString& select() const { return m_select; }
    // How the statements name the key column.
    QString keySql() const { return m_keyset ? m_order.last().sql : m_keyColumn; }

    QString orderList(bool reverse) const;
    // Rows after (or before) the row packed as `row` in the list's order,
    // from the order's item `fromItem` on (the earlier ones fixed by the
    // caller); with `firstNotNull` the first of them is known not to be NULL.
    QString seekCondition(const QByteArray& row, bool after, QVariantList& binds, bool nullsLow,
                          int fromItem = 0, bool firstNotNull = false) const;
    // Leaves out the rows of these keys; empty for none.
    QString excludedKeysCondition(const QVariantList& keys) const;
    // The condition on the order's first column that picks the rows where
    // it is NULL, or the others (by a range where the column is text).
    QString firstColumnBlock(bool nullBlock) const;

    // Up to `limit` rows (every row when negative) from `offset` on, after
    // (or, reversed, before) the row `anchor`, or those matching `where`.
    QString pageStatement(const SqlDialect& dialect, const QByteArray* anchor, bool reverse, int offset,
                          int limit, QVariantList& binds, const QString& where = QString(),
                          bool readingForm = false, const QString& excluded = QString()) const;
    // Every row in the list's order.
    QString fullStatement(const SqlDialect& dialect, QVariantList& binds, const QString& excluded) const;
    // The number of rows of the list that match `where`.
    QString countWhereStatement(const QString& where, const QString& excluded, const QString& select) const;
    QString countWhereStatement(const QString& where, const QString& excluded) const
    {
        return countWhereStatement(where, excluded, m_select);
    }
    // The row of the list with the key bound as its one value.
    QString keyRowStatement(const QString& excluded) const;
    // The rows of these keys (literals) in the list's order.
    QString keysStatement(const QStringList& keyLiterals) const;
    // The row of the select with the key bound, as a written row is read back.
    QString storedRowStatement() const;

private:
    QStringList m_sql;
    QString m_select; // the text without its ORDER BY line
    QString m_keyColumn;
    bool m_keyset = false;
    QVector<OrderItem> m_order;
    QString m_fallbackOrder;
};

} // namespace dedizo
