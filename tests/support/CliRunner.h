#pragma once

#include "core/Connection.h"

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// Running dedizo-cli from tests as a script or a cron job runs it.
namespace dedizo::test {

// What one run gave: the exit code (-1 when the program crashed or did not
// end in time), standard output and standard error.
struct CliRun
{
    int exitCode = -1;
    QString out;
    QString err;

    QStringList lines() const { return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
};

// Waits for a started program (up to `ms`) and reads what it wrote.
inline CliRun finishRun(QProcess& p, int ms = 300000)
{
    CliRun r;
    if (!p.waitForFinished(ms))
        return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Writes `dir`/Config.ini naming the database of `p` (file database or PostgreSQL).
inline bool writeDatabaseConfig(const QString& dir, const ConnectParams& p)
{
    QFile f(dir + QStringLiteral("/Config.ini"));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    if (p.kind == DbKind::File)
        f.write(QStringLiteral("[Database]\nDBType=0\n[Access]\nFileName=%1\n").arg(p.database).toUtf8());
    else
        f.write(QStringLiteral("[Database]\nDBType=2\n[PostgreSQL]\nServer=%1\nPort=%2\nDBName=%3\nUser=%4\n")
                    .arg(p.server)
                    .arg(p.port)
                    .arg(p.database, p.user)
                    .toUtf8());
    return true;
}

// dedizo-cli with a data folder of its own (`--data-dir`, appended to every
// run); each run starts with the words of `command` ("readers", "stocktake").
class Cli
{
public:
    Cli(const QString& program, const QStringList& command = {}) : m_program(program), m_command(command) {}

    QString dataDir() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }
    // The data folder's Config.ini names the database of `p`.
    bool useDatabase(const ConnectParams& p) const { return writeDatabaseConfig(m_dir.path(), p); }

    // Starts a run without waiting for it (a second program running beside the first).
    std::unique_ptr<QProcess> start(const QStringList& args) const
    {
        auto p = std::make_unique<QProcess>();
        p->start(m_program, m_command + args + QStringList{QStringLiteral("--data-dir"), m_dir.path()});
        return p;
    }
    CliRun run(const QStringList& args, int ms = 300000) const
    {
        const std::unique_ptr<QProcess> p = start(args);
        return finishRun(*p, ms);
    }
    // A run's exit code; its output and errors trimmed into `out` and `err` where given.
    int exitCode(const QStringList& args, QString* out = nullptr, QString* err = nullptr,
                 int ms = 120000) const
    {
        const CliRun r = run(args, ms);
        if (out)
            *out = r.out.trimmed();
        if (err)
            *err = r.err.trimmed();
        return r.exitCode;
    }
    // The file database `name` in the data folder, opened for the test's own checks.
    std::unique_ptr<Connection> openFileDatabase(const QString& name = QStringLiteral("DedIzo.DB")) const
    {
        static int opened = 0;
        ConnectParams p;
        p.database = file(name);
        auto c = std::make_unique<Connection>(p, QStringLiteral("cli-check-%1").arg(++opened));
        QString error;
        if (!c->open(&error))
            qFatal("%s", qPrintable(error));
        return c;
    }

private:
    QString m_program;
    QStringList m_command;
    QTemporaryDir m_dir;
};

} // namespace dedizo::test
