#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

namespace dedizo {

class Connection;

// The searched texts of every title held compactly in memory, so that a reader's word is
// found without reading the titles again for each search: name, author, publisher,
// subject, series and the input code (computed from the name for titles stored without
// one, so pinyin initials find them too), in upper case, one line per title; and the class
// number apart, searched by its beginning. About 90 bytes a title. Read in pages of keys
// (one short statement each), new titles added by `refresh`, everything read again by
// `rebuild` (changed and deleted titles); the database still decides what a page shows.
class TitleSearchIndex
{
public:
    static constexpr int kPageRows = 5000;

    void rebuild(Connection& connection);
    void refresh(Connection& connection);

    // The titles (ascending keys) whose texts hold `word`, or whose class number starts with it.
    std::vector<int> matching(const QString& word) const;
    qsizetype size() const { return qsizetype(m_ids.size()); }
    qsizetype bytes() const
    {
        return m_lines.size() + qsizetype(m_ids.size() * (sizeof(int) + 2 * sizeof(qsizetype)));
    }

private:
    void readFrom(Connection& connection, int afterId);

    // Per title its texts separated by '\x1f', then '\n'.
    QByteArray m_lines;
    // Per title '\n' and its class number.
    QByteArray m_classes;
    std::vector<int> m_ids;
    std::vector<qsizetype> m_start;      // offset of each line
    std::vector<qsizetype> m_classStart; // offset of each class number
    int m_lastSeen = 0;
};

} // namespace dedizo
