#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

namespace dedizo {

class Connection;

// The pages of a list read in order from one server-side cursor, so that a
// walk to the end of a long list runs its join and sort once instead of once
// a page. The cursor lives in a read-only transaction on a reading connection
// of its own (the list's connection stays free for writes and other reads
// between pages). Opened at a position of the list's full statement; gives
// the rows from there on, and only from there: a read anywhere else is the
// caller's to make (keyset pages). Only on kinds with cursors, and only
// while the list's connection is outside a transaction.
class PageCursor
{
public:
    PageCursor();
    ~PageCursor(); // closes the cursor and the reading connection
    PageCursor(const PageCursor&) = delete;
    PageCursor& operator=(const PageCursor&) = delete;

    static bool available(const Connection& c);
    // Whether the cursor gives the rows of `statement` from `position` on.
    bool isAt(const QString& statement, int position) const
    {
        return m_open && m_position == position && m_statement == statement;
    }
    // Declares the cursor for `statement` (no bound values) as `c` would
    // read it and moves it to `position`, where the row before must be
    // `before` (packed as read with its first `columns` columns): rows others
    // added or removed since the list was counted shift positions, and then
    // the cursor is closed and false returned (the rows after a row are read
    // by keyset pages).
    bool open(Connection& c, const QString& statement, int position, const QByteArray& before, int columns);
    // Whether no transaction has ended on the server since the cursor was
    // declared, so its rows are still those the statement gives now (others'
    // writes between pages are read as pages read them); closes it when not.
    bool stillCurrent();
    // Cursors closed by open() or stillCurrent(): on a busy server a walk
    // stops declaring new ones.
    int staleCount() const { return m_stale; }
    // Calls `row` with up to `limit` rows packed with their first `columns`
    // columns (as DirectRows packs them); returns how many were read. Fewer
    // than `limit`: the rows have ended and the cursor is closed.
    int read(int limit, int columns, const std::function<void(QByteArray&&)>& row);
    // Closes the cursor; a failing close (a broken connection) is left to the server.
    void close();
    // Gives no more rows (the list's rows changed here); closed at the next open.
    void forget() { m_statement.clear(); }

private:
    Connection* m_list = nullptr;         // the list's own connection
    std::unique_ptr<Connection> m_reader; // the cursor's
    bool m_open = false;
    QString m_name;
    QString m_statement;
    QString m_snapshot; // the server's snapshot taken before the cursor was declared
    int m_position = -1;
    int m_stale = 0;
};

} // namespace dedizo
