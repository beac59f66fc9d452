/*
 * Checks before connecting whether the configured database can be used, and sets up read-only
 * SQLite access. An empty returned string means no problem was found; for a file database,
 * configuredDatabaseProblem goes on to the header check.
 */
#include "core/ConfiguredDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QUrl>

namespace dedizo {

bool isKnownDatabaseType(int dbType)
{
    return dbType == 0 || dbType == 1 || dbType == 2;
}

QString fileDatabaseHeaderProblem(const QString& path)
{
    const QFileInfo info(path);
    // A missing file is not reported here; the connection reports it when it opens.
    if (!info.exists())
        return {};
    const QString name = QDir::toNativeSeparators(info.absoluteFilePath());
    if (info.size() == 0)
        return QStringLiteral("不是本系统的数据库：%1（文件是空的）").arg(name);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {}; // said by the connection, with the system's reason
    // A file shorter than 16 bytes reads fewer bytes and so fails this comparison too.
    if (f.read(16) != QByteArray("SQLite format 3\0", 16))
        return QStringLiteral("不是本系统的数据库：%1（不是数据库文件）").arg(name);
    return {};
}

void setUpReadOnlyFileDatabase(QSqlDatabase& db, const QString& path, const QString& moreOptions)
{
    QString options = QStringLiteral("QSQLITE_OPEN_READONLY");
    if (!moreOptions.isEmpty())
        options += QLatin1Char(';') + moreOptions;
    const QFileInfo file(path);
    // If the folder can be written, or a "-shm" file already exists, the plain path is enough.
    // Otherwise the file is opened as an immutable URI, which needs QSQLITE_OPEN_URI.
    if (QFileInfo(file.absolutePath()).isWritable() || QFileInfo::exists(path + QStringLiteral("-shm"))) {
        db.setDatabaseName(path);
        db.setConnectOptions(options);
        return;
    }
    QUrl uri = QUrl::fromLocalFile(file.absoluteFilePath());
    uri.setQuery(QStringLiteral("immutable=1"));
    db.setDatabaseName(uri.toString(QUrl::FullyEncoded));
    db.setConnectOptions(options + QStringLiteral(";QSQLITE_OPEN_URI"));
}

QString configuredDatabaseProblem(const ConfigManager& config, const CurrentDBInfo& info)
{
    const QString text = config.storedText(Setting::DatabaseType).trimmed();
    bool number = true;
    // Empty text counts as 0 (file database). "abc" sets number to false, and "3" parses but is
    // rejected as unknown.
    const int dbType = text.isEmpty() ? 0 : text.toInt(&number);
    if (!number || !isKnownDatabaseType(dbType))
        return QStringLiteral(
                   "配置文件 %1 中的数据库类型 DBType=%2 无法识别"
                   "（0 为文件数据库，1 为 SQL Server，2 为 PostgreSQL）。请在客户端配置中重新选择数据库。")
            .arg(QDir::toNativeSeparators(config.fileName()), text);
    // Server kinds get no check here.
    if (info.kind == DbKind::File)
        return fileDatabaseHeaderProblem(info.currentDBName);
    return {};
}

} // namespace dedizo
