#include "core/HeldStatements.h"

#include <algorithm>

namespace dedizo {

void HeldStatements::holdSavepoint(const QString& sql, const QString& name)
{
    m_held.push_back({sql, name, false});
}

void HeldStatements::holdStatement(const QString& sql)
{
    m_held.push_back({sql, QString(), true});
}

qsizetype HeldStatements::unsentSavepoint(const QString& name) const
{
    for (qsizetype i = qsizetype(m_held.size()) - 1; i >= 0; --i)
        if (m_held[i].savepoint == name)
            return i;
    return -1;
}

bool HeldStatements::holdsWrites() const
{
    return std::any_of(m_held.begin(), m_held.end(), [](const Held& h) { return h.write; });
}

HeldStatements::Release HeldStatements::release(const QString& name, const QString& releaseSql)
{
    const qsizetype at = unsentSavepoint(name);
    const bool writesInside = std::any_of(m_held.begin() + std::max<qsizetype>(at, 0), m_held.end(),
                                          [](const Held& h) { return h.write; });
    if (writesInside)
        return Release::SendNow;
    if (at >= 0) {
        // Made and released without a statement in between: the server
        // need not hear of it, nor of savepoints made inside it.
        m_held.erase(m_held.begin() + at, m_held.end());
        return Release::Nothing;
    }
    // Everything held came after the savepoint was sent, so it was made
    // inside it: releases of inner savepoints, which this release covers.
    m_held.clear();
    m_held.push_back({releaseSql, QString(), false});
    return Release::Held;
}

bool HeldStatements::rollBackTo(const QString& name)
{
    const qsizetype at = unsentSavepoint(name);
    if (at >= 0) {
        m_held.erase(m_held.begin() + at, m_held.end());
        return true;
    }
    // All that is held came after the savepoint, which undoes it anyway.
    m_held.clear();
    return false;
}

QStringList HeldStatements::texts() const
{
    QStringList texts;
    texts.reserve(qsizetype(m_held.size()));
    for (const Held& h : m_held)
        texts << h.sql;
    return texts;
}

} // namespace dedizo
