/*
 * Implements the backup and restore commands of dedizo-cli. Each command parses its arguments,
 * reads the database that Config.ini names, hands the work to the backup or restore functions and
 * prints their result. Help and success return 0, command-line errors return 2 and failures return
 * 1. Messages go to io.err and results to io.out. Backup takes a file snapshot for the file
 * database and goes through a connection otherwise, then may rotate older backups. Restore refuses
 * SQL Server, and for the file database it checks the backup and asks before replacing anything.
 */
#include "admin/BackupCli.h"

#include "admin/DatabaseBackup.h"
#include "admin/DatabaseRestore.h"
#include "admin/RestoreSummary.h"
#include "core/AppPaths.h"
#include "core/CliArguments.h"
#include "core/CliDatabase.h"
#include "core/DataModule.h"
#include "schema/SchemaVersion.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace dedizo {

namespace {

// The database Config.ini names, or the refusal of an unknown kind or a
// file that is no database.
CurrentDBInfo configuredDatabase(QStringList& args, QString* problem)
{
    // AppPaths::initialise is given args by reference and runs before any option is taken. The
    // later leftover-argument check sees only what remains after it.
    AppPaths::initialise(args);
    cli::ConfiguredDatabase configured = cli::readConfiguredDatabase();
    *problem = configured.problem;
    return configured.info;
}

// Takes "NAME VALUE" from args: -1 when absent, -2 when the value is no
// number from 1.
int takeCount(QStringList& args, const QString& name)
{
    QString text;
    bool present = false;
    // Any failure of takeOption counts as a bad value, the same as a non-number.
    if (!cli::takeOption(args, name, &text, &present))
        return -2;
    if (!present)
        return -1;
    bool ok = false;
    const int value = text.toInt(&ok);
    // For example, "--keep 3" gives 3, while "--keep 0" or "--keep x" gives -2.
    return ok && value >= 1 ? value : -2;
}

} // namespace

int backupCliCommand(const QStringList& arguments, cli::CliStreams& io)
{
    QStringList args = arguments;
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        io.out << "usage: dedizo-cli backup --to DIR [--keep N] [--keep-days N] [--data-dir DIR]\n"
                  "Backs up the database that Config.ini names into DIR (created when missing): the\n"
                  "file database as DedIzo-YYYYMMDD-HHMMSS.DB (taken safely while the program runs,\n"
                  "also from a read-only database), PostgreSQL with pg_dump as\n"
                  "<database>-YYYYMMDD-HHMMSS.dump. Prints the file written.\n"
                  "  --keep N       then removes older backups of the same database beyond the N newest\n"
                  "  --keep-days N  then removes backups of the same database older than N days\n";
        return 0;
    }
    QString problem;
    const CurrentDBInfo info = configuredDatabase(args, &problem);
    const int keep = takeCount(args, QStringLiteral("--keep"));
    const int keepDays = takeCount(args, QStringLiteral("--keep-days"));
    // Command-line errors exit with 2, unlike runtime failures, which exit with 1.
    if (keep == -2 || keepDays == -2) {
        io.err << "backup: --keep and --keep-days need a number from 1\n";
        return 2;
    }
    QString folder;
    bool hasFolder = false;
    if (!cli::takeOption(args, QStringLiteral("--to"), &folder, &hasFolder) || !hasFolder) {
        io.err << "backup: --to DIR is required\n";
        return 2;
    }
    // Every known option has been taken by now, so anything left over is unknown.
    if (!args.isEmpty()) {
        io.err << "backup: unexpected argument '" << args.first() << "'\n";
        return 2;
    }
    if (!problem.isEmpty()) {
        io.err << "backup: " << problem << '\n';
        return 1;
    }
    // The folder is created only when the backup is written on this machine. SQL Server writes
    // into a folder on the server's machine, so that case is left to the folder check alone.
    if (info.kind != DbKind::SqlServer && !folder.trimmed().isEmpty())
        QDir().mkpath(folder.trimmed());
    // CheckBackupFolder trims the text itself, so a folder typed with surrounding spaces still
    // passes once it exists.
    if (const QString refusal = CheckBackupFolder(folder); !refusal.isEmpty()) {
        io.err << "backup: " << refusal << ' ' << folder << '\n';
        return 1;
    }
    BackupOutcome out;
    const QDateTime now = QDateTime::currentDateTime();
    if (info.currentDBIsAccess) {
        // Read only from here: a database the user may only read is backed up too.
        const SchemaCheck schema = readFileSchemaState(info.currentDBName);
        // A file that opens but holds no library is refused before any backup file is written.
        if (schema.state == SchemaState::NotLibrary) {
            io.err << "backup: " << notLibraryDatabaseMessage(info.currentDBName) << '\n';
            return 1;
        }
        out = BackupFileDatabase(info.currentDBName, folder, now);
    } else {
        // PostgreSQL and SQL Server are backed up through a connection of their own, named
        // "cli-backup".
        Connection connection(ConnectParams::fromDBInfo(info), QStringLiteral("cli-backup"));
        QString error;
        if (!connection.open(&error)) {
            io.err << "backup: cannot connect to " << info.currentDBName << ": " << error << '\n';
            return 1;
        }
        // A nightly job must not report success for a database that is no library.
        if (const QString refusal = libraryDatabaseProblem(connection); !refusal.isEmpty()) {
            io.err << "backup: " << refusal << '\n';
            return 1;
        }
        // BackupDatabase throws when a SQL Server BACKUP statement fails. The message becomes an
        // ordinary failure, so the exit code is still 1.
        try {
            out = BackupDatabase(connection, folder, now);
        } catch (const std::exception& e) {
            out.error = QString::fromUtf8(e.what());
        }
    }
    if (!out.ok) {
        io.err << "backup: " << out.error << '\n';
        return 1;
    }
    // The written file is printed first, so a script can take its path from the first line of
    // output.
    io.out << out.file << '\n';
    // An absent option (-1) becomes 0, which RotateBackups treats as no limit. For example, only
    // "--keep-days 30" leads to RotateBackups(file, 0, 30, now).
    if (keep > 0 || keepDays > 0)
        for (const QString& removed : RotateBackups(out.file, std::max(keep, 0), std::max(keepDays, 0), now))
            io.out << "removed " << removed << '\n';
    return 0;
}

