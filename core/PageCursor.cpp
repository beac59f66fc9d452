#include "core/PageCursor.h"

#include "core/Connection.h"
#include "core/DatabaseError.h"
#include "core/DirectRows.h"
#include "core/SqlDialect.h"

#include <QSqlQuery>
#include <algorithm>
#include <atomic>

namespace dedizo {

PageCursor::~PageCursor()
{
    close();
}

bool PageCursor::available(const Connection& c)
{
    return !c.dialect().declareHoldCursor(QStringLiteral("c"), QStringLiteral("SELECT 1")).isEmpty() &&
           !c.inTransaction();
}

bool PageCursor::open(Connection& c, const QString& statement, int position, const QByteArray& before,
                      int columns)
{
    close();
    static std::atomic<int> cursors{0};
    const QString name = QStringLiteral("dedizo_pages_%1").arg(++cursors);
    const SqlDialect& d = c.dialect();
    m_snapshot = c.scalar(d.serverSnapshot()).toString();
    c.execute(d.declareHoldCursor(name, statement));
    m_c = &c;
    m_name = name;
    m_statement = statement;
    m_position = std::max(position - 1, 0);
    if (m_position > 0)
        c.execute(d.moveCursor(name, m_position));
    if (position > 0) {
        QByteArray found;
        read(1, columns, [&found](QByteArray&& packed) { found = std::move(packed); });
        if (found != before) {
            close();
            ++m_stale;
            return false;
        }
    }
    return true;
}

bool PageCursor::stillCurrent()
{
    if (!m_c)
        return false;
    if (m_c->scalar(m_c->dialect().serverSnapshot()).toString() == m_snapshot)
        return true;
    close();
    ++m_stale;
    return false;
}

int PageCursor::read(int limit, int columns, const std::function<void(QByteArray&&)>& row)
{
    if (!m_c)
        return 0;
    int got = 0;
    try {
        QSqlQuery q = m_c->select(m_c->dialect().fetchFromCursor(m_name, limit),
                                  !DirectRows::wantsScrollable(m_c->dialect().driverName()));
        DirectRows::read(q, columns, [&](QByteArray&& packed) {
            ++got;
            row(std::move(packed));
            return true;
        });
    } catch (...) {
        close();
        throw;
    }
    m_position += got;
    if (got < limit)
        close();
    return got;
}

void PageCursor::close()
{
    if (!m_c)
        return;
    Connection* c = m_c;
    m_c = nullptr;
    m_statement.clear();
    m_position = -1;
    try {
        if (c->isOpen())
            c->execute(c->dialect().closeCursor(m_name));
    } catch (const DatabaseError&) {
        // gone with its transaction or its connection
    }
}

} // namespace dedizo
