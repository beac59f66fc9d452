/*
 * Checks how AppPaths::resolveDataDir chooses between the program folder and a per-user folder,
 * and what AppPaths::configOrigin reports after that choice. It also checks that the per-user
 * folder does not depend on the application name, and that ConfigManager reports a failed write as
 * a warning prompt. The table-driven test builds each folder layout under a QTemporaryDir before
 * calling resolveDataDir. It then reads the Config.ini in the chosen folder and confirms the
 * program folder's copy is unchanged. Prompts are read back from a ScriptedPrompts object.
 */
#include "core/AppPaths.h"
#include "core/ConfigManager.h"
#include "tests/support/ScriptedPrompts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace dedizo;

// Where the configuration lives when the program's folder cannot be written,
// and what happens to a setting that cannot be saved.
class TestAppPaths : public QObject
{
    Q_OBJECT

    static void writeFile(const QString& path, const QByteArray& text)
    {
        // On a failed open, QVERIFY records a failure and returns from this helper only, so the
        // calling test keeps running.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    static QByteArray readFile(const QString& path)
    {
        QFile f(path);
        // A missing or unreadable file reads as empty bytes, which the table's configInUse column
        // uses to mean "no configuration".
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private Q_SLOTS:
    // Each row pairs a folder layout with its expected outcome. The file texts "program" and
    // "user" show which copy the chosen folder ends up holding. On first start, the user folder
    // receives the program folder's text. On a later start, its own text survives. With no
    // configuration anywhere, the chosen user folder has no Config.ini at all.
    void dataFolderChoice_data()
    {
        QTest::addColumn<bool>("programWritable");
        QTest::addColumn<bool>("programConfig"); // the program folder holds a Config.ini
        QTest::addColumn<bool>("userConfig");    // the per-user folder has its own already
        QTest::addColumn<bool>("userFolder");    // the user folder is chosen
        QTest::addColumn<QByteArray>("configInUse");
        QTest::addColumn<bool>("origin"); // the status bar names the program folder's file

        QTest::newRow("writable program folder")
            << true << true << false << false << QByteArray("program") << false;
        QTest::newRow("read-only, first start: copied")
            << false << true << false << true << QByteArray("program") << true;
        QTest::newRow("read-only, later start: own settings kept")
            << false << true << true << true << QByteArray("user") << true;
        QTest::newRow("read-only without configuration")
            << false << false << false << true << QByteArray() << false;
    }
    void dataFolderChoice()
    {
        QFETCH(bool, programWritable);
        QFETCH(bool, programConfig);
        QFETCH(bool, userConfig);
        QFETCH(bool, userFolder);
        QFETCH(QByteArray, configInUse);
        QFETCH(bool, origin);
        QTemporaryDir root;
        const QString program = root.filePath(QStringLiteral("program"));
        // In the first-start row this folder does not exist yet, but its Config.ini must
        // afterwards read "program", so resolveDataDir has to create it and copy the file there.
        const QString user = root.filePath(QStringLiteral("user/DedIzo"));
        QDir().mkpath(program);
        if (programConfig)
            writeFile(program + QStringLiteral("/Config.ini"), "program");
        if (userConfig) {
            QDir().mkpath(user);
            writeFile(user + QStringLiteral("/Config.ini"), "user");
        }
        const QString chosen = AppPaths::resolveDataDir(program, programWritable, user);
        QCOMPARE(chosen, userFolder ? user : program);
        QCOMPARE(readFile(chosen + QStringLiteral("/Config.ini")), configInUse);
        // configOrigin is read with no arguments right after resolveDataDir. It must name the
        // cleaned path of the program folder's Config.ini exactly when the user folder was chosen
        // over a program folder holding one, and otherwise be empty.
        QCOMPARE(AppPaths::configOrigin(),
                 origin ? QDir::cleanPath(program + QStringLiteral("/Config.ini")) : QString());
        if (!configInUse.isEmpty()) // the settings of the workstation can be written
            QVERIFY(QFile::permissions(chosen + QStringLiteral("/Config.ini")) & QFileDevice::WriteOwner);
        QCOMPARE(readFile(program + QStringLiteral("/Config.ini")),
                 programConfig ? QByteArray("program") : QByteArray());
    }

    // dedizo and dedizo-cli fall back to the same per-user folder.
    void oneUserFolderForBothPrograms()
    {
        // The application name is saved here and restored before the comparisons, so a failing
        // check cannot leave a changed name behind for later tests.
        const QString name = QCoreApplication::applicationName();
        QCoreApplication::setApplicationName(QStringLiteral("dedizo"));
        const QString program = AppPaths::userDataDir();
        QCoreApplication::setApplicationName(QStringLiteral("dedizo-cli"));
        const QString cli = AppPaths::userDataDir();
        QCoreApplication::setApplicationName(name);
        QCOMPARE(cli, program);
        QVERIFY(program.endsWith(QStringLiteral("/DedIzo")));
    }

    // A setting that cannot reach the file is reported once, not dropped silently.
    void failedWriteIsReported()
    {
        QTemporaryDir root;
        const QString path = root.filePath(QStringLiteral("gone/Config.ini")); // no such folder
        test::ScriptedPrompts prompts;
        ConfigManager config(path);
        QVERIFY(!config.WriteBoolean(QStringLiteral("UI"), QStringLiteral("MainNavBar"), false));
        QCOMPARE(prompts.shown.size(), 1);
        QCOMPARE(prompts.shown[0].icon, Prompts::Icon::Warning);
        // The prompt must quote the path in native separators; QVERIFY2 prints the whole prompt
        // text when the check fails.
        QVERIFY2(prompts.lastText().contains(QDir::toNativeSeparators(path)), qPrintable(prompts.lastText()));
        QVERIFY(!config.WriteInteger(QStringLiteral("Backup"), QStringLiteral("RunningTimes"), 2));
        QCOMPARE(prompts.shown.size(), 1); // once per file and run

        const QString good = root.filePath(QStringLiteral("Config.ini"));
        // A manager on a writable path succeeds and adds no prompt, so the count stays at the
        // single warning from the failed file.
        ConfigManager writable(good);
        QVERIFY(
            writable.WriteString(QStringLiteral("UI"), QStringLiteral("LastUserName"), QStringLiteral("li")));
        QCOMPARE(writable.ReadString(QStringLiteral("UI"), QStringLiteral("LastUserName"), {}),
                 QStringLiteral("li"));
        QCOMPARE(prompts.shown.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestAppPaths)
#include "tst_apppaths.moc"
