/*
 * Holds one definition for each setting in a static table and looks definitions up by key. A
 * definition gives the setting's section, its name in the file, its value type and its default.
 * The lookup indexes the table by the key's position in the enumeration and falls back to a search
 * when the entry found there has another key. The section and name helpers build the text used in
 * the settings file from these definitions, filling in the item number for sections that belong to
 * a family.
 */
#include "core/Settings.h"

#include <array>

namespace dedizo {

namespace {

using T = QMetaType::Type;

// Decodes the literal as UTF-8, so a non-ASCII default such as the OEM system name keeps its
// characters. The value is stored as a QString, which matches the QString type its entry declares.
QVariant text(const char* value)
{
    return QString::fromUtf8(value);
}

// In the order of the enumeration.
const std::array<SettingDefinition, 54>& table()
{
    // Built once, on first use, as a function-local static. The array size must equal the number
    // of enumerators (54) so that every key's position is a valid index. With fewer initialisers,
    // the missing entries would be value-initialised: key 0 and null section and name pointers.
    static const std::array<SettingDefinition, 54> settings{{
        {Setting::DatabaseType, "Database", "DBType", T::Int, 0},
        {Setting::FileDatabaseName, "Access", "FileName", T::QString, text("DedIzo.DB")},
        {Setting::SqlServerServer, "SQLServer", "Server", T::QString, text("(local)")},
        {Setting::SqlServerDatabase, "SQLServer", "DBName", T::QString, text("DedIzoDB")},
        {Setting::SqlServerUser, "SQLServer", "User", T::QString, QString()},
        {Setting::SqlServerPassword, "SQLServer", "Password", T::QString, QString()},
        {Setting::PostgresServer, "PostgreSQL", "Server", T::QString, text("localhost")},
        {Setting::PostgresPort, "PostgreSQL", "Port", T::Int, 5432},
        {Setting::PostgresDatabase, "PostgreSQL", "DBName", T::QString, text("DedIzoDB")},
        {Setting::PostgresUser, "PostgreSQL", "User", T::QString, QString()},
        {Setting::PostgresPassword, "PostgreSQL", "Password", T::QString, QString()},
        {Setting::PostgresPasswordFrom, "PostgreSQL", "PasswordFrom", T::QString, QString()},
        {Setting::PostgresService, "PostgreSQL", "Service", T::QString, QString()},
        {Setting::IsOem, "OEM", "IsOEM", T::Bool, false},
        {Setting::OemSystemName, "OEM", "SystemName", T::QString, text("图书馆管理系统")},
        {Setting::OemCorpName, "OEM", "CorpName", T::QString, QString()},
        {Setting::OemPhone, "OEM", "Phone", T::QString, QString()},
        {Setting::OemOfficialWeb, "OEM", "OfficialWeb", T::QString, QString()},
        {Setting::LastUserName, "UI", "LastUserName", T::QString, text("Admin")},
        {Setting::MainNavBar, "UI", "MainNavBar", T::Bool, true},
        {Setting::IsBookDataServer, "UI", "IsBookDataServer", T::Bool, true},
        {Setting::AutoOpenCopyCreator, "UI", "AutoOpenCopyCreator", T::Bool, false},
        {Setting::PictureClipWidth, "PictureClip", "Width", T::Double, 4.2},
        {Setting::PictureClipHeight, "PictureClip", "Height", T::Double, 5.5},
        {Setting::PictureCameraIndex, "PictureClip", "CameraIndex", T::Int, 0},
        {Setting::BackupPath, "Backup", "BackupPath", T::QString, QString()},
        {Setting::BackupReminder, "Backup", "Reminder", T::Bool, false},
        {Setting::BackupReminderCount, "Backup", "ReminderCount", T::Int, 3},
        {Setting::BackupRunningTimes, "Backup", "RunningTimes", T::Int, 0},
        {Setting::ProxyServer, "Proxy", "Server", T::QString, QString()},
        {Setting::ProxyPort, "Proxy", "Port", T::Int, 0},
        {Setting::ProxyUserName, "Proxy", "UserName", T::QString, QString()},
        {Setting::ProxyPassword, "Proxy", "Password", T::QString, QString()},
        {Setting::ReaderSyncSource, "ReaderSync", "DBSrcConnString", T::QString, QString()},
        {Setting::ReaderSyncShowOnStartup, "ReaderSync", "IsShowOnStartup", T::Bool, false},
        // The default host is the gateway's own (KelvGateHostUrl).
        {Setting::KelvGateUrl, "KelvGate", "URL", T::QString, QString()},
        {Setting::KelvGateKey, "KelvGate", "Key", T::QString, QString()},
        {Setting::KelvGateSecret, "KelvGate", "Secret", T::QString, QString()},
        {Setting::EnableLocalCatalogServer, "UI", "EnableLocalCatalogServer", T::Bool, false},
        // Without a stored choice, the catalogue servers take turns by chance (given by the reader).
        {Setting::CatalogServer, "UI", "CatalogServer", T::Int, 0},
        // The hosts' defaults are the spiders' own.
        {Setting::CatalogUcsHost, "Catalog", "UCSHost", T::QString, QString()},
        {Setting::CatalogNlcHost, "Catalog", "NLCHost", T::QString, QString()},
        // A preset target's values are its defaults (given by the reader).
        {Setting::CatalogTargetName, "CatalogTarget%1", "Name", T::QString, QString()},
        {Setting::CatalogTargetAddress, "CatalogTarget%1", "Address", T::QString, QString()},
        {Setting::CatalogTargetSyntax, "CatalogTarget%1", "Syntax", T::QString, QString()},
        {Setting::CatalogTargetCharset, "CatalogTarget%1", "Charset", T::QString, QString()},
        {Setting::CatalogTargetUser, "CatalogTarget%1", "User", T::QString, QString()},
        {Setting::CatalogTargetPassword, "CatalogTarget%1", "Password", T::QString, QString()},
        {Setting::CatalogTargetEnabled, "CatalogTarget%1", "Enabled", T::Bool, false},
        {Setting::CatalogTargetTimeout, "CatalogTarget%1", "Timeout", T::Int, 30},
        {Setting::SlipPrinterKind, "SlipPrinter", "Kind", T::QString, text("None")},
        {Setting::SlipPrinterTarget, "SlipPrinter", "Target", T::QString, text("/dev/usb/lp0")},
        {Setting::SlipPrinterColumns, "SlipPrinter", "Columns", T::Int, 32},
        {Setting::SlipAutomatic, "SlipPrinter", "Automatic", T::Bool, false},
    }};
    return settings;
}

} // namespace

// Returns a reference into the static table, so it stays valid for the whole run.
const SettingDefinition& settingDefinition(Setting key)
{
    // at() checks the bounds, so a key value of 54 or more throws std::out_of_range instead of
    // reading past the table.
    const SettingDefinition& d = table().at(std::size_t(key));
    // Fast path: while the table follows the enumeration's order, the entry at index n is the
    // definition for key n.
    if (d.key == key)
        return d;
    // The table out of the enumeration's order: found the long way (the settings test says so).
    for (const SettingDefinition& other : table())
        if (other.key == key)
            return other;
    // When no entry carries the key, the entry at the key's position is returned.
    return d;
}

// For a family key the item fills "%1", so CatalogTargetName with item "2" gives "CatalogTarget2".
// Sections without "%1" ignore the item, and an empty item on a family key gives "CatalogTarget".
QString settingSection(Setting key, const QString& item)
{
    const QString section = QString::fromLatin1(settingDefinition(key).section);
    return section.contains(QLatin1String("%1")) ? section.arg(item) : section;
}

// Names are decoded as Latin-1; every name in the table is plain ASCII.
QString settingName(Setting key)
{
    return QString::fromLatin1(settingDefinition(key).name);
}

} // namespace dedizo
