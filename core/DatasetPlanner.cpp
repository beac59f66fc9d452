/*
 * Builds the SQL a dataset reads with, from its statement lines, field catalogue and key column.
 * prepare chooses one of two modes. Keyset paging orders by unique fields ending in the key and
 * seeks from an anchor row's values. Positional paging works by offset over the statement as
 * written, with the key added to its order where possible. The page, full, count, key-row and
 * key-list builders wrap the statement without its ORDER BY line as a subquery, then add
 * conditions, order and the dialect's paging; they read the order and mode that prepare sets, so
 * prepare runs first.
 */
#include "core/DatasetPlanner.h"

#include "core/DrivingTableCount.h"
#include "core/FieldCatalogue.h"
#include "core/PackedRow.h"
#include "core/SqlDialect.h"

#include <QRegularExpression>
#include <algorithm>

namespace dedizo {

// Keeps every line except those isOrderByLine accepts, so the statement can be wrapped as a
// subquery or counted.
QString DatasetPlanner::selectWithoutOrder(const QStringList& sql)
{
    QStringList lines;
    for (const QString& l : sql)
        if (!isOrderByLine(l))
            lines << l;
    return lines.join(QLatin1Char('\n'));
}

bool DatasetPlanner::hasOrderBy(const QStringList& sql)
{
    return std::any_of(sql.begin(), sql.end(), isOrderByLine);
}

QString DatasetPlanner::fieldsStatement(const SqlDialect& dialect, const QStringList& sql)
{
    return dialect.pagedSelect(sql.join(QLatin1Char('\n')), hasOrderBy(sql), 0, 0);
}

// From the driving table alone when the joins can neither drop nor repeat a
// row (counting a loan list's loans costs a fraction of counting its
// four-table outer join), else over the whole statement.
QString DatasetPlanner::countStatement(const QString& selectWithoutOrder)
{
    // An empty result means the driving table alone cannot give the count.
    const QString driving = drivingTableCount(selectWithoutOrder);
    if (!driving.isEmpty())
        return driving;
    // e.g. SELECT a FROM t becomes SELECT COUNT(*) FROM (SELECT a FROM t) AS count_.
    return QStringLiteral("SELECT COUNT(*) FROM (") + selectWithoutOrder + QStringLiteral(") AS count_");
}

QStringList DatasetPlanner::splitOrderList(const QString& list)
{
    // Splits at commas outside quotes and brackets and trims each item, e.g. "a, f(b, c) DESC,
    // 'x,y'" gives a, f(b, c) DESC and 'x,y'. A blank last item is dropped.
    QStringList items;
    int depth = 0;
    QChar quote;
    QString item;
    for (const QChar ch : list) {
        // Inside quotes only the same quote character ends the quote; brackets and commas there
        // are plain text.
        if (!quote.isNull()) {
            if (ch == quote)
                quote = QChar();
        } else if (ch == QLatin1Char('\'') || ch == QLatin1Char('"')) {
            quote = ch;
        } else if (ch == QLatin1Char('(') || ch == QLatin1Char('[')) {
            ++depth;
        } else if (ch == QLatin1Char(')') || ch == QLatin1Char(']')) {
            --depth;
        } else if (ch == QLatin1Char(',') && depth == 0) {
            items << item.trimmed();
            item.clear();
            continue;
        }
        item += ch;
    }
    if (!item.trimmed().isEmpty())
        items << item.trimmed();
    return items;
}

QString DatasetPlanner::keyLiteral(const QVariant& key)
{
    bool ok = false;
    // Whole numbers go in bare, e.g. 42 stays 42; anything toLongLong rejects, such as "A7", is
    // quoted by the dialect.
    const qlonglong n = key.toLongLong(&ok);
    return ok ? QString::number(n) : SqlDialect::quote(key.toString());
}

void DatasetPlanner::prepare(const QStringList& sql, const FieldCatalogue& fields, const QString& keyColumn)
{
    m_sql = sql;
    m_select = selectWithoutOrder(sql);
    m_keyColumn = keyColumn;
    m_order.clear();
    m_keyset = false;
    m_fallbackOrder.clear();
    // -1 when there is no key column or the fields do not include it.
    const int keyField = keyColumn.isEmpty() ? -1 : fields.indexOf(keyColumn);
    // A field counts as unique when no other field has its name, ignoring case, so one name cannot
    // stand for two columns of a join.
    const auto unique = [&fields](int field) {
        int n = 0;
        for (int i = 0; i < fields.count(); ++i)
            n += fields.at(i).name.compare(fields.at(field).name, Qt::CaseInsensitive) == 0 ? 1 : 0;
        return n == 1;
    };
    const auto columnName = [&fields](int field) {
        const QString& name = fields.at(field).name;
        // Names that contain a dot go through quoteIdentifier; other names are used as they are.
        return name.contains(QLatin1Char('.')) ? SqlDialect::quoteIdentifier(name) : name;
    };
    QString orderLine;
    for (const QString& l : sql)
        if (isOrderByLine(l))
            orderLine = l.mid(9).trimmed();
    // Keyset paging is off when the statement itself limits or skips rows by a number: LIMIT, TOP,
    // FETCH NEXT or FIRST, or OFFSET.
    static const QRegularExpression limits(
        QStringLiteral("\\bLIMIT\\s+\\d|\\bTOP\\s*\\(?\\s*\\d|\\bFETCH\\s+(NEXT|FIRST)\\b|\\bOFFSET\\s+\\d"),
        QRegularExpression::CaseInsensitiveOption);
    bool keysetPossible = keyField >= 0 && unique(keyField) && !sql.join(QLatin1Char('\n')).contains(limits);
    bool keyInOrder = false;
    static const QRegularExpression direction(QStringLiteral("\\s+(ASC|DESC)$"),
                                              QRegularExpression::CaseInsensitiveOption);
    // Each order item must map to one unique field. Anything else, e.g. UPPER(name), turns keyset
    // paging off.
    for (const QString& raw : splitOrderList(orderLine)) {
        OrderItem item;
        QString expr = raw;
        const auto m = direction.match(expr);
        // e.g. "t.name DESC" sets desc and leaves "t.name".
        if (m.hasMatch()) {
            item.desc = m.captured(1).compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0;
            expr.chop(m.capturedLength(0));
        }
        expr = expr.trimmed();
        // A quoted or bracketed name loses its marks, e.g. [Due Date] becomes Due Date; size > 2
        // leaves "" and [] as they are.
        if (expr.size() > 2 && ((expr.startsWith(QLatin1Char('"')) && expr.endsWith(QLatin1Char('"'))) ||
                                (expr.startsWith(QLatin1Char('[')) && expr.endsWith(QLatin1Char(']')))))
            expr = expr.mid(1, expr.size() - 2);
        int field = fields.indexOf(expr);
        // A qualified name falls back to its last part when that part names a unique field, e.g.
        // l.Title resolves to Title.
        if (field < 0 && expr.contains(QLatin1Char('.'))) {
            const int bare = fields.indexOf(expr.section(QLatin1Char('.'), -1));
            if (bare >= 0 && unique(bare))
                field = bare;
        }
        if (field < 0 || !unique(field)) {
            keysetPossible = false;
            break;
        }
        item.field = field;
        item.sql = columnName(field);
        item.type = fields.at(field).type;
        if (field == keyField)
            keyInOrder = true;
        m_order.append(item);
        // The key is unique, so items after it cannot change the order.
        if (keyInOrder)
            break; // the key decides; later items never matter
    }
    if (keysetPossible) {
        // The key is added ascending when the order did not reach it, so every row gets exactly
        // one position.
        if (!keyInOrder)
            m_order.append({columnName(keyField), keyField, false, fields.at(keyField).type});
        m_keyset = true;
        return;
    }
    // Positional paging over the statement as written; the key still ends the order when it can.
    m_order.clear();
    // The key is used only when it names a unique field.
    const QString key = keyField >= 0 && unique(keyField) ? keyColumn : QString();
    // e.g. order Title with key Id gives "Title, Id"; no order gives "Id"; an order that already
    // lists Id is kept as written.
    if (orderLine.isEmpty())
        m_fallbackOrder = key;
    else if (!key.isEmpty() && !splitOrderList(orderLine).contains(key, Qt::CaseInsensitive))
        m_fallbackOrder = orderLine + QStringLiteral(", ") + key;
    else
        m_fallbackOrder = orderLine;
}

QString DatasetPlanner::orderList(bool reverse) const
{
    QStringList items;
    // reverse flips every direction, e.g. Title, Id DESC reversed reads Title DESC, Id.
    for (const OrderItem& item : m_order)
        items << item.sql + ((item.desc != reverse) ? QStringLiteral(" DESC") : QString());
    return items.join(QStringLiteral(", "));
}

// With the order c1, c2, ..., key:
// (c1 beyond v1) OR (c1 = v1 AND c2 beyond v2) OR ... ; NULL placed as the database sorts it.
// With `firstNotNull`: no NULL alternatives for the first column, and a plain
// range on it that lets the database use its index.
QString DatasetPlanner::seekCondition(const QByteArray& row, bool after, QVariantList& binds, bool nullsLow,
                                      int fromItem, bool firstNotNull) const
{
    // A column known not to be NULL followed by the key, both running the same
    // way: one row comparison "(c1, key) > (v1, k)". The database compares c1
    // once per row instead of up to three times (text that ignores letter
    // case is dear to compare), and still starts from c1's index by the range.
    if (firstNotNull && m_order.size() - fromItem == 2 && m_order[fromItem].desc == m_order.last().desc) {
        // e.g. ascending after (Smith, 7) gives Name >= ? AND (Name, Id) > (?, ?) with binds
        // Smith, Smith, 7.
        const OrderItem& a = m_order[fromItem];
        const OrderItem& key = m_order.last();
        const QVariant v1 = PackedRow::value(row, a.field);
        const QVariant k = PackedRow::value(row, key.field);
        // A NULL in either value falls through to the general form.
        if (!v1.isNull() && v1.isValid() && !k.isNull() && k.isValid()) {
            const bool wantGreater = after != a.desc;
            binds << v1 << v1 << k;
            return QStringLiteral("%1 %2 ? AND (%1, %3) %4 (?, ?)")
                .arg(a.sql, wantGreater ? QStringLiteral(">=") : QStringLiteral("<="), key.sql,
                     wantGreater ? QStringLiteral(">") : QStringLiteral("<"));
        }
    }
    QStringList disjuncts;
    QStringList equalPrefix;
    QVariantList prefixBinds;
    QVariantList out;
    // Each item adds one alternative: the earlier items equal to the anchor, and this item beyond
    // it. equalPrefix and prefixBinds grow as the loop goes on.
    for (int k = fromItem; k < m_order.size(); ++k) {
        const OrderItem& item = m_order[k];
        const QVariant v = PackedRow::value(row, item.field);
        const bool isNull = v.isNull() || !v.isValid();
        // Beyond means greater when reading forward in ascending order, or backward in descending
        // order.
        const bool wantGreater = after != item.desc;
        const bool strict = firstNotNull && k == fromItem;
        QString beyond;
        // Where NULLs sort low, everything past a NULL is non-NULL and nothing lies before it.
        // Where NULLs sort high the sides swap. A value's beyond also takes in the NULL rows on
        // that side, unless strict.
        if (wantGreater) {
            if (isNull)
                beyond = nullsLow ? item.sql + QStringLiteral(" IS NOT NULL") : QString();
            else
                beyond = nullsLow || strict ? item.sql + QStringLiteral(" > ?")
                                            : QStringLiteral("(%1 > ? OR %1 IS NULL)").arg(item.sql);
        } else {
            if (isNull)
                beyond = nullsLow ? QString() : item.sql + QStringLiteral(" IS NOT NULL");
            else
                beyond = !nullsLow || strict ? item.sql + QStringLiteral(" < ?")
                                             : QStringLiteral("(%1 < ? OR %1 IS NULL)").arg(item.sql);
        }
        // An empty beyond adds no alternative, but its equality still joins the prefix for later
        // items.
        if (!beyond.isEmpty()) {
            QStringList terms = equalPrefix;
            terms << beyond;
            disjuncts << (terms.size() > 1
                              ? QLatin1Char('(') + terms.join(QStringLiteral(" AND ")) + QLatin1Char(')')
                              : terms.first());
            // Binds follow the text: prefix values first, then this item's value when it has a
            // placeholder.
            out << prefixBinds;
            if (!isNull)
                out << v;
        }
        if (isNull) {
            equalPrefix << item.sql + QStringLiteral(" IS NULL");
        } else {
            equalPrefix << item.sql + QStringLiteral(" = ?");
            prefixBinds << v;
        }
    }
    // e.g. forward past a NULL single item where NULLs sort high: no row lies beyond, so nothing
    // matches.
    if (disjuncts.isEmpty())
        return QStringLiteral("1=0");
    // e.g. Name, Id ascending after (Smith, 7) with NULLs low gives Name >= ? AND (Name > ? OR
    // (Name = ? AND Id > ?)), binding Smith three times and then 7.
    QString condition = disjuncts.size() > 1
                            ? QLatin1Char('(') + disjuncts.join(QStringLiteral(" OR ")) + QLatin1Char(')')
                            : disjuncts.first();
    // A range on the first column lets the database start from its index.
    const OrderItem& first = m_order[fromItem];
    const QVariant v1 = PackedRow::value(row, first.field);
    // The range needs a known first value and later items. It is added only when NULLs do not lie
    // beyond on the seek side, because the range would drop them.
    if (m_order.size() > fromItem + 1 && !v1.isNull() && v1.isValid()) {
        const bool wantGreater = after != first.desc;
        const bool plain = firstNotNull || (wantGreater ? nullsLow : !nullsLow);
        if (plain) {
            condition = first.sql +
                        (wantGreater ? QStringLiteral(" >= ? AND ") : QStringLiteral(" <= ? AND ")) +
                        condition;
            // Prepended to match the placeholder that now comes first.
            out.prepend(v1);
        }
    }
    binds << out;
    return condition;
}

QString DatasetPlanner::excludedKeysCondition(const QVariantList& keys) const
{
    QStringList literals;
    for (const QVariant& k : keys)
        if (!k.isNull() && k.isValid())
            literals << keyLiteral(k);
    // Outside keyset mode the order is empty, so no condition is made; otherwise the last item is
    // the key, e.g. keys 3 and 5 give Id NOT IN (3, 5).
    if (literals.isEmpty() || m_order.isEmpty())
        return {};
    return m_order.last().sql + QStringLiteral(" NOT IN (") + literals.join(QStringLiteral(", ")) +
           QLatin1Char(')');
}

QString DatasetPlanner::firstColumnBlock(bool nullBlock) const
{
    const OrderItem& first = m_order.first();
    if (nullBlock)
        return first.sql + QStringLiteral(" IS NULL");
    // Text columns use the range form >= '' for the non-NULL block instead of IS NOT NULL.
    return first.type == ColumnType::Text || first.type == ColumnType::Memo
               ? first.sql + QStringLiteral(" >= ''")
               : first.sql + QStringLiteral(" IS NOT NULL");
}

QString DatasetPlanner::pageStatement(const SqlDialect& d, const QByteArray* anchor, bool reverse, int offset,
                                      int limit, QVariantList& binds, const QString& where, bool readingForm,
                                      const QString& excluded) const
{
    // Positional mode pages the statement by offset, using its fallback order, and ignores anchor,
    // where and excluded keys.
    if (!m_keyset) {
        QString s = m_select;
        if (!m_fallbackOrder.isEmpty())
            s += QStringLiteral("\nORDER BY ") + m_fallbackOrder;
        return d.pagedSelect(s, !m_fallbackOrder.isEmpty(), offset, limit);
    }
    QStringList conditions;
    if (!where.isEmpty())
        conditions << where;
    else if (anchor)
        conditions << seekCondition(*anchor, !reverse, binds, d.nullsSortLow());
    if (!excluded.isEmpty())
        conditions << excluded;
    const QString select = readingForm ? d.readingForm(m_select) : m_select;
    QString s = QStringLiteral("SELECT * FROM (\n") + select + QStringLiteral("\n) AS page_");
    if (!conditions.isEmpty())
        s += QStringLiteral("\nWHERE ") + conditions.join(QStringLiteral(" AND "));
    s += QStringLiteral("\nORDER BY ") + orderList(reverse);
    // A negative limit returns the whole ordered statement without the dialect's paging, as
    // fullStatement uses it.
    return limit < 0 ? s : d.pagedSelect(s, true, offset, limit);
}

QString DatasetPlanner::fullStatement(const SqlDialect& d, QVariantList& binds, const QString& excluded) const
{
    // Keyset mode reads every row in the planned order with excluded keys left out; positional
    // mode ignores binds and excluded.
    if (m_keyset)
        return pageStatement(d, nullptr, false, 0, -1, binds, QString(), false, excluded);
    QString s = m_select;
    if (!m_fallbackOrder.isEmpty())
        s += QStringLiteral("\nORDER BY ") + m_fallbackOrder;
    return s;
}

QString DatasetPlanner::countWhereStatement(const QString& where, const QString& excluded,
                                            const QString& select) const
{
    // WHERE is always written, so where must not be empty.
    QString s =
        QStringLiteral("SELECT COUNT(*) FROM (\n") + select + QStringLiteral("\n) AS page_ WHERE ") + where;
    if (!excluded.isEmpty())
        s += QStringLiteral(" AND ") + excluded;
    return s;
}

QString DatasetPlanner::keyRowStatement(const QString& excluded) const
{
    // One ? placeholder for the key value; the excluded keys can still rule the row out.
    QString s = QStringLiteral("SELECT * FROM (\n") + m_select + QStringLiteral("\n) AS row_ WHERE ") +
                keySql() + QStringLiteral(" = ?");
    if (!excluded.isEmpty())
        s += QStringLiteral(" AND ") + excluded;
    return s;
}

QString DatasetPlanner::keysStatement(const QStringList& keyLiterals) const
{
    QString s = QStringLiteral("SELECT * FROM (\n") + m_select + QStringLiteral("\n) AS keys_ WHERE ") +
                keySql() + QStringLiteral(" IN (") + keyLiterals.join(QStringLiteral(", ")) +
                QLatin1Char(')');
    // Only keyset mode adds an order; otherwise the rows come back as the database returns them.
    if (m_keyset)
        s += QStringLiteral("\nORDER BY ") + orderList(false);
    return s;
}

QString DatasetPlanner::storedRowStatement() const
{
    // Uses the key column name as given, with a single ? for the key value.
    return QStringLiteral("SELECT * FROM (") + m_select + QStringLiteral(") AS row_ WHERE ") + m_keyColumn +
           QStringLiteral(" = ?");
}

} // namespace dedizo
