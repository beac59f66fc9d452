/*
 * Reads a migration source through Qt Sql: a file database, PostgreSQL or an ODBC data source. It
 * also holds the factory that chooses between this reader and the Jet reader. The constructor
 * opens a uniquely named read-only connection and, for the file database and PostgreSQL, starts
 * one read transaction that the destructor rolls back. Every later call looks the connection up by
 * that name, and readRows reads either in one ordered query or in keyset pages, depending on the
 * kind.
 */
#include "admin/migrate/SqlMigrationSource.h"

#include "admin/migrate/JetMigrationSource.h"
#include "core/ConfiguredDatabase.h"
#include "core/DatabaseError.h"

#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

namespace dedizo {

namespace {

// Rows per page of a keyset read: bounded memory on every kind.
constexpr int kPageRows = 5000;

// false: returns the registered connection without opening it again.
QSqlDatabase databaseOf(const QString& connection)
{
    return QSqlDatabase::database(connection, false);
}

[[noreturn]] void fail(const QString& what, const QSqlError& error)
{
    throw DatabaseError(what + QStringLiteral("：") + error.text());
}

} // namespace

MigrationSource::~MigrationSource() = default;

std::unique_ptr<MigrationSource> MigrationSource::open(const MigrationEndpoint& endpoint)
{
    if (endpoint.kind == MigrationEndpoint::Kind::Jet)
        return std::make_unique<JetMigrationSource>(endpoint.path);
    return std::make_unique<SqlMigrationSource>(endpoint);
}

// The UUID gives each source its own connection name, so several sources can be open at once and
// removeDatabase drops only this one.
SqlMigrationSource::SqlMigrationSource(const MigrationEndpoint& endpoint)
    : m_connection(QStringLiteral("migrate-source-") + QUuid::createUuid().toString(QUuid::Id128))
{
    const QString shown = endpoint.displayText();
    QString driver;
    switch (endpoint.kind) {
    case MigrationEndpoint::Kind::FileDatabase:
        // A file database must exist and pass the header check before any driver is loaded.
        if (!QFileInfo(endpoint.params.database).isFile())
            throw DatabaseError(QStringLiteral("文件不存在：%1").arg(shown));
        if (const QString problem = fileDatabaseHeaderProblem(endpoint.params.database); !problem.isEmpty())
            throw DatabaseError(problem);
        driver = QStringLiteral("QSQLITE");
        break;
    case MigrationEndpoint::Kind::Server:
        driver =
            endpoint.params.kind == DbKind::PostgreSql ? QStringLiteral("QPSQL") : QStringLiteral("QODBC");
        break;
    case MigrationEndpoint::Kind::Odbc:
    case MigrationEndpoint::Kind::Jet:
        driver = QStringLiteral("QODBC");
        break;
    }
    // A missing driver is reported by name rather than failing later at open.
    if (!QSqlDatabase::isDriverAvailable(driver))
        throw DatabaseError(QStringLiteral("数据库驱动 %1 未安装。").arg(driver));
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, m_connection);
    // Only the file database and PostgreSQL set m_pages, since the paged query's LIMIT clause is
    // issued only for them. The ODBC branch asks the driver for a read-only connection instead.
    if (endpoint.kind == MigrationEndpoint::Kind::FileDatabase) {
        setUpReadOnlyFileDatabase(db, endpoint.params.database);
        m_pages = true;
    } else if (driver == QLatin1String("QPSQL")) {
        db.setHostName(endpoint.params.server);
        if (endpoint.params.port > 0)
            db.setPort(endpoint.params.port);
        db.setDatabaseName(endpoint.params.database);
        db.setUserName(endpoint.params.user);
        db.setPassword(endpoint.params.password);
        m_pages = true;
    } else {
        db.setDatabaseName(endpoint.kind == MigrationEndpoint::Kind::Odbc ? endpoint.odbc
                                                                          : endpoint.params.database);
        db.setConnectOptions(QStringLiteral("SQL_ATTR_ACCESS_MODE=SQL_MODE_READ_ONLY"));
    }
    if (!db.open())
        fail(QStringLiteral("无法连接 %1").arg(shown), db.lastError());
    if (endpoint.kind == MigrationEndpoint::Kind::FileDatabase) {
        // One read transaction: the file's rows as they stood when it began.
        db.transaction();
    } else if (driver == QLatin1String("QPSQL")) {
        // One snapshot for every table: rows written meanwhile by a
        // workstation cannot make the copy disagree with itself.
        QSqlQuery begin(db);
        if (!begin.exec(QStringLiteral("BEGIN TRANSACTION ISOLATION LEVEL REPEATABLE READ READ ONLY")))
            fail(QStringLiteral("无法读取 %1").arg(shown), begin.lastError());
    }
}

