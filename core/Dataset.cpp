#include "core/Dataset.h"

#include "core/Connection.h"
#include "core/DataModule.h"
#include "core/DatabaseError.h"
#include "core/DatasetModel.h"
#include "core/DirectRows.h"
#include "core/DrivingTableCount.h"
#include "core/PackedRow.h"
#include "core/Prompts.h"
#include "core/RowConflict.h"

#include <QDate>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>

namespace dedizo {

namespace {

bool isOrderByLine(const QString& line)
{
    return line.startsWith(QLatin1String("ORDER BY "));
}

// The number of rows of a list: from its driving table alone when the joins
// can neither drop nor repeat a row (counting a loan list's loans costs a
// fraction of counting its four-table outer join), else over the whole statement.
QString countStatement(const QString& selectWithoutOrder)
{
    const QString driving = drivingTableCount(selectWithoutOrder);
    if (!driving.isEmpty())
        return driving;
    return QStringLiteral("SELECT COUNT(*) FROM (") + selectWithoutOrder + QStringLiteral(") AS count_");
}

QDate parseDate(const QVariant& raw)
{
    if (raw.metaType().id() == QMetaType::QDate)
        return raw.toDate();
    if (raw.metaType().id() == QMetaType::QDateTime)
        return raw.toDateTime().date();
    // The date part of "yyyy-MM-dd", "yyyy/MM/dd" (also without leading
    // zeros), with or without a time of day after a blank or a "T".
    const QString s = raw.toString().trimmed();
    // The stored form "yyyy-MM-dd..." without the format parser (lists read many dates).
    if (s.size() >= 10 && s[4] == QLatin1Char('-') && s[7] == QLatin1Char('-')) {
        const auto digits = [&s](int from, int n) {
            int v = 0;
            for (int i = from; i < from + n; ++i) {
                const int d = s[i].unicode() - '0';
                if (d < 0 || d > 9)
                    return -1;
                v = v * 10 + d;
            }
            return v;
        };
        const QDate fast(digits(0, 4), digits(5, 2), digits(8, 2));
        if (fast.isValid())
            return fast;
    }
    static const QRegularExpression datePart(
        QStringLiteral("^(\\d{4})[-/](\\d{1,2})[-/](\\d{1,2})(?:[ T].*)?$"));
    const auto m = datePart.match(s);
    if (!m.hasMatch())
        return {};
    return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
}

// "Memo" is bracket-quoted where the database kind expects it.
QString columnSql(const Connection& c, const QString& name)
{
    return name == QLatin1String("Memo") ? c.dialect().quoteName(name) : name;
}

bool sameValue(const QVariant& a, const QVariant& b)
{
    if (a.isNull() != b.isNull())
        return false;
    return a.isNull() || a == b || a.toString() == b.toString();
}

} // namespace

Dataset::Dataset(Connection* connection, QObject* parent) : QObject(parent), m_connection(connection)
{
}

Dataset::~Dataset() = default;

Connection& Dataset::connection() const
{
    return m_connection ? *m_connection : mainConnection();
}

void Dataset::setSql(const QString& text)
{
    m_sql = text.split(QLatin1Char('\n'));
    if (!m_updateTableFixed)
        m_updateTable.clear();
}

void Dataset::setUpdateTable(const QString& table, const QString& keyColumn)
{
    m_updateTable = table;
    m_keyColumn = keyColumn;
    m_updateTableFixed = true;
}

void Dataset::detectUpdateTable()
{
    if (m_updateTableFixed)
        return;
    m_updateTable.clear();
    m_keyColumn.clear();
    static const QRegularExpression from(QStringLiteral("\\bFROM\\s+([A-Za-z_][A-Za-z0-9_]*)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const auto match = from.match(sqlText());
    if (!match.hasMatch())
        return;
    const TableDef* t = ColumnCatalog::table(ColumnCatalog::baseTableOf(match.captured(1)));
    if (!t)
        return;
    m_updateTable = t->name;
    m_keyColumn = t->keyColumn();
}

QString Dataset::selectWithoutOrder() const
{
    QStringList lines;
    for (const QString& l : m_sql)
        if (!isOrderByLine(l))
            lines << l;
    return lines.join(QLatin1Char('\n'));
}

bool Dataset::hasOrderBy() const
{
    return std::any_of(m_sql.begin(), m_sql.end(), isOrderByLine);
}

void Dataset::open()
{
    if (isOpen())
        close();
    detectUpdateTable();
    if (m_readWhole) {
        openWhole();
        return;
    }
    Connection& c = connection();
    const int count = c.scalar(countStatement(selectWithoutOrder())).toInt();
    resetRows();
    // The fields first (no rows): the paged statements name the result columns.
    readFields(c.select(c.dialect().pagedSelect(sqlText(), hasOrderBy(), 0, 0)).record());
    prepareOrder();
    m_serverCount = count;
    if (m_serverCount > 0)
        loadRow(0);
    showOpened();
}

void Dataset::resetRows()
{
    m_segments.clear();
    m_tail.clear();
    m_filtered.clear();
    m_pendingDeletes.clear();
    m_deletedRows.clear();
    m_fields.clear();
    m_keyFiltered = false;
    m_keepAll = false;
    m_focus = 0;
}

void Dataset::showOpened()
{
    m_state = State::Browse;
    m_current = recordCount() > 0 ? 0 : -1;
    Q_EMIT opened();
    Q_EMIT stateChanged(m_state);
    Q_EMIT currentRowChanged(m_current);
}

void Dataset::openWhole()
{
    Connection& c = connection();
    QSqlQuery q = c.select(sqlText(), !DirectRows::wantsScrollable(c.dialect().driverName()));
    resetRows();
    readFields(q.record());
    prepareOrder();
    m_keepAll = true;
    Segment all;
    DirectRows::read(q, int(m_fields.size()), [&all](QByteArray&& packed) {
        all.rows.append(Row{std::move(packed), {}, RowChange::None});
        return true;
    });
    m_serverCount = int(all.rows.size());
    if (!all.rows.isEmpty())
        m_segments.push_back(std::move(all));
    showOpened();
}

void Dataset::close()
{
    if (!isOpen())
        return;
    m_segments.clear();
    m_tail.clear();
    m_filtered.clear();
    m_fields.clear();
    m_current = -1;
    m_state = State::Inactive;
    m_keyFiltered = false;
    m_pendingDeletes.clear();
    m_deletedRows.clear();
    Q_EMIT closed();
    Q_EMIT stateChanged(m_state);
}

void Dataset::refresh()
{
    const QVariant key = isOpen() && m_current >= 0 ? currentKey() : QVariant();
    const int row = m_current;
    open();
    if (key.isValid() && !m_keyColumn.isEmpty() && locate(m_keyColumn, key))
        return;
    if (row >= 0)
        setCurrentRow(std::min(row, recordCount() - 1));
}

// ------------------------------------------------------------------ order

namespace {

// Splits an ORDER BY list at the commas outside brackets and quotes.
QStringList splitOrderList(const QString& list)
{
    QStringList items;
    int depth = 0;
    QChar quote;
    QString item;
    for (const QChar ch : list) {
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

} // namespace

void Dataset::prepareOrder()
{
    m_order.clear();
    m_keyset = false;
    m_fallbackOrder.clear();
    const int keyField = m_keyColumn.isEmpty() ? -1 : fieldIndex(m_keyColumn);
    const auto unique = [this](int field) {
        int n = 0;
        for (const DatasetField& f : std::as_const(m_fields))
            n += f.name.compare(m_fields[field].name, Qt::CaseInsensitive) == 0 ? 1 : 0;
        return n == 1;
    };
    const auto columnName = [this](int field) {
        const QString& name = m_fields[field].name;
        return name.contains(QLatin1Char('.')) ? SqlDialect::quoteIdentifier(name) : name;
    };
    QString orderLine;
    for (const QString& l : std::as_const(m_sql))
        if (isOrderByLine(l))
            orderLine = l.mid(9).trimmed();
    static const QRegularExpression limits(
        QStringLiteral("\\bLIMIT\\s+\\d|\\bTOP\\s*\\(?\\s*\\d|\\bFETCH\\s+(NEXT|FIRST)\\b|\\bOFFSET\\s+\\d"),
        QRegularExpression::CaseInsensitiveOption);
    bool keysetPossible = keyField >= 0 && unique(keyField) && !sqlText().contains(limits);
    bool keyInOrder = false;
    static const QRegularExpression direction(QStringLiteral("\\s+(ASC|DESC)$"),
                                              QRegularExpression::CaseInsensitiveOption);
    for (const QString& raw : splitOrderList(orderLine)) {
        OrderItem item;
        QString expr = raw;
        const auto m = direction.match(expr);
        if (m.hasMatch()) {
            item.desc = m.captured(1).compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0;
            expr.chop(m.capturedLength(0));
        }
        expr = expr.trimmed();
        if (expr.size() > 2 && ((expr.startsWith(QLatin1Char('"')) && expr.endsWith(QLatin1Char('"'))) ||
                                (expr.startsWith(QLatin1Char('[')) && expr.endsWith(QLatin1Char(']')))))
            expr = expr.mid(1, expr.size() - 2);
        int field = fieldIndex(expr);
        if (field < 0 && expr.contains(QLatin1Char('.'))) {
            const int bare = fieldIndex(expr.section(QLatin1Char('.'), -1));
            if (bare >= 0 && unique(bare))
                field = bare;
        }
        if (field < 0 || !unique(field)) {
            keysetPossible = false;
            break;
        }
        item.field = field;
        item.sql = columnName(field);
        if (field == keyField)
            keyInOrder = true;
        m_order.append(item);
        if (keyInOrder)
            break; // the key decides; later items never matter
    }
    if (keysetPossible) {
        if (!keyInOrder)
            m_order.append({columnName(keyField), keyField, false});
        m_keyset = true;
        return;
    }
    // Positional paging over the statement as written; the key still ends the order when it can.
    m_order.clear();
    const QString key = keyField >= 0 && unique(keyField) ? m_keyColumn : QString();
    if (orderLine.isEmpty())
        m_fallbackOrder = key;
    else if (!key.isEmpty() && !splitOrderList(orderLine).contains(key, Qt::CaseInsensitive))
        m_fallbackOrder = orderLine + QStringLiteral(", ") + key;
    else
        m_fallbackOrder = orderLine;
}

QString Dataset::orderList(bool reverse) const
{
    QStringList items;
    for (const OrderItem& item : m_order)
        items << item.sql + ((item.desc != reverse) ? QStringLiteral(" DESC") : QString());
    return items.join(QStringLiteral(", "));
}

// Rows after (or before) `row` in the list's order. With the order c1, c2, ..., key:
// (c1 beyond v1) OR (c1 = v1 AND c2 beyond v2) OR ... ; NULL placed as the database sorts it.
// From `fromItem` on only (the earlier columns are fixed by the caller); with
// `firstNotNull` the first of them is known not to be NULL (no NULL alternatives,
// and a plain range on it that lets the database use its index).
QString Dataset::seekCondition(const Row& row, bool after, QVariantList& binds, int fromItem,
                               bool firstNotNull) const
{
    const bool nullsLow = connection().dialect().nullsSortLow();
    // A column known not to be NULL followed by the key, both running the same
    // way: one row comparison "(c1, key) > (v1, k)". The database compares c1
    // once per row instead of up to three times (text that ignores letter
    // case is dear to compare), and still starts from c1's index by the range.
    if (firstNotNull && m_order.size() - fromItem == 2 && m_order[fromItem].desc == m_order.last().desc) {
        const OrderItem& a = m_order[fromItem];
        const OrderItem& key = m_order.last();
        const QVariant v1 = PackedRow::value(row.packed, a.field);
        const QVariant k = PackedRow::value(row.packed, key.field);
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
    for (int k = fromItem; k < m_order.size(); ++k) {
        const OrderItem& item = m_order[k];
        const QVariant v = PackedRow::value(row.packed, item.field);
        const bool isNull = v.isNull() || !v.isValid();
        const bool wantGreater = after != item.desc;
        const bool strict = firstNotNull && k == fromItem;
        QString beyond;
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
        if (!beyond.isEmpty()) {
            QStringList terms = equalPrefix;
            terms << beyond;
            disjuncts << (terms.size() > 1
                              ? QLatin1Char('(') + terms.join(QStringLiteral(" AND ")) + QLatin1Char(')')
                              : terms.first());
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
    if (disjuncts.isEmpty())
        return QStringLiteral("1=0");
    QString condition = disjuncts.size() > 1
                            ? QLatin1Char('(') + disjuncts.join(QStringLiteral(" OR ")) + QLatin1Char(')')
                            : disjuncts.first();
    // A range on the first column lets the database start from its index.
    const OrderItem& first = m_order[fromItem];
    const QVariant v1 = PackedRow::value(row.packed, first.field);
    if (m_order.size() > fromItem + 1 && !v1.isNull() && v1.isValid()) {
        const bool wantGreater = after != first.desc;
        const bool plain = firstNotNull || (wantGreater ? nullsLow : !nullsLow);
        if (plain) {
            condition = first.sql +
                        (wantGreater ? QStringLiteral(" >= ? AND ") : QStringLiteral(" <= ? AND ")) +
                        condition;
            out.prepend(v1);
        }
    }
    binds << out;
    return condition;
}

// Rows held locally that the database also returns (added and written, or
// deleted and brought back) and rows deleted but not yet written stay out of reads.
QString Dataset::excludedKeysCondition() const
{
    const int keyField = fieldIndex(m_keyColumn);
    if (keyField < 0)
        return {};
    QStringList keys;
    const auto add = [&](const QVariant& k) {
        if (k.isNull() || !k.isValid())
            return;
        bool ok = false;
        const qlonglong n = k.toLongLong(&ok);
        keys << (ok ? QString::number(n) : SqlDialect::quote(k.toString()));
    };
    for (const Row& r : m_tail)
        if (r.change != RowChange::Inserted)
            add(originalCell(r, keyField));
    for (const QVariant& k : m_pendingDeletes)
        add(k);
    if (keys.isEmpty())
        return {};
    return m_order.last().sql + QStringLiteral(" NOT IN (") + keys.join(QStringLiteral(", ")) +
           QLatin1Char(')');
}

QString Dataset::pageStatement(const Row* anchor, bool reverse, int offset, int limit, QVariantList& binds,
                               const QString& where, bool readingForm) const
{
    const SqlDialect& d = connection().dialect();
    if (!m_keyset) {
        QStringList lines;
        for (const QString& l : m_sql)
            if (!isOrderByLine(l))
                lines << l;
        if (!m_fallbackOrder.isEmpty())
            lines << QStringLiteral("ORDER BY ") + m_fallbackOrder;
        return d.pagedSelect(lines.join(QLatin1Char('\n')), !m_fallbackOrder.isEmpty(), offset, limit);
    }
    QStringList conditions;
    if (!where.isEmpty())
        conditions << where;
    else if (anchor)
        conditions << seekCondition(*anchor, !reverse, binds);
    const QString excluded = excludedKeysCondition();
    if (!excluded.isEmpty())
        conditions << excluded;
    const QString select = readingForm ? d.readingForm(selectWithoutOrder()) : selectWithoutOrder();
    QString s = QStringLiteral("SELECT * FROM (\n") + select + QStringLiteral("\n) AS page_");
    if (!conditions.isEmpty())
        s += QStringLiteral("\nWHERE ") + conditions.join(QStringLiteral(" AND "));
    s += QStringLiteral("\nORDER BY ") + orderList(reverse);
    return limit < 0 ? s : d.pagedSelect(s, true, offset, limit);
}

QString Dataset::fullStatement(QVariantList& binds) const
{
    if (m_keyset)
        return pageStatement(nullptr, false, 0, -1, binds);
    QStringList lines;
    for (const QString& l : m_sql)
        if (!isOrderByLine(l))
            lines << l;
    if (!m_fallbackOrder.isEmpty())
        lines << QStringLiteral("ORDER BY ") + m_fallbackOrder;
    return lines.join(QLatin1Char('\n'));
}

void Dataset::readFields(const QSqlRecord& record)
{
    const TableDef* updateDef = ColumnCatalog::table(m_updateTable);
    const QList<const TableDef*> sources = sourceTables();
    for (int i = 0; i < record.count(); ++i) {
        DatasetField f;
        f.name = ColumnCatalog::canonicalName(record.fieldName(i));
        const ColumnDef* def = nullptr;
        if (!f.name.contains(QLatin1Char('.'))) {
            // The label of the table the column is read from: the first
            // table or view of the select (joins included) that has it.
            for (const TableDef* t : sources)
                if ((def = t->column(f.name)))
                    break;
            if (!def && updateDef)
                def = updateDef->column(f.name);
        }
        if (!def)
            def = ColumnCatalog::anyColumn(f.name);
        if (def) {
            f.type = def->type;
            f.label = def->label;
            f.hidden = def->hidden || def->label.isEmpty();
        } else {
            f.label = f.name;
            const int t = record.field(i).metaType().id();
            f.type = (t == QMetaType::Int || t == QMetaType::LongLong) ? ColumnType::Int
                     : t == QMetaType::Double                          ? ColumnType::Money
                                                                       : ColumnType::Text;
        }
        const auto override = m_labelOverrides.constFind(f.name.toLower());
        if (override != m_labelOverrides.constEnd()) {
            f.label = *override;
            f.hidden = f.label.isEmpty();
        }
        f.writable = updateDef && !f.name.contains(QLatin1Char('.')) && updateDef->column(f.name) &&
                     f.name.compare(m_keyColumn, Qt::CaseInsensitive) != 0;
        if (f.writable && updateDef->column(f.name)->type == ColumnType::Text)
            f.size = updateDef->column(f.name)->size;
        m_fields.append(f);
    }
    nameJoinedColumns();
}

QList<const TableDef*> Dataset::sourceTables() const
{
    static const QRegularExpression source(
        QStringLiteral("\\b(?:FROM|JOIN)\\s+\\(*\\s*([A-Za-z_][A-Za-z0-9_]*)"),
        QRegularExpression::CaseInsensitiveOption);
    QList<const TableDef*> tables;
    for (auto it = source.globalMatch(sqlText()); it.hasNext();)
        if (const TableDef* t = ColumnCatalog::table(it.next().captured(1)); t && !tables.contains(t))
            tables << t;
    return tables;
}

void Dataset::nameJoinedColumns()
{
    // "SELECT A.*, B.*, ..." brings the columns of A, then of B: the k-th
    // field of a name that comes more than once belongs to the k-th of those
    // tables that has such a column, and is named qualified by it. Aliases
    // such as "Copies_tab.RegDate" name the qualified column themselves.
    const QString text = sqlText();
    const qsizetype from = text.indexOf(QLatin1String(" FROM "));
    static const QRegularExpression star(QStringLiteral("([A-Za-z_][A-Za-z0-9_]*)\\.\\*"));
    QStringList starTables;
    for (auto it = star.globalMatch(from < 0 ? text : text.left(from)); it.hasNext();)
        starTables << it.next().captured(1);
    QHash<QString, int> seen, total;
    for (const DatasetField& f : std::as_const(m_fields))
        ++total[f.name.toLower()];
    for (DatasetField& f : m_fields) {
        const int dot = int(f.name.indexOf(QLatin1Char('.')));
        if (dot > 0) {
            f.sqlName = ColumnCatalog::column(f.name.left(dot), f.name.mid(dot + 1)) ? f.name : QString();
            continue;
        }
        const QString key = f.name.toLower();
        if (total.value(key) < 2) {
            f.sqlName = f.name;
            continue;
        }
        const int occurrence = seen[key]++;
        int found = 0;
        f.sqlName.clear();
        for (const QString& t : std::as_const(starTables)) {
            if (!ColumnCatalog::column(t, f.name))
                continue;
            if (found++ == occurrence) {
                f.sqlName = t + QLatin1Char('.') + f.name;
                break;
            }
        }
        // Only the update table's own column of that name is written.
        if (f.sqlName.isEmpty() || ColumnCatalog::baseTableOf(f.sqlName.section(QLatin1Char('.'), 0, 0))
                                           .compare(m_updateTable, Qt::CaseInsensitive) != 0)
            f.writable = false;
    }
}

QString Dataset::sqlName(const QString& name) const
{
    const int i = fieldIndex(name);
    return i >= 0 && !m_fields[i].sqlName.isEmpty() ? m_fields[i].sqlName : name;
}

QVariant Dataset::fromDatabase(int column, const QVariant& raw) const
{
    if (raw.isNull() || !raw.isValid())
        return QVariant();
    switch (m_fields[column].type) {
    case ColumnType::Bool:
        if (raw.metaType().id() == QMetaType::Bool)
            return raw;
        return raw.toInt() != 0 || raw.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    case ColumnType::DateTime: {
        const QDate d = parseDate(raw);
        return d.isValid() ? QVariant(d) : QVariant();
    }
    case ColumnType::Key:
    case ColumnType::Int:
    case ColumnType::Small:
        return raw.toInt();
    case ColumnType::Money:
        return raw.toDouble();
    default:
        return raw;
    }
}

QVariant Dataset::toDatabase(int column, const QVariant& value) const
{
    if (value.isNull() || !value.isValid())
        return QVariant();
    const SqlDialect& d = connection().dialect();
    switch (m_fields[column].type) {
    case ColumnType::Bool:
        return value.toBool() ? 1 : 0;
    case ColumnType::DateTime: {
        const QDate date = parseDate(value);
        return date.isValid() ? d.dateValue(date) : QVariant();
    }
    case ColumnType::Text:
        if (value.toString().isEmpty())
            return QString(QLatin1String(""));
        return value.toString();
    default:
        return value;
    }
}

// ------------------------------------------------------------------ rows held

Dataset::Row Dataset::readRow(const QSqlQuery& q) const
{
    QVector<QVariant> raw(m_fields.size());
    for (int i = 0; i < raw.size(); ++i)
        raw[i] = q.value(i);
    Row row;
    row.packed = PackedRow::pack(raw);
    return row;
}

QVariant Dataset::cell(const Row& row, int column) const
{
    if (!row.values.isEmpty())
        return row.values.value(column);
    return fromDatabase(column, PackedRow::value(row.packed, column));
}

QVariant Dataset::originalCell(const Row& row, int column) const
{
    return fromDatabase(column, PackedRow::value(row.packed, column));
}

void Dataset::beginChange(Row& row) const
{
    if (!row.values.isEmpty())
        return;
    row.values.resize(m_fields.size());
    for (int i = 0; i < m_fields.size(); ++i)
        row.values[i] = originalCell(row, i);
}

void Dataset::setRaw(Row& row, const QVector<QVariant>& raw) const
{
    row.packed = PackedRow::pack(raw);
    row.values.clear();
}

template <typename F> void Dataset::forEachHeldRow(F&& f)
{
    for (Segment& s : m_segments)
        for (int i = 0; i < s.rows.size(); ++i)
            f(s.rows[i], s.first + i);
    for (int i = 0; i < m_tail.size(); ++i)
        f(m_tail[i], m_serverCount + i);
}

Dataset::Row* Dataset::rowAt(int pos)
{
    return const_cast<Row*>(std::as_const(*this).rowAt(pos));
}

const Dataset::Row* Dataset::rowAt(int pos) const
{
    if (pos < 0)
        return nullptr;
    if (m_keyFiltered)
        return pos < m_filtered.size() ? &m_filtered[pos] : nullptr;
    if (pos >= m_serverCount) {
        const int t = pos - m_serverCount;
        return t < m_tail.size() ? &m_tail[t] : nullptr;
    }
    auto it = std::upper_bound(m_segments.begin(), m_segments.end(), pos,
                               [](int p, const Segment& s) { return p < s.first; });
    if (it == m_segments.begin())
        return nullptr;
    --it;
    return pos < it->end() ? &it->rows[pos - it->first] : nullptr;
}

Dataset::Row* Dataset::loadRow(int pos)
{
    if (!isOpen() && m_fields.isEmpty())
        return nullptr;
    m_focus = pos;
    if (Row* r = rowAt(pos))
        return r;
    if (m_keyFiltered || pos < 0 || pos >= m_serverCount)
        return nullptr;
    loadPage(pos);
    return rowAt(pos);
}

int Dataset::heldServerRows() const
{
    int n = 0;
    for (const Segment& s : m_segments)
        n += int(s.rows.size());
    return n;
}

// Reads the rows of the page around `pos` that are not held, from the nearest
// place whose position is known: the start, the end, or a row held.
void Dataset::loadPage(int pos)
{
    const int B = m_pageSize;
    int lo = pos - pos % B;
    int hi = std::min(lo + B, m_serverCount);
    for (const Segment& s : m_segments) {
        if (s.end() <= pos && s.end() > lo)
            lo = s.end();
        if (s.first > pos && s.first < hi)
            hi = s.first;
    }
    if (hi <= lo)
        return;
    // Reading on from a run of rows held (scrolling, a walk through the list):
    // the pages grow, so a long walk runs few statements.
    int prevEnd = 0;
    int nextStart = m_serverCount;
    for (const Segment& s : m_segments) {
        if (s.end() <= pos)
            prevEnd = std::max(prevEnd, s.end());
        if (s.first > pos)
            nextStart = std::min(nextStart, s.first);
    }
    // Up to half the rows held: every statement costs a round trip to the
    // server, which on a busy machine outweighs reading the rows themselves.
    const int maxPage = std::max(B, m_cacheLimit / 2);
    if (pos == lo && prevEnd == lo && lo > 0) {
        m_streak = std::min(m_streak + 1, 5);
        hi = std::min({lo + std::min(B << m_streak, maxPage), nextStart, m_serverCount});
    } else if (pos == hi - 1 && nextStart == hi && hi < m_serverCount) {
        m_streak = std::min(m_streak + 1, 5);
        lo = std::max({hi - std::min(B << m_streak, maxPage), prevEnd, 0});
    } else {
        m_streak = 0;
    }

    // Candidate starting points; the one with the fewest rows to skip wins.
    const Row* anchor = nullptr;
    bool reverse = false;
    int skip = lo; // from the start
    if (m_keyset) {
        const Segment* before = nullptr;
        const Segment* after = nullptr;
        for (const Segment& s : m_segments) {
            if (s.end() <= lo)
                before = &s;
            else if (s.first >= hi && !after)
                after = &s;
        }
        if (before && lo - before->end() < skip) {
            skip = lo - before->end();
            anchor = &before->rows.last();
        }
        if (after && after->first - hi < skip) {
            skip = after->first - hi;
            anchor = &after->rows.first();
            reverse = true;
        }
        const bool tailInDatabase = std::any_of(m_tail.begin(), m_tail.end(),
                                                [](const Row& r) { return r.change != RowChange::Inserted; });
        if (!tailInDatabase && m_serverCount - hi < skip) {
            skip = m_serverCount - hi;
            anchor = nullptr;
            reverse = true;
        }
    }
    // At the end of the list one row more tells whether others added rows since the count.
    const bool atEnd = hi == m_serverCount && !reverse;
    const int limit = hi - lo + (atEnd ? 1 : 0);
    QVector<Row> rows = readRows(anchor, reverse, skip, limit);
    const int read = int(rows.size());
    if (reverse) {
        std::reverse(rows.begin(), rows.end());
        if (read < hi - lo) {
            // Fewer rows than the count promised before them: the list changed
            // underneath; start again from the database's count.
            const int count = connection().scalar(countStatement(selectWithoutOrder())).toInt();
            m_segments.clear();
            setServerCount(count);
            if (pos < m_serverCount)
                loadPage(pos);
            return;
        }
        placeRows(lo, std::move(rows));
    } else {
        if (read < hi - lo) {
            rows.resize(read);
            const int newCount = lo + read;
            placeRows(lo, std::move(rows));
            setServerCount(newCount);
        } else if (read > hi - lo) {
            // Others added rows: count those after the last one read.
            int more = 0;
            if (m_keyset) {
                QVariantList countBinds;
                QString countSql = QStringLiteral("SELECT COUNT(*) FROM (\n") + selectWithoutOrder() +
                                   QStringLiteral("\n) AS page_ WHERE ") +
                                   seekCondition(rows.last(), true, countBinds);
                const QString excluded = excludedKeysCondition();
                if (!excluded.isEmpty())
                    countSql += QStringLiteral(" AND ") + excluded;
                QSqlQuery n = connection().select(countSql, countBinds);
                more = n.next() ? n.value(0).toInt() : 0;
            }
            placeRows(lo, std::move(rows));
            setServerCount(lo + read + more);
        } else {
            placeRows(lo, std::move(rows));
        }
    }
    evict();
    if (read > 0 && isOpen())
        Q_EMIT rowsFetched(lo, lo + read - 1);
}

// Up to `limit` rows after (or, reversed, before) `anchor` or an end of the
// list, `skip` rows further on, in reading order.
//
// The rows whose first sort column is NULL form one block at one end of the
// list. Each block is read with its own condition: "c1 IS NULL", or a range
// on c1 that rules NULL out. A range lets the database use an index on c1
// even when c1 comes from the outer side of a join (the join is then inner
// for these rows); one statement over both blocks would sort the whole join.
QVector<Dataset::Row> Dataset::readRows(const Row* anchor, bool reverse, int skip, int limit)
{
    Connection& c = connection();
    const auto run = [&](const QString& where, const QVariantList& whereBinds, int offset, int count,
                         bool readingForm = false) {
        QVariantList binds = whereBinds;
        QSqlQuery q = c.selectOnce(pageStatement(anchor, reverse, offset, count, binds, where, readingForm),
                                   binds, !DirectRows::wantsScrollable(c.dialect().driverName()));
        QVector<Row> rows;
        rows.reserve(count);
        DirectRows::read(q, int(m_fields.size()), [&rows](QByteArray&& packed) {
            rows.append(Row{std::move(packed), {}, RowChange::None});
            return true;
        });
        return rows;
    };
    if (!m_keyset || m_order.size() < 2)
        return run(QString(), {}, skip, limit);

    const OrderItem& first = m_order.first();
    const bool nullsLow = c.dialect().nullsSortLow();
    const bool ascending = first.desc == reverse; // as read
    const bool nullsFirst = nullsLow == ascending;
    const QString isNull = first.sql + QStringLiteral(" IS NULL");
    const ColumnType type = m_fields[first.field].type;
    const QString notNull = type == ColumnType::Text || type == ColumnType::Memo
                                ? first.sql + QStringLiteral(" >= ''")
                                : first.sql + QStringLiteral(" IS NOT NULL");
    int anchorBlock = -1; // 0: the NULL block, 1: the other
    if (anchor) {
        const QVariant v1 = PackedRow::value(anchor->packed, first.field);
        anchorBlock = v1.isNull() || !v1.isValid() ? 0 : 1;
    }
    QVector<Row> out;
    int remaining = skip;
    const int order[2] = {nullsFirst ? 0 : 1, nullsFirst ? 1 : 0};
    bool reached = anchor == nullptr;
    for (int i = 0; i < 2 && out.size() < limit; ++i) {
        const int block = order[i];
        if (!reached && block != anchorBlock)
            continue; // wholly behind the anchor
        QVariantList binds;
        QString where = block == 0 ? isNull : notNull;
        if (!reached) {
            where += QStringLiteral(" AND ") +
                     seekCondition(*anchor, !reverse, binds, block == 0 ? 1 : 0, block == 1);
            reached = true;
        }
        const int want = limit - int(out.size());
        // The NULL block in the form the database finds by index where it can
        // (a NULL that an outer join makes holds no index entry).
        QVector<Row> rows = run(where, binds, remaining, want, block == 0);
        if (rows.isEmpty() && remaining > 0 && i == 0) {
            // The skip reaches past this block: how many rows of it were skipped.
            QString countSql =
                QStringLiteral("SELECT COUNT(*) FROM (\n") +
                (block == 0 ? c.dialect().readingForm(selectWithoutOrder()) : selectWithoutOrder()) +
                QStringLiteral("\n) AS page_ WHERE ") + where;
            const QString excluded = excludedKeysCondition();
            if (!excluded.isEmpty())
                countSql += QStringLiteral(" AND ") + excluded;
            QSqlQuery n = c.select(countSql, binds);
            remaining = std::max(0, remaining - (n.next() ? n.value(0).toInt() : 0));
            continue;
        }
        remaining = 0;
        out += rows;
    }
    return out;
}

void Dataset::placeRows(int first, QVector<Row>&& rows)
{
    if (rows.isEmpty())
        return;
    Segment seg;
    seg.first = first;
    seg.rows = std::move(rows);
    auto it = std::lower_bound(m_segments.begin(), m_segments.end(), first,
                               [](const Segment& s, int p) { return s.first < p; });
    m_segments.insert(it, std::move(seg));
    mergeSegments();
}

void Dataset::mergeSegments()
{
    for (std::size_t i = 0; i + 1 < m_segments.size();) {
        Segment& a = m_segments[i];
        Segment& b = m_segments[i + 1];
        if (a.end() >= b.first) {
            // Touching (or, after a correction, overlapping): the rows held first win.
            const int overlap = a.end() - b.first;
            for (int k = std::max(0, overlap); k < b.rows.size(); ++k)
                a.rows.append(std::move(b.rows[k]));
            m_segments.erase(m_segments.begin() + qsizetype(i + 1));
        } else {
            ++i;
        }
    }
}

// Drops rows far from the position last asked for until the rows held fit the limit.
// Rows with unsaved changes and the current row stay (as runs of their own when need be).
void Dataset::evict()
{
    if (m_keepAll)
        return;
    int held = heldServerRows();
    if (held <= m_cacheLimit)
        return;
    const auto pinned = [this](const Segment& s, int i) {
        const Row& r = s.rows[i];
        return r.change != RowChange::None || !r.values.isEmpty() || s.first + i == m_current;
    };
    // A kept row at the end of a run becomes a run of its own, so the rest can go.
    const auto splitEnds = [&] {
        for (std::size_t i = 0; i < m_segments.size(); ++i) {
            Segment& s = m_segments[i];
            if (s.rows.size() > 1 && pinned(s, 0)) {
                Segment one{s.first, {std::move(s.rows[0])}};
                s.rows.remove(0);
                ++s.first;
                m_segments.insert(m_segments.begin() + qsizetype(i), std::move(one));
                continue;
            }
            if (s.rows.size() > 1 && pinned(s, int(s.rows.size()) - 1)) {
                Segment one{s.end() - 1, {std::move(s.rows.last())}};
                s.rows.removeLast();
                m_segments.insert(m_segments.begin() + qsizetype(i + 1), std::move(one));
            }
        }
    };
    splitEnds();
    while (held > m_cacheLimit) {
        // The end of a run farthest from the focus.
        int best = -1;
        bool bestFront = false;
        int bestDistance = -1;
        for (int i = 0; i < int(m_segments.size()); ++i) {
            const Segment& s = m_segments[i];
            if (pinned(s, 0) && s.rows.size() == 1)
                continue;
            const int dFront = std::abs(m_focus - s.first);
            const int dBack = std::abs(m_focus - (s.end() - 1));
            if (dFront > bestDistance) {
                best = i;
                bestFront = true;
                bestDistance = dFront;
            }
            if (dBack > bestDistance) {
                best = i;
                bestFront = false;
                bestDistance = dBack;
            }
        }
        if (best < 0 || bestDistance < m_pageSize)
            return;
        Segment& s = m_segments[best];
        const int size = int(s.rows.size());
        int drop = 0;
        while (drop < m_pageSize && drop < size && !pinned(s, bestFront ? drop : size - 1 - drop))
            ++drop;
        if (bestFront) {
            s.rows.remove(0, drop);
            s.first += drop;
        } else {
            s.rows.remove(size - drop, drop);
        }
        held -= drop;
        if (s.rows.isEmpty())
            m_segments.erase(m_segments.begin() + best);
        else if (s.rows.capacity() > 2 * s.rows.size() + m_pageSize)
            s.rows.squeeze(); // not after every page: each squeeze copies the whole run

        splitEnds();
    }
}

void Dataset::setServerCount(int count)
{
    if (count == m_serverCount)
        return;
    const int oldRecords = recordCount();
    // Rows beyond the new end are gone; rows added locally move with the end.
    while (!m_segments.empty() && m_segments.back().first >= count)
        m_segments.pop_back();
    if (!m_segments.empty() && m_segments.back().end() > count)
        m_segments.back().rows.resize(count - m_segments.back().first);
    if (m_current >= m_serverCount)
        m_current += count - m_serverCount;
    else if (m_current >= count)
        m_current = count - 1;
    m_serverCount = count;
    if (recordCount() != oldRecords && isOpen())
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT countChanged(recordCount()); }, Qt::QueuedConnection);
}

void Dataset::removeServerRow(int pos)
{
    for (auto it = m_segments.begin(); it != m_segments.end(); ++it) {
        if (pos >= it->first && pos < it->end()) {
            it->rows.remove(pos - it->first);
            if (it->rows.isEmpty())
                it = m_segments.erase(it);
            else
                ++it;
            for (; it != m_segments.end(); ++it)
                --it->first;
            break;
        }
    }
    --m_serverCount;
    mergeSegments();
}

int Dataset::recordCount() const
{
    if (!isOpen())
        return 0;
    if (m_keyFiltered)
        return int(m_filtered.size());
    return m_serverCount + int(m_tail.size());
}

int Dataset::fetchedCount() const
{
    if (m_keyFiltered)
        return int(m_filtered.size());
    return heldServerRows() + int(m_tail.size());
}

qint64 Dataset::cachedBytes() const
{
    // The array header and the allocator's own bookkeeping come with every packed row.
    constexpr qint64 perArray = 32;
    qint64 bytes = 0;
    const auto add = [&](const Row& r) {
        bytes += qint64(sizeof(Row)) + (r.packed.isEmpty() ? 0 : perArray + r.packed.capacity());
        if (!r.values.isEmpty())
            bytes += perArray + r.values.size() * qint64(sizeof(QVariant));
    };
    for (const Segment& s : m_segments)
        for (const Row& r : s.rows)
            add(r);
    for (const Row& r : m_tail)
        add(r);
    for (const Row& r : m_filtered)
        add(r);
    return bytes;
}

bool Dataset::canFetchMore() const
{
    if (!isOpen() || m_keyFiltered)
        return false;
    const int firstRun = m_segments.empty() || m_segments.front().first > 0 ? 0 : m_segments.front().end();
    return firstRun < m_serverCount;
}

void Dataset::fetchMore()
{
    if (!canFetchMore())
        return;
    const int firstRun = m_segments.empty() || m_segments.front().first > 0 ? 0 : m_segments.front().end();
    const int focus = m_focus;
    loadRow(firstRun);
    m_focus = focus;
}

void Dataset::fetchAll()
{
    if (!isOpen() || m_keyFiltered)
        return;
    m_keepAll = true;
    for (int pos = 0; pos < m_serverCount; ++pos) {
        if (!rowAt(pos))
            loadPage(pos);
    }
}

void Dataset::forEachRow(const std::function<bool(const QVector<QVariant>&)>& row, const QList<int>& columns)
{
    QVector<bool> wanted(m_fields.size(), columns.isEmpty());
    for (int c : columns)
        if (c >= 0 && c < wanted.size())
            wanted[c] = true;
    if (!isOpen())
        return;
    QVector<QVariant> values(m_fields.size());
    const auto giveHeld = [&](const QVector<Row>& rows) {
        for (const Row& r : rows) {
            for (int i = 0; i < values.size(); ++i)
                values[i] = cell(r, i);
            if (!row(values))
                return false;
        }
        return true;
    };
    if (m_keyFiltered) {
        giveHeld(m_filtered);
        return;
    }
    if (m_readWhole) {
        // Every row is held already: the statement is not run again.
        for (const Segment& s : m_segments)
            if (!giveHeld(s.rows))
                return;
        giveHeld(m_tail);
        return;
    }
    QVariantList binds;
    QSqlQuery q = connection().select(fullStatement(binds), binds);
    const int keyField = fieldIndex(m_keyColumn);
    while (q.next()) {
        // A row changed here and not yet written is given as it stands here.
        const Row* held = nullptr;
        if (keyField >= 0 && m_batch) {
            const QVariant key = fromDatabase(keyField, q.value(keyField));
            for (const Segment& s : m_segments) {
                for (const Row& r : s.rows)
                    if (r.change != RowChange::None && originalCell(r, keyField) == key)
                        held = &r;
            }
        }
        for (int i = 0; i < values.size(); ++i)
            if (wanted[i])
                values[i] = held ? cell(*held, i) : fromDatabase(i, q.value(i));
        if (!row(values))
            return;
    }
    q.finish();
    for (const Row& r : std::as_const(m_tail)) {
        for (int i = 0; i < values.size(); ++i)
            values[i] = cell(r, i);
        if (!row(values))
            return;
    }
}

const Dataset::Row* Dataset::visibleRowData(int visibleRow) const
{
    return const_cast<Dataset*>(this)->loadRow(visibleRow);
}

Dataset::Row& Dataset::currentRowData()
{
    Row* r = loadRow(m_current);
    if (!r)
        throw DatabaseError(QStringLiteral("数据集没有当前记录。"));
    return *r;
}

bool Dataset::setCurrentRow(int row)
{
    if (!isOpen() || row < 0)
        return false;
    if (!loadRow(row))
        return false;
    if (row != m_current) {
        if (isEditing())
            post();
        m_current = row;
        Q_EMIT currentRowChanged(row);
    }
    return true;
}

int Dataset::fieldIndex(const QString& name) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString Dataset::displayLabel(const QString& name) const
{
    const int i = fieldIndex(name);
    if (i >= 0 && !m_fields[i].label.isEmpty())
        return m_fields[i].label;
    return name;
}

void Dataset::setFieldLabel(const QString& name, const QString& label)
{
    m_labelOverrides.insert(name.toLower(), label);
    const int i = fieldIndex(name);
    if (i >= 0) {
        m_fields[i].label = label;
        m_fields[i].hidden = label.isEmpty();
    }
}

QVariant Dataset::value(const QString& name) const
{
    const int col = fieldIndex(name);
    const Row* row = col < 0 ? nullptr : visibleRowData(m_current);
    if (!row)
        return QVariant();
    return cell(*row, col);
}

QVariant Dataset::value(int row, int column) const
{
    if (column < 0 || column >= m_fields.size())
        return QVariant();
    const Row* r = visibleRowData(row);
    return r ? cell(*r, column) : QVariant();
}

QVariant Dataset::oldValue(const QString& name) const
{
    const int col = fieldIndex(name);
    const Row* row = col < 0 ? nullptr : visibleRowData(m_current);
    if (!row)
        return QVariant();
    return m_state == State::Edit ? cell(m_editBackup, col) : originalCell(*row, col);
}

QVariant Dataset::currentKey() const
{
    return m_keyColumn.isEmpty() ? QVariant() : value(m_keyColumn);
}

void Dataset::setValue(const QString& name, const QVariant& value)
{
    if (!isEditing())
        edit();
    const int col = fieldIndex(name);
    if (col < 0)
        throw DatabaseError(QStringLiteral("字段 %1 不存在。").arg(name));
    Row& row = currentRowData();
    beginChange(row);
    row.values[col] = value;
    Q_EMIT rowChanged(m_current);
}

bool Dataset::locate(const QString& name, const QVariant& value)
{
    const int col = fieldIndex(name);
    if (col < 0 || !isOpen())
        return false;
    if (!m_keyFiltered && m_keyset && !value.isNull() &&
        m_fields[col].name.compare(m_keyColumn, Qt::CaseInsensitive) == 0)
        return locateKey(value);
    const QString wanted = value.toString().trimmed();
    for (int row = 0; row < recordCount(); ++row) {
        const QVariant v = this->value(row, col);
        if (sameValue(v, value) ||
            (!v.isNull() && v.toString().trimmed().compare(wanted, Qt::CaseInsensitive) == 0)) {
            setCurrentRow(row);
            return true;
        }
    }
    return false;
}

// Finds a row by its key without reading the rows before it: the row itself,
// then the number of rows ahead of it in the order gives its position.
bool Dataset::locateKey(const QVariant& key)
{
    const int keyField = fieldIndex(m_keyColumn);
    for (int i = 0; i < m_tail.size(); ++i) {
        if (sameValue(cell(m_tail[i], keyField), key))
            return setCurrentRow(m_serverCount + i);
    }
    Connection& c = connection();
    const QString keySql = m_order.last().sql;
    QVariantList binds{key};
    QString sql = QStringLiteral("SELECT * FROM (\n") + selectWithoutOrder() +
                  QStringLiteral("\n) AS row_ WHERE ") + keySql + QStringLiteral(" = ?");
    const QString excluded = excludedKeysCondition();
    if (!excluded.isEmpty())
        sql += QStringLiteral(" AND ") + excluded;
    QSqlQuery q = c.select(sql, binds);
    if (!q.next())
        return false;
    Row found = readRow(q);
    q.finish();
    QVariantList countBinds;
    QString countSql = QStringLiteral("SELECT COUNT(*) FROM (\n") + selectWithoutOrder() +
                       QStringLiteral("\n) AS page_ WHERE ") + seekCondition(found, false, countBinds);
    if (!excluded.isEmpty())
        countSql += QStringLiteral(" AND ") + excluded;
    QSqlQuery n = c.select(countSql, countBinds);
    const int pos = n.next() ? n.value(0).toInt() : -1;
    n.finish();
    if (pos < 0)
        return false;
    if (pos >= m_serverCount)
        setServerCount(pos + 1);
    if (const Row* held = rowAt(pos)) {
        if (!sameValue(originalCell(*held, keyField), originalCell(found, keyField))) {
            // The rows held no longer match the database's order: read afresh around the row.
            m_segments.clear();
            placeRows(pos, QVector<Row>{found});
        }
    } else {
        placeRows(pos, QVector<Row>{found});
    }
    return setCurrentRow(pos);
}

void Dataset::setState(State s)
{
    if (m_state == s)
        return;
    m_state = s;
    Q_EMIT stateChanged(s);
}

void Dataset::append()
{
    if (!isOpen())
        throw DatabaseError(QStringLiteral("数据集未打开。"));
    if (isReadOnly())
        throw DatabaseError(QStringLiteral("数据集是只读的。"));
    if (isEditing())
        post();
    // The new row goes after every existing one without reading them.
    Row row;
    row.values.resize(m_fields.size());
    row.change = RowChange::Inserted;
    if (m_keyFiltered)
        m_filtered.append(row);
    else
        m_tail.append(row);
    m_current = recordCount() - 1;
    m_state = State::Insert;
    Q_EMIT rowInserted(m_current);
    Q_EMIT currentRowChanged(m_current);
    Q_EMIT stateChanged(m_state);
    for (const Rule& rule : std::as_const(m_afterInsert))
        rule(*this);
}

void Dataset::edit()
{
    if (isEditing())
        return;
    if (!isOpen() || m_current < 0)
        throw DatabaseError(QStringLiteral("数据集没有当前记录。"));
    if (isReadOnly())
        throw DatabaseError(QStringLiteral("数据集是只读的。"));
    m_editBackup = currentRowData();
    setState(State::Edit);
}

void Dataset::requestFocus(const QString& fieldName)
{
    m_focusField = fieldName;
    Q_EMIT focusRequested(fieldName);
}

void Dataset::post()
{
    if (!isEditing())
        return;
    for (const Rule& rule : std::as_const(m_beforePost))
        rule(*this); // a failing rule throws; the row stays in its state
    Row& row = currentRowData();
    checkValues(row);
    const bool inserting = m_state == State::Insert;
    if (!inserting && row.change == RowChange::None) {
        if (row.values.isEmpty()) {
            setState(State::Browse); // nothing was changed
            return;
        }
        row.change = RowChange::Modified;
    }
    if (!m_batch) {
        writeRow(row);
    }
    if (inserting)
        m_focusField.clear();
    setState(State::Browse);
    Q_EMIT rowChanged(m_current);
    if (!m_batch)
        Q_EMIT posted(currentKey());
}

void Dataset::cancel()
{
    if (!isEditing())
        return;
    const int row = m_current;
    if (m_state == State::Insert) {
        if (m_keyFiltered)
            m_filtered.remove(row);
        else
            m_tail.remove(row - m_serverCount);
        m_state = State::Browse;
        Q_EMIT rowRemoved(row);
        m_current = std::min(row, recordCount() - 1);
        Q_EMIT currentRowChanged(m_current);
    } else {
        currentRowData() = m_editBackup;
        m_state = State::Browse;
        Q_EMIT rowChanged(row);
    }
    Q_EMIT stateChanged(m_state);
}

void Dataset::remove()
{
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    if (isEditing())
        cancel();
    if (!isOpen() || m_current < 0)
        return;
    if (isReadOnly())
        throw DatabaseError(QStringLiteral("数据集是只读的。"));
    Row row = currentRowData();
    if (row.change != RowChange::Inserted) {
        const QVariant key = originalCell(row, fieldIndex(m_keyColumn));
        if (m_batch) {
            m_pendingDeletes.append(key);
            m_deletedRows.append(row);
        } else {
            deleteKey(key);
        }
    }
    const int removed = m_current;
    if (m_keyFiltered)
        m_filtered.remove(removed);
    else if (removed >= m_serverCount)
        m_tail.remove(removed - m_serverCount);
    else
        removeServerRow(removed);
    Q_EMIT rowRemoved(removed);
    m_current = std::min(removed, recordCount() - 1);
    Q_EMIT currentRowChanged(m_current);
}

void Dataset::checkValues(const Row& row)
{
    // Every kind refuses the same values with the same message, before the
    // database sees them, so a save or an import row fails alike everywhere.
    const bool inserting = row.change == RowChange::Inserted || m_state == State::Insert;
    if (row.values.size() < m_fields.size())
        return; // unchanged since read
    for (int i = 0; i < m_fields.size(); ++i) {
        const DatasetField& f = m_fields[i];
        const QVariant& v = row.values[i];
        if (!f.writable || v.isNull() || !v.isValid())
            continue;
        if (!inserting && sameValue(v, originalCell(row, i)))
            continue;
        const QString label = f.label.isEmpty() ? f.name : f.label;
        QString message;
        if (f.type == ColumnType::DateTime && !parseDate(v).isValid())
            message = FieldValueError::invalidDateMessage(label);
        if (f.size > 0) {
            // Characters as the databases count them, not UTF-16 units.
            const int length = int(v.toString().toUcs4().size());
            if (length > f.size)
                message = FieldValueError::tooLongMessage(label, f.size, length);
        }
        if (!message.isEmpty()) {
            requestFocus(f.name);
            throw FieldValueError(f.name, message);
        }
    }
}

void Dataset::deleteKey(const QVariant& key)
{
    connection().execute(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(m_updateTable, m_keyColumn),
                         {key});
}

void Dataset::writeRow(Row& row)
{
    Connection& c = connection();
    const int keyIndex = fieldIndex(m_keyColumn);
    beginChange(row);
    QStringList columns;
    QVariantList values;
    if (row.change == RowChange::Inserted) {
        // Where every field is a column of the table written to, the insert
        // returns the stored row (defaults included) and nothing is read back.
        QStringList returning;
        for (int i = 0; i < m_fields.size(); ++i) {
            if (m_fields[i].writable && !row.values[i].isNull()) {
                columns << columnSql(c, m_fields[i].name);
                values << toDatabase(i, row.values[i]);
            }
            if (i == keyIndex || m_fields[i].writable)
                returning << columnSql(c, m_fields[i].name);
        }
        const bool wholeRow = keyIndex >= 0 && returning.size() == m_fields.size();
        if (!wholeRow)
            returning = QStringList{m_keyColumn};
        const QString sql = c.dialect().insertReturning(m_updateTable, columns, returning);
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
            QVector<QVariant> raw(m_fields.size());
            for (int i = 0; i < m_fields.size(); ++i)
                raw[i] = q.value(i);
            q.finish();
            row.change = RowChange::None;
            setRaw(row, raw);
            return;
        }
        const QVariant key = q.value(0);
        q.finish();
        if (keyIndex >= 0)
            row.values[keyIndex] = key.toInt();
    } else {
        // A save of one row checks that what it overwrites is still what was
        // read, so a change another workstation saved meanwhile is never lost
        // unseen. Only the columns written are compared: the others keep
        // whatever the other program stored.
        const bool guarded = !m_batch;
        QStringList guards;
        QVariantList guardValues;
        QList<int> changed;
        for (int i = 0; i < m_fields.size(); ++i) {
            if (!m_fields[i].writable || sameValue(row.values[i], originalCell(row, i)))
                continue;
            const QString column = columnSql(c, m_fields[i].name);
            columns << column + QStringLiteral(" = ?");
            values << toDatabase(i, row.values[i]);
            changed << i;
            if (!guarded || m_fields[i].type == ColumnType::Blob)
                continue;
            const QVariant read = toDatabase(i, originalCell(row, i));
            if (read.isNull()) {
                guards << column + QStringLiteral(" IS NULL");
            } else if (m_fields[i].type == ColumnType::Bool) {
                // Any non-zero value is true (older data may hold -1).
                guards << column + (read.toInt() ? QStringLiteral(" <> 0") : QStringLiteral(" = 0"));
            } else if (m_fields[i].type == ColumnType::Money) {
                // Amounts come back as floating point numbers.
                guards << QStringLiteral("ABS(%1 - ?) < 0.00005").arg(column);
                guardValues << read;
            } else {
                guards << column + QStringLiteral(" = ?");
                guardValues << read;
            }
        }
        if (!columns.isEmpty()) {
            values << originalCell(row, keyIndex);
            const QString update = QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                                       .arg(m_updateTable, columns.join(QStringLiteral(", ")), m_keyColumn);
            if (guards.isEmpty()) {
                c.execute(update, values);
            } else if (c.execute(update + QStringLiteral(" AND ") + guards.join(QStringLiteral(" AND ")),
                                 values + guardValues) == 0) {
                // No question while a transaction holds the database.
                if (c.inTransaction())
                    throw DatabaseError(RowConflict::changedJustNowMessage());
                askAboutConcurrentChange(row, changed);
                c.execute(update, values);
            }
        }
    }
    row.change = RowChange::None;
    reloadRow(row);
}

void Dataset::confirmNoConcurrentChange()
{
    if (m_state != State::Edit || m_batch)
        return;
    Row& row = currentRowData();
    if (row.values.isEmpty())
        return;
    QList<int> changed;
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].writable && !sameValue(row.values[i], originalCell(row, i)))
            changed << i;
    if (!changed.isEmpty())
        askAboutConcurrentChange(row, changed);
}

void Dataset::askAboutConcurrentChange(Row& row, const QList<int>& changed)
{
    const QVariant key = originalCell(row, fieldIndex(m_keyColumn));
    QVector<QVariant> stored;
    if (!readStoredRow(key, stored)) {
        ShowError(Caption::error(), RowConflict::deletedMessage());
        throw AbortSilently();
    }
    QList<RowConflict::Change> changes;
    for (const int i : changed) {
        const QVariant read = originalCell(row, i);
        const QVariant now = fromDatabase(i, stored.value(i));
        if (!sameValue(read, now))
            changes.append({m_fields[i].label.isEmpty() ? m_fields[i].name : m_fields[i].label,
                            DatasetModel::displayText(*this, i, read),
                            DatasetModel::displayText(*this, i, now),
                            DatasetModel::displayText(*this, i, row.values[i])});
    }
    if (changes.isEmpty())
        return;
    if (Confirm(Caption::question(), RowConflict::changedMessage(changes))) {
        // The user's changes on top of what is stored now; the other
        // columns take the stored values, so nothing of the other save is undone.
        for (int i = 0; i < m_fields.size(); ++i)
            if (!changed.contains(i))
                row.values[i] = fromDatabase(i, stored.value(i));
        row.packed = PackedRow::pack(stored);
        return;
    }
    // Reloaded: the other workstation's values are shown, the edit stays
    // open without changes (saving it again changes nothing).
    setRaw(row, stored);
    row.change = RowChange::None;
    m_editBackup = row;
    Q_EMIT rowChanged(m_current);
    throw AbortSilently();
}

bool Dataset::readStoredRow(const QVariant& key, QVector<QVariant>& raw)
{
    Connection& c = connection();
    const QString sql = QStringLiteral("SELECT * FROM (") + selectWithoutOrder() +
                        QStringLiteral(") AS row_ WHERE ") + m_keyColumn + QStringLiteral(" = ?");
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
        raw.resize(m_fields.size());
        for (int i = 0; i < m_fields.size(); ++i)
            raw[i] = q.value(i);
    }
    q.finish();
    return found;
}

void Dataset::reloadRow(Row& row)
{
    // Computed columns (RemainCount, ReaderCateName) and database defaults
    // come from the database after a write.
    const int keyIndex = fieldIndex(m_keyColumn);
    if (keyIndex < 0 || row.values.value(keyIndex).isNull()) {
        setRaw(row, row.values);
        return;
    }
    try {
        // Prepared once per select text: a row written after another reads
        // back with the same statement.
        Connection& c = connection();
        const QString sql = QStringLiteral("SELECT * FROM (") + selectWithoutOrder() +
                            QStringLiteral(") AS row_ WHERE ") + m_keyColumn + QStringLiteral(" = ?");
        QSqlQuery& q = c.prepared(sql);
        q.setForwardOnly(true);
        q.bindValue(0, row.values[keyIndex].toLongLong());
        if (!q.exec()) {
            const QSqlError error = q.lastError();
            q.finish();
            c.throwFailure(error, sql);
        }
        if (q.next() && q.record().count() == m_fields.size()) {
            QVector<QVariant> raw(m_fields.size());
            for (int i = 0; i < m_fields.size(); ++i)
                raw[i] = q.value(i);
            q.finish();
            setRaw(row, raw);
            return;
        }
        q.finish();
    } catch (const DatabaseError&) {
        // The select may not allow wrapping; the written values stand.
    }
    setRaw(row, row.values);
}

bool Dataset::hasPendingUpdates() const
{
    if (!m_pendingDeletes.isEmpty())
        return true;
    const auto changed = [](const Row& r) { return r.change != RowChange::None; };
    for (const Segment& s : m_segments)
        if (std::any_of(s.rows.begin(), s.rows.end(), changed))
            return true;
    return std::any_of(m_tail.begin(), m_tail.end(), changed) ||
           std::any_of(m_filtered.begin(), m_filtered.end(), changed);
}

void Dataset::applyUpdates()
{
    if (isEditing())
        post();
    for (const QVariant& key : std::as_const(m_pendingDeletes))
        deleteKey(key);
    QList<int> changed;
    const auto write = [&](Row& r, int pos) {
        if (r.change != RowChange::None) {
            writeRow(r);
            changed << pos;
        }
    };
    if (m_keyFiltered) {
        for (int i = 0; i < m_filtered.size(); ++i)
            write(m_filtered[i], i);
    } else {
        forEachHeldRow(write);
    }
    m_pendingDeletes.clear();
    m_deletedRows.clear();
    for (int pos : std::as_const(changed))
        Q_EMIT rowChanged(pos);
}

void Dataset::cancelUpdates()
{
    if (isEditing())
        cancel();
    QVector<Row>& local = m_keyFiltered ? m_filtered : m_tail;
    const int base = m_keyFiltered ? 0 : m_serverCount;
    for (int i = int(local.size()) - 1; i >= 0; --i) {
        if (local[i].change == RowChange::Inserted) {
            local.remove(i);
            Q_EMIT rowRemoved(base + i);
        }
    }
    const auto revert = [&](Row& r, int pos) {
        if (r.change == RowChange::Modified) {
            r.values.clear();
            r.change = RowChange::None;
            Q_EMIT rowChanged(pos);
        }
    };
    if (m_keyFiltered) {
        for (int i = 0; i < m_filtered.size(); ++i)
            revert(m_filtered[i], i);
    } else {
        forEachHeldRow(revert);
    }
    for (Row r : std::as_const(m_deletedRows)) {
        r.values.clear();
        r.change = RowChange::None;
        local.append(r);
        Q_EMIT rowInserted(base + int(local.size()) - 1);
    }
    m_pendingDeletes.clear();
    m_deletedRows.clear();
    m_current = std::min(m_current, recordCount() - 1);
    if (m_current < 0 && recordCount() > 0)
        m_current = 0;
    Q_EMIT currentRowChanged(m_current);
}

// Only the chosen rows, read with one statement in the list's order.
void Dataset::setKeyFilter(const QList<QVariant>& keys)
{
    if (!isOpen())
        return;
    const int keyIndex = fieldIndex(m_keyColumn);
    QSet<QString> wanted;
    QStringList literals;
    for (const QVariant& k : keys) {
        if (k.isNull() || wanted.contains(k.toString()))
            continue;
        wanted.insert(k.toString());
        bool ok = false;
        const qlonglong n = k.toLongLong(&ok);
        literals << (ok ? QString::number(n) : SqlDialect::quote(k.toString()));
    }
    m_filtered.clear();
    if (keyIndex >= 0 && !literals.isEmpty()) {
        const QString keySql = m_keyset ? m_order.last().sql : m_keyColumn;
        QString sql = QStringLiteral("SELECT * FROM (\n") + selectWithoutOrder() +
                      QStringLiteral("\n) AS keys_ WHERE ") + keySql + QStringLiteral(" IN (") +
                      literals.join(QStringLiteral(", ")) + QLatin1Char(')');
        if (m_keyset)
            sql += QStringLiteral("\nORDER BY ") + orderList(false);
        QSqlQuery q = connection().select(sql);
        while (q.next()) {
            Row r = readRow(q);
            // Unsaved changes held for a chosen row are what is shown.
            const QVariant key = originalCell(r, keyIndex);
            for (const Segment& s : m_segments)
                for (const Row& h : s.rows)
                    if (h.change != RowChange::None && sameValue(originalCell(h, keyIndex), key))
                        r = h;
            m_filtered.append(r);
        }
        for (const Row& t : std::as_const(m_tail))
            if (wanted.contains(cell(t, keyIndex).toString()))
                m_filtered.append(t);
    }
    m_keyFiltered = true;
    m_current = m_filtered.isEmpty() ? -1 : 0;
    Q_EMIT opened();
    Q_EMIT currentRowChanged(m_current);
}

void Dataset::clearKeyFilter()
{
    if (!m_keyFiltered)
        return;
    m_keyFiltered = false;
    m_filtered.clear();
    m_current = recordCount() > 0 ? 0 : -1;
    if (m_current == 0)
        loadRow(0);
    Q_EMIT opened();
    Q_EMIT currentRowChanged(m_current);
}

struct Dataset::Snapshot
{
    State state;
    std::vector<Segment> segments;
    QVector<Row> tail;
    QVector<Row> filtered;
    int serverCount;
    int focus;
    int current;
    Row editBackup;
    QList<QVariant> pendingDeletes;
    QVector<Row> deletedRows;
    bool keyFiltered;
};

namespace {
// Rows are changed in place through pointers taken from const lookups, which
// never detach a shared list: a copy that must stay as it is gets its own lists.
template <typename Rows> void ownRows(Rows& rows)
{
    rows.detach();
}
} // namespace

std::shared_ptr<const Dataset::Snapshot> Dataset::snapshot() const
{
    auto s = std::make_shared<Snapshot>(Snapshot{m_state, m_segments, m_tail, m_filtered, m_serverCount,
                                                 m_focus, m_current, m_editBackup, m_pendingDeletes,
                                                 m_deletedRows, m_keyFiltered});
    for (Segment& segment : s->segments)
        ownRows(segment.rows);
    ownRows(s->tail);
    ownRows(s->filtered);
    ownRows(s->deletedRows);
    return s;
}

void Dataset::restore(const Snapshot& s)
{
    m_segments = s.segments;
    m_tail = s.tail;
    m_filtered = s.filtered;
    m_serverCount = s.serverCount;
    m_focus = s.focus;
    m_current = s.current;
    m_editBackup = s.editBackup;
    m_pendingDeletes = s.pendingDeletes;
    m_deletedRows = s.deletedRows;
    m_keyFiltered = s.keyFiltered;
    for (Segment& segment : m_segments)
        ownRows(segment.rows);
    ownRows(m_tail);
    ownRows(m_filtered);
    ownRows(m_deletedRows);
    m_state = s.state;
    Q_EMIT opened();
    Q_EMIT currentRowChanged(m_current);
    Q_EMIT stateChanged(m_state);
}

bool Dataset::reloadKey(const QVariant& key)
{
    const int keyField = fieldIndex(m_keyColumn);
    if (!isOpen() || keyField < 0 || key.isNull())
        return false;
    int found = -1;
    forEachHeldRow([&](Row& row, int pos) {
        if (found < 0 && row.change == RowChange::None && !(isEditing() && pos == m_current) &&
            sameValue(cell(row, keyField), key))
            found = pos;
    });
    QVector<QVariant> raw;
    if (found < 0 || !readStoredRow(key, raw))
        return false;
    setRaw(*rowAt(found), raw);
    Q_EMIT rowChanged(found);
    return true;
}

} // namespace dedizo
