#include "admin/DatabaseRestore.h"

#include "core/DatabaseError.h"
#include "core/FileDatabaseLock.h"
#include "schema/ColumnCatalog.h"
#include "schema/SchemaVersion.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryFile>
#include <QUuid>

namespace dedizo {

namespace {

const QStringList kSideFiles{QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")};

QString notOurs(const QString& file)
{
    return QStringLiteral("文件 %1 不是本系统的数据库备份，不能用来恢复。")
        .arg(QDir::toNativeSeparators(file));
}

// The kind of database a backup file is of, by its first bytes.
enum class BackupKind
{
    Unknown,
    File,      // an SQLite file
    Postgres,  // "pg_dump --format=custom"
    SqlServer, // "BACKUP DATABASE" (Microsoft Tape Format)
};

BackupKind backupKindOf(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return BackupKind::Unknown;
    const QByteArray head = f.read(16);
    if (head == QByteArray("SQLite format 3\0", 16))
        return BackupKind::File;
    if (head.startsWith("PGDMP"))
        return BackupKind::Postgres;
    if (head.startsWith("TAPE"))
        return BackupKind::SqlServer;
    return BackupKind::Unknown;
}

QString kindText(BackupKind kind)
{
    switch (kind) {
    case BackupKind::File:
        return QStringLiteral("文件数据库");
    case BackupKind::Postgres:
        return QStringLiteral("PostgreSQL 数据库");
    case BackupKind::SqlServer:
        return QStringLiteral("SQL Server 数据库");
    case BackupKind::Unknown:
        break;
    }
    return {};
}

// A backup of another kind than the database: says which kind it is.
QString otherKind(const QString& file, BackupKind found, BackupKind current)
{
    return QStringLiteral("文件 %1 是%2的备份，当前数据库是%3，不能用它来恢复。")
        .arg(QDir::toNativeSeparators(file), kindText(found), kindText(current));
}

QString newerBackup(const QString& file, int version)
{
    if (version <= 0)
        return QStringLiteral("备份文件 %1 的数据库结构版本无法识别，不能用来恢复。")
            .arg(QDir::toNativeSeparators(file));
    return QStringLiteral("备份文件 %1 的数据库结构版本是 %2，比本程序能使用的版本 %3 新，不能用来恢复。"
                          "请先把本程序升级到新版本再恢复。")
        .arg(QDir::toNativeSeparators(file))
        .arg(version)
        .arg(currentSchemaVersion());
}

// The first problems an integrity check found and how many there were.
QString damaged(const QString& file, const QStringList& report, bool more)
{
    constexpr int shown = 5;
    QStringList first;
    for (const QString& line : report.mid(0, shown))
        first << (line.size() > 160 ? line.left(160) + QStringLiteral("…") : line);
    return QStringLiteral("备份文件 %1 已损坏，不能用来恢复。共发现 %2%3 处问题，前 %4 处：\r\n%5")
        .arg(QDir::toNativeSeparators(file), more ? QStringLiteral("至少 ") : QString())
        .arg(report.size())
        .arg(first.size())
        .arg(first.join(QStringLiteral("\r\n")));
}

// The names (lower case) of the tables every layout version has: a backup
// of an older layout gets the later ones from the upgrade after the restore.
QSet<QString> libraryTables()
{
    QSet<QString> names;
    for (const TableDef& t : ColumnCatalog::tables())
        if (t.sinceVersion <= 1)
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
    }
    const BackupKind kind = backupKindOf(file);
    if (kind != BackupKind::File)
        return kind == BackupKind::Unknown ? notOurs(file) : otherKind(file, kind, BackupKind::File);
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
            constexpr int limit = 100;
            QStringList report;
            if (q.exec(QStringLiteral("PRAGMA integrity_check(%1)").arg(limit))) {
                while (q.next())
                    report << q.value(0).toString();
            } else {
                report << q.lastError().text();
            }
            if (report != QStringList{QStringLiteral("ok")}) {
                problem = damaged(file, report, report.size() >= limit);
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
    if (problem.isEmpty()) {
        const SchemaCheck check = readFileSchemaState(file);
        if (check.state == SchemaState::NotLibrary)
            problem = notOurs(file);
        else if (check.state == SchemaState::Newer)
            problem = newerBackup(file, check.version);
    }
    return problem;
}

namespace {

// "pg_restore --list": the table names of the backup in lower case, and
// whether the version table's rows are in it.
bool listPostgresBackup(const QString& file, const ConnectParams& params, QSet<QString>* tables,
                        bool* versionRows)
{
    QString error, listing;
    if (!RunPgTool(pgTools().pgRestore, {QStringLiteral("--list"), file}, params, &error, &listing))
        return false;
    // Lines such as "215; 1259 16390 TABLE public books_tab dedizo" and
    // "3412; 0 16390 TABLE DATA public books_tab dedizo".
    *versionRows = false;
    for (const QString& line : listing.split(QLatin1Char('\n'))) {
        const QStringList parts = line.simplified().split(QLatin1Char(' '));
        const int at = parts.indexOf(QStringLiteral("TABLE"));
        if (at <= 0)
            continue;
        if (at + 3 < parts.size() && parts.at(at + 1) == QLatin1String("DATA")) {
            if (parts.at(at + 3).compare(QLatin1String("schemaversion_tab"), Qt::CaseInsensitive) == 0)
                *versionRows = true;
        } else if (at + 2 < parts.size()) {
            tables->insert(parts.at(at + 2).toLower());
        }
    }
    return true;
}

} // namespace

QString CheckPostgresBackup(const QString& file, const ConnectParams& params)
{
    if (!QFileInfo(file).isFile())
        return QStringLiteral("备份文件 %1 不存在。").arg(QDir::toNativeSeparators(file));
    const BackupKind kind = backupKindOf(file);
    if (kind != BackupKind::Postgres && kind != BackupKind::Unknown)
        return otherKind(file, kind, BackupKind::Postgres);
    QSet<QString> present;
    bool versionRows = false;
    if (!listPostgresBackup(file, params, &present, &versionRows) || !missingTables(present).isEmpty())
        return notOurs(file);
    const int version = PostgresBackupSchemaVersion(file, params);
    if (schemaStateOfVersion(version) == SchemaState::Newer)
        return newerBackup(file, version);
    return {};
}

int PostgresBackupSchemaVersion(const QString& file, const ConnectParams& params)
{
    QSet<QString> present;
    bool versionRows = false;
    if (!listPostgresBackup(file, params, &present, &versionRows))
        return 0;
    if (!versionRows)
        return 1;
    // Without a database to restore into, pg_restore prints the statements:
    // "COPY public.schemaversion_tab (version) FROM stdin;", the rows, "\.".
    QString error, script;
    if (!RunPgTool(pgTools().pgRestore,
                   {QStringLiteral("--data-only"), QStringLiteral("--table=schemaversion_tab"),
                    QStringLiteral("--file=-"), file},
                   params, &error, &script))
        return 0;
    const QStringList lines = script.split(QLatin1Char('\n'));
    for (int i = 0; i + 2 < lines.size(); ++i) {
        if (lines.at(i).startsWith(QLatin1String("COPY ")) &&
            lines.at(i + 2).trimmed() == QLatin1String("\\.")) {
            bool number = false;
            const int version = lines.at(i + 1).trimmed().toInt(&number);
            return number ? version : 0;
        }
    }
    return 0;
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

namespace {

// Names end in the date: the oldest copies of replaced databases go first.
void pruneBeforeRestoreCopies(const QString& databaseFile)
{
    const QFileInfo info(databaseFile);
    const QDir dir(info.absolutePath());
    QStringList kept = dir.entryList({info.completeBaseName() + QStringLiteral("-before-restore-*.DB")},
                                     QDir::Files, QDir::Name);
    while (kept.size() > kKeptBeforeRestoreCopies)
        removeWithSideFiles(dir.filePath(kept.takeFirst()));
}

// Puts the replaced database back after a restored one that does not serve.
void putBack(Connection& connection, const QString& databaseFile, const QString& keptFile)
{
    connection.close();
    FileDatabaseLock lock;
    lock.acquire(databaseFile, FileDatabaseLock::Mode::Exclusive, 5000);
    removeWithSideFiles(databaseFile);
    moveWithSideFiles(keptFile, databaseFile);
    lock.release();
    QString again;
    connection.open(&again);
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
    const SchemaCheck schema = readFileSchemaState(backupFile);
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
        putBack(connection, databaseFile, keptFile);
        out.error = QStringLiteral("恢复后的数据库无法连接，已换回恢复前的数据库：%1").arg(reconnectError);
        return out;
    }
    if (schema.state == SchemaState::Older) {
        try {
            upgradeSchema(connection, schema.version);
        } catch (const DatabaseError& e) {
            putBack(connection, databaseFile, keptFile);
            out.error =
                QStringLiteral("备份文件的数据库结构无法从版本 %1 升级到 %2，已换回恢复前的数据库：%3")
                    .arg(schema.version)
                    .arg(currentSchemaVersion())
                    .arg(e.message());
            return out;
        }
    }
    // The replaced database stays beside the new one: a restore of the wrong
    // backup can be undone by restoring it.
    pruneBeforeRestoreCopies(databaseFile);
    out.ok = true;
    out.file = backupFile;
    out.keptFile = keptFile;
    return out;
}

namespace {

// The sessions `pids` on the server of `connection`, one line each.
QStringList describeSessions(Connection& connection, const QList<int>& pids)
{
    QStringList lines;
    for (int pid : pids) {
        QSqlQuery q(connection.database());
        q.prepare(QStringLiteral("SELECT pid, COALESCE(usename, ''), COALESCE(application_name, ''), "
                                 "COALESCE(host(client_addr), ''), COALESCE(state, ''), "
                                 "COALESCE(to_char(xact_start, 'YYYY/MM/DD HH24:MI:SS'), '') "
                                 "FROM pg_stat_activity WHERE pid = ?"));
        q.addBindValue(pid);
        if (!q.exec() || !q.next()) {
            lines << QStringLiteral("进程 %1（已结束）").arg(pid);
            continue;
        }
        QString line = QStringLiteral("进程 %1，用户 %2").arg(q.value(0).toString(), q.value(1).toString());
        if (!q.value(2).toString().isEmpty())
            line += QStringLiteral("，程序 %1").arg(q.value(2).toString());
        line += QStringLiteral("，来自 %1")
                    .arg(q.value(3).toString().isEmpty() ? QStringLiteral("本机") : q.value(3).toString());
        line += QStringLiteral("，状态 %1").arg(q.value(4).toString());
        if (!q.value(5).toString().isEmpty())
            line += QStringLiteral("，事务开始于 %1").arg(q.value(5).toString());
        lines << line;
    }
    return lines;
}

// Watches a running pg_restore (by its application name): once it has waited
// for other sessions' locks longer than the time-out, it is cancelled (its
// single transaction rolls back) and the sessions in its way are noted. The
// restore's own dump sets lock_timeout to 0, so the server cannot do this.
class RestoreLockWatch
{
public:
    RestoreLockWatch(const ConnectParams& params, const QString& applicationName, int timeoutSeconds)
        : m_monitor(params, applicationName + QStringLiteral("-watch")), m_applicationName(applicationName),
          m_timeoutMs(timeoutSeconds * 1000)
    {
        QString error;
        m_monitor.open(&error);
    }

    void poll()
    {
        if (!m_monitor.isOpen() || m_cancelled)
            return;
        QSqlQuery q(m_monitor.database());
        q.prepare(QStringLiteral("SELECT pid, pg_blocking_pids(pid) FROM pg_stat_activity "
                                 "WHERE application_name = ? AND wait_event_type = 'Lock'"));
        q.addBindValue(m_applicationName);
        if (!q.exec() || !q.next()) {
            m_waiting.invalidate();
            return;
        }
        if (!m_waiting.isValid())
            m_waiting.start();
        if (m_waiting.elapsed() < m_timeoutMs)
            return;
        const int pid = q.value(0).toInt();
        const QString blocking = q.value(1).toString(); // "{123,456}"
        for (const QString& p :
             blocking.mid(1, blocking.size() - 2).split(QLatin1Char(','), Qt::SkipEmptyParts))
            m_blockers << p.toInt();
        q.finish();
        m_blockerLines = describeSessions(m_monitor, m_blockers);
        q.prepare(QStringLiteral("SELECT pg_cancel_backend(?)"));
        q.addBindValue(pid);
        m_cancelled = q.exec();
    }

    bool cancelled() const { return m_cancelled; }
    const QStringList& blockers() const { return m_blockerLines; }

private:
    Connection m_monitor;
    QString m_applicationName;
    int m_timeoutMs;
    QElapsedTimer m_waiting;
    bool m_cancelled = false;
    QList<int> m_blockers;
    QStringList m_blockerLines;
};

} // namespace

namespace {

// The tables a layout after `version` added hold what the database had
// before the restore: they go, and the upgrade makes them anew as the
// backup's data would have them (empty). Those referring to others first.
void dropTablesNewerThan(Connection& connection, int version)
{
    const QList<TableDef>& tables = ColumnCatalog::tables();
    inTransaction(connection, [&] {
        for (auto t = tables.crbegin(); t != tables.crend(); ++t)
            if (t->sinceVersion > version && connection.tableExists(t->name))
                connection.execute(QStringLiteral("DROP TABLE ") + t->name);
    });
}

} // namespace

BackupOutcome RestorePostgres(Connection& connection, const QString& backupFile)
{
    BackupOutcome out;
    const ConnectParams params = connection.params();
    out.error = CheckPostgresBackup(backupFile, params);
    if (!out.error.isEmpty())
        return out;
    const int version = PostgresBackupSchemaVersion(backupFile, params);
    connection.close();
    QStringList args{QStringLiteral("--clean"),
                     QStringLiteral("--if-exists"),
                     QStringLiteral("--no-owner"),
                     QStringLiteral("--no-privileges"),
                     QStringLiteral("--single-transaction"),
                     QStringLiteral("--exit-on-error")};
    // The extensions stay as the database has them: the tables a later layout
    // added use their types, so --clean could not drop them (and the backup's
    // tables need nothing else of them).
    QTemporaryFile contents;
    QString listing, listError;
    if (RunPgTool(pgTools().pgRestore, {QStringLiteral("--list"), backupFile}, params, &listError, &listing) &&
        contents.open()) {
        for (const QString& line : listing.split(QLatin1Char('\n')))
            if (!line.simplified().split(QLatin1Char(' ')).contains(QLatin1String("EXTENSION")))
                contents.write(line.toUtf8() + '\n');
        contents.flush();
        args << QStringLiteral("--use-list=") + contents.fileName();
    }
    args << PgConnectionArguments(params) << QStringLiteral("--dbname=") + params.database << backupFile;
    // Another session's open transaction would keep the restore waiting
    // for ever; it gives up after a while, with nothing changed.
    const int timeout = pgTools().restoreLockTimeoutSeconds;
    const QString applicationName =
        QStringLiteral("dedizo-restore-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    bool restored = false;
    QStringList blockers;
    bool gaveUp = false;
    {
        RestoreLockWatch watch(params, applicationName, timeout);
        restored = RunPgTool(pgTools().pgRestore, args, params, &out.error, nullptr, applicationName,
                             [&watch] { watch.poll(); });
        gaveUp = !restored && watch.cancelled();
        blockers = watch.blockers();
    }
    QString reconnectError;
    const bool reconnected = connection.open(&reconnectError);
    if (gaveUp)
        out.error = QStringLiteral("数据库 %1 正被其他会话使用，等待 %2 秒后仍无法恢复，数据库未做任何更改。"
                                   "请先关闭以下会话（包括其他工作站上的本系统），再进行恢复：\r\n%3")
                        .arg(params.database)
                        .arg(timeout)
                        .arg(blockers.join(QStringLiteral("\r\n")));
    if (restored && !reconnected)
        out.error = QStringLiteral("恢复后无法连接数据库：%1").arg(reconnectError);
    out.ok = restored && reconnected;
    if (out.ok) {
        try {
            // A backup without the version table leaves the current one in
            // place: the version is the backup's.
            dropTablesNewerThan(connection, version);
            recordSchemaVersion(connection, version);
            if (schemaStateOfVersion(version) == SchemaState::Older)
                upgradeSchema(connection, version);
        } catch (const DatabaseError& e) {
            out.ok = false;
            out.error = QStringLiteral("数据库已恢复，但其结构无法从版本 %1 升级到 %2：%3")
                            .arg(version)
                            .arg(currentSchemaVersion())
                            .arg(e.message());
        }
    }
    if (out.ok)
        out.file = backupFile;
    return out;
}

} // namespace dedizo
