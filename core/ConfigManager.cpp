/*
 * Reads and writes Config.ini through IniFile, mapping each Setting key by its declared type to
 * the matching Read* or Write* call. Every write result passes through written(), which warns the
 * user once per file. ReadCurrentDBInfo builds, for each database kind, the reach details and a
 * descriptive connection string, with stored passwords unscrambled. The proxy and reader-sync
 * pairs are scrambled on write and unscrambled on read. A process-wide pointer set by setInstance
 * is what instance() returns.
 */
#include "core/ConfigManager.h"

#include "core/Prompts.h"
#include "core/Scramble.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <cstdio>

namespace dedizo {

namespace {
// Not owned; only setInstance changes it.
ConfigManager* g_instance = nullptr;
}

ConfigManager::ConfigManager(const QString& iniPath) : m_file(iniPath)
{
    // IsOem is read once here, so later edits to the file do not change isOEM() for this object.
    m_isOEM = flag(Setting::IsOem);
}

ConfigManager& ConfigManager::instance()
{
    Q_ASSERT(g_instance);
    return *g_instance;
}

bool ConfigManager::written(bool ok) const
{
    if (ok)
        return true;
    // Said once per file: every later setting would fail the same way.
    static QSet<QString> reported;
    // The static set is shared by all ConfigManager objects and keyed by the absolute path. The
    // first failure for a file shows the warning; each later failure for that file only prints to
    // stderr.
    const QString path = QFileInfo(m_file.path()).absoluteFilePath();
    if (!reported.contains(path)) {
        reported.insert(path);
        ShowWarning(QStringLiteral("无法保存设置：配置文件 %1 不能写入（文件或其所在文件夹是只读的）。"
                                   "本次更改的设置将不会保留。")
                        .arg(QDir::toNativeSeparators(path)));
    } else {
        std::fprintf(stderr, "settings not saved: %s\n", qPrintable(path));
    }
    return false;
}

void ConfigManager::setInstance(ConfigManager* manager)
{
    g_instance = manager;
}

QVariant ConfigManager::valueOr(Setting key, const QVariant& fallback, const QString& item) const
{
    const QString section = settingSection(key, item);
    const QString name = settingName(key);
    // The key's declared type picks the reader, and fallback is converted to that type; any other
    // type, such as a date, is read and returned as text.
    switch (settingDefinition(key).type) {
    case QMetaType::Bool:
        return ReadBoolean(section, name, fallback.toBool());
    case QMetaType::Int:
        return ReadInteger(section, name, fallback.toInt());
    case QMetaType::Double:
        return ReadFloat(section, name, fallback.toDouble());
    default:
        return ReadString(section, name, fallback.toString());
    }
}

QString ConfigManager::storedText(Setting key) const
{
    // Read as text with an empty default, so a Bool or Int key comes back exactly as stored; no
    // item is passed.
    return ReadString(settingSection(key), settingName(key), QString());
}

bool ConfigManager::setValue(Setting key, const QVariant& value, const QString& item)
{
    const QString section = settingSection(key, item);
    const QString name = settingName(key);
    // The value is converted to the key's type before writing; for an Int key, QVariant("12") is
    // written as 12, while text that is not a number becomes 0.
    switch (settingDefinition(key).type) {
    case QMetaType::Bool:
        return WriteBoolean(section, name, value.toBool());
    case QMetaType::Int:
        return WriteInteger(section, name, value.toInt());
    case QMetaType::Double:
        return WriteFloat(section, name, value.toDouble());
    default:
        return WriteString(section, name, value.toString());
    }
}

bool ConfigManager::remove(Setting key, const QString& item)
{
    return Delete(settingSection(key, item), settingName(key));
}

CurrentDBInfo ConfigManager::ReadCurrentDBInfo(const QString& appPath)
{
    CurrentDBInfo info;
    const int dbType = number(Setting::DatabaseType);
    // The stored integer picks the kind; anything that is neither SqlServer nor PostgreSql falls
    // through to the file database below.
    info.kind = dbKindFromConfigValue(dbType);
    info.currentDBIsAccess = info.kind == DbKind::File;

    if (info.kind == DbKind::SqlServer) {
        info.user = text(Setting::SqlServerUser);
        info.password = unscramble(text(Setting::SqlServerPassword));
        // Integrated security is added only when both the user and the password are empty.
        const QString security = (!info.user.isEmpty() || !info.password.isEmpty())
                                     ? QString()
                                     : QStringLiteral("Integrated Security = SSPI");
        info.currentDBType = QStringLiteral("Microsoft SQL Server");
        info.currentDBName = text(Setting::SqlServerDatabase);
        info.currentDBServer = text(Setting::SqlServerServer);
        info.connectionString =
            QStringLiteral("Provider = SQLOLEDB.1; Data Source = %1; Initial Catalog = %2; "
                           "User ID = %3; Password = %4; Persist Security Info = True; %5")
                .arg(info.currentDBServer, info.currentDBName, info.user, info.password, security);
        return info;
    }

    if (info.kind == DbKind::PostgreSql) {
        info.user = text(Setting::PostgresUser);
        info.password = unscramble(text(Setting::PostgresPassword));
        info.currentDBType = QStringLiteral("PostgreSQL");
        info.currentDBName = text(Setting::PostgresDatabase);
        info.currentDBServer = text(Setting::PostgresServer);
        info.port = number(Setting::PostgresPort);
        info.pgPasswordSource = pgPasswordSourceFromKey(text(Setting::PostgresPasswordFrom));
        // For every source but Stored, the unscrambled password is dropped.
        if (info.pgPasswordSource != PgPasswordSource::Stored)
            info.password.clear(); // libpq reads the password file or the service itself
        // For a service, the server, port and user are still read into info, but the descriptive
        // string names only the service and the database.
        if (info.pgPasswordSource == PgPasswordSource::Service) {
            info.pgService = text(Setting::PostgresService).trimmed();
            info.connectionString =
                QStringLiteral("Service = %1; Database = %2").arg(info.pgService, info.currentDBName);
            return info;
        }
        info.connectionString =
            QStringLiteral("Server = %1; Port = %2; Database = %3; User ID = %4; Password = %5")
                .arg(info.currentDBServer)
                .arg(info.port)
                .arg(info.currentDBName, info.user,
                     info.pgPasswordSource == PgPasswordSource::PgPass ? QStringLiteral("(~/.pgpass)")
                                                                       : info.password);
        return info;
    }

    info.currentDBType = QStringLiteral("文件数据库");
    QString fileName = text(Setting::FileDatabaseName).trimmed();
    if (fileName.isEmpty())
        fileName = QStringLiteral("DedIzo.DB");
    // A name with no separator is joined to appPath, which ends in a separator; for example,
    // "Library.db" with "C:/App/" gives "C:/App/Library.db". A name with either separator is kept
    // as given.
    const bool bareName = !fileName.contains(QLatin1Char('/')) && !fileName.contains(QLatin1Char('\\'));
    if (bareName)
        fileName = appPath + fileName;
    // The old name is compared case-insensitively after resolving, so a stored "dedizo.mdb"
    // becomes appPath + "DedIzo.DB". The stored name is then removed, so later reads fall back to
    // the default.
    if (fileName.compare(appPath + QStringLiteral("DedIzo.MDB"), Qt::CaseInsensitive) == 0) {
        fileName = appPath + QStringLiteral("DedIzo.DB");
        remove(Setting::FileDatabaseName);
    }
    info.currentDBName = fileName;
    info.connectionString = QStringLiteral("Data Source = %1").arg(fileName);
    return info;
}

ProxyInfo ConfigManager::ReadProxyInfo() const
{
    ProxyInfo p;
    p.server = text(Setting::ProxyServer);
    p.port = number(Setting::ProxyPort);
    p.userName = text(Setting::ProxyUserName);
    // The password is stored scrambled; WriteProxyInfo scrambles it again, so the pair
    // round-trips.
    p.password = unscramble(text(Setting::ProxyPassword));
    return p;
}

void ConfigManager::WriteProxyInfo(const ProxyInfo& info)
{
    // The setValue results are ignored here; a failed write shows up only through written()'s
    // warning.
    setValue(Setting::ProxyServer, info.server);
    setValue(Setting::ProxyPort, info.port);
    setValue(Setting::ProxyUserName, info.userName);
    setValue(Setting::ProxyPassword, scramble(info.password));
}

ReaderSyncParams ConfigManager::ReadReaderSyncParams() const
{
    ReaderSyncParams p;
    // The source text is scrambled like a password, and WriteReaderSyncParams reverses this on
    // save.
    p.dbSrcConnString = unscramble(text(Setting::ReaderSyncSource));
    p.isShowOnStartup = flag(Setting::ReaderSyncShowOnStartup);
    return p;
}

void ConfigManager::WriteReaderSyncParams(const ReaderSyncParams& params)
{
    setValue(Setting::ReaderSyncSource, scramble(params.dbSrcConnString));
    setValue(Setting::ReaderSyncShowOnStartup, params.isShowOnStartup);
}

} // namespace dedizo
