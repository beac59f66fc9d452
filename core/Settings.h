#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>

namespace dedizo {

// Every setting of Config.ini the program reads or writes. The table in
// Settings.cpp gives each its section, its name in the file, its type and its
// default; callers name the key. Stored files rely on the sections and names:
// they never change.
enum class Setting
{
    // Which database, and how to reach it
    DatabaseType,
    FileDatabaseName,
    SqlServerServer,
    SqlServerDatabase,
    SqlServerUser,
    SqlServerPassword, // scrambled
    PostgresServer,
    PostgresPort,
    PostgresDatabase,
    PostgresUser,
    PostgresPassword, // scrambled
    PostgresPasswordFrom, // Config (the stored password), PgPass or Service
    PostgresService,
                      // A partner's own edition
    IsOem,
    OemSystemName,
    OemCorpName,
    OemPhone,
    OemOfficialWeb,
    // The windows
    LastUserName,
    MainNavBar,
    IsBookDataServer,
    AutoOpenCopyCreator,
    PictureClipWidth,
    PictureClipHeight,
    PictureCameraIndex,
    // Backups
    BackupPath,
    BackupReminder,
    BackupReminderCount,
    BackupRunningTimes,
    // The network
    ProxyServer,
    ProxyPort,
    ProxyUserName,
    ProxyPassword,    // scrambled
    ReaderSyncSource, // scrambled
    ReaderSyncShowOnStartup,
    KelvGateUrl,
    KelvGateKey,    // scrambled
    KelvGateSecret, // scrambled
                    // Catalogue downloads; the targets have one section each ("CatalogTarget1", ...)
    EnableLocalCatalogServer,
    CatalogServer,
    CatalogUcsHost,
    CatalogNlcHost,
    CatalogTargetName,
    CatalogTargetAddress,
    CatalogTargetSyntax,
    CatalogTargetCharset,
    CatalogTargetUser,
    CatalogTargetPassword, // scrambled
    CatalogTargetEnabled,
    CatalogTargetTimeout,
    // The desk's loan slips: the receipt printer and when it prints
    SlipPrinterKind,    // None, Device (ESC/POS to a device file), Queue (CUPS raw queue), System
    SlipPrinterTarget,  // the device file, the queue, or the system printer's name (empty: the default)
    SlipPrinterColumns, // characters a line: 32 on 58 mm paper, 48 on 80 mm
    SlipAutomatic,      // a slip for the last reader when the next reader comes
};

struct SettingDefinition
{
    Setting key;
    const char* section; // "%1" stands for the item of a family of sections
    const char* name;
    QMetaType::Type type; // Bool, Int, Double or QString
    QVariant defaultValue;
};

const SettingDefinition& settingDefinition(Setting key);
// The key's section; `item` names one of a family of sections (a target's number).
QString settingSection(Setting key, const QString& item = QString());
QString settingName(Setting key);

} // namespace dedizo
