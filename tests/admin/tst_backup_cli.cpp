#include "core/Connection.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace dedizo;

// dedizo-cli backup and restore on a file database, as a scheduled job runs them.
class TestBackupCli : public QObject
{
    Q_OBJECT

    QTemporaryDir m_data, m_backups;

    int cli(const QStringList& args, QString* out = nullptr, QString* err = nullptr)
    {
        QProcess p;
        p.start(QStringLiteral(DEDIZO_CLI), args + QStringList{QStringLiteral("--data-dir"), m_data.path()});
        if (!p.waitForFinished(60000))
            return -1;
        if (out)
            *out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        if (err)
            *err = QString::fromUtf8(p.readAllStandardError()).trimmed();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    ConnectParams database() const
    {
        ConnectParams p;
        p.database = m_data.filePath(QStringLiteral("DedIzo.DB"));
        return p;
    }
    int titles()
    {
        Connection c(database(), QStringLiteral("count"));
        QString error;
        if (!c.open(&error))
            return -1;
        return c.scalar(QStringLiteral("SELECT COUNT(*) FROM Books_tab")).toInt();
    }
    void addTitle(const QString& name)
    {
        Connection c(database(), QStringLiteral("add"));
        QString error;
        QVERIFY2(c.open(&error), qPrintable(error));
        c.execute(QStringLiteral("INSERT INTO Books_tab(BookName) VALUES (?)"), {name});
    }

private slots:
    void backupThenRestore()
    {
        QString out, err;
        QCOMPARE(cli({QStringLiteral("init-db")}, &out, &err), 0);
        addTitle(QStringLiteral("红楼梦"));

        QCOMPARE(cli({QStringLiteral("backup"), QStringLiteral("--to"), m_backups.path()}, &out, &err), 0);
        const QString file = out;
        QVERIFY2(QFileInfo(file).fileName().startsWith(QStringLiteral("DedIzo-")), qPrintable(file));
        QVERIFY(file.endsWith(QStringLiteral(".DB")));
        QVERIFY(QFileInfo::exists(file));

        addTitle(QStringLiteral("西游记"));
        QCOMPARE(titles(), 2);
        {
            // The program is running on the database: the restore must wait.
            Connection running(database(), QStringLiteral("running"));
            QString error;
            QVERIFY2(running.open(&error), qPrintable(error));
            QCOMPARE(cli({QStringLiteral("restore"), file}, &out, &err), 1);
            QVERIFY2(err.contains(QStringLiteral("正被其他程序使用")), qPrintable(err));
            QCOMPARE(running.scalar(QStringLiteral("SELECT COUNT(*) FROM Books_tab")).toInt(), 2);
        }
        QCOMPARE(cli({QStringLiteral("restore"), file}, &out, &err), 0);
        QCOMPARE(titles(), 1);
        // Only the backup and the database remain: the replaced file went away.
        QStringList left = QDir(m_data.path()).entryList({QStringLiteral("*.DB")}, QDir::Files);
        QCOMPARE(left, QStringList{QStringLiteral("DedIzo.DB")});
    }

    void refusals_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::newRow("backup without folder") << QStringList{"backup"} << 2;
        QTest::newRow("backup into a missing folder") << QStringList{"backup", "--to", "/nonexistent/dedizo"} << 1;
        QTest::newRow("restore without file") << QStringList{"restore"} << 2;
        QTest::newRow("restore of a missing file") << QStringList{"restore", "/nonexistent/x.DB"} << 1;
    }
    void refusals()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        if (!QFileInfo::exists(database().database))
            QCOMPARE(cli({QStringLiteral("init-db")}), 0);
        QString out, err;
        QCOMPARE(cli(args, &out, &err), code);
        QVERIFY(!err.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestBackupCli)
#include "tst_backup_cli.moc"
