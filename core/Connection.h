#pragma once

#include "core/ConfigManager.h"
#include "core/HeldStatements.h"
#include "core/SqlDialect.h"

#include <QDateTime>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

namespace dedizo {

// What is needed to reach one database.
struct ConnectParams
{
    DbKind kind = DbKind::File;
    QString server;   // host (server kinds)
    int port = 0;     // 0 = the kind's usual port
    QString database; // database name, or the file's path for the file database
    QString user;
    QString password; // empty: PostgreSQL's own password file (~/.pgpass, PGPASSFILE) is asked
    // PostgreSQL: a service of pg_service.conf giving server, port, user and password (the
    // fields above are then not sent, except the database).
    QString service;

    static ConnectParams fromDBInfo(const CurrentDBInfo& info);
};

// The connection options Qt's PostgreSQL driver gets for `params` (libpq's keywords,
// ";"-separated): time-out, standard strings, and the service where there is one.
QString PgConnectOptions(const ConnectParams& params);

// One open connection to a library database together with its dialect.
// All SQL of the program runs through a Connection; windows never use Qt Sql
// directly.
class Connection
{
public:
    Connection(const ConnectParams& params, const QString& connectionName);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens the connection; false with the driver's message in `error`.
    // The file database must exist (an empty file is never created here).
    bool open(QString* error);
    void close();
    bool isOpen() const;

    const ConnectParams& params() const { return m_params; }
    DbKind kind() const { return m_params.kind; }
    bool isFileDatabase() const { return m_params.kind == DbKind::File; }
    const SqlDialect& dialect() const { return *m_dialect; }
    QSqlDatabase database() const;
    QString connectionName() const { return m_name; }

    // Runs a statement; throws DatabaseError on failure.
    void execute(const QString& sql);
    // Runs a statement with bound positional values ("?"); returns the rows affected.
    int execute(const QString& sql, const QVariantList& values);
    // Runs a SELECT and returns the positioned-before-first query; throws on failure.
    QSqlQuery select(const QString& sql, bool forwardOnly = true);
    // The same with bound positional values ("?").
    QSqlQuery select(const QString& sql, const QVariantList& values, bool forwardOnly = true);
    // The same for a statement that runs once (a page of a list): on a server
    // the values are written into the text as the driver writes bound values
    // for its own EXECUTE, so the statement takes one round trip instead of
    // three (prepare, execute, deallocate). The values must have the types of
    // what they are compared with.
    QSqlQuery selectOnce(const QString& sql, const QVariantList& values, bool forwardOnly = true);
    // First column of the first row, or an invalid QVariant without rows.
    QVariant scalar(const QString& sql);
    // The first column of the first row of each SELECT (invalid without
    // rows), in order; on a server all of them (and what is held) in one
    // request. values[i], when given, are bound to the "?" marks of sqls[i]:
    // such a statement is prepared once per connection and text.
    QVariantList scalars(const QStringList& sqls, const QList<QVariantList>& values = {});
    // Runs a write whose only result is success, on a server together with
    // the next statement sent (one round trip less): its failure is then
    // thrown by that statement, and going back to a savepoint made before it
    // drops it if still unsent. Use it where a statement of the same unit of
    // work follows. Where the kind sends one statement per request it runs at once.
    void executeWithNext(const QString& sql, const QVariantList& values = {});
    // Whether statements are held back for the next request.
    bool holdsStatements() const { return !m_held.isEmpty(); }
    // Sends what is held back now, for work that talks to the database
    // around this connection's own statements (a statement it prepared).
    void sendHeld();
    // Requests sent to the database so far (tests count round trips with it).
    qint64 requestsSent() const { return m_requests; }
    // Reads again what the database guarantees about its rows and tells the
    // dialect (every copy has its title: `SqlDialect::copiesHaveTitles`).
    // Run on open and after the schema was created or replaced.
    void readSchemaGuarantees();

    // The statement prepared once for this connection and text, for writes
    // that run row after row: bind, execute, read and finish it at once,
    // before anything else runs. Throws DatabaseError when it cannot be prepared.
    QSqlQuery& prepared(const QString& sql);
    // The database's current date and time (the workstation clock where the
    // kind has none). Where the database keeps it fixed for a transaction
    // (PostgreSQL: the transaction's start), it is asked once per transaction.
    QDateTime serverNow();
    // Names of the database's tables, as the database spells them.
    QStringList tableNames() const;
    bool tableExists(const QString& table) const;

