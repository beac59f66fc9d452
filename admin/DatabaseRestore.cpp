#include "admin/DatabaseRestore.h"

#include "core/FileDatabaseLock.h"
#include "schema/ColumnCatalog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace dedizo {

namespace {

const QStringList kSideFiles{QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")};

QString notOurs(const QString& file)
{
    return QStringLiteral("文件 %1 不是本系统的数据库备份，不能用来恢复。")
        .arg(QDir::toNativeSeparators(file));
}

// The library's table names in lower case.
QSet<QString> libraryTables()
{
    QSet<QString> names;
    for (const TableDef& t : ColumnCatalog::tables())
        names.insert(t.name.toLower());
    return names;
}

QString missingTables(const QSet<QString>& present)
{
    QStringList missing;
    for (const QString& t : libraryTables())
        if (!present.contains(t))
            missing << t;
    missing.sort();
    return missing.join(QStringLiteral(", "));
}

} // namespace

QString CheckFileDatabaseBackup(const QString& file)
{
    const QFileInfo info(file);
    if (!info.isFile())
        return QStringLiteral("备份文件 %1 不存在。").arg(QDir::toNativeSeparators(file));
    {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return QStringLiteral("无法读取备份文件 %1：%2")
                .arg(QDir::toNativeSeparators(file), f.errorString());
        if (f.read(16) != QByteArray("SQLite format 3\0", 16))
            return notOurs(file);
    }
    QString problem;
    const QString name = QStringLiteral("restore-check-") + QUuid::createUuid().toString(QUuid::Id128);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open()) {
            problem = QStringLiteral("备份文件 %1 无法打开：%2")
                          .arg(QDir::toNativeSeparators(file), db.lastError().text());
        } else {
            QSqlQuery q(db);
            QStringList report;
            if (q.exec(QStringLiteral("PRAGMA integrity_check"))) {
                while (q.next())
                    report << q.value(0).toString();
            } else {
                report << q.lastError().text();
            }
            if (report != QStringList{QStringLiteral("ok")}) {
                problem =
                    QStringLiteral("备份文件 %1 已损坏，不能用来恢复：\r\n%2")
                        .arg(QDir::toNativeSeparators(file), report.mid(0, 5).join(QStringLiteral("\r\n")));
            } else {
                QSet<QString> present;
                q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
                while (q.next())
                    present.insert(q.value(0).toString().toLower());
                if (!missingTables(present).isEmpty())
                    problem = notOurs(file);
            }
            q.finish();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return problem;
}

QString CheckPostgresBackup(const QString& file, const ConnectParams& params)
{
    if (!QFileInfo(file).isFile())
        return QStringLiteral("备份文件 %1 不存在。").arg(QDir::toNativeSeparators(file));
    QString error, listing;
    if (!RunPgTool(pgTools().pgRestore, {QStringLiteral("--list"), file}, params, &error, &listing))
        return notOurs(file);
    QSet<QString> present;
    // Lines such as "215; 1259 16390 TABLE public books_tab dedizo".
    for (const QString& line : listing.split(QLatin1Char('\n'))) {
        const QStringList parts = line.simplified().split(QLatin1Char(' '));
        const int at = parts.indexOf(QStringLiteral("TABLE"));
        if (at > 0 && at + 2 < parts.size())
            present.insert(parts.at(at + 2).toLower());
    }
    return missingTables(present).isEmpty() ? QString() : notOurs(file);
}

QString BeforeRestoreFileName(const QString& databaseFile, const QDateTime& now)
{
    const QFileInfo info(databaseFile);
    return info.absolutePath() + QLatin1Char('/') + info.completeBaseName() +
           QStringLiteral("-before-restore") + BackupSuffix(now) + QStringLiteral(".DB");
}

namespace {

void moveWithSideFiles(const QString& from, const QString& to)
{
    QFile::rename(from, to);
    for (const QString& side : kSideFiles)
        if (QFileInfo::exists(from + side))
            QFile::rename(from + side, to + side);
}

void removeWithSideFiles(const QString& file)
{
    QFile::remove(file);
    for (const QString& side : kSideFiles)
        QFile::remove(file + side);
}

// Puts `backupFile` in the place of `databaseFile`; the caller holds the
// exclusive lock. The replaced file is moved to `keptFile`.
bool replaceFile(const QString& databaseFile, const QString& backupFile, const QString& keptFile,
                 QString* error)
{
    const QString incoming = databaseFile + QStringLiteral(".restoring");
    QFile::remove(incoming);
    if (!QFile::copy(backupFile, incoming) || QFileInfo(incoming).size() != QFileInfo(backupFile).size()) {
        *error = QStringLiteral("无法复制备份文件到数据库文件夹（磁盘已满或没有写入权限？）。");
        QFile::remove(incoming);
        return false;
    }
    if (QFileInfo::exists(keptFile)) {
        *error = QStringLiteral("文件 %1 已存在，请稍后再恢复。").arg(QDir::toNativeSeparators(keptFile));
        QFile::remove(incoming);
        return false;
    }
    // A journal left beside the old file belongs to the old file: it goes
    // with it, so it can never be played into the restored data.
    moveWithSideFiles(databaseFile, keptFile);
    if (!QFile::rename(incoming, databaseFile)) {
        *error = QStringLiteral("无法替换数据库文件 %1。").arg(QDir::toNativeSeparators(databaseFile));
        QFile::remove(incoming);
        moveWithSideFiles(keptFile, databaseFile);
        return false;
    }
    return true;
}

} // namespace

BackupOutcome RestoreFileDatabase(Connection& connection, const QString& backupFile, const QDateTime& now)
{
    BackupOutcome out;
    const QString databaseFile = connection.params().database;
    out.error = CheckFileDatabaseBackup(backupFile);
    if (!out.error.isEmpty())
        return out;
    if (QFileInfo(backupFile).canonicalFilePath() == QFileInfo(databaseFile).canonicalFilePath()) {
        out.error = QStringLiteral("所选文件就是当前的数据库文件，不能用来恢复。");
        return out;
    }
    const QString keptFile = BeforeRestoreFileName(databaseFile, now);
    connection.close();
    QString reconnectError;
    {
        FileDatabaseLock lock;
        if (!lock.acquire(databaseFile, FileDatabaseLock::Mode::Exclusive, 2000)) {
            out.error = QStringLiteral("数据库正被其他程序使用，无法恢复。请先关闭其他使用此数据库的程序"
                                       "（包括其他工作站上的本系统），再进行恢复。");
            connection.open(&reconnectError);
            return out;
        }
        if (!replaceFile(databaseFile, backupFile, keptFile, &out.error)) {
            lock.release();
            connection.open(&reconnectError);
            return out;
        }
    }
    if (!connection.open(&reconnectError)) {
        // The restored file does not serve: the replaced one goes back.
        connection.close();
        FileDatabaseLock lock;
        lock.acquire(databaseFile, FileDatabaseLock::Mode::Exclusive, 5000);
        removeWithSideFiles(databaseFile);
        moveWithSideFiles(keptFile, databaseFile);
        lock.release();
        QString again;
        connection.open(&again);
        out.error = QStringLiteral("恢复后的数据库无法连接，已换回恢复前的数据库：%1").arg(reconnectError);
        return out;
    }
    removeWithSideFiles(keptFile);
    out.ok = true;
    out.file = backupFile;
    return out;
}

BackupOutcome RestorePostgres(Connection& connection, const QString& backupFile)
{
    BackupOutcome out;
    const ConnectParams params = connection.params();
    out.error = CheckPostgresBackup(backupFile, params);
    if (!out.error.isEmpty())
        return out;
    connection.close();
    QStringList args{QStringLiteral("--clean"),
                     QStringLiteral("--if-exists"),
                     QStringLiteral("--no-owner"),
                     QStringLiteral("--no-privileges"),
                     QStringLiteral("--single-transaction"),
                     QStringLiteral("--exit-on-error")};
    args << PgConnectionArguments(params) << QStringLiteral("--dbname=") + params.database << backupFile;
    const bool restored = RunPgTool(pgTools().pgRestore, args, params, &out.error);
    QString reconnectError;
    const bool reconnected = connection.open(&reconnectError);
    if (restored && !reconnected)
        out.error = QStringLiteral("恢复后无法连接数据库：%1").arg(reconnectError);
    out.ok = restored && reconnected;
    if (out.ok)
        out.file = backupFile;
    return out;
}

} // namespace dedizo
