/*
 * Tests the configuration layer on temporary files. It covers IniFile reads and writes by section
 * and key, and the owner-only permissions its writes leave. It covers tolerance of broken files
 * and repeated byte-order marks, and the scramble and unscramble pair used for stored passwords.
 * It also covers the database description that ConfigManager::ReadCurrentDBInfo derives, the
 * renaming of the old file database, and the Setting table that ties each key to a section, name
 * and default. Most tests write a Config.ini by hand first, then read it back through
 * ConfigManager or IniFile and compare with fixed expectations.
 */
#include "core/ConfigManager.h"
#include "core/ConfiguredDatabase.h"
#include "core/DataModule.h"
#include "core/IniFile.h"
#include "core/Scramble.h"
#include "core/Settings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace dedizo;

class TestConfig : public QObject
{
    Q_OBJECT

    QString readFile(const QString& path)
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }

private Q_SLOTS:
    void missingFileGivesDefaultsAndWritingCreatesIt()
    {
        QTemporaryDir dir;
        IniFile ini(dir.filePath(QStringLiteral("Config.ini")));
        QCOMPARE(ini.readInteger(QStringLiteral("Database"), QStringLiteral("DBType"), 0), 0);
        QCOMPARE(
            ini.readString(QStringLiteral("UI"), QStringLiteral("LastUserName"), QStringLiteral("Admin")),
            QStringLiteral("Admin"));
        QVERIFY(ini.readBoolean(QStringLiteral("UI"), QStringLiteral("MainNavBar"), true));
        // Reading defaults must not create the file; only the first write below does.
        QVERIFY(!QFile::exists(ini.path()));

        QVERIFY(ini.writeBoolean(QStringLiteral("UI"), QStringLiteral("MainNavBar"), false));
        QVERIFY(
            ini.writeString(QStringLiteral("UI"), QStringLiteral("LastUserName"), QStringLiteral("张三")));
        QVERIFY(ini.writeBoolean(QStringLiteral("Backup"), QStringLiteral("Reminder"), true));
        const QString text = readFile(ini.path());
        // Booleans are stored as the digits 0 and 1, which other readers of the file rely on.
        QVERIFY(text.contains(QStringLiteral("MainNavBar=0")));
        QVERIFY(text.contains(QStringLiteral("Reminder=1")));
        // Another reader of the same file sees the writes at once.
        IniFile other(ini.path());
        // The section and key are given in lower case here, so lookups must ignore case and still
        // find the value written as UI/MainNavBar.
        QVERIFY(!other.readBoolean(QStringLiteral("ui"), QStringLiteral("mainnavbar"), true));
        QCOMPARE(other.readString(QStringLiteral("UI"), QStringLiteral("LastUserName"), {}),
                 QStringLiteral("张三"));
        QVERIFY(other.remove(QStringLiteral("UI"), QStringLiteral("LastUserName")));
        // The removal made through the second object must show in the first at once, so reads
        // cannot come from a copy taken before the removal.
        QVERIFY(!ini.contains(QStringLiteral("UI"), QStringLiteral("LastUserName")));
        QVERIFY(!ini.readBoolean(QStringLiteral("UI"), QStringLiteral("MainNavBar"), true));
    }

    // Config.ini may hold passwords: whoever wrote it, only its owner reads it.
    void writtenOwnerOnly()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Config.ini"));
        IniFile ini(path);
        QVERIFY(ini.writeString(QStringLiteral("PostgreSQL"), QStringLiteral("User"), QStringLiteral("lib")));
        // Owner execute is left out of both masks, so the check only requires owner read and
        // write, with every group and other bit cleared.
        const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                            QFileDevice::WriteOther | QFileDevice::ExeGroup | QFileDevice::ExeOther;
        QCOMPARE(QFile::permissions(path) & (ownerOnly | others), ownerOnly);
        // A file another tool left readable by all becomes owner-only at the next write.
        QVERIFY(QFile::setPermissions(path, ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        QVERIFY(
            ini.writeString(QStringLiteral("PostgreSQL"), QStringLiteral("Password"), QStringLiteral("x")));
        QCOMPARE(QFile::permissions(path) & (ownerOnly | others), ownerOnly);
    }

    void unknownDatabaseTypeIsRefused_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("refused");
        // A null value means no Config.ini at all. The accepted rows are that case plus 0, 1 and
        // 2, while any other number, a negative one or text must be refused.
        QTest::newRow("none") << QString() << false;
        QTest::newRow("file database") << "0" << false;
        QTest::newRow("sql server") << "1" << false;
        QTest::newRow("postgresql") << "2" << false;
        QTest::newRow("99") << "99" << true;
        QTest::newRow("-1") << "-1" << true;
        QTest::newRow("3") << "3" << true;
        QTest::newRow("text") << "pg" << true;
    }
    void unknownDatabaseTypeIsRefused()
    {
        QFETCH(QString, value);
        QFETCH(bool, refused);
        QTemporaryDir dir;
        const QString app = dir.path() + QLatin1Char('/');
        // isNull rather than isEmpty separates the no-file row from a written value.
        if (!value.isNull()) {
            QFile f(app + QStringLiteral("Config.ini"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QStringLiteral("[Database]\nDBType=%1\n").arg(value).toUtf8());
        }
        ConfigManager cfg(app + QStringLiteral("Config.ini"));
        // configuredDatabaseProblem returns empty text when the setting is acceptable. A refusal
        // must quote the stored DBType value and name what 2 stands for.
        const QString problem = configuredDatabaseProblem(cfg, cfg.ReadCurrentDBInfo(app));
        QCOMPARE(!problem.isEmpty(), refused);
        if (refused) {
            QVERIFY2(problem.contains(QStringLiteral("DBType=%1 无法识别").arg(value)), qPrintable(problem));
            QVERIFY(problem.contains(QStringLiteral("2 为 PostgreSQL")));
        }
    }

    void garbageValuesFallBackToDefaults()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Config.ini"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file holds several kinds of broken input. There is a BOM, CRLF line ends, and a line
        // without an equals sign. There are numbers with trailing letters and a lone dash as port.
        // There is a password that is not base64 and one that is base64 but not a scrambled value.
        // Finally there are control bytes and invalid UTF-8 in a last key and value. Each read
        // below must still fall back to its default.
        f.write(
            "\xEF\xBB\xBF[Database]\r\nDBType=abc\r\nno equals sign here\r\n[Backup]\r\nReminderCount=7x\r\n"
            "[PictureClip]\r\nWidth=wide\r\n[SQLServer]\r\nPassword=%%%not "
            "base64\r\n[Proxy]\r\nPassword=QUJD\r\n"
            "Port=-\r\n\x01\x02garbage=\xff\xfe\r\n");
        f.close();
        ConfigManager cfg(path);
        QCOMPARE(cfg.ReadInteger(QStringLiteral("Database"), QStringLiteral("DBType"), 0), 0);
        // The value 7x is not read as 7: a partly numeric value counts as unreadable and gives the
        // default of 3. In the same way, the port "-" gives 0 below.
        QCOMPARE(cfg.ReadInteger(QStringLiteral("Backup"), QStringLiteral("ReminderCount"), 3), 3);
        QCOMPARE(cfg.ReadFloat(QStringLiteral("PictureClip"), QStringLiteral("Width"), 4.2), 4.2);
        const ProxyInfo proxy = cfg.ReadProxyInfo();
        QCOMPARE(proxy.password, QString()); // "ABC" decodes but is no scrambled value
        QCOMPARE(proxy.port, 0);
        const CurrentDBInfo info = cfg.ReadCurrentDBInfo(dir.path() + QLatin1Char('/'));
        // DBType=abc reads as 0, so ReadCurrentDBInfo falls back to the file database.
        QVERIFY(info.currentDBIsAccess);
    }

    // Found by fuzzing: a file beginning with several byte-order marks read its first
    // section only after a write had dropped two of them, so writing one key changed others.
    void severalByteOrderMarks()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Config.ini"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("\xEF\xBB\xBF").repeated(4) +
                "[Database]\r\nDBType=2\r\n[PostgreSQL]\r\nPort=5433\r\n");
        f.close();
        ConfigManager cfg(path);
        QCOMPARE(cfg.ReadInteger(QStringLiteral("Database"), QStringLiteral("DBType"), 0), 2);
        // Each pass writes an unrelated key, which rewrites the file, and then rereads both
        // existing keys. If any rewrite handled the leading marks differently, a value would
        // change.
        for (int i = 0; i < 3; ++i) {
            QVERIFY(cfg.WriteString(QStringLiteral("Other"), QStringLiteral("Key"), QString::number(i)));
            QCOMPARE(cfg.ReadInteger(QStringLiteral("Database"), QStringLiteral("DBType"), 0), 2);
            QCOMPARE(cfg.ReadInteger(QStringLiteral("PostgreSQL"), QStringLiteral("Port"), 0), 5433);
        }
    }

    void scrambleRoundTrips_data()
    {
        QTest::addColumn<QString>("plain");
        QTest::newRow("one character") << QStringLiteral("x");
        QTest::newRow("password") << QStringLiteral("s3cret!");
        QTest::newRow("chinese") << QStringLiteral("图书馆密码");
        // Characters outside the basic plane are surrogate pairs in a QString and must round trip
        // as whole characters.
        QTest::newRow("outside the BMP") << QStringLiteral("a😀b𠀀");
        // This value contains = and ;, which both INI lines and connection strings treat as
        // separators.
        QTest::newRow("connection string")
            << QStringLiteral("Provider=SQLOLEDB.1;Data Source=srv;Password=a=b;");
        // Leading and trailing blanks must be kept, not trimmed.
        QTest::newRow("blanks kept") << QStringLiteral("  two  ");
    }
    void scrambleRoundTrips()
    {
        QFETCH(QString, plain);
        const QString stored = scramble(plain);
        QVERIFY(stored != plain);
        // A line break in the stored form would split the one-line INI value.
        QVERIFY(!stored.contains(QLatin1Char('\n')));
        QCOMPARE(unscramble(stored), plain);
    }

    void emptyAndBrokenScrambledValues()
    {
        QCOMPARE(scramble(QString()), QString());
        QCOMPARE(unscramble(QString()), QString());
        // Every kind of bad input gives empty text rather than a partial result.
        QCOMPARE(unscramble(QStringLiteral("!!!")), QString());
        QCOMPARE(unscramble(QStringLiteral("QUJD")), QString());     // too short
        QCOMPARE(unscramble(QStringLiteral("//79/v8=")), QString()); // not UTF-8
        QString tampered = scramble(QStringLiteral("secret"));
        tampered.chop(4);
        // A scrambled value with its last four characters cut off is rejected as a whole.
        QCOMPARE(unscramble(tampered), QString());
    }

    void currentDbInfo_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("connectionEnd");
        QTest::newRow("no config") << QString() << QStringLiteral("文件数据库")
                                   << QStringLiteral("@DedIzo.DB") << QString() << QString();
        QTest::newRow("bare file name")
            << QStringLiteral("[Access]\nFileName= Lib.DB \n") << QStringLiteral("文件数据库")
            << QStringLiteral("@Lib.DB") << QString() << QString();
        QTest::newRow("absolute path kept")
            << QStringLiteral("[Access]\nFileName=/srv/lib/My.DB\n") << QStringLiteral("文件数据库")
            << QStringLiteral("/srv/lib/My.DB") << QString() << QString();
        QTest::newRow("relative path kept")
            << QStringLiteral("[Access]\nFileName=data/My.DB\n") << QStringLiteral("文件数据库")
            << QStringLiteral("data/My.DB") << QString() << QString();
        QTest::newRow("sql server, windows login")
            << QStringLiteral("[Database]\nDBType=1\n") << QStringLiteral("Microsoft SQL Server")
            << QStringLiteral("DedIzoDB") << QStringLiteral("(local)")
            << QStringLiteral(
                   "User ID = ; Password = ; Persist Security Info = True; Integrated Security = SSPI");
        // DBType=5 still gives a SQL Server description, so ReadCurrentDBInfo itself does not
        // refuse unknown numbers; that check belongs to configuredDatabaseProblem, as tested
        // above.
        QTest::newRow("sql server, user")
            << QStringLiteral("[Database]\nDBType=5\n[SQLServer]\nUser=sa\nServer=lib\n")
            << QStringLiteral("Microsoft SQL Server") << QStringLiteral("DedIzoDB") << QStringLiteral("lib")
            << QStringLiteral("User ID = sa; Password = ; Persist Security Info = True; ");
        // The PostgreSQL defaults are server localhost, port 5432, database DedIzoDB, and an empty
        // user and password.
        QTest::newRow("postgresql defaults")
            << QStringLiteral("[Database]\nDBType=2\n") << QStringLiteral("PostgreSQL")
            << QStringLiteral("DedIzoDB") << QStringLiteral("localhost")
            << QStringLiteral("Port = 5432; Database = DedIzoDB; User ID = ; Password = ");
    }
    void currentDbInfo()
    {
        QFETCH(QString, ini);
        QFETCH(QString, type);
        QFETCH(QString, name);
        QFETCH(QString, server);
        QFETCH(QString, connectionEnd);
        QTemporaryDir dir;
        const QString app = dir.path() + QLatin1Char('/');
        if (!ini.isEmpty()) {
            QFile f(app + QStringLiteral("Config.ini"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(ini.toUtf8());
        }
        ConfigManager cfg(app + QStringLiteral("Config.ini"));
        const CurrentDBInfo info = cfg.ReadCurrentDBInfo(app);
        QCOMPARE(info.currentDBType, type);
        // An expected name starting with @ means the application folder plus the rest. For
        // example, " Lib.DB " is trimmed and becomes app + "Lib.DB". A name with a folder part,
        // absolute or relative, must come back as written.
        QCOMPARE(info.currentDBName, name.startsWith(QLatin1Char('@')) ? app + name.mid(1) : name);
        QCOMPARE(info.currentDBServer, server);
        // currentDBIsAccess must agree with the type text in every row.
        QCOMPARE(info.currentDBIsAccess, type == QStringLiteral("文件数据库"));
        // Only the tail of the connection string is fixed; whatever comes before it is not
        // checked.
        if (!connectionEnd.isEmpty())
            QVERIFY2(info.connectionString.endsWith(connectionEnd), qPrintable(info.connectionString));
    }

    void scrambledServerPasswordIsRead()
    {
        QTemporaryDir dir;
        ConfigManager cfg(dir.filePath(QStringLiteral("Config.ini")));
        cfg.WriteInteger(QStringLiteral("Database"), QStringLiteral("DBType"), 1);
        cfg.WriteString(QStringLiteral("SQLServer"), QStringLiteral("Password"),
                        scramble(QStringLiteral("pw;1")));
        const CurrentDBInfo info = cfg.ReadCurrentDBInfo(dir.path() + QLatin1Char('/'));
        QCOMPARE(info.password, QStringLiteral("pw;1"));
        // The semicolon in the password goes into the connection string unquoted and unescaped.
        QVERIFY(info.connectionString.endsWith(
            QStringLiteral("Password = pw;1; Persist Security Info = True; ")));
    }

    void oldFileNameIsMigrated()
    {
        QTemporaryDir dir;
        const QString app = dir.path() + QLatin1Char('/');
        ConfigManager cfg(app + QStringLiteral("Config.ini"));
        // A FileName pointing at the old dedizo.mdb must be mapped to DedIzo.DB in the application
        // folder. The key itself must be removed from the file, so the default name applies from
        // then on.
        cfg.WriteString(QStringLiteral("Access"), QStringLiteral("FileName"),
                        app + QStringLiteral("dedizo.mdb"));
        const CurrentDBInfo info = cfg.ReadCurrentDBInfo(app);
        QCOMPARE(info.currentDBName, app + QStringLiteral("DedIzo.DB"));
        QVERIFY(!cfg.ReadString(QStringLiteral("Access"), QStringLiteral("FileName"), QString()).size());
        QVERIFY(!readFile(app + QStringLiteral("Config.ini")).contains(QStringLiteral("FileName")));

        QFile old(app + QStringLiteral("DedIzo.MDB"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        // With only DedIzo.MDB present, it is moved to DedIzo.DB and keeps its content.
        migrateOldFileDatabaseName(app);
        QVERIFY(!QFile::exists(app + QStringLiteral("DedIzo.MDB")));
        QCOMPARE(readFile(app + QStringLiteral("DedIzo.DB")), QStringLiteral("old"));
        // With both present nothing moves.
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.close();
        migrateOldFileDatabaseName(app);
        QVERIFY(QFile::exists(app + QStringLiteral("DedIzo.MDB")));
    }

    void proxyAndReaderSyncRoundTrip()
    {
        QTemporaryDir dir;
        ConfigManager cfg(dir.filePath(QStringLiteral("Config.ini")));
        cfg.WriteProxyInfo({QStringLiteral("proxy.lan"), 8080, QStringLiteral("u"), QStringLiteral("p@ss")});
        cfg.WriteReaderSyncParams({QStringLiteral("Server=x;Database=y"), true});
        // The proxy password must not appear as plain text in the file, yet it must read back
        // exactly through ReadProxyInfo.
        QVERIFY(!readFile(cfg.fileName()).contains(QStringLiteral("p@ss")));
        const ProxyInfo p = cfg.ReadProxyInfo();
        QCOMPARE(p.server, QStringLiteral("proxy.lan"));
        QCOMPARE(p.port, 8080);
        QCOMPARE(p.password, QStringLiteral("p@ss"));
        const ReaderSyncParams r = cfg.ReadReaderSyncParams();
        QCOMPARE(r.dbSrcConnString, QStringLiteral("Server=x;Database=y"));
        QVERIFY(r.isShowOnStartup);
    }

    // Stored files rely on where each key lives and on its default: a key
    // written by key is read back by its section and name, and a file
    // without it gives the default.
    void everyKeyKeepsItsPlaceAndDefault_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("defaultValue");
        QTest::addColumn<QVariant>("sample");
        // Each row is tagged section/name, such as Database/DBType. The Setting travels through
        // the test table as an int and is cast back in the test.
        const auto row = [](Setting key, const char* section, const char* name, const QVariant& def,
                            const QVariant& sample) {
            QTest::addRow("%s/%s", section, name)
                << int(key) << QString::fromLatin1(section) << QString::fromLatin1(name) << def << sample;
        };
        // none is an empty QString, the default of keys that have no value of their own. word
        // mixes Chinese, a blank and an ASCII letter, so text settings are stored without change.
        const QVariant none = QString();
        const QVariant word = QStringLiteral("值 x");
        row(Setting::DatabaseType, "Database", "DBType", 0, 2);
        row(Setting::FileDatabaseName, "Access", "FileName", QStringLiteral("DedIzo.DB"), word);
        row(Setting::SqlServerServer, "SQLServer", "Server", QStringLiteral("(local)"), word);
        row(Setting::SqlServerDatabase, "SQLServer", "DBName", QStringLiteral("DedIzoDB"), word);
        row(Setting::SqlServerUser, "SQLServer", "User", none, word);
        row(Setting::SqlServerPassword, "SQLServer", "Password", none, word);
        row(Setting::PostgresServer, "PostgreSQL", "Server", QStringLiteral("localhost"), word);
        row(Setting::PostgresPort, "PostgreSQL", "Port", 5432, 5433);
        row(Setting::PostgresDatabase, "PostgreSQL", "DBName", QStringLiteral("DedIzoDB"), word);
        row(Setting::PostgresUser, "PostgreSQL", "User", none, word);
        row(Setting::PostgresPassword, "PostgreSQL", "Password", none, word);
        row(Setting::IsOem, "OEM", "IsOEM", false, true);
        row(Setting::OemSystemName, "OEM", "SystemName", QStringLiteral("图书馆管理系统"), word);
        row(Setting::OemCorpName, "OEM", "CorpName", none, word);
        row(Setting::OemPhone, "OEM", "Phone", none, word);
        row(Setting::OemOfficialWeb, "OEM", "OfficialWeb", none, word);
        row(Setting::LastUserName, "UI", "LastUserName", QStringLiteral("Admin"), word);
        row(Setting::MainNavBar, "UI", "MainNavBar", true, false);
        row(Setting::IsBookDataServer, "UI", "IsBookDataServer", true, false);
        row(Setting::AutoOpenCopyCreator, "UI", "AutoOpenCopyCreator", false, true);
        row(Setting::PictureClipWidth, "PictureClip", "Width", 4.2, 3.5);
        row(Setting::PictureClipHeight, "PictureClip", "Height", 5.5, 4.75);
        row(Setting::PictureCameraIndex, "PictureClip", "CameraIndex", 0, 3);
        row(Setting::BackupPath, "Backup", "BackupPath", none, word);
        row(Setting::BackupReminder, "Backup", "Reminder", false, true);
        row(Setting::BackupReminderCount, "Backup", "ReminderCount", 3, 7);
        row(Setting::BackupRunningTimes, "Backup", "RunningTimes", 0, 2);
        row(Setting::ProxyServer, "Proxy", "Server", none, word);
        row(Setting::ProxyPort, "Proxy", "Port", 0, 8080);
        row(Setting::ProxyUserName, "Proxy", "UserName", none, word);
        row(Setting::ProxyPassword, "Proxy", "Password", none, word);
        row(Setting::ReaderSyncSource, "ReaderSync", "DBSrcConnString", none, word);
        row(Setting::ReaderSyncShowOnStartup, "ReaderSync", "IsShowOnStartup", false, true);
        row(Setting::KelvGateUrl, "KelvGate", "URL", none, word);
        row(Setting::KelvGateKey, "KelvGate", "Key", none, word);
        row(Setting::KelvGateSecret, "KelvGate", "Secret", none, word);
        row(Setting::EnableLocalCatalogServer, "UI", "EnableLocalCatalogServer", false, true);
        row(Setting::CatalogServer, "UI", "CatalogServer", 0, 1);
        row(Setting::CatalogUcsHost, "Catalog", "UCSHost", none, word);
        row(Setting::CatalogNlcHost, "Catalog", "NLCHost", none, word);
        // The target keys use sections built from the item, so item "7" gives the section
        // CatalogTarget7.
        row(Setting::CatalogTargetName, "CatalogTarget7", "Name", none, word);
        row(Setting::CatalogTargetAddress, "CatalogTarget7", "Address", none, word);
        row(Setting::CatalogTargetSyntax, "CatalogTarget7", "Syntax", none, word);
        row(Setting::CatalogTargetCharset, "CatalogTarget7", "Charset", none, word);
        row(Setting::CatalogTargetUser, "CatalogTarget7", "User", none, word);
        row(Setting::CatalogTargetPassword, "CatalogTarget7", "Password", none, word);
        row(Setting::CatalogTargetEnabled, "CatalogTarget7", "Enabled", false, true);
        row(Setting::CatalogTargetTimeout, "CatalogTarget7", "Timeout", 30, 60);
        row(Setting::SlipPrinterKind, "SlipPrinter", "Kind", QStringLiteral("None"), QStringLiteral("Queue"));
        row(Setting::SlipPrinterTarget, "SlipPrinter", "Target", QStringLiteral("/dev/usb/lp0"), word);
        row(Setting::SlipPrinterColumns, "SlipPrinter", "Columns", 32, 48);
        row(Setting::SlipAutomatic, "SlipPrinter", "Automatic", false, true);
    }

    void everyKeyKeepsItsPlaceAndDefault()
    {
        QFETCH(int, key);
        QFETCH(QString, section);
        QFETCH(QString, name);
        QFETCH(QVariant, defaultValue);
        QFETCH(QVariant, sample);
        const Setting setting = Setting(key);
        const QString item = QStringLiteral("7"); // used by the targets' sections only
        // settingDefinition must return the entry for the key asked; its key field must convert
        // back to the same number.
        QCOMPARE(int(settingDefinition(setting).key), key);
        QCOMPARE(settingSection(setting, item), section);
        QCOMPARE(settingName(setting), name);

        QTemporaryDir dir;
        ConfigManager cfg(dir.filePath(QStringLiteral("Config.ini")));
        // A fresh file gives the table's default, and storedText stays empty because nothing has
        // been written yet.
        QCOMPARE(cfg.value(setting, item), defaultValue);
        QVERIFY(cfg.storedText(setting).isEmpty());
        QVERIFY(cfg.setValue(setting, sample, item));
        QCOMPARE(cfg.value(setting, item), sample);
        // Written as the functions by section and name write that type.
        IniFile ini(cfg.fileName());
        // The stored text is checked through IniFile, so value-based writes stay readable by
        // section and name. Bools must appear as 1 or 0 and ints in decimal, such as 5433 for
        // PostgresPort. Doubles must read back through readFloat, and everything else must appear
        // as plain text.
        switch (sample.metaType().id()) {
        case QMetaType::Bool:
            // The fallback given is the opposite of the sample, so an absent key cannot pass this
            // check.
            QCOMPARE(ini.readBoolean(section, name, !sample.toBool()), sample.toBool());
            QCOMPARE(ini.readString(section, name, {}),
                     sample.toBool() ? QStringLiteral("1") : QStringLiteral("0"));
            break;
        case QMetaType::Int:
            QCOMPARE(ini.readString(section, name, {}), QString::number(sample.toInt()));
            break;
        case QMetaType::Double:
            QCOMPARE(ini.readFloat(section, name, -1), sample.toDouble());
            break;
        default:
            QCOMPARE(ini.readString(section, name, {}), sample.toString());
        }
        // After removal the key is gone from the file, and reads return the table's default again.
        QVERIFY(cfg.remove(setting, item));
        QCOMPARE(cfg.value(setting, item), defaultValue);
        // A default known only at run time stands in for the table's.
        QCOMPARE(cfg.valueOr(setting, sample, item), sample);
    }
};

QTEST_GUILESS_MAIN(TestConfig)
#include "tst_config.moc"
