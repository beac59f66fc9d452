/*
 * Writes backups of the configured database, one way for each kind: a SQLite snapshot through
 * VACUUM INTO, pg_dump for PostgreSQL, and a BACKUP statement that SQL Server runs itself. File
 * and PostgreSQL backups are written under a partial name, synced, and then renamed to name,
 * suffix and extension, and they never replace an existing file. RunPgTool runs the PostgreSQL
 * client programs whose names pgTools holds. After a backup, RotateBackups prunes older backups of
 * the same database by count and by age.
 */
#include "admin/DatabaseBackup.h"

#include "core/ConfiguredDatabase.h"
#include "core/FileDatabaseLock.h"
#include "core/SqlDialect.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUuid>

#include <unistd.h>

namespace dedizo {

QString BackupSuffix(const QDateTime& now)
{
    // The suffix goes down to seconds, so two backups of one database within the same second get
    // the same name, and targetFree refuses the second.
    return now.toString(QStringLiteral("-yyyyMMdd-HHmmss"));
}

QString WithTrailingSeparator(const QString& folder)
{
    if (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        return folder;
    // A backslash anywhere, or a drive letter's colon, marks a Windows path. "C:\Bak" and "D:" get
    // "\", while "/srv/bak" gets "/".
    const bool windows =
        folder.contains(QLatin1Char('\\')) || (folder.size() >= 2 && folder.at(1) == QLatin1Char(':'));
    return folder + (windows ? QLatin1Char('\\') : QLatin1Char('/'));
}

QString CheckBackupFolder(const QString& folder)
{
    const QString trimmed = folder.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("请选择或输入数据库备份文件夹。");
    // The trimmed text is checked, matching the trimmed folder that the backup functions use.
    if (!QFileInfo(trimmed).isDir())
        return QStringLiteral("您设置的数据库备份文件夹不存在。");
    return {};
}

QString SqlServerBackupStatement(const QString& database, const QString& folder, const QString& suffix)
{
    // For example, database Lib and folder E:\Bak give "BACKUP DATABASE Lib TO
    // DISK='E:\Bak\Lib<suffix>.BAK'". Both names are inserted as they are.
    return QStringLiteral("BACKUP DATABASE ") + database + QStringLiteral(" TO DISK='") +
           WithTrailingSeparator(folder) + database + suffix + QStringLiteral(".BAK'");
}

PgTools& pgTools()
{
    // One instance serves the whole process, so a change to it applies to every later backup and
    // restore.
    static PgTools tools;
    return tools;
}

QStringList PgConnectionArguments(const ConnectParams& params)
{
    QStringList args;
    // A service gives server, port and user (RunPgTool names it in PGSERVICE).
    if (!params.service.isEmpty())
        return {QStringLiteral("--no-password")};
    // Without a service, an empty server means localhost and a port of 0 or less means 5432.
    args << QStringLiteral("--host")
         << (params.server.isEmpty() ? QStringLiteral("localhost") : params.server);
    args << QStringLiteral("--port") << QString::number(params.port > 0 ? params.port : 5432);
    if (!params.user.isEmpty())
        args << QStringLiteral("--username") << params.user;
    // "--no-password" makes the tool fail instead of prompting, since nobody answers a prompt from
    // this process.
    args << QStringLiteral("--no-password");
    return args;
}

QString PgToolFailureMessage(const QString& program, bool started, const QString& errorOutput)
{
    // Only the program's file name is shown, for example "pg_dump" for "/usr/bin/pg_dump".
    const QString name = QFileInfo(program).fileName();
    if (!started)
        return QStringLiteral("找不到 PostgreSQL 客户端程序 %1，请安装 postgresql-client 软件包。").arg(name);
    if (errorOutput.contains(QLatin1String("server version mismatch"))) {
        // Captures the server's version first and the client's second from the mismatch message.
        // When the text does not match, the shorter message without numbers is used.
        static const QRegularExpression versions(
            QStringLiteral("server version:\\s*([0-9.]+)[^;\\n]*;\\s*\\S+ version:\\s*([0-9.]+)"));
        const QRegularExpressionMatch m = versions.match(errorOutput);
        if (m.hasMatch())
            return QStringLiteral("数据库服务器的版本（PostgreSQL %1）比本机的 %2（%3）新，无法备份。"
                                  "请在本机安装与服务器相同或更新版本的 postgresql-client。")
                .arg(m.captured(1), name, m.captured(2));
        return QStringLiteral("数据库服务器的版本比本机的 %1 新，无法备份。"
                              "请在本机安装与服务器相同或更新版本的 postgresql-client。")
            .arg(name);
    }
    // Any other failure shows the tool's name and its trimmed error output.
    return QStringLiteral("%1 执行失败：\r\n%2").arg(name, errorOutput.trimmed());
}

bool RunPgTool(const QString& program, const QStringList& arguments, const ConnectParams& params,
               QString* error, QString* output, const QString& applicationName,
               const std::function<void()>& whileRunning)
{
    // A name containing '/' is taken as a path, and a bare name is looked up on PATH. An empty or
    // non-executable result is reported as not started.
    const QString path =
        program.contains(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program);
    if (path.isEmpty() || !QFileInfo(path).isExecutable()) {
        *error = PgToolFailureMessage(program, false, {});
        return false;
    }
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!params.password.isEmpty())
        env.insert(QStringLiteral("PGPASSWORD"), params.password);
    if (!params.service.isEmpty())
        env.insert(QStringLiteral("PGSERVICE"), params.service);
    // A five-second connection timeout, so an unreachable server fails quickly instead of stalling
    // the backup.
    env.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("5"));
    if (!applicationName.isEmpty())
        env.insert(QStringLiteral("PGAPPNAME"), applicationName);
    process.setProcessEnvironment(env);
    process.start(path, arguments);
    if (!process.waitForStarted()) {
        *error = PgToolFailureMessage(program, false, {});
        return false;
    }
    // Stdin is closed at once, so a tool that reads input sees its end instead of waiting.
    process.closeWriteChannel();
    // Waits in 250 ms steps and calls whileRunning between them. Without a callback it simply
    // keeps waiting until the process ends.
    while (process.state() != QProcess::NotRunning && !process.waitForFinished(250))
        if (whileRunning)
            whileRunning();
    const QString stdErr = QString::fromUtf8(process.readAllStandardError());
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput());
    // A crash or a nonzero exit code counts as failure, and the message is built from the standard
    // error text.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = PgToolFailureMessage(program, true, stdErr);
        return false;
    }
    return true;
}

