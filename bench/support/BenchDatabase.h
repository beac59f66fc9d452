#pragma once

#include "core/BulkRows.h"
#include "core/DataModule.h"
#include "schema/ColumnCatalog.h"
#include "schema/SchemaInstaller.h"
#include "schema/SchemaVersion.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

namespace dedizo::bench {

// A new database made the main connection: a file database in a temporary
// folder, or a new PostgreSQL database on the server named by `server`
// ("host=...;port=...;user=..." as the tests' DEDIZO_TEST_PG), dropped at the end.
// Exits the benchmark with a message when it cannot be created.
//
// With DEDIZO_BENCH_REUSE=DIR and a name (the constructor with `fill`), the
// database is made and filled once and kept for later runs: the file
// DIR/dedizo_bench_<name>_v<layout version>.DB, on the server the database
// dedizo_bench_<name>_v<layout version>. It gets that name only once filled
// and analysed, so a fill cut short is made again by the next run.
class BenchDatabase
{
public:
    using Fill = std::function<void(Connection&)>;

    BenchDatabase() : BenchDatabase(DbKind::File) {}
    explicit BenchDatabase(DbKind kind, const QString& server = QString()) { make(kind, server, QString()); }
    // A database holding what `fill` writes; `name` says what that is (kind
    // and size), for the kept database's name.
    BenchDatabase(DbKind kind, const QString& server, const QString& name, const Fill& fill)
    {
        const QString dir = qEnvironmentVariable("DEDIZO_BENCH_REUSE");
        if (dir.isEmpty()) {
            make(kind, server, QString());
            fill(connection());
            analyse(connection());
            return;
        }
        m_keep = true;
        const QString kept = QStringLiteral("dedizo_bench_%1_v%2").arg(name).arg(currentSchemaVersion());
        QString error;
        if (kind == DbKind::File) {
            QDir().mkpath(dir);
            const QString file = QDir(dir).filePath(kept + QStringLiteral(".DB"));
            if (QFile::exists(file)) {
                m_params.kind = DbKind::File;
                m_params.database = file;
                m_reused = true;
                if (!m_module.connectTo(m_params, &error))
                    fail(error);
                return;
            }
            const QString part = file + QStringLiteral(".part");
            QFile::remove(part);
            make(kind, server, part);
            fill(connection());
            analyse(connection());
            connection().close();
            if (!QFile::rename(part, file))
                fail(QStringLiteral("cannot name %1").arg(file));
            QFile::remove(part + QStringLiteral(".lock"));
            m_params.database = file;
        } else {
            readServer(server);
            if (serverHas(kept)) {
                m_params.kind = DbKind::PostgreSql;
                m_params.database = m_pgDatabase = kept;
                m_reused = true;
                if (!m_module.connectTo(m_params, &error))
                    fail(error);
                return;
            }
            const QString part = kept + QStringLiteral("_part");
            onServer(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(part));
            make(kind, server, part);
            fill(connection());
            analyse(connection());
            connection().close();
            onServer(QStringLiteral("ALTER DATABASE %1 RENAME TO %2").arg(part, kept));
            m_params.database = m_pgDatabase = kept;
        }
        if (!m_module.connectTo(m_params, &error))
            fail(error);
    }
    // Whether the database was kept from an earlier run (not filled by this one).
    bool reused() const { return m_reused; }

