#include "core/Dataset.h"

#include "core/Connection.h"
#include "core/CursorRows.h"
#include "core/DatabaseError.h"
#include "core/DatasetModel.h"
#include "core/DirectCells.h"
#include "core/DirectRows.h"
#include "core/PackedRow.h"
#include "core/PageCursor.h"

#include <QSqlQuery>
#include <optional>

// Reading a whole list once, front to back, for export and printing: as
// typed values (forEachRow) or as the texts the list shows (forEachRowText).

namespace dedizo {

QString Dataset::walkStatement(QVariantList& binds) const
{
    const QString excluded = m_plan.isKeyset() ? excludedKeysCondition() : QString();
    return m_plan.fullStatement(connection().dialect(), binds, excluded);
}

void Dataset::walkStatementRows(const QString& statement, const QVariantList& binds,
                                const std::function<int(QSqlQuery&)>& readChunk)
{
    Connection& c = connection();
    // A long list on a server: one select streamed on the list's reading
    // connection (the server sends rows while earlier ones are used; the
    // list's connection stays free for what the caller does with each row).
    if (m_rows.serverCount() > m_pageSize * 10 && PageCursor::available(c)) {
        if (!m_pageCursor)
            m_pageCursor = std::make_unique<PageCursor>();
        if (!m_pageCursor->walking()) {
            if (Connection* reader = m_pageCursor->walkConnection(c)) {
                // Outlives the handler below: stopped first, the rest is not read away.
                std::optional<QSqlQuery> q;
                try {
                    q.emplace(reader->selectOnce(statement, binds, true));
                } catch (const DatabaseError&) {
                    // A reading connection the server ended: the list's own reads.
                    m_pageCursor.reset();
                    q.reset();
                }
                if (q) {
                    m_pageCursor->setWalking(true);
                    try {
                        readChunk(*q);
                    } catch (...) {
                        PageCursor::stopSelect(*reader);
                        m_pageCursor->setWalking(false);
                        throw;
                    }
                    m_pageCursor->setWalking(false);
                    return;
                }
            }
        }
    }
    // Otherwise on a server one cursor, ten pages a round trip; else the statement as it stands.
    if (!binds.isEmpty() || !CursorRows::read(c, statement, m_pageSize * 10, readChunk)) {
        QSqlQuery q = c.selectOnce(statement, binds, !DirectRows::wantsScrollable(c.dialect().driverName()));
        readChunk(q);
    }
}

void Dataset::forEachRow(const std::function<bool(const QVector<QVariant>&)>& row, const QList<int>& columns)
{
    QVector<bool> wanted(m_fields.count(), columns.isEmpty());
    for (int c : columns)
        if (c >= 0 && c < wanted.size())
            wanted[c] = true;
    if (!isOpen())
        return;
    QVector<QVariant> values(m_fields.count());
    const auto giveHeld = [&](const QVector<Row>& rows) {
        for (const Row& r : rows) {
            for (int i = 0; i < values.size(); ++i)
                if (wanted[i])
                    values[i] = cell(r, i);
            if (!row(values))
                return false;
        }
        return true;
    };
    if (m_rows.isKeyFiltered()) {
        giveHeld(m_rows.filtered());
        return;
    }
    if (m_readWhole) {
        // Every row is held already: the statement is not run again.
        for (const RowSegment& s : m_rows.segments())
            if (!giveHeld(s.rows))
                return;
        giveHeld(m_rows.tail());
        return;
    }
    // Rows changed here and not yet written are given as they stand here.
    const int keyField = m_fields.indexOf(m_keyColumn);
    std::vector<std::pair<QVariant, const Row*>> changed;
    if (keyField >= 0 && m_batch)
        for (const RowSegment& s : m_rows.segments())
            for (const Row& r : s.rows)
                if (r.change != RowChange::None)
                    changed.emplace_back(originalCell(r, keyField), &r);
    // The rows packed straight from the database client's result, only the
    // wanted columns (and the key, to find changed rows) converted.
    QVector<bool> unpacked = wanted;
    if (!changed.empty())
        unpacked[keyField] = true;
    QVariantList binds;
    const QString statement = walkStatement(binds);
    bool going = true;
    const auto take = [&](QByteArray&& packed) {
        PackedRow::unpackWanted(packed, unpacked, values);
        const Row* held = nullptr;
        if (!changed.empty()) {
            const QVariant key = m_fields.fromDatabase(keyField, values[keyField]);
            for (const auto& [heldKey, r] : changed)
                if (heldKey == key)
                    held = r;
            if (!wanted[keyField])
                values[keyField] = QVariant();
        }
        for (int i = 0; i < values.size(); ++i)
            if (wanted[i])
                values[i] = held ? cell(*held, i) : m_fields.fromDatabase(i, values[i]);
        going = row(values);
        if (!going && m_pageCursor)
            m_pageCursor->stopWalk(); // before the query reads the rest away
        return going;
    };
    walkStatementRows(statement, binds, [&](QSqlQuery& q) {
        int got = 0;
        DirectRows::read(q, m_fields.count(), [&](QByteArray&& packed) {
            ++got;
            return take(std::move(packed));
        });
        return going ? got : -1;
    });
    if (!going)
        return;
    giveHeld(m_rows.tail());
}

void Dataset::forEachRowText(const std::function<bool(const QVariantList& cells)>& row,
                             const QList<int>& columns)
{
    QList<int> chosen = columns;
    if (chosen.isEmpty())
        for (int i = 0; i < m_fields.count(); ++i)
            chosen << i;
    QVariantList cells(chosen.size());
    const auto shown = [&](const QVector<QVariant>& values) {
        for (int i = 0; i < chosen.size(); ++i)
            cells[i] = DatasetModel::displayText(*this, chosen[i], values.value(chosen[i]));
        return row(cells);
    };
    bool held = !isOpen() || m_rows.isKeyFiltered() || m_readWhole;
    for (int c : std::as_const(chosen))
        held = held || c < 0 || c >= m_fields.count();
    if (m_batch)
        for (const RowSegment& s : m_rows.segments())
            for (const Row& r : s.rows)
                held = held || r.change != RowChange::None;
    if (held) {
        // Rows as this dataset holds them: through the typed values.
        forEachRow(shown, columns);
        return;
    }
    // The texts built straight from the database client's result.
    QVector<DirectCells::Column> forms;
    for (int c : std::as_const(chosen))
        forms.append({c, m_fields.at(c).type,
                      m_fields.at(c).name.compare(QLatin1String("Sex"), Qt::CaseInsensitive) == 0});
    const DirectCells::SlowText slow = [&](int i, const QVariant& raw) {
        return DatasetModel::displayText(*this, chosen[i], m_fields.fromDatabase(chosen[i], raw));
    };
    bool going = true;
    QVariantList binds;
    const QString statement = walkStatement(binds);
    const auto given = [&](const QVariantList& cells) {
        if (row(cells))
            return true;
        if (m_pageCursor)
            m_pageCursor->stopWalk();
        return false;
    };
    walkStatementRows(statement, binds, [&](QSqlQuery& q) {
        const int got = DirectCells::read(q, forms, slow, given);
        going = got >= 0;
        return got;
    });
    if (!going)
        return;
    QVector<QVariant> values(m_fields.count());
    for (const Row& r : std::as_const(m_rows.tail())) {
        for (int c : std::as_const(chosen))
            values[c] = cell(r, c);
        if (!shown(values))
            return;
    }
}

} // namespace dedizo
