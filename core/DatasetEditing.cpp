/*
 * Drives a dataset's edit cycle. append and edit put the current row into Insert or Edit state,
 * post checks and writes it, and cancel and remove undo or drop it, each announcing the change
 * through signals that a model follows. Outside batch mode, post and remove write at once through
 * the row writer. In batch mode, deletes are queued with their rows, changed rows keep their
 * change mark, and applyUpdates or cancelUpdates settles them together. When a write meets another
 * save, the user chooses between keeping their own edits on top of it or reloading the stored row.
 */
#include "core/Dataset.h"

#include "core/Connection.h"
#include "core/DatabaseError.h"
#include "core/DatasetModel.h"
#include "core/PackedRow.h"
#include "core/Prompts.h"
#include "core/RowConflict.h"
#include "core/RowWriter.h"

#include <QSqlQuery>
#include <algorithm>

// The dataset's states insert and edit, the writes they end in (at once or
// held in batch mode), the filter to chosen keys and the whole-state copy.

namespace dedizo {

namespace {

// The shared comparison for keys and cells, so this file treats values as equal just as the field
// catalogue does.
bool sameValue(const QVariant& a, const QVariant& b)
{
    return FieldCatalogue::sameValue(a, b);
}

} // namespace

// Emits stateChanged only on a real change, so listeners never see the same state announced twice
// in a row.
void Dataset::setState(State s)
{
    if (m_state == s)
        return;
    m_state = s;
    Q_EMIT stateChanged(s);
}

// An open edit is posted first, so if it fails no new row is added. Signals go out in a fixed
// order: row, then current row, then state. The after-insert rules run last, with the new row
// already current.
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
    // One empty slot per field, so every column of the new row can take a value.
    row.values.resize(m_fields.count());
    row.change = RowChange::Inserted;
    m_rows.local().append(row);
    // The new row is the last one, e.g. 40 held rows give a current index of 40.
    m_current = recordCount() - 1;
    // This is set directly rather than through setState, so that stateChanged follows rowInserted
    // and currentRowChanged.
    m_state = State::Insert;
    Q_EMIT rowInserted(m_current);
    Q_EMIT currentRowChanged(m_current);
    Q_EMIT stateChanged(m_state);
    for (const Rule& rule : std::as_const(m_afterInsert))
        rule(*this);
}

// Repeated calls while editing do nothing. The backup taken here is what cancel puts back in Edit
// state.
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

// Runs the before-post rules and the value check, marks a browsed row Modified, writes it unless
// in batch mode, then returns to Browse.
void Dataset::post()
{
    if (!isEditing())
        return;
    for (const Rule& rule : std::as_const(m_beforePost))
        rule(*this); // a failing rule throws; the row stays in its state
    Row& row = currentRowData();
    // Throws FieldValueError after asking for focus on the bad field; the state is left unchanged.
    checkValues(row);
    const bool inserting = m_state == State::Insert;
    // An edited row without a change mark and without held values had nothing typed, so the state
    // just drops to Browse without a write.
    if (!inserting && row.change == RowChange::None) {
        if (row.values.isEmpty()) {
            setState(State::Browse); // nothing was changed
            return;
        }
        // Held values mean the row was edited, so it is marked both for the writer and for
        // applyUpdates.
        row.change = RowChange::Modified;
    }
    // In batch mode the row keeps its mark and is written later by applyUpdates.
    if (!m_batch) {
        writeRow(row);
    }
    // A focus field set while inserting does not carry over past the insert.
    if (inserting)
        m_focusField.clear();
    setState(State::Browse);
    Q_EMIT rowChanged(m_current);
    // posted carries the key only after a real write, never for rows held in batch mode.
    if (!m_batch)
        Q_EMIT posted(currentKey());
}

