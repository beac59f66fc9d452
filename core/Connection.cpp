#include "core/Connection.h"

#include "core/DatabaseError.h"
#include "core/DatabaseSettings.h"
#include "core/FileDatabaseLock.h"
#include "core/StatementCache_p.h"
#include "core/WriteSerial.h"

#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <libpq-fe.h>
#include <memory>
#include <utility>

namespace dedizo {

namespace {

// The shared in-use locks of the open file-database connections, by
// connection name (connections live in more than one thread).
class FileLocks
{
public:
    void take(const QString& connection, const QString& file)
    {
        auto lock = std::make_shared<FileDatabaseLock>();
        lock->acquire(file, FileDatabaseLock::Mode::Shared, 5000);
        QMutexLocker guard(&m_mutex);
        m_locks.insert(connection, lock);
    }
    void drop(const QString& connection)
    {
        QMutexLocker guard(&m_mutex);
        m_locks.remove(connection);
    }

private:
    QMutex m_mutex;
    QHash<QString, std::shared_ptr<FileDatabaseLock>> m_locks;
};

FileLocks& fileLocks()
{
    static FileLocks locks;
    return locks;
}

} // namespace

QString PgConnectOptions(const ConnectParams& params)
{
    QString options = QStringLiteral("connect_timeout=5;options='-c standard_conforming_strings=on'");
    if (!params.service.isEmpty())
        options += QStringLiteral(";service=") + params.service;
    return options;
}

ConnectParams ConnectParams::fromDBInfo(const CurrentDBInfo& info)
{
    ConnectParams p;
    p.kind = info.kind;
    p.database = info.currentDBName;
    p.server = info.currentDBServer;
    p.port = info.port;
    p.user = info.user;
    p.password = info.password;
    if (info.kind == DbKind::PostgreSql && info.pgPasswordSource == PgPasswordSource::Service)
        p.service = info.pgService;
    return p;
}

Connection::Connection(const ConnectParams& params, const QString& connectionName)
    : m_params(params), m_name(connectionName), m_dialect(SqlDialect::create(params.kind))
{
    QSqlDatabase::addDatabase(m_dialect->driverName(), m_name);
}

Connection::~Connection()
{
    close();
    QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase Connection::database() const
{
    return QSqlDatabase::database(m_name, false);
}

bool Connection::open(QString* error)
{
    detail::dropPreparedStatements(m_name);
    QSqlDatabase db = database();
    if (db.isOpen())
        db.close();
    switch (m_params.kind) {
    case DbKind::File: {
        const QFileInfo fi(m_params.database);
        if (!fi.exists()) {
            *error = QStringLiteral("数据库文件不存在：%1").arg(m_params.database);
            return false;
        }
        db.setDatabaseName(m_params.database);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        // Marks the file as in use against a restore elsewhere, and waits out
        // a restore that is replacing the file right now.
        fileLocks().take(m_name, m_params.database);
        break;
    }
    case DbKind::PostgreSql:
        db.setDatabaseName(m_params.database);
        // Backslashes in quoted text must stay ordinary characters, whatever
        // the server or database default says: QuoteSQL only doubles quotes.
        // Set at connection start so the driver sees it when it opens.
        db.setConnectOptions(PgConnectOptions(m_params));
        if (m_params.service.isEmpty()) {
            db.setHostName(m_params.server.isEmpty() ? QStringLiteral("localhost") : m_params.server);
            db.setPort(m_params.port > 0 ? m_params.port : 5432);
            db.setUserName(m_params.user);
            // Without a password libpq looks in the user's password file.
            db.setPassword(m_params.password);
        } else if (!isValidPgServiceName(m_params.service)) {
            *error = QStringLiteral("PostgreSQL 服务名无效：%1").arg(m_params.service);
            return false;
        }
        break;
    case DbKind::SqlServer: {
        QString server = m_params.server;
        if (server.isEmpty() || server == QLatin1String("(local)") || server == QLatin1String("."))
            server = QStringLiteral("localhost");
        QString conn = QStringLiteral("DRIVER={FreeTDS};SERVER=%1;PORT=%2;DATABASE=%3;UID=%4;PWD=%5;"
                                      "TDS_Version=7.4;ClientCharset=UTF-8")
                           .arg(server)
                           .arg(m_params.port > 0 ? m_params.port : 1433)
                           .arg(m_params.database, m_params.user, m_params.password);
        db.setDatabaseName(conn);
        db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=5"));
        break;
    }
    }
    if (!db.open()) {
        *error = db.lastError().text();
        fileLocks().drop(m_name);
        return false;
    }
    if (m_params.kind == DbKind::PostgreSql) {
        QSqlQuery probe(db);
        if (!probe.exec(QStringLiteral("SHOW standard_conforming_strings")) || !probe.next() ||
            probe.value(0).toString() != QLatin1String("on")) {
            *error = QStringLiteral("数据库服务器不接受 standard_conforming_strings=on 设置。");
            db.close();
            return false;
        }
    }
    if (m_params.kind == DbKind::File) {
        // Opening never reads the file; a file that is not a database fails here.
        QSqlQuery probe(db);
        if (!probe.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"))) {
            *error = probe.lastError().text();
            db.close();
            fileLocks().drop(m_name);
            return false;
        }
        probe.finish();
        // Write-ahead log: readers never wait for a writer nor a writer for
        // readers, so two desks on one machine do not starve each other, and
        // a commit appends to the log instead of syncing the database file
        // twice. With synchronous=NORMAL a commit survives a crash of the
        // program; only a power cut may lose the last commits, never the
        // file's consistency. The mode stays in the file; a database that
        // cannot be written (read-only file or folder) keeps its own mode.
        if (probe.exec(QStringLiteral("PRAGMA journal_mode")) && probe.next() &&
            probe.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0 &&
            QFileInfo(m_params.database).isWritable() &&
            QFileInfo(QFileInfo(m_params.database).absolutePath()).isWritable()) {
            probe.finish();
            probe.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        }
        probe.finish();
        probe.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
        probe.finish();
        // A copy must name an existing title (the schema's foreign key).
        probe.exec(QStringLiteral("PRAGMA foreign_keys=ON"));
        probe.finish();
    }
    readSchemaGuarantees();
    return true;
}

void Connection::readSchemaGuarantees()
{
    bool copiesHaveTitles = false;
    if (m_params.kind == DbKind::PostgreSql && isOpen()) {
        // A checked, immediate foreign key from a NOT NULL Copies_tab.BookID
        // to Books_tab.BookID: the server refuses every write, from any
        // program, that would leave a copy without its title. The file
        // database checks its foreign keys only for connections that ask
        // for it, so other programs may write such copies there.
        QSqlQuery q(database());
        copiesHaveTitles =
            q.exec(QStringLiteral(
                "SELECT COUNT(*) FROM pg_constraint k "
                "JOIN pg_attribute a ON a.attrelid = k.conrelid AND a.attnum = k.conkey[1] "
                "JOIN pg_attribute b ON b.attrelid = k.confrelid AND b.attnum = k.confkey[1] "
                "WHERE k.contype = 'f' AND k.convalidated AND NOT k.condeferrable "
                "AND array_length(k.conkey, 1) = 1 AND k.conrelid = to_regclass('copies_tab') "
                "AND k.confrelid = to_regclass('books_tab') AND a.attname = 'bookid' AND a.attnotnull "
                "AND b.attname = 'bookid'")) &&
            q.next() && q.value(0).toInt() > 0;
    }
    m_dialect->setCopiesHaveTitles(copiesHaveTitles);
}

void Connection::close()
{
    detail::dropPreparedStatements(m_name);
    QSqlDatabase db = database();
    if (db.isValid() && db.isOpen())
        db.close();
    fileLocks().drop(m_name);
    m_transactionDepth = 0;
    m_savepoints = 0;
    m_transactionNow = {};
    m_held.clear();
    m_serverStatements.clear();
}

bool Connection::isOpen() const
{
    return database().isOpen();
}

bool Connection::linkBroken() const
{
    if (m_params.kind != DbKind::PostgreSql)
        return false;
    const QSqlDatabase db = database();
    if (!db.isOpen() || !db.driver())
        return false;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return false;
    PGconn* pg = *static_cast<PGconn* const*>(handle.data());
    return pg && PQstatus(pg) == CONNECTION_BAD;
}

void Connection::throwFailure(const QSqlError& error, const QString& sql)
{
    // The server says it is ending the session (shut down, restarted, the
    // session ended by an administrator) or the driver saw the link break.
    const QString code = error.nativeErrorCode();
    const bool serverEnded = m_params.kind == DbKind::PostgreSql &&
                             (code.startsWith(QLatin1String("08")) || code == QLatin1String("57P01") ||
                              code == QLatin1String("57P02") || code == QLatin1String("57P03"));
    if (!m_lost && !serverEnded && !linkBroken())
        throwStatementError(error, sql);
    m_lost = true;
    QString server = error.databaseText().trimmed();
    if (server.isEmpty())
        server = error.driverText().trimmed();
    throw ConnectionLostError(ConnectionLostError::lostMessage(server), sql);
}

void Connection::reopenIfLost()
{
    if (!m_lost)
        return;
    if (inTransaction())
        throw ConnectionLostError(ConnectionLostError::lostMessage(QString()));
    // The server forgot everything of the old session.
    m_held.clear();
    m_serverStatements.clear();
    m_savepoints = 0;
    m_transactionNow = {};
    QString error;
    if (!open(&error))
        throw ConnectionLostError(ConnectionLostError::lostMessage(error));
    m_lost = false;
}

QSqlQuery Connection::sendJoined(const QStringList& statements, qsizetype stopAt, bool forwardOnly,
                                 const QStringList& shown)
{
    reopenIfLost();
    // What is held goes first, in order; observed before anything is sent,
    // so an observer that refuses a statement leaves the held ones held.
    const QStringList held = m_held.texts();
    for (const QString& h : held)
        observe(h);
    for (const QString& s : shown.isEmpty() ? statements : shown)
        observe(s);
    m_held.clear();
    const QStringList all = held + statements;
    stopAt += held.size();
    QSqlQuery q(database());
    q.setForwardOnly(forwardOnly);
    ++m_requests;
    // Each statement has its result, in order; the server skips the rest
    // after one fails, so the first failure is the one to report.
    qsizetype at = 0;
    bool ok = q.exec(all.size() == 1 ? all.first() : all.join(QStringLiteral("; ")));
    while (ok && at < stopAt) {
        ++at;
        ok = q.nextResult();
    }
    if (!ok) {
        // A request the server cannot even parse runs none of its statements
        // and fails at the first: it is reported whole.
        const qsizetype own = at - held.size();
        throwFailure(q.lastError(), at == 0 && all.size() > 1 ? all.join(QStringLiteral("; "))
                                    : own < 0                 ? held[at]
                                    : own < shown.size()      ? shown[own]
                                                              : statements[own]);
    }
    return q;
}

QSqlQuery Connection::send(const QString& sql, bool forwardOnly, const QString& shown)
{
    return sendJoined({sql}, 0, forwardOnly, shown.isEmpty() ? QStringList() : QStringList{shown});
}

namespace {

// The statement with each "?" outside quotes (the placeholders Qt Sql itself
// finds) replaced by what `placeholder` gives for its number (0, 1, …).
QString replacePlaceholders(const QString& sql, const std::function<QString(qsizetype)>& placeholder)
{
    QString text;
    text.reserve(sql.size() + 16);
    QChar closingQuote;
    qsizetype next = 0;
    for (const QChar ch : sql) {
        if (!closingQuote.isNull()) {
            if (ch == closingQuote)
                closingQuote = QChar();
            text += ch;
        } else if (ch == QLatin1Char('?')) {
            text += placeholder(next++);
        } else {
            if (ch == QLatin1Char('\'') || ch == QLatin1Char('"') || ch == QLatin1Char('`'))
                closingQuote = ch;
            text += ch;
        }
    }
    return text;
}

} // namespace

QVariantList Connection::scalars(const QStringList& sqls, const QList<QVariantList>& values)
{
    QVariantList result;
    if (!m_dialect->batchesStatements() || sqls.isEmpty()) {
        for (qsizetype i = 0; i < sqls.size(); ++i) {
            const QVariantList bound = values.value(i);
            if (bound.isEmpty()) {
                result << scalar(sqls[i]);
                continue;
            }
            QSqlQuery& q = runPrepared(sqls[i], bound);
            result << (q.next() ? q.value(0) : QVariant());
            q.finish();
        }
        return result;
    }
    // A statement with values is prepared on the server the first time (the
    // PREPARE travels in the same request) and executed after: planned once
    // per connection instead of for every row.
    QStringList statements;
    QStringList shown;
    QStringList preparedNow;
    QStringList executions;
    for (qsizetype i = 0; i < sqls.size(); ++i) {
        const QVariantList bound = values.value(i);
        QString name = bound.isEmpty() ? QString() : m_serverStatements.value(sqls[i]);
        if (!bound.isEmpty() && name.isEmpty() && m_serverStatements.size() < 64) {
            name = QStringLiteral("dedizo_q%1").arg(++m_serverStatementSerial);
            m_serverStatements.insert(sqls[i], name);
            preparedNow << sqls[i];
            statements << QStringLiteral("PREPARE ") + name + QStringLiteral(" AS ") +
                              replacePlaceholders(sqls[i], [](qsizetype n) -> QString {
                                  return QLatin1Char('$') + QString::number(n + 1);
                              });
            shown << statements.last();
        }
        if (bound.isEmpty())
            executions << sqls[i];
        else if (name.isEmpty())
            executions << withValues(sqls[i], bound);
        else
            executions << withValues(
                QStringLiteral("EXECUTE ") + name + QLatin1Char('(') +
                    QStringList(bound.size(), QStringLiteral("?")).join(QStringLiteral(", ")) +
                    QLatin1Char(')'),
                bound);
    }
    const qsizetype first = statements.size();
    statements << executions;
    shown << sqls;
    try {
        QSqlQuery q = sendJoined(statements, first, true, shown);
        for (qsizetype i = 0; i < sqls.size(); ++i) {
            if (i > 0 && !q.nextResult())
                throwFailure(q.lastError(), sqls[i]);
            result << (q.next() ? q.value(0) : QVariant());
        }
    } catch (const DatabaseError&) {
        // Whether these were prepared is unknown: they are prepared afresh,
        // under new names, next time.
        for (const QString& sql : std::as_const(preparedNow))
            m_serverStatements.remove(sql);
        throw;
    }
    return result;
}

QString Connection::withValues(const QString& sql, const QVariantList& values) const
{
    const QSqlDriver* driver = database().driver();
    qsizetype used = 0;
    const QString text = replacePlaceholders(sql, [&](qsizetype n) -> QString {
        used = n + 1;
        if (n >= values.size())
            throw DatabaseError(QStringLiteral("语句中的参数多于给定的值。"), sql);
        const QVariant& v = values[n];
        QSqlField f(QString(), v.metaType());
        if (!v.isNull() && v.isValid())
            f.setValue(v);
        return driver->formatValue(f);
    });
    if (used != values.size())
        throw DatabaseError(QStringLiteral("语句中的参数少于给定的值。"), sql);
    return text;
}

void Connection::execute(const QString& sql)
{
    // Not forward-only: a text of several statements is read to its end here.
    send(sql, false);
    if (!inTransaction())
        WriteSerial::advance();
}

void Connection::executeWithNext(const QString& sql, const QVariantList& values)
{
    if (!m_dialect->batchesStatements() || !inTransaction()) {
        if (values.isEmpty())
            execute(sql);
        else
            execute(sql, values);
        return;
    }
    const QString text = values.isEmpty() ? sql : withValues(sql, values);
    m_held.holdStatement(text);
}

void Connection::sendHeld()
{
    if (m_held.isEmpty())
        return;
    sendJoined({}, -1, true, {}); // up to the last held statement
}

int Connection::execute(const QString& sql, const QVariantList& values)
{
    if (sendsInline()) // only inside a transaction
        return send(withValues(sql, values), true, sql).numRowsAffected();
    QSqlQuery& q = runPrepared(sql, values);
    const int rows = q.numRowsAffected();
    q.finish();
    if (!inTransaction())
        WriteSerial::advance();
    return rows;
}

QSqlQuery& Connection::runPrepared(const QString& sql, const QVariantList& values)
{
    QSqlQuery& q = prepared(sql);
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, m_dialect->boundValue(values[i]));
    if (!q.exec()) {
        const QSqlError error = q.lastError();
        q.finish();
        throwFailure(error, sql);
    }
    return q;
}

QSqlQuery& Connection::prepared(const QString& sql)
{
    sendHeld();
    reopenIfLost();
    observe(sql);
    ++m_requests;
    try {
        return detail::preparedStatement(database(), m_name, sql);
    } catch (const DatabaseError&) {
        if (linkBroken())
            throwFailure(database().lastError(), sql);
        throw;
    }
}

QSqlQuery Connection::select(const QString& sql, bool forwardOnly)
{
    return send(sql, forwardOnly);
}

QSqlQuery Connection::select(const QString& sql, const QVariantList& values, bool forwardOnly)
{
    if (values.isEmpty())
        return select(sql, forwardOnly);
    if (sendsInline())
        return send(withValues(sql, values), forwardOnly, sql);
    reopenIfLost();
    observe(sql);
    ++m_requests;
    QSqlQuery q(database());
    q.setForwardOnly(forwardOnly);
    if (!q.prepare(sql))
        throwFailure(q.lastError(), sql);
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values[i]);
    if (!q.exec())
        throwFailure(q.lastError(), sql);
    return q;
}

