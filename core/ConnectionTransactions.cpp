#include "core/Connection.h"

#include "core/DatabaseError.h"
#include "core/WriteSerial.h"

#include <QSqlError>
#include <QSqlQuery>

// Transactions, savepoints inside them, and the work that waits for their end.

namespace dedizo {

void Connection::beginTransaction()
{
    if (m_transactionDepth > 0) {
        ++m_transactionDepth;
        return; // nested: joins the outer transaction
    }
    reopenIfLost();
    ++m_transactionDepth;
    m_transactionNow = {};
    m_held.clear();
    if (m_params.kind == DbKind::File) {
        // The write lock is taken at the start, waiting out another writer
        // under the busy timeout: a transaction that read first and wrote
        // later would fail at once when another program wrote in between.
        QSqlQuery q(database());
        if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
            --m_transactionDepth;
            throw DatabaseError(q.lastError().text(), QStringLiteral("BEGIN IMMEDIATE"));
        }
        return;
    }
    if (!database().transaction()) {
        --m_transactionDepth;
        throwFailure(database().lastError(), QStringLiteral("BEGIN"));
    }
}

void Connection::commit()
{
    if (m_transactionDepth == 0 || --m_transactionDepth > 0)
        return;
    // Writes held back must reach the server; savepoints and their releases
    // end with the transaction.
    if (m_held.holdsWrites()) {
        try {
            sendHeld();
        } catch (const DatabaseError&) {
            m_transactionDepth = 1;
            rollback();
            throw;
        }
    }
    m_savepoints = 0;
    m_transactionNow = {};
    m_held.clear();
    if (!database().commit()) {
        // A refused commit (a deferred check) leaves the file database inside
        // the transaction; end it, so later work is not caught in it unseen.
        const QSqlError error = database().lastError();
        database().rollback();
        runDeferredWork();
        throwFailure(error, QStringLiteral("COMMIT"));
    }
    WriteSerial::advance();
    runDeferredWork();
}

void Connection::rollback()
{
    if (m_transactionDepth == 0)
        return;
    m_transactionDepth = 0;
    m_savepoints = 0;
    m_transactionNow = {};
    m_held.clear();
    database().rollback();
    runDeferredWork();
}

void Connection::runAfterTransaction(std::function<void()> work)
{
    if (!inTransaction()) {
        work();
        return;
    }
    m_afterTransaction.push_back(std::move(work));
}

void Connection::runDeferredWork()
{
    std::vector<std::function<void()>> pending;
    pending.swap(m_afterTransaction);
    for (auto& work : pending) {
        try {
            work();
        } catch (const std::exception& e) {
            qWarning("Work after a transaction failed: %s", e.what());
        }
    }
}

QString Connection::beginSavepoint()
{
    if (!inTransaction())
        throw DatabaseError(QStringLiteral("保存点只能在事务中使用。"));
    const QString name = QStringLiteral("dedizo_sp%1").arg(++m_savepoints);
    const QString sql = m_dialect->savepoint(name);
    if (m_dialect->batchesStatements()) {
        m_held.holdSavepoint(sql, name);
        return name;
    }
    try {
        execute(sql);
    } catch (const DatabaseError&) {
        --m_savepoints;
        throw;
    }
    return name;
}

void Connection::releaseSavepoint(const QString& name)
{
    if (m_savepoints > 0)
        --m_savepoints;
    const QString sql = m_dialect->releaseSavepoint(name);
    if (sql.isEmpty() || !inTransaction())
        return;
    if (!m_dialect->batchesStatements()) {
        execute(sql);
        return;
    }
    if (m_held.release(name, sql) != HeldStatements::Release::SendNow)
        return;
    // Writes made inside the savepoint are still held: they are sent with
    // the release, and their failure undoes the savepoint's work.
    try {
        execute(sql);
    } catch (const DatabaseError&) {
        m_held.clear();
        try {
            execute(m_dialect->rollbackToSavepoint(name) + QStringLiteral("; ") + sql);
        } catch (const DatabaseError&) {
        }
        throw;
    }
}

void Connection::rollbackToSavepoint(const QString& name)
{
    if (!inTransaction())
        return;
    if (m_held.rollBackTo(name)) {
        // The server never saw the savepoint: nothing to undo, nothing to release.
        if (m_savepoints > 0)
            --m_savepoints;
        return;
    }
    // Going back keeps the savepoint open; it is released after.
    execute(m_dialect->rollbackToSavepoint(name));
    releaseSavepoint(name);
}

} // namespace dedizo
