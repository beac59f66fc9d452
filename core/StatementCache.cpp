/*
 * Caches prepared QSqlQuery objects by connection name and SQL text in one process-wide table
 * under one mutex. preparedStatement fills the table and dropPreparedStatements discards one
 * connection's entries.
 */
#include "core/StatementCache_p.h"

#include "core/DatabaseError.h"

#include <QHash>
#include <QMutex>
#include <QSqlError>
#include <memory>

namespace dedizo {

namespace detail {

namespace {
using StatementMap = QHash<QString, std::shared_ptr<QSqlQuery>>;
// By connection name; each connection is used by one thread at a time, the
// table itself by several.
QHash<QString, StatementMap>& preparedStatements()
{
    static QHash<QString, StatementMap> statements;
    return statements;
}
QMutex& preparedStatementsMutex()
{
    static QMutex mutex;
    return mutex;
}
} // namespace

QSqlQuery& preparedStatement(const QSqlDatabase& db, const QString& connectionName, const QString& sql)
{
    QMutexLocker lock(&preparedStatementsMutex());
    StatementMap& map = preparedStatements()[connectionName];
    if (const auto it = map.constFind(sql); it != map.constEnd())
        return **it;
    // At 64 statements the connection's whole map is emptied rather than a single entry, and that
    // also destroys queries handed out earlier.
    if (map.size() >= 64)
        map.clear();
    auto q = std::make_shared<QSqlQuery>(db);
    // A text that fails to prepare throws before it is inserted, so it is never cached.
    if (!q->prepare(sql))
        throwStatementError(q->lastError(), sql);
    map.insert(sql, q);
    return *q;
}

void dropPreparedStatements(const QString& connectionName)
{
    QMutexLocker lock(&preparedStatementsMutex());
    preparedStatements().remove(connectionName);
}

} // namespace detail

} // namespace dedizo
