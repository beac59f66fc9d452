#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <memory>

class QSqlQuery;
class QTimer;

namespace dedizo {

class Connection;

// The rest of a list read in order as one select streamed by the server, so
// that a walk to the end of a long list runs its join and sort once instead
// of once a page, and the server sends rows while earlier ones are used. The
// select runs on a reading connection of the list's own (the list's
// connection stays free for writes and other reads between pages), planned
// as any plain select (in parallel where the server does that). It gives the
// rows as they stood when it began: it is current while nothing was written
// through this program since and for a short while at most (others' writes
// show at the next stream). Only on kinds that stream a select, and only
// while the list's connection is outside a transaction (whose own writes the
// reading connection would not see).
class PageCursor
{
public:
    PageCursor();
    ~PageCursor(); // ends the select and closes the reading connection
    PageCursor(const PageCursor&) = delete;
    PageCursor& operator=(const PageCursor&) = delete;

    static bool available(const Connection& c);
    // Whether the stream gives the rows of the list read by `statement` from `position` on.
    bool isAt(const QString& statement, int position) const
    {
        return m_query && m_position == position && m_statement == statement;
    }
    // Starts the stream: `select` (with `binds`) gives the rows of the list
    // read by `statement` from `position` on (a seek past the row before).
    // False where the reading connection cannot be opened.
    bool open(Connection& c, const QString& statement, const QString& select, const QVariantList& binds,
              int position);
    // Whether the stream's rows are still those a new select would give as
    // far as this program knows (see above); ends it when not.
    bool stillCurrent();
    // Calls `row` with up to `limit` rows packed with their first `columns`
    // columns (as DirectRows packs them); returns how many were read. Fewer
    // than `limit`: the rows have ended and the stream is closed.
    int read(int limit, int columns, const std::function<void(QByteArray&&)>& row);
    // Ends the stream (the server stops sending the rest).
    void close();
    // Gives no more rows (the list's rows changed here).
    void forget() { close(); }

    // The reading connection for a walk of the caller's own over one select
    // (the stream ended first), or nullptr where it cannot be opened. While
    // `walking` is set the cursor starts no stream of its own.
    Connection* walkConnection(Connection& c);
    void setWalking(bool walking) { m_walking = walking; }
    bool walking() const { return m_walking; }
    // A walk that stops early: the server stops sending the rest.
    void stopWalk()
    {
        if (m_walking && m_reader)
            stopSelect(*m_reader);
    }
    // Asks the server to stop the select running on `reader` (a walk that
    // stopped early): what it sent already is read away, not the rest.
    static void stopSelect(Connection& reader);

    // How long a stream lives (default 30 s): it then ends by itself, also
    // when the list is left half read, so no select holds the server's rows
    // and locks while nobody reads (tests shorten it).
    static void setStreamLife(int ms);

    // Sees every statement the reading connections run (tests count queries with it).
    static void setStatementObserver(std::function<void(const QString&)> observer);

private:
    bool ensureReader(Connection& c);

    Connection* m_list = nullptr;         // the list's own connection
    std::unique_ptr<Connection> m_reader; // the stream's
    std::unique_ptr<QSqlQuery> m_query;   // the select streamed, while rows remain
    QString m_statement;
    int m_position = -1;
    std::uint64_t m_writes = 0; // WriteSerial when the stream began
    QElapsedTimer m_age;
    std::unique_ptr<QTimer> m_expiry; // ends the stream at the end of its life
    bool m_walking = false;
};

} // namespace dedizo
