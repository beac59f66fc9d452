/*
 * Holds the searched texts of every title as two byte blocks, so a word is found with a scan of
 * memory instead of a query. `readFrom` appends, for each row, one line of upper-cased fields to
 * `m_lines` and '\n' plus the class number to `m_classes`, and records the title's key and both
 * offsets. Rows arrive in ascending key order and `refresh` reads only keys above `m_lastSeen`, so
 * `m_ids` stays sorted, which the set union in `matching` relies on. `rebuild` reads into a
 * separate object and replaces this one only after the read returns.
 */
#include "opac/TitleSearchIndex.h"

#include "catalogue/inputcode/InputCode.h"
#include "core/Connection.h"

#include <QByteArrayMatcher>
#include <QSqlQuery>
#include <algorithm>
#include <cstring>

namespace dedizo {

namespace {

// A text as the index keeps it: upper case, without the separators of the lines.
QByteArray folded(const QString& text)
{
    // Every separator byte in the text becomes a space, so a field never breaks its own line. A
    // searched word gets the same treatment, so a match cannot span two fields or two titles.
    QByteArray out = text.toUpper().toUtf8();
    for (char& ch : out)
        if (ch == '\n' || ch == '\x1e' || ch == '\x1f')
            ch = ' ';
    return out;
}

} // namespace

void TitleSearchIndex::rebuild(Connection& connection)
{
    TitleSearchIndex fresh;
    fresh.readFrom(connection, 0);
    *this = std::move(fresh);
}

void TitleSearchIndex::refresh(Connection& connection)
{
    readFrom(connection, m_lastSeen);
}

void TitleSearchIndex::readFrom(Connection& connection, int afterId)
{
    const QString page = connection.dialect().pagedSelect(
        QStringLiteral(
            "SELECT BookID, CateCode, BookName, Author, Publisher, Keywords, SeriesName, BookInputCode "
            "FROM Books_tab WHERE BookID > ? ORDER BY BookID"),
        true, 0, kPageRows);
    int last = afterId;
    for (;;) {
        int rows = 0;
        QSqlQuery q = connection.select(page, QVariantList{last});
        while (q.next()) {
            ++rows;
            last = q.value(0).toInt();
            // Every row adds one entry to `m_ids`, `m_start` and `m_classStart`, even when all its
            // texts are empty, so one index finds a title in both blocks.
            m_ids.push_back(last);
            m_classStart.push_back(m_classes.size());
            m_classes += '\n';
            m_classes += folded(q.value(1).toString());
            m_start.push_back(m_lines.size());
            // Columns 2 to 7 run from BookName to BookInputCode, each followed by '\x1f'. For a
            // blank stored code, the code computed from the name (column 2) is added after the
            // last separator.
            for (int column = 2; column <= 7; ++column) {
                m_lines += folded(q.value(column).toString());
                m_lines += '\x1f';
            }
            if (q.value(7).toString().trimmed().isEmpty())
                m_lines += folded(TitleInputCode(q.value(2).toString()));
            m_lines += '\n';
        }
        q.finish();
        if (rows < kPageRows)
            break;
    }
    m_lastSeen = std::max(m_lastSeen, last);
}

namespace {

// The lines of `block` (starting at `starts`) holding `wanted`, as `ids`, in order. glibc's
// memmem goes through the block at several gigabytes a second.
std::vector<int> linesHolding(const QByteArray& block, const std::vector<qsizetype>& starts,
                              const std::vector<int>& ids, const QByteArray& wanted)
{
    std::vector<int> out;
    const char* begin = block.constData();
    const char* end = begin + block.size();
    for (const char* from = begin; from < end;) {
        // `memmem` is a GNU extension that searches raw bytes, so the block may hold any byte. The
        // hit's offset is mapped to its line by binary search on `starts`.
        const void* hit = memmem(from, size_t(end - from), wanted.constData(), size_t(wanted.size()));
        if (!hit)
            break;
        const qsizetype at = static_cast<const char*>(hit) - begin;
        const size_t line = size_t(std::upper_bound(starts.begin(), starts.end(), at) - starts.begin()) - 1;
        out.push_back(ids[line]);
        // The scan jumps to the next line, so each id appears at most once, and in block order,
        // which is ascending key order.
        from = line + 1 < starts.size() ? begin + starts[line + 1] : end;
    }
    return out;
}

} // namespace

std::vector<int> TitleSearchIndex::matching(const QString& word) const
{
    const QByteArray wanted = folded(word);
    // A word of blanks or separators alone finds nothing instead of finding every title.
    if (wanted.trimmed().isEmpty())
        return {};
    std::vector<int> out = linesHolding(m_lines, m_start, m_ids, wanted);
    // The class number by its beginning.
    const std::vector<int> byClass = linesHolding(m_classes, m_classStart, m_ids, '\n' + wanted);
    if (!byClass.empty()) {
        std::vector<int> both;
        // Both lists are ascending, so `set_union` keeps that order and lists a title found both
        // ways once.
        std::set_union(out.begin(), out.end(), byClass.begin(), byClass.end(), std::back_inserter(both));
        out.swap(both);
    }
    return out;
}

} // namespace dedizo