// The QSqlDatabase handle lives in an inner block so it is released before removeDatabase, which
// Qt expects to be called with no copies of the connection still in use. Rolling back ends the
// read transaction without writing anything.
SqlMigrationSource::~SqlMigrationSource()
{
    {
        QSqlDatabase db = databaseOf(m_connection);
        if (db.isOpen() && db.driverName() == QLatin1String("QPSQL"))
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        else if (db.isOpen() && db.driverName() == QLatin1String("QSQLITE"))
            db.rollback();
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

// Quotes an identifier the driver's way, so table and column names are used exactly as the source
// spells them.
QString SqlMigrationSource::name(const QString& identifier) const
{
    const QSqlDatabase db = databaseOf(m_connection);
    return db.driver()->escapeIdentifier(identifier, QSqlDriver::TableName);
}

QStringList SqlMigrationSource::tableNames()
{
    return databaseOf(m_connection).tables(QSql::Tables);
}

QStringList SqlMigrationSource::columnNames(const QString& table)
{
    const QSqlRecord record = databaseOf(m_connection).record(table);
    QStringList out;
    for (int i = 0; i < record.count(); ++i)
        out << record.fieldName(i);
    return out;
}

qint64 SqlMigrationSource::rowCount(const QString& table)
{
    QSqlQuery q(databaseOf(m_connection));
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM ") + name(table)) || !q.next())
        fail(QStringLiteral("无法读取数据表“%1”").arg(table), q.lastError());
    return q.value(0).toLongLong();
}

// A missing version table, a failed query or an empty table all give 1; a version that is not an
// integer gives 0.
int SqlMigrationSource::schemaVersion()
{
    const QStringList tables = tableNames();
    QString versionTable;
    for (const QString& t : tables)
        if (t.compare(QLatin1String("SchemaVersion_tab"), Qt::CaseInsensitive) == 0)
            versionTable = t;
    if (versionTable.isEmpty())
        return 1;
    QSqlQuery q(databaseOf(m_connection));
    if (!q.exec(QStringLiteral("SELECT Version FROM ") + name(versionTable)) || !q.next())
        return 1;
    bool ok = false;
    const int version = q.value(0).toInt(&ok);
    return ok ? version : 0;
}

void SqlMigrationSource::readRows(const QString& table, const QStringList& columns, const QString& key,
                                  const std::function<void(const QVariantList&)>& row)
{
    QStringList names;
    for (const QString& c : columns)
        names << name(c);
    const QString select =
        QStringLiteral("SELECT %1 FROM %2").arg(names.join(QStringLiteral(", ")), name(table));
    // keyAt is -1 when key is not among the read columns. Reading then falls back to one unordered
    // query.
    const qsizetype keyAt = columns.indexOf(key);
    QSqlDatabase db = databaseOf(m_connection);
    auto run = [&](QSqlQuery& q, const QString& sql, const QVariantList& values) {
        q.setForwardOnly(true);
        // Amounts come as the database's decimal text, never through a double.
        q.setNumericalPrecisionPolicy(QSql::HighPrecision);
        if (!q.prepare(sql))
            fail(QStringLiteral("无法读取数据表“%1”").arg(table), q.lastError());
        for (const QVariant& v : values)
            q.addBindValue(v);
        if (!q.exec())
            fail(QStringLiteral("无法读取数据表“%1”").arg(table), q.lastError());
    };
    // The same list is refilled for each row, so the callback must copy anything it keeps. When
    // last is given, it records the key of the latest row for the next page.
    auto take = [&](QSqlQuery& q, QVariant* last) {
        qint64 n = 0;
        QVariantList values(columns.size());
        while (q.next()) {
            for (qsizetype i = 0; i < columns.size(); ++i)
                values[i] = q.value(int(i));
            row(values);
            if (last && keyAt >= 0)
                *last = values.at(keyAt);
            ++n;
        }
        // A cursor error ends the loop just as the end of rows does; this check keeps a broken
        // read from passing as a short table.
        if (q.lastError().isValid())
            fail(QStringLiteral("无法读取数据表“%1”").arg(table), q.lastError());
        return n;
    };
    if (!m_pages || keyAt < 0) {
        QSqlQuery q(db);
        run(q, select + (keyAt >= 0 ? QStringLiteral(" ORDER BY ") + name(key) : QString()), {});
        take(q, nullptr);
        return;
    }
    // Keyset pages: a table of a million rows is never held at once.
    QVariant last;
    for (;;) {
        QSqlQuery q(db);
        const QString where = last.isValid() ? QStringLiteral(" WHERE %1 > ?").arg(name(key)) : QString();
        // Each page asks for rows whose key is greater than the previous page's last key. 12000
        // rows are read as pages of 5000, 5000 and 2000, and the short page ends the loop; with
        // exactly 10000 rows, a third, empty page ends it. Every row is read exactly once only
        // when key values are distinct.
        run(q, select + where + QStringLiteral(" ORDER BY %1 LIMIT %2").arg(name(key)).arg(kPageRows),
            last.isValid() ? QVariantList{last} : QVariantList{});
        if (take(q, &last) < kPageRows)
            return;
    }
}

} // namespace dedizo