void Dataset::cancel()
{
    if (!isEditing())
        return;
    const int row = m_current;
    if (m_state == State::Insert) {
        // A new row lives in the filtered list under a key filter, else in the tail after the
        // server rows, e.g. with 100 server rows, current 102 is tail index 2.
        if (m_rows.isKeyFiltered())
            m_rows.filtered().remove(row);
        else
            m_rows.tail().remove(row - m_rows.serverCount());
        m_state = State::Browse;
        Q_EMIT rowRemoved(row);
        // The current row stays at the same index or moves to the new last row; with no rows left
        // it becomes -1.
        m_current = std::min(row, recordCount() - 1);
        Q_EMIT currentRowChanged(m_current);
    } else {
        currentRowData() = m_editBackup;
        m_state = State::Browse;
        Q_EMIT rowChanged(row);
    }
    Q_EMIT stateChanged(m_state);
}

// An unposted insert is only cancelled. An open edit is cancelled before deleting, so its changes
// are dropped with the row.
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
    // A row never written has nothing stored to delete, so it is only removed from the list.
    if (row.change != RowChange::Inserted) {
        const QVariant key = originalCell(row, fieldIndex(m_keyColumn));
        // In batch mode the key is queued together with a copy of the row, so that cancelUpdates
        // can put the row back.
        if (m_batch) {
            m_pendingDeletes.append(key);
            m_deletedRows.append(row);
        } else {
            writer().deleteKey(key);
        }
    }
    const int removed = m_current;
    // The row is dropped from whichever list holds it: the filtered list, the tail of new rows, or
    // the rows read from the server.
    if (m_rows.isKeyFiltered())
        m_rows.filtered().remove(removed);
    else if (removed >= m_rows.serverCount())
        m_rows.tail().remove(removed - m_rows.serverCount());
    else
        m_rows.removeServerRow(removed);
    Q_EMIT rowRemoved(removed);
    m_current = std::min(removed, recordCount() - 1);
    Q_EMIT currentRowChanged(m_current);
}

void Dataset::checkValues(const Row& row)
{
    QString message;
    // A negative index means every value passed. New rows are checked as inserts whether they are
    // marked Inserted or are still in Insert state.
    const int invalid =
        writer().invalidValue(row, row.change == RowChange::Inserted || m_state == State::Insert, message);
    if (invalid < 0)
        return;
    const QString& name = m_fields.at(invalid).name;
    requestFocus(name);
    throw FieldValueError(name, message);
}

void Dataset::writeRow(Row& row)
{
    // The flag is true outside batch mode. The callback routes a conflict the writer finds to
    // askAboutConcurrentChange, which may throw to stop the write.
    writer().write(row, !m_batch, [this](Row& conflicting, const QList<int>& changed) {
        askAboutConcurrentChange(conflicting, changed);
    });
}

void Dataset::confirmNoConcurrentChange()
{
    // Only a single edit outside batch mode that holds values is checked, and the user is asked
    // only if the writer reports changed columns.
    if (m_state != State::Edit || m_batch)
        return;
    Row& row = currentRowData();
    if (row.values.isEmpty())
        return;
    const QList<int> changed = writer().changedColumns(row);
    if (!changed.isEmpty())
        askAboutConcurrentChange(row, changed);
}

void Dataset::askAboutConcurrentChange(Row& row, const QList<int>& changed)
{
    const QVariant key = originalCell(row, fieldIndex(m_keyColumn));
    QVector<QVariant> stored;
    // Reads the stored row by key. If the row is gone, the deleted message is shown and the write
    // aborts silently.
    if (!writer().readStored(key, stored)) {
        ShowError(Caption::error(), RowConflict::deletedMessage());
        throw AbortSilently();
    }
    QList<RowConflict::Change> changes;
    // Lists only columns the user changed whose stored value now differs from the value read, each
    // with its label and its read, stored and own text.
    for (const int i : changed) {
        const QVariant read = originalCell(row, i);
        const QVariant now = m_fields.fromDatabase(i, stored.value(i));
        if (!sameValue(read, now))
            changes.append({m_fields.messageLabel(i), DatasetModel::displayText(*this, i, read),
                            DatasetModel::displayText(*this, i, now),
                            DatasetModel::displayText(*this, i, row.values[i])});
    }
    // Other saves that touched only other columns, or stored the same values, pass without a
    // question.
    if (changes.isEmpty())
        return;
    if (Confirm(Caption::question(), RowConflict::changedMessage(changes))) {
        // The user's changes on top of what is stored now; the other
        // columns take the stored values, so nothing of the other save is undone.
        for (int i = 0; i < m_fields.count(); ++i)
            if (!changed.contains(i))
                row.values[i] = m_fields.fromDatabase(i, stored.value(i));
        // The packed values become the stored ones, so the next comparison is made against what
        // was just merged.
        row.packed = PackedRow::pack(stored);
        return;
    }
    // Reloaded: the other workstation's values are shown, the edit stays
    // open without changes (saving it again changes nothing).
    FieldCatalogue::setRaw(row, stored);
    row.change = RowChange::None;
    m_editBackup = row;
    Q_EMIT rowChanged(m_current);
    // Aborting stops the write that asked. The row stays in Edit with its backup equal to the
    // reloaded values, so cancel keeps those values.
    throw AbortSilently();
}

