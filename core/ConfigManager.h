#pragma once

#include "core/DatabaseSettings.h"
#include "core/DbKind.h"
#include "core/IniFile.h"
#include "core/Settings.h"

#include <QString>

namespace dedizo {

// Which database Config.ini names and how to reach it.
struct CurrentDBInfo
{
    QString currentDBType;          // "文件数据库", "Microsoft SQL Server" or "PostgreSQL"
    QString currentDBName;          // database name, or the full path of the file database
    QString currentDBServer;        // empty for the file database
    bool currentDBIsAccess = false; // true for the file database
    QString connectionString;       // descriptive connection string (see ConfigManager)

    DbKind kind = DbKind::File;
    int port = 0;
    QString user;
    QString password; // plain; empty where PostgreSQL takes it from elsewhere
    // PostgreSQL: where the password comes from; a service gives server, port, user
    // and password (pg_service.conf).
    PgPasswordSource pgPasswordSource = PgPasswordSource::Stored;
    QString pgService;
};

struct ProxyInfo
{
    QString server;
    int port = 0;
    QString userName;
    QString password; // plain
};

struct ReaderSyncParams
{
    QString dbSrcConnString; // plain
    bool isShowOnStartup = false;
};

// TConfigManager: the workstation's Config.ini in the program's folder. Every
// read and write goes straight to the file; a missing file or key gives the
// default.
class ConfigManager
{
public:
    explicit ConfigManager(const QString& iniPath);

    // The one instance of the run (created at start-up).
    static ConfigManager& instance();
    static void setInstance(ConfigManager* manager);

    bool isOEM() const { return m_isOEM; }
    QString fileName() const { return m_file.path(); }

    // --- settings by key (core/Settings.h) ---
    // The stored value, or the key's default; `item` names one of a family
    // of sections (a catalogue target's number).
    QVariant value(Setting key, const QString& item = QString()) const
    {
        return valueOr(key, settingDefinition(key).defaultValue, item);
    }
    // The stored value, or `fallback` (a default known only at run time).
    QVariant valueOr(Setting key, const QVariant& fallback, const QString& item = QString()) const;
    bool flag(Setting key) const { return value(key).toBool(); }
    int number(Setting key) const { return value(key).toInt(); }
    double real(Setting key) const { return value(key).toDouble(); }
    QString text(Setting key) const { return value(key).toString(); }
    // The text stored for the key, whatever its type; empty when there is none.
    QString storedText(Setting key) const;
    // Written in the key's type (see the Write* functions).
    bool setValue(Setting key, const QVariant& value, const QString& item = QString());
    bool remove(Setting key, const QString& item = QString());

    // --- by section and name (what the keys are stored as) ---
    bool ReadBoolean(const QString& section, const QString& key, bool def) const
    {
        return m_file.readBoolean(section, key, def);
    }
    int ReadInteger(const QString& section, const QString& key, int def) const
    {
        return m_file.readInteger(section, key, def);
    }
    double ReadFloat(const QString& section, const QString& key, double def) const
    {
        return m_file.readFloat(section, key, def);
    }
    QString ReadString(const QString& section, const QString& key, const QString& def) const
    {
        return m_file.readString(section, key, def);
    }
    // A write that cannot reach the file (a read-only folder or file) is
    // reported to the user once per file and run, and returns false.
    bool WriteBoolean(const QString& section, const QString& key, bool v)
    {
        return written(m_file.writeBoolean(section, key, v));
    }
    bool WriteInteger(const QString& section, const QString& key, int v)
    {
        return written(m_file.writeInteger(section, key, v));
    }
    bool WriteFloat(const QString& section, const QString& key, double v)
    {
        return written(m_file.writeFloat(section, key, v));
    }
    bool WriteString(const QString& section, const QString& key, const QString& v)
    {
        return written(m_file.writeString(section, key, v));
    }
    bool Delete(const QString& section, const QString& key) { return written(m_file.remove(section, key)); }

    // `appPath` is the program's folder with a trailing separator.
    CurrentDBInfo ReadCurrentDBInfo(const QString& appPath);
    ProxyInfo ReadProxyInfo() const;
    void WriteProxyInfo(const ProxyInfo& info);
    ReaderSyncParams ReadReaderSyncParams() const;
    void WriteReaderSyncParams(const ReaderSyncParams& params);

private:
    bool written(bool ok) const;

    IniFile m_file;
    bool m_isOEM = false;
};

} // namespace dedizo