QSqlQuery Connection::selectOnce(const QString& sql, const QVariantList& values, bool forwardOnly)
{
    if (values.isEmpty() || m_params.kind != DbKind::PostgreSql)
        return select(sql, values, forwardOnly);
    return send(withValues(sql, values), forwardOnly, sql);
}

QVariant Connection::scalar(const QString& sql)
{
    QSqlQuery q = select(sql);
    if (!q.next())
        return {};
    return q.value(0);
}

QDateTime Connection::serverNow()
{
    const QString sql = m_dialect->currentDateTimeQuery();
    if (sql.isEmpty())
        return QDateTime::currentDateTime();
    const bool fixed = inTransaction() && m_dialect->currentDateTimeFixedInTransaction();
    if (fixed && m_transactionNow.isValid())
        return m_transactionNow;
    const QDateTime now = scalar(sql).toDateTime();
    if (!now.isValid())
        return QDateTime::currentDateTime();
    if (fixed)
        m_transactionNow = now;
    return now;
}

QStringList Connection::tableNames() const
{
    return database().tables(QSql::Tables);
}

bool Connection::tableExists(const QString& table) const
{
    const QStringList names = tableNames();
    return std::any_of(names.begin(), names.end(),
                       [&](const QString& n) { return n.compare(table, Qt::CaseInsensitive) == 0; });
}

} // namespace dedizo
