#pragma once

#include <QHash>
#include <QHostAddress>

namespace dedizo {

// Slows down guessing of workstation keys: after a few failed logins from one address, each
// further attempt from it waits a pause that doubles with every failure (up to a limit)
// before it is even looked at. A successful login forgets the address's failures. Times are
// milliseconds of a monotonic clock, given by the caller.
class LoginThrottle
{
public:
    static constexpr int kFreeFailures = 3;
    static constexpr qint64 kFirstPauseMs = 1000;
    static constexpr qint64 kLongestPauseMs = 5 * 60 * 1000;

    // 0 when the address may try now, else the milliseconds it must still wait.
    qint64 waitFor(const QHostAddress& address, qint64 now) const;
    void failed(const QHostAddress& address, qint64 now);
    void succeeded(const QHostAddress& address) { m_failures.remove(address); }

private:
    struct Failures
    {
        int count = 0;
        qint64 until = 0; // no attempt before this
    };
    QHash<QHostAddress, Failures> m_failures;
};

} // namespace dedizo
