#include "core/Dataset.h"

#include "core/Connection.h"
#include "core/DataModule.h"
#include "core/DatabaseError.h"
#include "core/DatasetModel.h"
#include "core/DirectRows.h"
#include "core/PackedRow.h"
#include "core/PageCursor.h"
#include "core/Prompts.h"
#include "core/RowConflict.h"
#include "core/RowWriter.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>

namespace dedizo {

namespace {

// Pages read on in order before the rest comes from one cursor: a user
// scrolling a few screens keeps to pages of the list's own statement.
constexpr int kPageCursorStreak = 3;

bool sameValue(const QVariant& a, const QVariant& b)
{
    return FieldCatalogue::sameValue(a, b);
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
    const int count = c.scalar(DatasetPlanner::countStatement(selectWithoutOrder())).toInt();
    resetRows();
    // The fields first (no rows): the paged statements name the result columns.
    readFields(c.select(DatasetPlanner::fieldsStatement(c.dialect(), m_sql)).record());
    m_plan.prepare(m_sql, m_fields, m_keyColumn);
    m_rows.setServerCount(count);
    if (count > 0)
        loadRow(0);
    showOpened();
}

void Dataset::resetRows()
{
    m_pageCursor.reset();
    m_rows.clear();
    m_rows.setServerCount(0);
    m_pendingDeletes.clear();
    m_deletedRows.clear();
    m_fields.clear();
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
    m_plan.prepare(m_sql, m_fields, m_keyColumn);
    m_keepAll = true;
    QVector<Row> all;
    DirectRows::read(q, m_fields.count(), [&all](QByteArray&& packed) {
        all.append(Row{std::move(packed), {}, RowChange::None});
        return true;
    });
    m_rows.setServerCount(int(all.size()));
    m_rows.place(0, std::move(all));
    showOpened();
}

void Dataset::close()
{
    if (!isOpen())
        return;
    forgetPageCursor();
    m_rows.clear();
    m_fields.clear();
    m_current = -1;
    m_state = State::Inactive;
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

void Dataset::readFields(const QSqlRecord& record)
{
    QVector<FieldCatalogue::ResultColumn> columns;
    columns.reserve(record.count());
    for (int i = 0; i < record.count(); ++i)
        columns.append({record.fieldName(i), record.field(i).metaType().id()});
    m_fields.read(columns, sqlText(), m_updateTable, m_keyColumn);
}

QString Dataset::sqlName(const QString& name) const
{
    return m_fields.sqlName(name);
}

QString Dataset::excludedKeysCondition() const
{
    const int keyField = m_fields.indexOf(m_keyColumn);
    if (keyField < 0)
        return {};
    QVariantList keys;
    for (const Row& r : m_rows.tail())
        if (r.change != RowChange::Inserted)
            keys << originalCell(r, keyField);
    keys << m_pendingDeletes;
    return m_plan.excludedKeysCondition(keys);
}

RowWriter Dataset::writer()
{
    forgetPageCursor(); // rows it has not given yet may be these
    return RowWriter(connection(), m_fields, m_updateTable, m_keyColumn, m_plan.storedRowStatement());
}

// ------------------------------------------------------------------ rows held

Dataset::Row Dataset::readRow(const QSqlQuery& q) const
{
    QVector<QVariant> raw(m_fields.count());
    for (int i = 0; i < raw.size(); ++i)
        raw[i] = q.value(i);
    Row row;
    row.packed = PackedRow::pack(raw);
    return row;
}

Dataset::Row* Dataset::loadRow(int pos)
{
    if (!isOpen() && m_fields.isEmpty())
        return nullptr;
    m_focus = pos;
    if (Row* r = m_rows.at(pos))
        return r;
    if (m_rows.isKeyFiltered() || pos < 0 || pos >= m_rows.serverCount())
        return nullptr;
    loadPage(pos);
    return m_rows.at(pos);
}

void Dataset::evict()
{
    if (!m_keepAll)
        m_rows.evict(m_focus, m_current, m_pageSize, m_cacheLimit);
}

// Reads the rows of the page around `pos` that are not held, from the nearest
// place whose position is known: the start, the end, or a row held.
void Dataset::loadPage(int pos)
{
    const int B = m_pageSize;
    const int serverCount = m_rows.serverCount();
    const RowStore::Gap gap = m_rows.gapAround(pos, B);
    int lo = gap.lo;
    int hi = gap.hi;
    if (hi <= lo)
        return;
    // Reading on from a run of rows held (scrolling, a walk through the list):
    // the pages grow, so a long walk runs few statements.
    // Up to half the rows held: every statement costs a round trip to the
    // server, which on a busy machine outweighs reading the rows themselves.
    const int maxPage = std::max(B, m_cacheLimit / 2);
    const bool onward = pos == lo && gap.prevEnd == lo && lo > 0;
    if (onward) {
        m_streak = std::min(m_streak + 1, 5);
        hi = std::min({lo + std::min(B << m_streak, maxPage), gap.nextStart, serverCount});
    } else if (pos == hi - 1 && gap.nextStart == hi && hi < serverCount) {
        m_streak = std::min(m_streak + 1, 5);
        lo = std::max({hi - std::min(B << m_streak, maxPage), gap.prevEnd, 0});
    } else {
        m_streak = 0;
    }

    // Candidate starting points; the one with the fewest rows to skip wins.
    const Row* anchor = nullptr;
    bool reverse = false;
    int skip = lo; // from the start
    if (m_plan.isKeyset()) {
        const RowSegment* before = m_rows.runBefore(lo);
        const RowSegment* after = m_rows.runAfter(hi);
        if (before && lo - before->end() < skip) {
            skip = lo - before->end();
            anchor = &before->rows.last();
        }
        if (after && after->first - hi < skip) {
            skip = after->first - hi;
            anchor = &after->rows.first();
            reverse = true;
        }
        if (!m_rows.tailHasStoredRows() && serverCount - hi < skip) {
            skip = serverCount - hi;
            anchor = nullptr;
            reverse = true;
        }
    }
    // At the end of the list one row more tells whether others added rows since the count.
    const bool atEnd = hi == serverCount && !reverse;
    const int limit = hi - lo + (atEnd ? 1 : 0);
    // Well into a walk forward, the rest of the list comes from one cursor.
    QVector<Row> rows;
    if (reverse || !onward || m_streak < kPageCursorStreak || !readFromPageCursor(lo, limit, rows))
        rows = readRows(anchor, reverse, skip, limit);
    const int read = int(rows.size());
    if (reverse) {
        std::reverse(rows.begin(), rows.end());
        if (read < hi - lo) {
            // Fewer rows than the count promised before them: the list changed
            // underneath; start again from the database's count.
            const int count = connection().scalar(DatasetPlanner::countStatement(m_plan.select())).toInt();
            m_rows.clearServerRows();
            setServerCount(count);
            if (pos < m_rows.serverCount())
                loadPage(pos);
            return;
        }
        m_rows.place(lo, std::move(rows));
    } else {
        if (read < hi - lo) {
            rows.resize(read);
            const int newCount = lo + read;
            m_rows.place(lo, std::move(rows));
            setServerCount(newCount);
        } else if (read > hi - lo) {
            // Others added rows: count those after the last one read.
            int more = 0;
            if (m_plan.isKeyset()) {
                QVariantList countBinds;
                const QString countSql =
                    m_plan.countWhereStatement(m_plan.seekCondition(rows.last().packed, true, countBinds,
                                                                    connection().dialect().nullsSortLow()),
                                               excludedKeysCondition());
                QSqlQuery n = connection().select(countSql, countBinds);
                more = n.next() ? n.value(0).toInt() : 0;
            }
            m_rows.place(lo, std::move(rows));
            setServerCount(lo + read + more);
        } else {
            m_rows.place(lo, std::move(rows));
        }
    }
    evict();
    if (read > 0 && isOpen())
        Q_EMIT rowsFetched(lo, lo + read - 1);
}

bool Dataset::readFromPageCursor(int lo, int limit, QVector<Row>& rows)
{
    Connection& c = connection();
    if (!m_plan.isKeyset() || !PageCursor::available(c))
        return false;
    QVariantList binds;
    const QString statement = walkStatement(binds); // names the list as read now
    if (!m_pageCursor)
        m_pageCursor = std::make_unique<PageCursor>();
    if (m_pageCursor->isAt(statement, lo) && !m_pageCursor->stillCurrent()) {
        // Written since: keyset pages again, and a new stream only after a few of them.
        m_streak = 0;
        return false;
    }
    // A stream that fails (its connection lost, a time limit of the server)
    // gives way to keyset pages, which report a failure of their own.
    try {
        if (!m_pageCursor->isAt(statement, lo)) {
            // The rows after the row before, as the next keyset page would seek them.
            const Row* before = m_rows.at(lo - 1);
            if (!before)
                return false;
            QVariantList seekBinds;
            const QString select = m_plan.pageStatement(c.dialect(), &before->packed, false, 0, -1, seekBinds,
                                                        QString(), false, excludedKeysCondition());
            if (!m_pageCursor->open(c, statement, select, seekBinds, lo))
                return false;
        }
        rows.reserve(limit);
        m_pageCursor->read(limit, m_fields.count(), [&rows](QByteArray&& packed) {
            rows.append(Row{std::move(packed), {}, RowChange::None});
        });
    } catch (const DatabaseError&) {
        m_pageCursor.reset();
        rows.clear();
        m_streak = 0;
        return false;
    }
    return true;
}

void Dataset::forgetPageCursor()
{
    if (m_pageCursor)
        m_pageCursor->forget();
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
    const QString excluded = m_plan.isKeyset() ? excludedKeysCondition() : QString();
    const auto run = [&](const QString& where, const QVariantList& whereBinds, int offset, int count,
                         bool readingForm = false) {
        QVariantList binds = whereBinds;
        QSqlQuery q =
            c.selectOnce(m_plan.pageStatement(c.dialect(), anchor ? &anchor->packed : nullptr, reverse,
                                              offset, count, binds, where, readingForm, excluded),
                         binds, !DirectRows::wantsScrollable(c.dialect().driverName()));
        QVector<Row> rows;
        rows.reserve(count);
        DirectRows::read(q, m_fields.count(), [&rows](QByteArray&& packed) {
            rows.append(Row{std::move(packed), {}, RowChange::None});
            return true;
        });
        return rows;
    };
    if (!m_plan.isKeyset() || m_plan.order().size() < 2)
        return run(QString(), {}, skip, limit);

    const DatasetPlanner::OrderItem& first = m_plan.order().first();
    const bool nullsLow = c.dialect().nullsSortLow();
    const bool ascending = first.desc == reverse; // as read
    const bool nullsFirst = nullsLow == ascending;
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
        QString where = m_plan.firstColumnBlock(block == 0);
        if (!reached) {
            where += QStringLiteral(" AND ") + m_plan.seekCondition(anchor->packed, !reverse, binds, nullsLow,
                                                                    block == 0 ? 1 : 0, block == 1);
            reached = true;
        }
        const int want = limit - int(out.size());
        // The NULL block in the form the database finds by index where it can
        // (a NULL that an outer join makes holds no index entry).
        QVector<Row> rows = run(where, binds, remaining, want, block == 0);
        if (rows.isEmpty() && remaining > 0 && i == 0) {
            // The skip reaches past this block: how many rows of it were skipped.
            const QString countSql = m_plan.countWhereStatement(
                where, excluded, block == 0 ? c.dialect().readingForm(m_plan.select()) : m_plan.select());
            QSqlQuery n = c.select(countSql, binds);
            remaining = std::max(0, remaining - (n.next() ? n.value(0).toInt() : 0));
            continue;
        }
        remaining = 0;
        out += rows;
    }
    return out;
}

void Dataset::setServerCount(int count)
{
    const int old = m_rows.serverCount();
    if (count == old)
        return;
    const int oldRecords = recordCount();
    m_rows.setServerCount(count);
    if (m_current >= old)
        m_current += count - old;
    else if (m_current >= count)
        m_current = count - 1;
    if (recordCount() != oldRecords && isOpen())
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT countChanged(recordCount()); }, Qt::QueuedConnection);
}