namespace {

// A backup is written under "<name>.partial-<random>" and renamed when complete, so
// a backup that is stopped half-way (power cut, kill -9) never leaves a file
// under a backup's name. The rename never replaces an existing backup.
QString partialName(const QString& target)
{
    // Eight hex characters from a fresh UUID are appended, so two backups running at once write to
    // different partial files.
    return target + QStringLiteral(".partial-") + QUuid::createUuid().toString(QUuid::Id128).left(8);
}

bool targetFree(const QString& target, QString* error)
{
    // A check made before writing. finish checks again when the rename fails.
    if (!QFileInfo::exists(target))
        return true;
    *error = QStringLiteral("备份文件 %1 已存在，未覆盖。请稍后再备份。").arg(target);
    return false;
}

bool syncFile(const QString& path)
{
    QFile file(path);
    // Returns false when the file cannot be opened or fsync fails. finish goes on either way.
    if (!file.open(QIODevice::ReadWrite))
        return false;
    return ::fsync(file.handle()) == 0;
}

// Syncs the finished file and gives it its name (never over another file).
bool finish(const QString& partial, const QString& target, QString* error)
{
    // Synced before the rename, so the final name is given to data already flushed.
    syncFile(partial);
    // QFile::rename does not overwrite an existing file, so a backup made meanwhile under the same
    // name stays intact.
    if (QFile::rename(partial, target))
        return true;
    // The partial file is removed on any failed rename, and the error then says whether the target
    // name was taken.
    QFile::remove(partial);
    if (!targetFree(target, error))
        return false;
    *error = QStringLiteral("无法创建备份文件 %1。").arg(target);
    return false;
}

} // namespace

BackupOutcome BackupFileDatabase(const QString& databaseFile, const QString& folder, const QDateTime& now)
{
    BackupOutcome out;
    // For example, /data/DedIzo.DB with folder /bak gives /bak/DedIzo<suffix>.DB, because
    // completeBaseName keeps everything before the last dot.
    const QString target = WithTrailingSeparator(folder.trimmed()) +
                           QFileInfo(databaseFile).completeBaseName() + BackupSuffix(now) +
                           QStringLiteral(".DB");
    if (!QFileInfo::exists(databaseFile)) {
        out.error = QStringLiteral("数据库文件不存在：%1").arg(databaseFile);
        return out;
    }
    if (!targetFree(target, &out.error))
        return out;
    const QString partial = partialName(target);
    // A read-only connection of its own: the backup never runs inside a
    // transaction of the program's main connection, and a database the
    // user may only read (a read-only file or folder) is backed up as well.
    // The shared lock keeps a restore from replacing the file meanwhile.
    FileDatabaseLock inUse;
    inUse.acquire(databaseFile, FileDatabaseLock::Mode::Shared, 5000);
    // Each call gets a unique connection name, so backups at the same time never share or replace
    // a Qt connection.
    const QString name = QStringLiteral("backup-") + QUuid::createUuid().toString(QUuid::Id128);
    {
        QSqlDatabase source = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        // The snapshot waits for a moment between other programs' commits;
        // give them time rather than fail a backup on a busy desk.
        setUpReadOnlyFileDatabase(source, databaseFile, QStringLiteral("QSQLITE_BUSY_TIMEOUT=60000"));
        if (!source.open()) {
            out.error = QStringLiteral("无法打开数据库 %1：%2").arg(databaseFile, source.lastError().text());
        } else {
            QSqlQuery q(source);
            // VACUUM INTO writes a complete copy of the database into the partial path.
            if (!q.exec(QStringLiteral("VACUUM INTO ") + SqlDialect::quote(partial)))
                out.error = QStringLiteral("数据库备份失败：%1").arg(q.lastError().text());
            q.finish();
        }
        source.close();
    }
    // Called only after the block has closed, because Qt requires that no QSqlDatabase handle for
    // the name is still alive.
    QSqlDatabase::removeDatabase(name);
    // Released before sync and rename, since the snapshot is already complete on disk.
    inUse.release();
    if (!out.error.isEmpty()) {
        // A failed snapshot leaves no partial file behind.
        QFile::remove(partial);
        return out;
    }
    if (!finish(partial, target, &out.error))
        return out;
    out.ok = true;
    out.file = target;
    return out;
}

