/*
 * Keeps in memory the input codes computed from the names of titles stored without a code, and
 * finds the titles whose code contains typed text. `rebuild` empties everything and reads from key
 * 0, while `refresh` reads only keys above `m_lastSeen`, so it adds new titles but does not see
 * renamed or deleted ones. `readFrom` appends each code to `m_codes`, its offset to `m_start` and
 * its key to `m_ids`, so the three stay parallel and `m_start` ascends. `matches` searches the
 * whole block and maps each hit back to its title by binary search on `m_start`.
 */
#include "opac/TitleCodeIndex.h"

#include "catalogue/inputcode/InputCode.h"
#include "core/Connection.h"

#include <QByteArrayMatcher>
#include <QSqlQuery>
#include <algorithm>

namespace dedizo {

void TitleCodeIndex::rebuild(Connection& connection)
{
    m_codes.clear();
    m_ids.clear();
    m_start.clear();
    m_lastSeen = 0;
    readFrom(connection, 0);
}

void TitleCodeIndex::refresh(Connection& connection)
{
    readFrom(connection, m_lastSeen);
}

void TitleCodeIndex::readFrom(Connection& connection, int afterId)
{
    const QString page = connection.dialect().pagedSelect(
        QStringLiteral(
            "SELECT BookID, BookName, BookInputCode FROM Books_tab WHERE BookID > ? ORDER BY BookID"),
        true, 0, kPageRows);
    // Starts at `afterId`, so an empty read leaves `m_lastSeen` as it was; each later page asks
    // for keys above the last key of the page before.
    int last = afterId;
    for (;;) {
        int rows = 0;
        QSqlQuery q = connection.select(page, QVariantList{last});
        while (q.next()) {
            ++rows;
            last = q.value(0).toInt();
            // Titles with a stored code are left out, because only computed codes are kept here.
            if (!q.value(2).toString().trimmed().isEmpty())
                continue;
            const QByteArray code = TitleInputCode(q.value(1).toString()).toLatin1();
            if (code.isEmpty())
                continue;
            m_ids.push_back(last);
            m_start.push_back(m_codes.size());
            m_codes += code;
            m_codes += '\n';
        }
        q.finish();
        // A short page is the last one; a page of exactly kPageRows costs one more query, which
        // comes back empty.
        if (rows < kPageRows)
            break;
    }
    m_lastSeen = std::max(m_lastSeen, last);
}

QList<int> TitleCodeIndex::matches(const QString& code) const
{
    QList<int> out;
    const QByteArray wanted = code.toUpper().toLatin1();
    // A '\n' in the wanted text could match across two neighbouring codes.
    if (wanted.isEmpty() || wanted.contains('\n'))
        return out;
    const QByteArrayMatcher matcher(wanted);
    qsizetype from = 0;
    while (out.size() < kMaxMatches) {
        const qsizetype at = matcher.indexIn(m_codes, from);
        if (at < 0)
            break;
        // The code holding the match: the last start at or before it.
        const auto it = std::upper_bound(m_start.begin(), m_start.end(), at) - 1;
        const qsizetype index = it - m_start.begin();
        out << m_ids[size_t(index)];
        // The search resumes at the next code, so a title whose code holds the text twice is
        // listed once.
        from = index + 1 < qsizetype(m_start.size()) ? m_start[size_t(index + 1)] : m_codes.size();
    }
    return out;
}

} // namespace dedizo