int Dataset::recordCount() const
{
    if (!isOpen())
        return 0;
    return m_rows.count();
}

int Dataset::fetchedCount() const
{
    return m_rows.heldRows();
}

qint64 Dataset::cachedBytes() const
{
    return m_rows.bytes();
}

bool Dataset::canFetchMore() const
{
    if (!isOpen() || m_rows.isKeyFiltered())
        return false;
    return m_rows.firstRunEnd() < m_rows.serverCount();
}

void Dataset::fetchMore()
{
    if (!canFetchMore())
        return;
    const int focus = m_focus;
    loadRow(m_rows.firstRunEnd());
    m_focus = focus;
}

void Dataset::fetchAll()
{
    if (!isOpen() || m_rows.isKeyFiltered())
        return;
    m_keepAll = true;
    for (int pos = 0; pos < m_rows.serverCount(); ++pos) {
        if (!m_rows.at(pos))
            loadPage(pos);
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
    return m_fields.indexOf(name);
}

QString Dataset::displayLabel(const QString& name) const
{
    return m_fields.displayLabel(name);
}

void Dataset::setFieldLabel(const QString& name, const QString& label)
{
    m_fields.setLabel(name, label);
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
    if (column < 0 || column >= m_fields.count())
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
    m_fields.beginChange(row);
    row.values[col] = value;
    Q_EMIT rowChanged(m_current);
}

bool Dataset::locate(const QString& name, const QVariant& value)
{
    const int col = fieldIndex(name);
    if (col < 0 || !isOpen())
        return false;
    if (!m_rows.isKeyFiltered() && m_plan.isKeyset() && !value.isNull() &&
        m_fields.at(col).name.compare(m_keyColumn, Qt::CaseInsensitive) == 0)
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
    const QVector<Row>& tail = m_rows.tail();
    for (int i = 0; i < tail.size(); ++i) {
        if (sameValue(cell(tail[i], keyField), key))
            return setCurrentRow(m_rows.serverCount() + i);
    }
    Connection& c = connection();
    const QString excluded = excludedKeysCondition();
    QSqlQuery q = c.select(m_plan.keyRowStatement(excluded), QVariantList{key});
    if (!q.next())
        return false;
    Row found = readRow(q);
    q.finish();
    QVariantList countBinds;
    const QString countSql = m_plan.countWhereStatement(
        m_plan.seekCondition(found.packed, false, countBinds, c.dialect().nullsSortLow()), excluded);
    QSqlQuery n = c.select(countSql, countBinds);
    const int pos = n.next() ? n.value(0).toInt() : -1;
    n.finish();
    if (pos < 0)
        return false;
    if (pos >= m_rows.serverCount())
        setServerCount(pos + 1);
    if (const Row* held = m_rows.at(pos)) {
        if (!sameValue(originalCell(*held, keyField), originalCell(found, keyField))) {
            // The rows held no longer match the database's order: read afresh around the row.
            m_rows.clearServerRows();
            m_rows.place(pos, QVector<Row>{found});
        }
    } else {
        m_rows.place(pos, QVector<Row>{found});
    }
    return setCurrentRow(pos);
}

} // namespace dedizo
