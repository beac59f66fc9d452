#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace dedizo {

// Statements held back to travel in front of the next statement sent to a
// server that runs several statements per request, so each costs no round
// trip of its own: savepoints, their releases, and writes whose only result
// is success (their failure is then reported by the statement they travel
// with). Keeps track of which savepoints the server has not seen yet: going
// back to one of those, or releasing it with nothing written inside, needs
// no statement at all.
class HeldStatements
{
public:
    void holdSavepoint(const QString& sql, const QString& name);
    void holdStatement(const QString& sql);

    enum class Release
    {
        Nothing, // the savepoint never reached the server; nothing to send
        Held,    // the release is held for the next statement
        SendNow  // writes inside the savepoint are held: send them with the release now
    };
    // Releasing savepoint `name` (also releases the savepoints made after it).
    Release release(const QString& name, const QString& releaseSql);
    // Going back to savepoint `name`: drops what is held from it on. True when
    // the server never saw the savepoint, so there is nothing to undo there.
    bool rollBackTo(const QString& name);

    bool isEmpty() const { return m_held.empty(); }
    // Whether a write is held (savepoints and releases alone may be dropped
    // when the transaction ends; writes must reach the server).
    bool holdsWrites() const;
    // The held statements in order.
    QStringList texts() const;
    void clear() { m_held.clear(); }

private:
    struct Held
    {
        QString sql;
        QString savepoint; // the name, for a SAVEPOINT
        bool write = false;
    };
    std::vector<Held> m_held;
    qsizetype unsentSavepoint(const QString& name) const;
};

} // namespace dedizo
