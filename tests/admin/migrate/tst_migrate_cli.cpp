/*
 * Runs the built dedizo-cli program's `migrate` command as a child process against SQLite files in
 * one temporary folder. It checks the exit codes, the messages and the rows that arrive.
 * `initTestCase` creates and fills old.DB once, with three rows per table. QtTest runs the slots
 * in declaration order, and `refusesTargetWithData` relies on `migratesWithProgressAndReport`
 * having already filled new.DB. `titles` opens a file database on its own to count its Books_tab
 * rows.
 */
#include "core/Connection.h"
#include "schema/SchemaInstaller.h"
#include "tests/admin/migrate/MigrationFixture.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace dedizo;

// dedizo-cli migrate between file databases, as a librarian types it.
class TestMigrateCli : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Returns the exit code, or -1 on a timeout or a crash, so a test expecting 0, 1 or 2 fails in
    // either case.
    int cli(const QStringList& args, QString* out, QString* err)
    {
        QProcess p;
        p.start(QStringLiteral(DEDIZO_CLI), QStringList{QStringLiteral("migrate")} + args);
        // The child sees end of input on stdin rather than waiting for input that never comes.
        p.closeWriteChannel();
        // Allows up to 120 seconds for a whole migration.
        if (!p.waitForFinished(120000))
            return -1;
        *out = QString::fromUtf8(p.readAllStandardOutput());
        *err = QString::fromUtf8(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // Returns -1 when the file cannot be opened, which no test ever expects.
    int titles(const QString& file)
    {
        ConnectParams p;
        p.database = file;
        Connection c(p, QStringLiteral("count"));
        QString error;
        if (!c.open(&error))
            return -1;
        return c.scalar(QStringLiteral("SELECT COUNT(*) FROM Books_tab")).toInt();
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(SchemaInstaller::createFileDatabase(path(QStringLiteral("old.DB")), &error),
                 qPrintable(error));
        ConnectParams p;
        p.database = path(QStringLiteral("old.DB"));
        Connection c(p, QStringLiteral("fill"));
        QVERIFY2(c.open(&error), qPrintable(error));
        test::fillEveryTable(c);
    }

    void migratesWithProgressAndReport()
    {
        QString out, err;
        // Each table of old.DB holds three rows, so the report shows 3 counted and 3 written for
        // Books_tab.
        QCOMPARE(cli({"--from", path("old.DB"), "--to", path("new.DB")}, &out, &err), 0);
        QVERIFY2(out.contains(QStringLiteral("Books_tab: 3 行\n")), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("Books_tab: 已写入 3 行\n")), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("迁移完成")), qPrintable(out));
        QCOMPARE(titles(path("new.DB")), 3);
    }

    void refusesTargetWithData()
    {
        QString out, err;
        // new.DB still holds the three titles from the previous slot, so the run must exit with 1,
        // say the target is not empty, and leave the count at 3.
        QCOMPARE(cli({"--from", path("old.DB"), "--to", path("new.DB")}, &out, &err), 1);
        QVERIFY2(err.contains(QStringLiteral("不是空的")), qPrintable(err));
        QVERIFY2(err.contains(QStringLiteral("目标数据库未做任何更改")), qPrintable(err));
        QCOMPARE(titles(path("new.DB")), 3);
    }

    void dryRunWritesNothing()
    {
        QString out, err;
        // A dry run succeeds but must not even create the target file.
        QCOMPARE(cli({"--from", path("old.DB"), "--to", path("dry.DB"), "--dry-run"}, &out, &err), 0);
        QVERIFY2(out.contains(QStringLiteral("试运行完成")), qPrintable(out));
        QVERIFY(!QFileInfo::exists(path("dry.DB")));
    }

    // Without --to the target is the database the data folder's Config.ini names.
    void configuredDatabaseIsTheDefaultTarget()
    {
        QTemporaryDir data;
        QString out, err;
        // With no --to, the title count is read from DedIzo.DB in the given data folder.
        QCOMPARE(cli({"--from", path("old.DB"), "--data-dir", data.path()}, &out, &err), 0);
        QCOMPARE(titles(QDir(data.path()).filePath(QStringLiteral("DedIzo.DB"))), 3);
    }

    void wrongUse_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        // Argument errors exit with 2, while a source file that does not exist exits with 1. The
        // message is looked for on stderr.
        QTest::newRow("no source") << QStringList{"--to", "x.DB"} << 2 << "--from SOURCE is required";
        QTest::newRow("no value") << QStringList{"--from"} << 2 << "need a value";
        QTest::newRow("stray word") << QStringList{"--from", "a.DB", "b.DB"} << 2 << "unexpected argument";
        QTest::newRow("missing source")
            << QStringList{"--from", "/nowhere/a.DB", "--to", "/nowhere/b.DB"} << 1 << "文件不存在";
    }
    void wrongUse()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, message);
        QString out, err;
        QCOMPARE(cli(args, &out, &err), code);
        QVERIFY2(err.contains(message), qPrintable(err));
    }
};

QTEST_MAIN(TestMigrateCli)
#include "tst_migrate_cli.moc"
