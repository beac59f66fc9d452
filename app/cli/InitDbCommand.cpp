/*
 * Checks and prepares the configured database. fileDatabaseWriteProblem tells whether a file
 * database and its folder take writes, and ensureFileDatabase uses it before creating a missing
 * file. initDbCommand runs the same file steps without that write check, returns once it has
 * created a new file, and otherwise connects and installs the schema into the existing file or
 * server database.
 */
#include "app/cli/InitDbCommand.h"

#include "core/AppPaths.h"
#include "core/ConfigManager.h"
#include "core/ConfiguredDatabase.h"
#include "core/Connection.h"
#include "core/DataModule.h"
#include "schema/SchemaInstaller.h"

#include <QDir>
#include <QFileInfo>

namespace dedizo {

QString fileDatabaseWriteProblem(const QString& path, const std::function<bool(const QString&)>& writable)
{
    // An empty `writable` falls back to QFileInfo, so a caller can answer for paths without
    // touching the file system.
    const auto canWrite = [&](const QString& p) {
        return writable ? writable(p) : QFileInfo(p).isWritable();
    };
    const QFileInfo file(path);
    const QString name = QDir::toNativeSeparators(file.absoluteFilePath());
    // A file that does not exist yet is no problem here; only its folder then has to be writable.
    if (file.exists() && !canWrite(file.absoluteFilePath()))
        return QStringLiteral("数据库文件 %1 是只读的，无法保存任何数据。\n"
                              "请让管理员给予写入权限，或在客户端配置中选择可写的位置。")
            .arg(name);
    // The database writes its journal beside the file.
    const QString folder = file.absolutePath();
    // The folder is checked even when the file itself is writable.
    if (!canWrite(folder))
        return QStringLiteral("数据库文件 %1 所在的文件夹 %2 是只读的，无法保存任何数据。\n"
                              "请让管理员给予写入权限，或在客户端配置中选择可写的位置。")
            .arg(name, QDir::toNativeSeparators(folder));
    return {};
}

bool ensureFileDatabase(const QString& appPath, QString* error)
{
    ConfigManager config(appPath + QStringLiteral("Config.ini"));
    const CurrentDBInfo info = config.ReadCurrentDBInfo(appPath);
    // Any database that is not a file database returns true at once; nothing is created or checked
    // for it here.
    if (!info.currentDBIsAccess)
        return true;
    // Called before the write and existence checks, so both of them see the path as it is after
    // this call.
    migrateOldFileDatabaseName(appPath);
    const QString problem = fileDatabaseWriteProblem(info.currentDBName);
    if (!problem.isEmpty()) {
        // `error` may be null; the failure is then reported only by the return value.
        if (error)
            *error = problem;
        return false;
    }
    // An existing, writable file is left as it is; its tables are not looked at here.
    if (QFileInfo::exists(info.currentDBName))
        return true;
    return SchemaInstaller::createFileDatabase(info.currentDBName, error);
}

int initDbCommand(const QStringList& arguments, cli::CliStreams& io)
{
    QStringList args = arguments;
    // Help is looked for anywhere in the arguments, before AppPaths handles them.
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        io.out << "usage: dedizo-cli init-db [--data-dir DIR]\n"
                  "Creates the library tables and shipped data in the database that Config.ini names.\n";
        return 0;
    }
    AppPaths::initialise(args);
    // Whatever AppPaths::initialise leaves in `args` counts as unexpected; exit code 2 marks a
    // usage error, as for an unknown command.
    if (!args.isEmpty()) {
        io.err << "init-db: unexpected argument '" << args.first() << "'\n";
        return 2;
    }
    const QString appPath = AppPaths::appPath();
    ConfigManager config(appPath + QStringLiteral("Config.ini"));
    const CurrentDBInfo info = config.ReadCurrentDBInfo(appPath);
    QString error;
    // An unusable configuration stops the command before any file is created or connected to.
    if (const QString problem = configuredDatabaseProblem(config, info); !problem.isEmpty()) {
        io.err << "init-db: " << problem << '\n';
        return 1;
    }
    if (info.currentDBIsAccess) {
        migrateOldFileDatabaseName(appPath);
        // A newly created file database returns here without the install below; an existing file
        // falls through to connect and install, as a server database does.
        if (!QFileInfo::exists(info.currentDBName)) {
            if (!SchemaInstaller::createFileDatabase(info.currentDBName, &error)) {
                io.err << "init-db: " << error << '\n';
                return 1;
            }
            io.out << "created " << info.currentDBType << ' ' << info.currentDBName << '\n';
            return 0;
        }
    }
    Connection connection(ConnectParams::fromDBInfo(info), QStringLiteral("init-db"));
    if (!connection.open(&error)) {
        io.err << "init-db: cannot connect to " << info.currentDBName << ": " << error << '\n';
        return 1;
    }
    if (!SchemaInstaller::install(connection, &error)) {
        io.err << "init-db: " << error << '\n';
        return 1;
    }
    io.out << "created the library tables in " << info.currentDBType << ' ' << info.currentDBName << '\n';
    return 0;
}

} // namespace dedizo
