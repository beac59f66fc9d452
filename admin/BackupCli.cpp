#include "admin/BackupCli.h"

#include "admin/DatabaseBackup.h"
#include "admin/DatabaseRestore.h"
#include "core/AppPaths.h"
#include "core/ConfigManager.h"
#include "core/DataModule.h"

#include <QDateTime>
#include <QFileInfo>

namespace dedizo {

namespace {

CurrentDBInfo configuredDatabase(QStringList& args)
{
    AppPaths::initialise(args);
    const QString appPath = AppPaths::appPath();
    ConfigManager config(appPath + QStringLiteral("Config.ini"));
    const CurrentDBInfo info = config.ReadCurrentDBInfo(appPath);
    if (info.currentDBIsAccess)
        migrateOldFileDatabaseName(appPath);
    return info;
}

} // namespace

int backupCliCommand(const QStringList& arguments, cli::CliStreams& io)
{
    QStringList args = arguments;
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        io.out << "usage: dedizo-cli backup --to DIR [--data-dir DIR]\n"
                  "Backs up the database that Config.ini names into DIR: the file database as\n"
                  "DedIzo-YYYYMMDD-HHMMSS.DB (taken safely while the program runs), PostgreSQL\n"
                  "with pg_dump as <database>-YYYYMMDD-HHMMSS.dump. Prints the file written.\n";
        return 0;
    }
    const CurrentDBInfo info = configuredDatabase(args);
    const int to = args.indexOf(QStringLiteral("--to"));
    if (to < 0 || to + 1 >= args.size()) {
        io.err << "backup: --to DIR is required\n";
        return 2;
    }
    const QString folder = args.at(to + 1);
    args.remove(to, 2);
    if (!args.isEmpty()) {
        io.err << "backup: unexpected argument '" << args.first() << "'\n";
        return 2;
    }
    if (const QString refusal = CheckBackupFolder(folder); !refusal.isEmpty()) {
        io.err << "backup: " << refusal << ' ' << folder << '\n';
        return 1;
    }
    Connection connection(ConnectParams::fromDBInfo(info), QStringLiteral("cli-backup"));
    QString error;
    if (!connection.open(&error)) {
        io.err << "backup: cannot connect to " << info.currentDBName << ": " << error << '\n';
        return 1;
    }
    BackupOutcome out;
    try {
        out = BackupDatabase(connection, folder, QDateTime::currentDateTime());
    } catch (const std::exception& e) {
        out.error = QString::fromUtf8(e.what());
    }
    if (!out.ok) {
        io.err << "backup: " << out.error << '\n';
        return 1;
    }
    io.out << out.file << '\n';
    return 0;
}

int restoreCliCommand(const QStringList& arguments, cli::CliStreams& io)
{
    QStringList args = arguments;
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        io.out << "usage: dedizo-cli restore FILE [--data-dir DIR]\n"
                  "Replaces the database that Config.ini names by the backup FILE. The file is\n"
                  "checked first; the file database is refused while any program has it open.\n";
        return 0;
    }
    const CurrentDBInfo info = configuredDatabase(args);
    if (args.size() != 1) {
        io.err << "restore: exactly one backup FILE is required\n";
        return 2;
    }
    const QString file = QFileInfo(args.first()).absoluteFilePath();
    if (info.kind == DbKind::SqlServer) {
        io.err << "restore: SQL Server databases are restored on the server\n";
        return 1;
    }
    Connection connection(ConnectParams::fromDBInfo(info), QStringLiteral("cli-restore"));
    QString error;
    if (!connection.open(&error)) {
        io.err << "restore: cannot connect to " << info.currentDBName << ": " << error << '\n';
        return 1;
    }
    const BackupOutcome out = info.currentDBIsAccess
                                  ? RestoreFileDatabase(connection, file, QDateTime::currentDateTime())
                                  : RestorePostgres(connection, file);
    if (!out.ok) {
        io.err << "restore: " << out.error << '\n';
        return 1;
    }
    io.out << "restored " << info.currentDBName << " from " << file << '\n';
    return 0;
}

} // namespace dedizo
