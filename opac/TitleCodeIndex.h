#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <vector>

namespace dedizo {

class Connection;

// The input codes (pinyin initials) of the titles that have none stored, computed from
// their names so that a reader typing initials finds them too. Read in pages of keys (one
// short statement each, never the whole table at once); `refresh` reads the titles added
// since, `rebuild` all again (renamed titles). The codes are kept as one block of Latin-1
// text, a few bytes a title.
class TitleCodeIndex
{
public:
    static constexpr int kPageRows = 5000;
    static constexpr int kMaxMatches = 2000;

    void rebuild(Connection& connection);
    void refresh(Connection& connection);

    // Titles whose computed code holds `code` (upper case), at most kMaxMatches.
    QList<int> matches(const QString& code) const;
    qsizetype size() const { return m_ids.size(); }

private:
    void readFrom(Connection& connection, int afterId);

    QByteArray m_codes;             // each code followed by '\n'
    std::vector<int> m_ids;         // per code
    std::vector<qsizetype> m_start; // offset of each code in m_codes
    int m_lastSeen = 0;             // the highest key read
};

} // namespace dedizo
