/*
 * Keeps a dataset's rows in memory as sorted runs of database rows, plus a tail of locally added
 * rows that sits past serverCount. place adds pages and merge joins runs that touch. gapAround,
 * runBefore and runAfter tell a reader which rows near a position still need reading, and evict
 * trims distant runs to bound memory. Changing the count moves the tail without touching it.
 */
#include "core/RowStore.h"

#include <cstdlib>

namespace dedizo {

void RowStore::clear()
{
    // m_serverCount is kept, so count() still reports every database row, now all unheld.
    m_segments.clear();
    m_tail.clear();
    m_filtered.clear();
    m_keyFiltered = false;
}

void RowStore::setServerCount(int count)
{
    // Rows beyond the new end are gone; rows added locally move with the end.
    while (!m_segments.empty() && m_segments.back().first >= count)
        m_segments.pop_back();
    if (!m_segments.empty() && m_segments.back().end() > count)
        m_segments.back().rows.resize(count - m_segments.back().first);
    m_serverCount = count;
}

void RowStore::place(int first, QVector<DatasetRow>&& rows)
{
    if (rows.isEmpty())
        return;
    RowSegment seg;
    seg.first = first;
    seg.rows = std::move(rows);
    auto it = std::lower_bound(m_segments.begin(), m_segments.end(), first,
                               [](const RowSegment& s, int p) { return s.first < p; });
    m_segments.insert(it, std::move(seg));
    merge();
}

void RowStore::merge()
{
    for (std::size_t i = 0; i + 1 < m_segments.size();) {
        RowSegment& a = m_segments[i];
        RowSegment& b = m_segments[i + 1];
        // Example: a = [0,50) and b = [40,60) overlap by 10, so b's first 10 rows are skipped and
        // its last 10 appended, giving [0,60). i stays put, so the grown run is compared with the
        // next run too.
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

void RowStore::removeServerRow(int pos)
{
    for (auto it = m_segments.begin(); it != m_segments.end(); ++it) {
        if (pos >= it->first && pos < it->end()) {
            // Later runs shift down by one position, as the database rows after a deleted row do.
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
    merge();
}

void RowStore::evict(int focus, int current, int pageSize, int limit)
{
    int held = heldServerRows();
    if (held <= limit)
        return;
    // A row with an unsaved change, with edited values, or at current is pinned and is never
    // dropped.
    const auto pinned = [current](const RowSegment& s, int i) {
        const DatasetRow& r = s.rows[i];
        return r.change != RowChange::None || !r.values.isEmpty() || s.first + i == current;
    };
    // A kept row at the end of a run becomes a run of its own, so the rest can go.
    const auto splitEnds = [&] {
        for (std::size_t i = 0; i < m_segments.size(); ++i) {
            RowSegment& s = m_segments[i];
            if (s.rows.size() > 1 && pinned(s, 0)) {
                RowSegment one{s.first, {std::move(s.rows[0])}};
                s.rows.remove(0);
                ++s.first;
                m_segments.insert(m_segments.begin() + qsizetype(i), std::move(one));
                // The insert at i moves the shortened run to i+1, which the loop visits next, so
                // its back end is checked as well.
                continue;
            }
            if (s.rows.size() > 1 && pinned(s, int(s.rows.size()) - 1)) {
                RowSegment one{s.end() - 1, {std::move(s.rows.last())}};
                s.rows.removeLast();
                m_segments.insert(m_segments.begin() + qsizetype(i + 1), std::move(one));
            }
        }
    };
    splitEnds();
    while (held > limit) {
        // The end of a run farthest from the focus.
        int best = -1;
        bool bestFront = false;
        int bestDistance = -1;
        for (int i = 0; i < int(m_segments.size()); ++i) {
            const RowSegment& s = m_segments[i];
            // A lone pinned row can never be trimmed, so it is not a candidate. Ties keep the
            // earlier run and its front end.
            if (pinned(s, 0) && s.rows.size() == 1)
                continue;
            const int dFront = std::abs(focus - s.first);
            const int dBack = std::abs(focus - (s.end() - 1));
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
        // Stops when every trimmable end lies within pageSize rows of focus, so rows near focus
        // stay even if held is still above limit.
        if (best < 0 || bestDistance < pageSize)
            return;
        RowSegment& s = m_segments[best];
        const int size = int(s.rows.size());
        int drop = 0;
        // After splitEnds the chosen end is unpinned, so each pass drops at least one row and the
        // loop makes progress.
        while (drop < pageSize && drop < size && !pinned(s, bestFront ? drop : size - 1 - drop))
            ++drop;
        if (bestFront) {
            s.rows.remove(0, drop);
            s.first += drop;
        } else {
            s.rows.remove(size - drop, drop);
        }
        held -= drop;
        // Example with pageSize 50: a run trimmed to 100 rows is squeezed only once its capacity
        // exceeds 250.
        if (s.rows.isEmpty())
            m_segments.erase(m_segments.begin() + best);
        else if (s.rows.capacity() > 2 * s.rows.size() + pageSize)
            s.rows.squeeze(); // not after every page: each squeeze copies the whole run

        // Trimming can bring a pinned row to the new end of a run; it is split off before the next
        // choice.
        splitEnds();
    }
}

int RowStore::heldServerRows() const
{
    int n = 0;
    for (const RowSegment& s : m_segments)
        n += int(s.rows.size());
    return n;
}

qint64 RowStore::bytes() const
{
    // The array header and the allocator's own bookkeeping come with every packed row.
    constexpr qint64 perArray = 32;
    qint64 bytes = 0;
    const auto add = [&](const DatasetRow& r) {
        // Example: an unedited row with a packed capacity of 100 counts sizeof(DatasetRow) plus
        // 132. Ten edited values add 32 plus ten QVariant sizes.
        bytes += qint64(sizeof(DatasetRow)) + (r.packed.isEmpty() ? 0 : perArray + r.packed.capacity());
        if (!r.values.isEmpty())
            bytes += perArray + r.values.size() * qint64(sizeof(QVariant));
    };
    for (const RowSegment& s : m_segments)
        for (const DatasetRow& r : s.rows)
            add(r);
    for (const DatasetRow& r : m_tail)
        add(r);
    for (const DatasetRow& r : m_filtered)
        add(r);
    return bytes;
}

int RowStore::firstRunEnd() const
{
    // Example: runs [0,40) and [60,90) give 40, while a first run of [5,40) gives 0.
    return m_segments.empty() || m_segments.front().first > 0 ? 0 : m_segments.front().end();
}

RowStore::Gap RowStore::gapAround(int pos, int pageSize) const
{
    Gap g;
    // pageSize must be nonzero, since pos is divided by it. Example with pageSize 50, pos 120 and
    // runs [100,110) and [130,200): the page 100..150 narrows to lo 110 and hi 130, with prevEnd
    // 110 and nextStart 130.
    g.lo = pos - pos % pageSize;
    g.hi = std::min(g.lo + pageSize, m_serverCount);
    for (const RowSegment& s : m_segments) {
        if (s.end() <= pos && s.end() > g.lo)
            g.lo = s.end();
        if (s.first > pos && s.first < g.hi)
            g.hi = s.first;
    }
    g.prevEnd = 0;
    g.nextStart = m_serverCount;
    for (const RowSegment& s : m_segments) {
        if (s.end() <= pos)
            g.prevEnd = std::max(g.prevEnd, s.end());
        if (s.first > pos)
            g.nextStart = std::min(g.nextStart, s.first);
    }
    return g;
}

const RowSegment* RowStore::runBefore(int lo) const
{
    const RowSegment* before = nullptr;
    for (const RowSegment& s : m_segments)
        if (s.end() <= lo)
            before = &s;
    return before;
}

const RowSegment* RowStore::runAfter(int hi) const
{
    for (const RowSegment& s : m_segments)
        if (s.first >= hi)
            return &s;
    return nullptr;
}

bool RowStore::tailHasStoredRows() const
{
    // An Inserted row exists only in memory, while a tail row marked None or Modified also lies in
    // the database.
    return std::any_of(m_tail.begin(), m_tail.end(),
                       [](const DatasetRow& r) { return r.change != RowChange::Inserted; });
}

bool RowStore::hasChanges() const
{
    const auto changed = [](const DatasetRow& r) { return r.change != RowChange::None; };
    for (const RowSegment& s : m_segments)
        if (std::any_of(s.rows.begin(), s.rows.end(), changed))
            return true;
    return std::any_of(m_tail.begin(), m_tail.end(), changed) ||
           std::any_of(m_filtered.begin(), m_filtered.end(), changed);
}

void RowStore::detach()
{
    // Copying the std::vector copies each RowSegment, but their rows still share data, so each
    // list is detached explicitly.
    for (RowSegment& segment : m_segments)
        segment.rows.detach();
    m_tail.detach();
    m_filtered.detach();
}

} // namespace dedizo
