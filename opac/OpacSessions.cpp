/*
 * Keeps visitor sessions in a hash keyed by a random hex id, with a list of ids in opening order
 * beside it. find refreshes a session's last use or closes it once idle; open first trims idle and
 * surplus sessions from the front of that list, then adds one.
 */
#include "opac/OpacSessions.h"

#include <QRandomGenerator>

namespace dedizo {

QByteArray OpacSessions::randomText(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    // Each 32-bit draw from the system generator fills up to four bytes, low byte first, so 16
    // bytes take four draws and hex-encode to 32 characters.
    for (int i = 0; i < bytes; i += 4) {
        const quint32 word = QRandomGenerator::system()->generate();
        for (int k = 0; k < 4 && i + k < bytes; ++k)
            raw[i + k] = char((word >> (8 * k)) & 0xff);
    }
    return raw.toHex();
}

OpacSessions::Session* OpacSessions::find(const QByteArray& id, qint64 now)
{
    const auto it = m_sessions.find(id);
    if (it == m_sessions.end())
        return nullptr;
    if (now - it->lastUse > kIdleMs) {
        close(id);
        return nullptr;
    }
    it->lastUse = now;
    return &it.value();
}

OpacSessions::Session& OpacSessions::open(QByteArray& id, qint64 now)
{
    dropIdle(now);
    while (m_order.size() >= kMaxSessions)
        m_sessions.remove(m_order.takeFirst());
    id = randomText();
    m_order.append(id);
    Session& s = m_sessions[id];
    s.token = randomText();
    s.lastUse = now;
    return s;
}

void OpacSessions::close(const QByteArray& id)
{
    if (m_sessions.remove(id))
        m_order.removeOne(id);
}

void OpacSessions::dropIdle(qint64 now)
{
    while (!m_order.isEmpty()) {
        const auto it = m_sessions.constFind(m_order.first());
        if (it != m_sessions.cend() && now - it->lastUse <= kIdleMs)
            break; // roughly by age: a session used lately stays even behind an idle one
        m_sessions.remove(m_order.takeFirst());
    }
}

} // namespace dedizo
