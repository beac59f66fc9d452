#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

namespace dedizo {

// The sessions of the web catalogue's visitors: a random id (the cookie), the reader logged
// in (0: none yet) and a random form token that every changing request must carry. Sessions
// unused for kIdleMs are gone; at most kMaxSessions are kept (the oldest goes). Times are
// milliseconds of a monotonic clock, given by the caller.
class OpacSessions
{
public:
    static constexpr qint64 kIdleMs = 30 * 60 * 1000;
    static constexpr qsizetype kMaxSessions = 5000;

    struct Session
    {
        QByteArray token;
        int readerId = 0;
        qint64 lastUse = 0;
        QString notice; // shown once on the next reader page
        bool noticeIsError = false;
    };

    // The session of `id`, refreshed; nullptr when unknown or expired.
    Session* find(const QByteArray& id, qint64 now);
    // A new session; its id into `id`.
    Session& open(QByteArray& id, qint64 now);
    void close(const QByteArray& id);
    qsizetype size() const { return m_sessions.size(); }

    static QByteArray randomText(int bytes = 16);

private:
    void dropIdle(qint64 now);

    QHash<QByteArray, Session> m_sessions;
    QList<QByteArray> m_order; // oldest first
};

} // namespace dedizo
