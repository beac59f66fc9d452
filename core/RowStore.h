#pragma once

#include <QByteArray>
#include <QVariant>
#include <QVector>
#include <algorithm>
#include <vector>

namespace dedizo {

enum class RowChange
{
    None,
    Inserted,
    Modified
};

// One row of a dataset as held in memory.
struct DatasetRow
{
    QByteArray packed;        // raw database values as last read or written (PackedRow)
    QVector<QVariant> values; // the row as edited; empty while it equals `packed`
    RowChange change = RowChange::None;
};

// A run of consecutive rows of the list held in memory.
struct RowSegment
{
    int first = 0;
    QVector<DatasetRow> rows;
    int end() const { return first + int(rows.size()); }
};

// The rows of a dataset held in memory, by their position in the list: the
// rows the database returns come first (0..serverCount()-1), held as runs of
// consecutive rows (segments) with gaps between them that are read on demand;
// rows added locally follow them (the tail). While filtered to a set of keys,
// only the filtered rows are visible. Knows nothing of SQL or of databases.
class RowStore
{
public:
    // The row at a visible position, or null when it is not held.
    const DatasetRow* at(int pos) const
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
                                   [](int p, const RowSegment& s) { return p < s.first; });
        if (it == m_segments.begin())
            return nullptr;
        --it;
        return pos < it->end() ? &it->rows[pos - it->first] : nullptr;
    }
    DatasetRow* at(int pos) { return const_cast<DatasetRow*>(std::as_const(*this).at(pos)); }

    // Rows visible: the database's rows and the tail, or the filtered rows.
    int count() const { return m_keyFiltered ? int(m_filtered.size()) : m_serverCount + int(m_tail.size()); }
    int serverCount() const { return m_serverCount; }
    // The database's rows are `count` now: rows held beyond it are dropped.
    void setServerCount(int count);
    // Drops every row and the filter (the count stays).
    void clear();
    // Drops the database's rows held (they are read again when asked for).
    void clearServerRows() { m_segments.clear(); }

    // Holds `rows` from position `first` on; touching runs join, and where
    // they overlap the rows held first win.
    void place(int first, QVector<DatasetRow>&& rows);
    // Removes the database's row at `pos`; the rows after it move up.
    void removeServerRow(int pos);
    // Drops rows far from `focus` until at most `limit` of the database's
    // rows are held, `pageSize` rows at a time from the end of a run; rows
    // with unsaved changes and the row at `current` stay.
    void evict(int focus, int current, int pageSize, int limit);

    int heldServerRows() const;
    // Held rows of all kinds (the filtered ones while filtered).
    int heldRows() const
    {
        return m_keyFiltered ? int(m_filtered.size()) : heldServerRows() + int(m_tail.size());
    }
    // Bytes of the rows held (their packed values and bookkeeping).
    qint64 bytes() const;
    // The end of the run that starts the list (0 when the first row is not held).
    int firstRunEnd() const;

    // Where the page of `pageSize` rows around `pos` starts and ends once the
    // rows held around it are left out, and the nearest rows held before and after.
    struct Gap
    {
        int lo = 0;        // first row to read
        int hi = 0;        // one after the last row to read
        int prevEnd = 0;   // end of the nearest run before `pos` (0 when none)
        int nextStart = 0; // start of the nearest run after `pos` (serverCount when none)
    };
    Gap gapAround(int pos, int pageSize) const;
    // The runs nearest to the rows lo..hi-1 on either side (null when none).
    const RowSegment* runBefore(int lo) const;
    const RowSegment* runAfter(int hi) const;
    // Whether a row of the tail also lies in the database (written, or deleted and brought back).
    bool tailHasStoredRows() const;
    bool hasChanges() const;

    // --- filtering to a set of keys ---
    bool isKeyFiltered() const { return m_keyFiltered; }
    void setFiltered(QVector<DatasetRow>&& rows)
    {
        m_filtered = std::move(rows);
        m_keyFiltered = true;
    }
    void clearFilter()
    {
        m_filtered.clear();
        m_keyFiltered = false;
    }

    const std::vector<RowSegment>& segments() const { return m_segments; }
    QVector<DatasetRow>& tail() { return m_tail; }
    const QVector<DatasetRow>& tail() const { return m_tail; }
    QVector<DatasetRow>& filtered() { return m_filtered; }
    const QVector<DatasetRow>& filtered() const { return m_filtered; }
    // The rows added locally, or the filtered rows while filtered.
    QVector<DatasetRow>& local() { return m_keyFiltered ? m_filtered : m_tail; }

    // Every row held outside a filter, with its position.
    template <typename F> void forEachHeld(F&& f)
    {
        for (RowSegment& s : m_segments)
            for (int i = 0; i < s.rows.size(); ++i)
                f(s.rows[i], s.first + i);
        for (int i = 0; i < m_tail.size(); ++i)
            f(m_tail[i], m_serverCount + i);
    }

    // Gives this copy lists of its own: rows are changed in place through
    // pointers from const lookups, which never detach a shared list.
    void detach();

private:
    void merge();

    std::vector<RowSegment> m_segments; // ascending, never overlapping
    QVector<DatasetRow> m_tail;         // rows added locally (and deleted rows brought back)
    QVector<DatasetRow> m_filtered;     // the rows shown while key-filtered
    int m_serverCount = 0;              // rows of the select (COUNT at open, corrected while reading)
    bool m_keyFiltered = false;
};

} // namespace dedizo
