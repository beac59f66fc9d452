#pragma once

#include "core/DataModule.h"
#include "schema/SchemaInstaller.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <cstdio>

namespace dedizo::bench {

// A new database made the main connection: a file database in a temporary
// folder, or a new PostgreSQL database on the server named by `server`
// ("host=...;port=...;user=..." as the tests' DEDIZO_TEST_PG), dropped at the end.
// Exits the benchmark with a message when it cannot be created.
class BenchDatabase
{
public:
    BenchDatabase() : BenchDatabase(DbKind::File) {}
    explicit BenchDatabase(DbKind kind, const QString& server = QString())
    {
        QString error;
        if (kind == DbKind::File) {
            m_params.kind = DbKind::File;
            m_params.database = m_dir.filePath(QStringLiteral("DedIzo.DB"));
            if (!SchemaInstaller::createFileDatabase(m_params.database, &error))
                fail(error);
        } else {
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
            m_pgDatabase = QStringLiteral("dedizo_bench_%1").arg(QDateTime::currentMSecsSinceEpoch());
            {
                ConnectParams admin = m_params;
                admin.database = QStringLiteral("postgres");
                Connection c(admin, QStringLiteral("bench-admin"));
                if (!c.open(&error))
                    fail(error);
                c.execute(QStringLiteral("CREATE DATABASE ") + m_pgDatabase);
            }
            m_params.database = m_pgDatabase;
            Connection c(m_params, QStringLiteral("bench-install"));
            if (!c.open(&error) || !SchemaInstaller::install(c, &error))
                fail(error);
        }
        if (!m_module.connectTo(m_params, &error))
            fail(error);
    }
    ~BenchDatabase()
    {
        m_module.connection().close();
        // DEDIZO_BENCH_KEEP=1 leaves the databases for a look at their plans.
        if (qEnvironmentVariableIntValue("DEDIZO_BENCH_KEEP") == 1) {
            m_dir.setAutoRemove(false);
            std::fprintf(stderr, "kept %s\n", qPrintable(m_params.database));
            return;
        }
        if (m_pgDatabase.isEmpty())
            return;
        ConnectParams admin = m_params;
        admin.database = QStringLiteral("postgres");
        Connection c(admin, QStringLiteral("bench-admin-drop"));
        QString error;
        if (c.open(&error))
            c.execute(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_pgDatabase));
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

    QTemporaryDir m_dir;
    ConnectParams m_params;
    QString m_pgDatabase;
    DataModule m_module;
};

} // namespace dedizo::bench