    // Runs `work` (which writes many rows into `tables`) with the tables'
    // indexes, search indexes and search triggers set aside, and makes them
    // again over the whole tables afterwards: one sorted build instead of an
    // entry per row. The load settings of the kind are in force meanwhile.
    static void withoutIndexes(Connection& c, const QStringList& tables, const std::function<void()>& work)
    {
        QStringList drop, create, rebuild;
        const QString list =
            QStringLiteral("'") + tables.join(QStringLiteral("','")).toLower() + QStringLiteral("'");
        if (c.isFileDatabase()) {
            QSqlQuery q = c.select(
                QStringLiteral("SELECT type, name, sql FROM sqlite_master WHERE type IN "
                               "('index', 'trigger') AND sql IS NOT NULL AND (type = 'index' OR name LIKE "
                               "'%_search_%') AND "
                               "lower(tbl_name) IN (%1)")
                    .arg(list));
            while (q.next()) {
                drop << QStringLiteral("DROP %1 %2").arg(q.value(0).toString(), q.value(1).toString());
                create << q.value(2).toString();
            }
            for (const QString& t : tables)
                if (c.tableExists(ColumnCatalog::searchTableName(t)))
                    rebuild << QStringLiteral("INSERT INTO %1 (%1) VALUES ('rebuild')")
                                   .arg(ColumnCatalog::searchTableName(t));
        } else {
            QSqlQuery q =
                c.select(QStringLiteral(
                             "SELECT indexname, indexdef FROM pg_indexes WHERE lower(tablename) IN (%1) AND "
                             "indexname NOT IN (SELECT conname FROM pg_constraint)")
                             .arg(list));
            while (q.next()) {
                drop << QStringLiteral("DROP INDEX %1").arg(q.value(0).toString());
                create << q.value(1).toString();
            }
            c.execute(QStringLiteral("SET maintenance_work_mem = '512MB'"));
        }
        BulkLoadSettings settings(c, true);
        inTransaction(c, [&] {
            for (const QString& s : drop)
                c.execute(s);
            work();
            for (const QString& s : create + rebuild)
                c.execute(s);
        });
    }
    ~BenchDatabase()
    {
        m_module.connection().close();
        if (m_keep)
            return;
        // DEDIZO_BENCH_KEEP=1 leaves the databases for a look at their plans.
        if (qEnvironmentVariableIntValue("DEDIZO_BENCH_KEEP") == 1) {
            m_dir.setAutoRemove(false);
            std::fprintf(stderr, "kept %s\n", qPrintable(m_params.database));
            return;
        }
        if (m_pgDatabase.isEmpty())
            return;
        onServer(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_pgDatabase));
    }
    Connection& connection() { return m_module.connection(); }
    const ConnectParams& params() const { return m_params; }
    // psql's connection string for the same database.
    QString psqlConnInfo() const
    {
        QString s = QStringLiteral("host=%1 port=%2 dbname=%3")
                        .arg(m_params.server)
                        .arg(m_params.port)
                        .arg(m_pgDatabase);
        if (!m_params.user.isEmpty())
            s += QStringLiteral(" user=") + m_params.user;
        return s;
    }

private:
    [[noreturn]] static void fail(const QString& error)
    {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        std::exit(1);
    }

    // A new database: the file `name` (else one in a temporary folder), or on
    // the server the database `name` (else one named by the time).
    void make(DbKind kind, const QString& server, const QString& name)
    {
        QString error;
        if (kind == DbKind::File) {
            m_params.kind = DbKind::File;
            m_params.database = name.isEmpty() ? m_dir.filePath(QStringLiteral("DedIzo.DB")) : name;
            if (!SchemaInstaller::createFileDatabase(m_params.database, &error))
                fail(error);
        } else {
            readServer(server);
            m_pgDatabase = name.isEmpty()
                               ? QStringLiteral("dedizo_bench_%1").arg(QDateTime::currentMSecsSinceEpoch())
                               : name;
            onServer(QStringLiteral("CREATE DATABASE ") + m_pgDatabase);
            m_params.database = m_pgDatabase;
            Connection c(m_params, QStringLiteral("bench-install"));
            if (!c.open(&error) || !SchemaInstaller::install(c, &error))
                fail(error);
        }
        if (!m_module.connectTo(m_params, &error))
            fail(error);
    }
    void readServer(const QString& server)
    {
        m_params.kind = DbKind::PostgreSql;
        for (const QString& part : server.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString k = part.section(QLatin1Char('='), 0, 0).trimmed();
            const QString v = part.section(QLatin1Char('='), 1).trimmed();
            if (k == QLatin1String("host"))
                m_params.server = v;
            else if (k == QLatin1String("port"))
                m_params.port = v.toInt();
            else if (k == QLatin1String("user"))
                m_params.user = v;
            else if (k == QLatin1String("password"))
                m_params.password = v;
        }
    }
    // Runs `sql` on the server's maintenance database.
    void onServer(const QString& sql)
    {
        ConnectParams admin = m_params;
        admin.database = QStringLiteral("postgres");
        Connection c(admin, QStringLiteral("bench-admin"));
        QString error;
        if (!c.open(&error))
            fail(error);
        c.execute(sql);
    }
    bool serverHas(const QString& database)
    {
        ConnectParams admin = m_params;
        admin.database = QStringLiteral("postgres");
        Connection c(admin, QStringLiteral("bench-admin"));
        QString error;
        if (!c.open(&error))
            fail(error);
        return c.scalar(QStringLiteral("SELECT COUNT(*) FROM pg_database WHERE datname = '%1'").arg(database))
                   .toInt() > 0;
    }
    // Statistics gathered and, on the server, the visibility map set, as a
    // library's database at rest has them.
    static void analyse(Connection& c)
    {
        c.execute(c.isFileDatabase() ? QStringLiteral("ANALYZE") : QStringLiteral("VACUUM ANALYZE"));
    }

    QTemporaryDir m_dir;
    ConnectParams m_params;
    QString m_pgDatabase;
    bool m_keep = false;
    bool m_reused = false;
    DataModule m_module;
};

} // namespace dedizo::bench