namespace {

// Shows the backup beside the current database and asks on the terminal.
bool confirmedOnTerminal(Connection& connection, const QString& file, const QDateTime& now,
                         cli::CliStreams& io)
{
    // The name the replaced database will be kept under. It is shown in the question and is built
    // from the same now that restoreCliCommand later passes to RestoreFileDatabase.
    const QString kept = BeforeRestoreFileName(connection.params().database, now);
    // Any CRLF in the question is turned into LF for the terminal.
    io.out << RestoreQuestion(file, ReadFileBackupSummary(file), ReadDatabaseSummary(connection), kept)
                  .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
           << " [y/N] ";
    // Flushed so the prompt appears before the read blocks.
    io.out.flush();
    const QString answer = io.in.readLine().trimmed().toLower();
    // The answer is trimmed and lowercased, so " Y " and "YES" also confirm. An empty line or end
    // of input counts as no.
    return answer == QLatin1String("y") || answer == QLatin1String("yes") || answer == QStringLiteral("是");
}

} // namespace

int restoreCliCommand(const QStringList& arguments, cli::CliStreams& io)
{
    QStringList args = arguments;
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        io.out << "usage: dedizo-cli restore FILE [--yes] [--data-dir DIR]\n"
                  "Replaces the database that Config.ini names by the backup FILE. The file is\n"
                  "checked first; the file database is refused while any program has it open.\n"
                  "The file database shows the backup's date and counts beside the current ones\n"
                  "and asks first (--yes answers for a script); the replaced database is kept\n"
                  "beside it as DedIzo-before-restore-YYYYMMDD-HHMMSS.DB (the last three).\n";
        return 0;
    }
    QString problem;
    const CurrentDBInfo info = configuredDatabase(args, &problem);
    const bool yes = cli::takeFlag(args, QStringLiteral("--yes"));
    // "--yes" is taken first, and what remains must be exactly the backup file.
    if (args.size() != 1) {
        io.err << "restore: exactly one backup FILE is required\n";
        return 2;
    }
    if (!problem.isEmpty()) {
        io.err << "restore: " << problem << '\n';
        return 1;
    }
    // The path is made absolute against the current directory, so the checks, the messages and the
    // restore all use one full path.
    const QString file = QFileInfo(args.first()).absoluteFilePath();
    // This is refused before any connection is opened.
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
    const QDateTime now = QDateTime::currentDateTime();
    // Only a file database is checked and confirmed here. A PostgreSQL restore goes straight to
    // RestorePostgres without a question.
    if (info.currentDBIsAccess) {
        if (const QString refusal = CheckFileDatabaseBackup(file); !refusal.isEmpty()) {
            io.err << "restore: " << refusal << '\n';
            return 1;
        }
        // "--yes" skips the question. Without it, a script with no terminal input reads no answer
        // and is refused.
        if (!yes && !confirmedOnTerminal(connection, file, now, io)) {
            io.err << "restore: not confirmed, nothing changed (--yes restores without asking)\n";
            return 1;
        }
    }
    const BackupOutcome out = info.currentDBIsAccess ? RestoreFileDatabase(connection, file, now)
                                                     : RestorePostgres(connection, file);
    if (!out.ok) {
        io.err << "restore: " << out.error << '\n';
        return 1;
    }
    io.out << "restored " << info.currentDBName << " from " << file << '\n';
    // Printed only when the restore reports a kept copy.
    if (!out.keptFile.isEmpty())
        io.out << "the replaced database is kept as " << out.keptFile << '\n';
    return 0;
}

} // namespace dedizo