BackupOutcome BackupPostgres(const ConnectParams& params, const QString& folder, const QDateTime& now)
{
    BackupOutcome out;
    const QString target = WithTrailingSeparator(folder.trimmed()) + params.database + BackupSuffix(now) +
                           QStringLiteral(".dump");
    if (!targetFree(target, &out.error))
        return out;
    const QString partial = partialName(target);
    // The custom format is the input pg_restore reads, and "--file" writes straight to the partial
    // name.
    QStringList args{QStringLiteral("--format=custom"), QStringLiteral("--file=") + partial};
    args << PgConnectionArguments(params) << QStringLiteral("--dbname=") + params.database;
    if (!RunPgTool(pgTools().pgDump, args, params, &out.error)) {
        QFile::remove(partial);
        return out;
    }
    if (!finish(partial, target, &out.error))
        return out;
    out.ok = true;
    out.file = target;
    return out;
}

QStringList RotateBackups(const QString& newest, int keep, int keepDays, const QDateTime& now)
{
    // Matches "<name>-<8 digits>-<6 digits>.<ext>" and captures the name, the date part and the
    // extension with its dot.
    static const QRegularExpression dated(QStringLiteral("^(.*)-(\\d{8}-\\d{6})(\\.[^.]+)$"));
    const QFileInfo info(newest);
    const QRegularExpressionMatch own = dated.match(info.fileName());
    // If the newest file does not fit that pattern, nothing is removed.
    if (!own.hasMatch())
        return {};
    // The name and extension are escaped so dots in them match literally. Only files with the same
    // name and extension take part.
    const QRegularExpression sameDatabase(
        QStringLiteral("^%1-(\\d{8}-\\d{6})%2$")
            .arg(QRegularExpression::escape(own.captured(1)), QRegularExpression::escape(own.captured(3))));
    QDir dir = info.absoluteDir();
    // Newest first: the date in the name sorts as text.
    QStringList backups;
    // Sorted by name, descending. With a shared prefix and fixed-width digits, that puts the
    // newest first.
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name | QDir::Reversed))
        if (sameDatabase.match(name).hasMatch())
            backups << name;
    QStringList removed;
    // i counts every matching file, the newest included. So keep=2 over three backups, newest
    // first, removes only the third one (i=2).
    for (int i = 0; i < backups.size(); ++i) {
        if (backups.at(i) == info.fileName())
            continue;
        const QDateTime taken = QDateTime::fromString(sameDatabase.match(backups.at(i)).captured(1),
                                                      QStringLiteral("yyyyMMdd-HHmmss"));
        const bool beyondCount = keep > 0 && i >= keep;
        // A date that fails to parse never counts as too old. For example, keepDays=30 removes
        // files dated earlier than now minus 30 days.
        const bool tooOld = keepDays > 0 && taken.isValid() && taken < now.addDays(-keepDays);
        // Only files that were actually removed are reported.
        if ((beyondCount || tooOld) && dir.remove(backups.at(i)))
            removed << dir.filePath(backups.at(i));
    }
    return removed;
}

BackupOutcome BackupDatabase(Connection& connection, const QString& folder, const QDateTime& now)
{
    const ConnectParams& params = connection.params();
    switch (params.kind) {
    case DbKind::File:
        return BackupFileDatabase(params.database, folder, now);
    case DbKind::PostgreSql:
        return BackupPostgres(params, folder, now);
    case DbKind::SqlServer:
        break;
    }
    BackupOutcome out;
    const QString suffix = BackupSuffix(now);
    // A failed statement throws out of this function. Otherwise the reported file path is built by
    // the same rule as the statement and lies on the server's disk.
    connection.execute(SqlServerBackupStatement(params.database, folder.trimmed(), suffix));
    out.ok = true;
    out.file = WithTrailingSeparator(folder.trimmed()) + params.database + suffix + QStringLiteral(".BAK");
    return out;
}

} // namespace dedizo
