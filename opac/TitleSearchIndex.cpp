#include "opac/TitleSearchIndex.h"

#include "catalogue/inputcode/InputCode.h"
#include "core/Connection.h"

#include <QByteArrayMatcher>
#include <QSqlQuery>
#include <algorithm>

namespace dedizo {

namespace {

// A text as the index keeps it: upper case, without the separators of the lines.
QByteArray folded(const QString& text)
{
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
            m_ids.push_back(last);
            m_start.push_back(m_lines.size());
            m_lines += '\x1e';
            m_lines += folded(q.value(1).toString());
            m_lines += '\x1f';
            m_texts.push_back(m_lines.size());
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

std::vector<int> TitleSearchIndex::matching(const QString& word) const
{
    std::vector<int> out;
    const QByteArray wanted = folded(word);
    if (wanted.trimmed().isEmpty())
        return out;
    const auto lineAt = [this](qsizetype at) {
        return qsizetype(std::upper_bound(m_start.begin(), m_start.end(), at) - m_start.begin()) - 1;
    };
    const auto nextLine = [this](qsizetype line) {
        return line + 1 < qsizetype(m_start.size()) ? m_start[size_t(line + 1)] : m_lines.size();
    };
    // In the texts anywhere.
    const QByteArrayMatcher anywhere(wanted);
    for (qsizetype from = 0;;) {
        const qsizetype at = anywhere.indexIn(m_lines, from);
        if (at < 0)
            break;
        const qsizetype line = lineAt(at);
        if (at < m_texts[size_t(line)]) { // inside the class number: look on in the texts
            from = m_texts[size_t(line)];
            continue;
        }
        out.push_back(m_ids[size_t(line)]);
        from = nextLine(line);
    }
    // The class number by its beginning.
    const QByteArrayMatcher classStart('\x1e' + wanted);
    std::vector<int> byClass;
    for (qsizetype from = 0;;) {
        const qsizetype at = classStart.indexIn(m_lines, from);
        if (at < 0)
            break;
        const qsizetype line = lineAt(at);
        byClass.push_back(m_ids[size_t(line)]);
        from = nextLine(line);
    }
    if (!byClass.empty()) {
        std::vector<int> both;
        std::set_union(out.begin(), out.end(), byClass.begin(), byClass.end(), std::back_inserter(both));
        out.swap(both);
    }
    return out;
}

} // namespace dedizo
