/*
 * Computes login pauses per address: failed() counts failures and sets the earliest next attempt,
 * and waitFor() reports the time still to wait.
 */
#include "acquisition/catalogd/LoginThrottle.h"

#include <algorithm>

namespace dedizo {

qint64 LoginThrottle::waitFor(const QHostAddress& address, qint64 now) const
{
    const auto it = m_failures.constFind(address);
    // An unknown address and an expired pause both give 0.
    return it == m_failures.cend() ? 0 : std::max<qint64>(0, it->until - now);
}

void LoginThrottle::failed(const QHostAddress& address, qint64 now)
{
    // Addresses that stopped failing long ago are forgotten, so the table stays small.
    if (m_failures.size() > 10000) {
        // Entries below kFreeFailures keep until at 0, so they are dropped once now passes
        // kLongestPauseMs.
        for (auto it = m_failures.begin(); it != m_failures.end();)
            it = it->until + kLongestPauseMs < now ? m_failures.erase(it) : std::next(it);
    }
    Failures& f = m_failures[address];
    ++f.count;
    if (f.count < kFreeFailures)
        return;
    // For example, count 3 waits 1000 ms and count 4 waits 2000 ms. Count 12 would wait 512000 ms
    // but is capped at 300000.
    const int doublings = std::min(f.count - kFreeFailures, 20);
    f.until = now + std::min(kFirstPauseMs << doublings, kLongestPauseMs);
}

} // namespace dedizo