bool Dataset::hasPendingUpdates() const
{
    // Pending means queued deletes or any change the row store reports.
    return !m_pendingDeletes.isEmpty() || m_rows.hasChanges();
}

void Dataset::applyUpdates()
{
    // Queued deletes go out before the marked rows are written. rowChanged is emitted only after
    // every write has run.
    if (isEditing())
        post();
    RowWriter w = writer();
    for (const QVariant& key : std::as_const(m_pendingDeletes))
        w.deleteKey(key);
    QList<int> changed;
    // Positions are filtered indices under a key filter, else the positions reported by
    // forEachHeld.
    const auto write = [&](Row& r, int pos) {
        if (r.change != RowChange::None) {
            writeRow(r);
            changed << pos;
        }
    };
    if (m_rows.isKeyFiltered()) {
        QVector<Row>& filtered = m_rows.filtered();
        for (int i = 0; i < filtered.size(); ++i)
            write(filtered[i], i);
    } else {
        m_rows.forEachHeld(write);
    }
    m_pendingDeletes.clear();
    m_deletedRows.clear();
    for (int pos : std::as_const(changed))
        Q_EMIT rowChanged(pos);
}

void Dataset::cancelUpdates()
{
    // Drops new rows, clears the held values of modified rows, puts deleted rows back, then clamps
    // the current row.
    if (isEditing())
        cancel();
    QVector<Row>& local = m_rows.local();
    // base is the view position of local index 0, e.g. with 100 server rows, local index 3 is row
    // 103.
    const int base = m_rows.isKeyFiltered() ? 0 : m_rows.serverCount();
    // Walking backwards keeps the indices still to visit valid, and each rowRemoved position
    // matches the count the model holds at that moment.
    for (int i = int(local.size()) - 1; i >= 0; --i) {
        if (local[i].change == RowChange::Inserted) {
            local.remove(i);
            Q_EMIT rowRemoved(base + i);
        }
    }
    const auto revert = [&](Row& r, int pos) {
        if (r.change == RowChange::Modified) {
            // Clearing the held values returns the row to what was read; post treats such a row as
            // unchanged.
            r.values.clear();
            r.change = RowChange::None;
            Q_EMIT rowChanged(pos);
        }
    };
    if (m_rows.isKeyFiltered()) {
        QVector<Row>& filtered = m_rows.filtered();
        for (int i = 0; i < filtered.size(); ++i)
            revert(filtered[i], i);
    } else {
        m_rows.forEachHeld(revert);
    }
    // Deleted rows return at the end of the local list as unchanged rows, not at their old
    // positions.
    for (Row r : std::as_const(m_deletedRows)) {
        r.values.clear();
        r.change = RowChange::None;
        local.append(r);
        Q_EMIT rowInserted(base + int(local.size()) - 1);
    }
    m_pendingDeletes.clear();
    m_deletedRows.clear();
    // e.g. current 5 with 3 rows left becomes 2. With no rows it becomes -1, and a -1 current with
    // rows back becomes 0.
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
        // Keys are compared by their string form, so 7 and "7" count as one key.
        if (k.isNull() || wanted.contains(k.toString()))
            continue;
        wanted.insert(k.toString());
        literals << DatasetPlanner::keyLiteral(k);
    }
    QVector<Row> filtered;
    // With no key column or no usable key, the filtered list stays empty.
    if (keyIndex >= 0 && !literals.isEmpty()) {
        QSqlQuery q = connection().select(m_plan.keysStatement(literals));
        while (q.next()) {
            Row r = readRow(q);
            // Unsaved changes held for a chosen row are what is shown.
            const QVariant key = originalCell(r, keyIndex);
            for (const RowSegment& s : m_rows.segments())
                for (const Row& h : s.rows)
                    if (h.change != RowChange::None && sameValue(originalCell(h, keyIndex), key))
                        r = h;
            filtered.append(r);
        }
        // New rows in the tail with a chosen key are added after the database rows, because they
        // are not stored yet.
        for (const Row& t : std::as_const(m_rows.tail()))
            if (wanted.contains(cell(t, keyIndex).toString()))
                filtered.append(t);
    }
    m_rows.setFiltered(std::move(filtered));
    // The first chosen row becomes current, or -1 when none was found.
    m_current = m_rows.filtered().isEmpty() ? -1 : 0;
    Q_EMIT opened();
    Q_EMIT currentRowChanged(m_current);
}

