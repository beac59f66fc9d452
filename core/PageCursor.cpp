#include "core/PageCursor.h"

#include "core/Connection.h"
#include "core/DatabaseError.h"
#include "core/DirectRows.h"
#include "core/SqlDialect.h"

#include <QSqlQuery>
#include <algorithm>
#include <atomic>

namespace dedizo {

PageCursor::PageCursor() = default;

PageCursor::~PageCursor()
{
    close();
}

bool PageCursor::available(const Connection& c)
{
    return !c.dialect().declareCursor(QStringLiteral("c"), QStringLiteral("SELECT 1")).isEmpty() &&
           !c.dialect().serverSnapshot().isEmpty() && !c.inTransaction();
}

bool PageCursor::open(Connection& c, const QString& statement, int position, const QByteArray& before,
                      int columns)
{
    close();
    static std::atomic<int> cursors{0};
    const int number = ++cursors;
    if (!m_reader || m_list != &c || !m_reader->isOpen()) {
        m_reader = std::make_unique<Connection>(c.params(), QStringLiteral("dedizo-pages-%1").arg(number));
        QString error;
        if (!m_reader->open(&error)) {
            m_reader.reset();
            ++m_stale;
            return false;
        }
    }
    m_list = &c;
    const SqlDialect& d = c.dialect();
    m_name = QStringLiteral("dedizo_pages_%1").arg(number);
    m_snapshot = c.scalar(d.serverSnapshot()).toString();
    m_reader->beginTransaction();
    m_open = true;
    try {
        m_reader->execute(d.readOnlyTransaction());
        if (!d.cursorReadsWholeResult().isEmpty())
            m_reader->execute(d.cursorReadsWholeResult());
        m_reader->execute(d.declareCursor(m_name, statement));
        m_statement = statement;
        m_position = std::max(position - 1, 0);
        if (m_position > 0)
            m_reader->execute(d.moveCursor(m_name, m_position));
    } catch (...) {
        close();
        throw;
    }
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
    if (!m_open)
        return false;
    if (m_list->scalar(m_list->dialect().serverSnapshot()).toString() == m_snapshot)
        return true;
    close();
    ++m_stale;
    return false;
}

int PageCursor::read(int limit, int columns, const std::function<void(QByteArray&&)>& row)
{
    if (!m_open)
        return 0;
    int got = 0;
    try {
        QSqlQuery q = m_reader->select(m_reader->dialect().fetchFromCursor(m_name, limit),
                                       !DirectRows::wantsScrollable(m_reader->dialect().driverName()));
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
    if (!m_open)
        return;
    m_open = false;
    m_statement.clear();
    m_position = -1;
    try {
        if (m_reader && m_reader->isOpen() && m_reader->inTransaction())
            m_reader->rollback(); // ends the cursor with its transaction
    } catch (const DatabaseError&) {
        m_reader.reset(); // a broken connection: a new one at the next open
    }
}

} // namespace dedizo