    // Throws the error of a failed statement of this connection: a
    // ConnectionLostError when the link to the server broke (the next action
    // outside a transaction opens the connection again), else the error
    // `throwStatementError` gives.
    [[noreturn]] void throwFailure(const QSqlError& error, const QString& sql);
    // Whether the link to the server broke and has not been opened again.
    bool isLost() const { return m_lost; }

    // Sees every statement the connection runs (tests count queries with it).
    void setStatementObserver(std::function<void(const QString&)> observer)
    {
        m_observer = std::move(observer);
    }

    void beginTransaction();
    void commit();
    void rollback();
    bool inTransaction() const { return m_transactionDepth > 0; }

    // Savepoints: a scope inside the open transaction that can be undone on
    // its own. PostgreSQL refuses every statement of a transaction after one
    // failed; going back to a savepoint makes the transaction usable again,
    // so row-by-row work can lose one row instead of all. Returns the name.
    QString beginSavepoint();
    void releaseSavepoint(const QString& name);
    void rollbackToSavepoint(const QString& name);

    // Runs `work` once the open transaction has ended, committed or rolled
    // back, outside any transaction; at once when none is open. For writes
    // that must not share the caller's fate (the operation log on the file
    // database, whose one writer lock the caller's transaction holds). An
    // error of the work is reported as a warning, never to the committer.
    void runAfterTransaction(std::function<void()> work);

private:
    void runDeferredWork();
    // Whether the driver has seen the link to the server break.
    bool linkBroken() const;
    // Opens a lost connection again before the next action; refuses inside
    // a transaction, which the break has undone on the server.
    void reopenIfLost();
    // Sends `sql` with what is held in front of it as one request; the query
    // stands on the result of `sql`. `shown` is the statement as observed.
    QSqlQuery send(const QString& sql, bool forwardOnly, const QString& shown = {});
    // The statement prepared for this connection, run with `values` bound;
    // throws on failure. The caller reads and finishes it.
    QSqlQuery& runPrepared(const QString& sql, const QVariantList& values);
    // Sends what is held and `statements` as one request and leaves the query
    // on the result of statements[stopAt]; throws for the first that failed.
    // `shown`, when given, is how each statement is observed and reported.
    QSqlQuery sendJoined(const QStringList& statements, qsizetype stopAt, bool forwardOnly,
                         const QStringList& shown);
    // The statement with `values` written in for its "?" marks, as the driver
    // writes bound values for its own EXECUTE.
    QString withValues(const QString& sql, const QVariantList& values) const;
    bool sendsInline() const { return !m_held.isEmpty() && m_dialect->batchesStatements(); }
    ConnectParams m_params;
    QString m_name;
    bool m_lost = false;
    std::unique_ptr<SqlDialect> m_dialect;
    int m_transactionDepth = 0;
    int m_savepoints = 0;       // open savepoints, for their names
    QDateTime m_transactionNow; // serverNow() of the open transaction, where it is fixed
    // Savepoints, releases and writes that travel with the next statement
    // (one round trip less each in row-by-row work).
    HeldStatements m_held;
    qint64 m_requests = 0;
    // Statements `scalars` prepared on the server, by text; session-long.
    QHash<QString, QString> m_serverStatements;
    int m_serverStatementSerial = 0;
    std::function<void(const QString&)> m_observer;
    std::vector<std::function<void()>> m_afterTransaction;
    void observe(const QString& sql)
    {
        if (m_observer)
            m_observer(sql);
    }
};

// Runs `work` in a transaction: commits when it returns, rolls back and
// rethrows on any exception.
template <typename Fn> void inTransaction(Connection& c, Fn&& work)
{
    c.beginTransaction();
    try {
        work();
    } catch (...) {
        c.rollback();
        throw;
    }
    c.commit();
}

// Runs `work` as one unit inside the current transaction: when it throws,
// what it did is undone, the transaction stays usable and the error
// propagates; the work done before is kept. Outside a transaction it is a
// transaction of its own.
template <typename Fn> void inSavepoint(Connection& c, Fn&& work)
{
    if (!c.inTransaction()) {
        inTransaction(c, std::forward<Fn>(work));
        return;
    }
    const QString name = c.beginSavepoint();
    try {
        work();
    } catch (...) {
        c.rollbackToSavepoint(name);
        throw;
    }
    c.releaseSavepoint(name);
}

} // namespace dedizo