void Dataset::clearKeyFilter()
{
    if (!m_rows.isKeyFiltered())
        return;
    // Returns to the full list with the first row current and loaded, or -1 when the list is
    // empty.
    m_rows.clearFilter();
    m_current = recordCount() > 0 ? 0 : -1;
    if (m_current == 0)
        loadRow(0);
    Q_EMIT opened();
    Q_EMIT currentRowChanged(m_current);
}

struct Dataset::Snapshot
{
    State state;
    RowStore rows;
    int focus;
    int current;
    Row editBackup;
    QList<QVariant> pendingDeletes;
    QVector<Row> deletedRows;
};

std::shared_ptr<const Dataset::Snapshot> Dataset::snapshot() const
{
    // Holds state, rows, focus, current row, edit backup and both batch queues, which is
    // everything restore puts back.
    auto s = std::make_shared<Snapshot>(
        Snapshot{m_state, m_rows, m_focus, m_current, m_editBackup, m_pendingDeletes, m_deletedRows});
    // Rows are changed in place through pointers taken from const lookups,
    // which never detach a shared list: a copy that must stay as it is gets its own lists.
    s->rows.detach();
    s->deletedRows.detach();
    return s;
}

void Dataset::restore(const Snapshot& s)
{
    // Detaching again after copying keeps later edits away from the snapshot, so the same snapshot
    // can be restored more than once. The state is set last, and the signals announce a full
    // reset.
    m_rows = s.rows;
    m_focus = s.focus;
    m_current = s.current;
    m_editBackup = s.editBackup;
    m_pendingDeletes = s.pendingDeletes;
    m_deletedRows = s.deletedRows;
    m_rows.detach();
    m_deletedRows.detach();
    m_state = s.state;
    Q_EMIT opened();
    Q_EMIT currentRowChanged(m_current);
    Q_EMIT stateChanged(m_state);
}

bool Dataset::reloadKey(const QVariant& key)
{
    // Refreshes one held row from the database by its key. Rows with changes and the row being
    // edited are left alone.
    forgetPageCursor();
    const int keyField = fieldIndex(m_keyColumn);
    if (!isOpen() || keyField < 0 || key.isNull())
        return false;
    int found = -1;
    m_rows.forEachHeld([&](Row& row, int pos) {
        // found < 0 keeps the first match.
        if (found < 0 && row.change == RowChange::None && !(isEditing() && pos == m_current) &&
            sameValue(cell(row, keyField), key))
            found = pos;
    });
    QVector<QVariant> raw;
    // false means no such unchanged row was held or the database no longer has the key.
    if (found < 0 || !writer().readStored(key, raw))
        return false;
    FieldCatalogue::setRaw(*m_rows.at(found), raw);
    Q_EMIT rowChanged(found);
    return true;
}

} // namespace dedizo
