/*
 * Runs the dedizo-cli executable named by DEDIZO_CLI as a child process against temporary data
 * folders. Each test checks its exit code, its standard output and error, and the files it leaves
 * behind. The cli helper starts the program, and database, titles and addTitle open the same
 * DedIzo.DB directly through Connection to seed or count rows. m_data is shared by every test, so
 * tests that need a database in it run init-db only when the file is missing. The rotation test
 * calls RotateBackups and BackupSuffix directly.
 */
#include "admin/DatabaseBackup.h"
#include "core/Connection.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <unistd.h>

using namespace dedizo;

// dedizo-cli backup and restore on a file database, as a scheduled job runs them.
class TestBackupCli : public QObject
{
    Q_OBJECT

    QTemporaryDir m_data, m_backups;

    // Appends --data-dir, which defaults to the shared m_data folder, feeds input on stdin and
    // waits up to 60 seconds. Returns -1 on a timeout or an abnormal exit, and the exit code
    // otherwise.
    int cli(const QStringList& args, QString* out = nullptr, QString* err = nullptr,
            const QByteArray& input = {}, const QString& dataDir = {})
    {
        QProcess p;
        p.start(QStringLiteral(DEDIZO_CLI), args + QStringList{QStringLiteral("--data-dir"),
                                                               dataDir.isEmpty() ? m_data.path() : dataDir});
        p.write(input);
        // Closing stdin lets a prompt that reads an answer see end of input after the given bytes
        // instead of blocking.
        p.closeWriteChannel();
        if (!p.waitForFinished(60000))
            return -1;
        if (out)
            *out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        if (err)
            *err = QString::fromUtf8(p.readAllStandardError()).trimmed();
        // A crash also yields -1, so a test expecting 1 or 2 cannot pass on a killed process.
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    ConnectParams database() const
    {
        ConnectParams p;
        // The file init-db makes in the data folder; titles, addTitle and the direct opens all use
        // this path.
        p.database = m_data.filePath(QStringLiteral("DedIzo.DB"));
        return p;
    }
    int titles()
    {
        Connection c(database(), QStringLiteral("count"));
        QString error;
        // -1 for an unopenable database makes any count comparison fail rather than read a stale
        // value.
        if (!c.open(&error))
            return -1;
        return c.scalar(QStringLiteral("SELECT COUNT(*) FROM Books_tab")).toInt();
    }
    void addTitle(const QString& name)
    {
        Connection c(database(), QStringLiteral("add"));
        QString error;
        // A failed QVERIFY2 here only leaves the helper; the calling test goes on and fails on its
        // next count check.
        QVERIFY2(c.open(&error), qPrintable(error));
        c.execute(QStringLiteral("INSERT INTO Books_tab(BookName) VALUES (?)"), {name});
    }

private slots:
    void backupThenRestore()
    {
        QString out, err;
        // m_data starts empty and is made here, so the later tests that share it find the
        // database.
        QCOMPARE(cli({QStringLiteral("init-db")}, &out, &err), 0);
        addTitle(QStringLiteral("红楼梦"));

        QCOMPARE(cli({QStringLiteral("backup"), QStringLiteral("--to"), m_backups.path()}, &out, &err), 0);
        // The backup prints its file path as its only output, which the restores below reuse.
        const QString file = out;
        QVERIFY2(QFileInfo(file).fileName().startsWith(QStringLiteral("DedIzo-")), qPrintable(file));
        QVERIFY(file.endsWith(QStringLiteral(".DB")));
        QVERIFY(QFileInfo::exists(file));

        addTitle(QStringLiteral("西游记"));
        // At this point the backup holds one title and the live database holds two; the restore
        // checks below rely on that difference.
        QCOMPARE(titles(), 2);
        {
            // The program is running on the database: the restore must wait.
            Connection running(database(), QStringLiteral("running"));
            QString error;
            QVERIFY2(running.open(&error), qPrintable(error));
            // An open connection must make the restore fail with code 1, leaving both rows
            // readable through that connection.
            QCOMPARE(cli({QStringLiteral("restore"), file, QStringLiteral("--yes")}, &out, &err), 1);
            QVERIFY2(err.contains(QStringLiteral("正被其他程序使用")), qPrintable(err));
            QCOMPARE(running.scalar(QStringLiteral("SELECT COUNT(*) FROM Books_tab")).toInt(), 2);
        }
        // Asked first: the backup beside the current database; "n" changes nothing.
        QCOMPARE(cli({QStringLiteral("restore"), file}, &out, &err, "n\n"), 1);
        // The preview puts the backup's value before the current one, 1 then 2, matching the two
        // titles added since the backup.
        QVERIFY2(out.contains(QStringLiteral("书刊种数\t1\t2")), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("未还借阅\t0\t0")), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("DedIzo-before-restore-")), qPrintable(out));
        QVERIFY2(err.contains(QStringLiteral("--yes")), qPrintable(err));
        QCOMPARE(titles(), 2);
        // Answering y restores the one-title backup, so the count drops from 2 to 1.
        QCOMPARE(cli({QStringLiteral("restore"), file}, &out, &err, "y\n"), 0);
        QCOMPARE(titles(), 1);
        // The replaced database is kept beside the restored one.
        QStringList left = QDir(m_data.path()).entryList({QStringLiteral("*.DB")}, QDir::Files, QDir::Name);
        // m_backups is a separate folder, so exactly two .DB files remain: DedIzo.DB and the kept
        // copy. The name sort puts the copy first, because '-' sorts before '.'.
        QCOMPARE(left.size(), 2);
        QVERIFY(left.at(0).startsWith(QStringLiteral("DedIzo-before-restore-")));
        QVERIFY2(out.contains(m_data.filePath(left.at(0))), qPrintable(out));
        // A script answers with --yes.
        addTitle(QStringLiteral("水浒传"));
        // Without the wait, a second restore within the same second would want the name of the
        // copy made above.
        QTest::qWait(1100); // the kept copy is named by the second
        QCOMPARE(cli({QStringLiteral("restore"), file, QStringLiteral("--yes")}, &out, &err), 0);
        QCOMPARE(titles(), 1);
    }

    void refusals_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        // Code 2 marks a malformed command line and code 1 a failure while carrying it out.
        QTest::newRow("backup without folder") << QStringList{"backup"} << 2;
        QTest::newRow("backup into a folder that cannot be made")
            << QStringList{"backup", "--to", "/dev/null/dedizo"} << 1;
        QTest::newRow("keep without a number") << QStringList{"backup", "--to", "/tmp", "--keep", "x"} << 2;
        QTest::newRow("keep-days of zero") << QStringList{"backup", "--to", "/tmp", "--keep-days", "0"} << 2;
        QTest::newRow("restore without file") << QStringList{"restore"} << 2;
        QTest::newRow("restore of a missing file") << QStringList{"restore", "/nonexistent/x.DB"} << 1;
    }
    void refusals()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        // Data rows can run in any state of m_data, so the database is made only when absent.
        // Every row must also explain itself on stderr.
        if (!QFileInfo::exists(database().database))
            QCOMPARE(cli({QStringLiteral("init-db")}), 0);
        QString out, err;
        QCOMPARE(cli(args, &out, &err), code);
        QVERIFY(!err.isEmpty());
    }

    void rotationKeepsTheNewestBackupsOfTheSameDatabase_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("base");
        QTest::newRow("file database") << ".DB"
                                       << "DedIzo";
        QTest::newRow("server dump") << ".dump"
                                     << "DedIzoDB";
    }
    void rotationKeepsTheNewestBackupsOfTheSameDatabase()
    {
        QFETCH(QString, extension);
        QFETCH(QString, base);
        QTemporaryDir dir;
        // A fixed clock makes the ages exact: the backups of March 1 and 5 are more than seven
        // days older than March 20 02:00, and the later ones are not.
        const QDateTime now(QDate(2026, 3, 20), QTime(2, 0, 0));
        QStringList ours;
        for (int day : {1, 5, 15, 17, 19, 20})
            ours << base + BackupSuffix(QDateTime(QDate(2026, 3, day), QTime(2, 0, 0))) + extension;
        // Not backups of this database: they stay whatever their age.
        const QStringList others{base + QStringLiteral("-before-restore-20260101-020000.DB"),
                                 base + QStringLiteral("2-20260101-020000") + extension,
                                 QStringLiteral("Other-20260101-020000") + extension,
                                 base + QStringLiteral("-20260101-020000") + extension +
                                     QStringLiteral(".partial-1a2b"),
                                 base + QStringLiteral("-20260101-020000.txt")};
        for (const QString& name : ours + others) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const QString newest = dir.filePath(ours.last());
        // Zero for both the count and the age removes nothing.
        QCOMPARE(RotateBackups(newest, 0, 0, now), QStringList());
        QStringList removed = RotateBackups(newest, 0, 7, now); // older than a week
        removed.sort();
        // The age limit alone removes days 1 and 5.
        QCOMPARE(removed, (QStringList{dir.filePath(ours.at(0)), dir.filePath(ours.at(1))}));
        removed = RotateBackups(newest, 2, 0, now);
        removed.sort();
        // Keeping two of the remaining days 15, 17, 19 and 20 removes 15 and 17, the oldest.
        QCOMPARE(removed, (QStringList{dir.filePath(ours.at(2)), dir.filePath(ours.at(3))}));
        QStringList left = QDir(dir.path()).entryList(QDir::Files);
        // The end state is all the foreign files plus the backups of days 19 and 20.
        QStringList expected = others + ours.mid(4);
        left.sort();
        expected.sort();
        QCOMPARE(left, expected);
    }

    void scheduledBackupMakesItsFolderAndRotates()
    {
        QTemporaryDir data;
        QCOMPARE(cli({QStringLiteral("init-db")}, nullptr, nullptr, {}, data.path()), 0);
        // The nested folder does not exist yet, so the backup has to create it.
        const QString folder = m_backups.filePath(QStringLiteral("nightly/library"));
        QStringList written;
        for (int i = 0; i < 3; ++i) {
            QString out, err;
            if (i > 0)
                QTest::qWait(1100); // a name per second
            QCOMPARE(cli({QStringLiteral("backup"), QStringLiteral("--to"), folder, QStringLiteral("--keep"),
                          QStringLiteral("2")},
                         &out, &err, {}, data.path()),
                     0);
            // The first output line is the written path; later lines report removals.
            written << out.split(QLatin1Char('\n')).first();
            if (i == 2)
                QVERIFY2(out.contains(QStringLiteral("removed ") + written.first()), qPrintable(out));
        }
        QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name),
                 (QStringList{QFileInfo(written.at(1)).fileName(), QFileInfo(written.at(2)).fileName()}));
    }

    // A backup killed half-way leaves no file under a backup's name.
    void killedBackupLeavesNoBackupName()
    {
        QTemporaryDir data;
        QCOMPARE(cli({QStringLiteral("init-db")}, nullptr, nullptr, {}, data.path()), 0);
        {
            ConnectParams params;
            params.database = data.filePath(QStringLiteral("DedIzo.DB"));
            Connection c(params, QStringLiteral("filler"));
            QString error;
            QVERIFY2(c.open(&error), qPrintable(error));
            // About 300 one-megabyte random blobs make the copy slow enough to be caught mid-way.
            c.execute(QStringLiteral("CREATE TABLE Filler(Data BLOB)"));
            c.execute(QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                "INSERT INTO Filler SELECT randomblob(1000000) FROM n"));
        }
        QTemporaryDir folder;
        QProcess p;
        p.start(QStringLiteral(DEDIZO_CLI), {QStringLiteral("backup"), QStringLiteral("--to"), folder.path(),
                                             QStringLiteral("--data-dir"), data.path()});
        QVERIFY(p.waitForStarted());
        QElapsedTimer waited;
        waited.start();
        // Polls every 2 ms, for up to 20 seconds, until the first file appears in the folder, then
        // kills the process at once.
        while (QDir(folder.path()).entryList(QDir::Files).isEmpty() && waited.elapsed() < 20000)
            QThread::msleep(2);
        ::kill(p.processId(), SIGKILL);
        p.waitForFinished();
        const QStringList left = QDir(folder.path()).entryList(QDir::Files);
        // An empty folder would mean the kill landed before the backup began, and the test would
        // prove nothing.
        QVERIFY(!left.isEmpty());
        for (const QString& name : left) // the unfinished file (and its journal)
            QVERIFY2(name.contains(QStringLiteral(".DB.partial-")), qPrintable(name));
        QVERIFY(QDir(folder.path()).entryList({QStringLiteral("*.DB")}, QDir::Files).isEmpty());
    }

    // The same for a PDF of labels: the file appears under its name only when complete.
    void killedPrintLeavesNoPdf()
    {
        QTemporaryDir data;
        const QString pdf = data.filePath(QStringLiteral("labels.pdf"));
        QProcess p;
        p.start(QStringLiteral(DEDIZO_CLI),
                {QStringLiteral("print"), QStringLiteral("--template"), QStringLiteral("BookBarCodeCDS"),
                 QStringLiteral("--pdf"), pdf, QStringLiteral("--series"), QStringLiteral("A,1,1,200000"),
                 QStringLiteral("--corp-name"), QStringLiteral("图书馆"), QStringLiteral("--data-dir"),
                 data.path()});
        QVERIFY(p.waitForStarted());
        // Stops the run while pages are still being produced; the next check fails loudly if the
        // run has already ended.
        QThread::msleep(1500); // pages are being written (a run takes some twenty seconds)
        QVERIFY2(p.state() == QProcess::Running, "the labels were done before they could be stopped");
        ::kill(p.processId(), SIGKILL);
        p.waitForFinished();
        QVERIFY(!QFileInfo::exists(pdf));
        // Nothing under the name, empty or not (the unfinished file had none).
        QCOMPARE(QDir(data.path()).entryList({QStringLiteral("labels*")}, QDir::Files), QStringList());
    }

    // A database the user may only read is backed up all the same.
    void readOnlyDatabaseIsBackedUp()
    {
        if (!QFileInfo::exists(database().database))
            QCOMPARE(cli({QStringLiteral("init-db")}), 0);
        addTitle(QStringLiteral("红楼梦"));
        const int count = titles();
        QTemporaryDir folder;
        // 0x7777 opens the folder to every user in Qt's permission flags, so an unprivileged
        // backup can write there. 0x5555 then leaves m_data readable and searchable but not
        // writable.
        QFile::setPermissions(folder.path(), QFileDevice::Permissions(0x7777));
        QFile::setPermissions(database().database,
                              QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        QFile::setPermissions(m_data.path(), QFileDevice::Permissions(0x5555));
        QStringList command{QStringLiteral(DEDIZO_CLI),   QStringLiteral("backup"),
                            QStringLiteral("--to"),       folder.path(),
                            QStringLiteral("--data-dir"), m_data.path()};
        // The superuser may write anywhere: the backup runs as nobody.
        if (::geteuid() == 0)
            command = QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"),
                                  QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups")} +
                      command;
        QProcess p;
        p.start(command.first(), command.mid(1));
        QVERIFY(p.waitForFinished(60000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        // Write access is restored before any assertion, so a failure still leaves m_data usable
        // by later tests and removable at cleanup.
        QFile::setPermissions(m_data.path(), QFileDevice::Permissions(0x7700));
        QFile::setPermissions(database().database, QFileDevice::Permissions(0x6600));
        QVERIFY2(p.exitCode() == 0, qPrintable(err));
        const QString file = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        QVERIFY2(QFileInfo::exists(file), qPrintable(err));
        ConnectParams copy;
        copy.database = file;
        Connection c(copy, QStringLiteral("copy"));
        QString error;
        QVERIFY2(c.open(&error), qPrintable(error));
        // The copy must open as a database and hold the same number of titles as the source.
        QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM Books_tab")).toInt(), count);
    }

    // A Config.ini naming an unknown kind, an empty database file or another
    // program's database: every subcommand that opens the database refuses.
    void everyProgramRefusesADatabaseNotOurs_data()
    {
        QTest::addColumn<QString>("config");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("said");
        QTest::addColumn<QStringList>("args");
        // Every command below gets the four rows built in the loop; only five of them get the
        // extra row for another program's SQLite file.
        const QStringList commands[] = {
            {"backup", "--to", "."},
            {"restore", "--yes", "x.DB"},
            {"print", "--template", "BookBarCodeCDS", "--pdf", "out.pdf", "--series", "A,1,1,2"},
            {"print", "--template", "BookBarCode", "--pdf", "out.pdf", "--copies", "1,9"},
            {"init-db"},
            {"reader-password", "R001"},
            {"stocktake", "list"},
            {"marc-export", "out.mrc"},
        };
        for (const QStringList& args : commands) {
            const QString name = args.join(QLatin1Char(' '));
            QTest::newRow(qPrintable(name + " / DBType=99"))
                << "[Database]\nDBType=99\n"
                << QByteArray("-") << "DBType=99 无法识别" << args;
            QTest::newRow(qPrintable(name + " / DBType=-1"))
                << "[Database]\nDBType=-1\n"
                << QByteArray("-") << "DBType=-1 无法识别" << args;
            QTest::newRow(qPrintable(name + " / empty file"))
                << "" << QByteArray() << "不是本系统的数据库：" << args;
            QTest::newRow(qPrintable(name + " / other file"))
                << "" << QByteArray("{\"notes\": []}\n") << "不是本系统的数据库：" << args;
        }
        QTest::newRow("backup / other program's database")
            << "" << QByteArray("sqlite") << "不是本系统的数据库：" << commands[0];
        QTest::newRow("print / other program's database")
            << "" << QByteArray("sqlite") << "不是本系统的数据库：" << commands[2];
        QTest::newRow("reader-password / other program's database")
            << "" << QByteArray("sqlite") << "不是本系统的数据库：" << commands[5];
        QTest::newRow("stocktake / other program's database")
            << "" << QByteArray("sqlite") << "不是本系统的数据库：" << commands[6];
        QTest::newRow("marc-export / other program's database")
            << "" << QByteArray("sqlite") << "不是本系统的数据库：" << commands[7];
    }
    void everyProgramRefusesADatabaseNotOurs()
    {
        QFETCH(QString, config);
        QFETCH(QByteArray, file);
        QFETCH(QString, said);
        QFETCH(QStringList, args);
        QTemporaryDir data;
        const QString db = data.filePath(QStringLiteral("DedIzo.DB"));
        // The "sqlite" marker builds a real SQLite database holding one foreign table, rather than
        // writing those bytes to the file.
        if (file == "sqlite") {
            ConnectParams p;
            p.database = db;
            QFile(db).open(QIODevice::WriteOnly);
            Connection c(p, QStringLiteral("other-program"));
            QString error;
            QVERIFY2(c.open(&error), qPrintable(error));
            c.execute(QStringLiteral("CREATE TABLE Notes(ID INTEGER PRIMARY KEY, Text TEXT)"));
        } else if (file != "-") {
            QFile f(db);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(file);
        }
        if (!config.isEmpty()) {
            QFile f(data.filePath(QStringLiteral("Config.ini")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(config.toUtf8());
        }
        // Bytes are captured before the run so the refusal can be shown to leave the file
        // untouched.
        const QByteArray before = QFileInfo::exists(db) ? [&] {
            QFile f(db);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }() : QByteArray();
        QString out, err;
        QCOMPARE(cli(args, &out, &err, {}, data.path()), 1);
        QVERIFY2(err.contains(said), qPrintable(err));
        // The refusal must come as a reported error, not as a message from a terminate path.
        QVERIFY2(!err.contains(QStringLiteral("terminate")), qPrintable(err));
        QVERIFY(!QFileInfo::exists(data.filePath(QStringLiteral("out.pdf"))));
        // No DedIzo-* file may appear in the data folder, so a refused command leaves no backup
        // and no kept copy there.
        QVERIFY(QDir(data.path()).entryList({QStringLiteral("DedIzo-*")}, QDir::Files).isEmpty());
        if (file != "-") {
            QFile f(db);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), before);
        }
    }
};

// Builds main on a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestBackupCli)
#include "tst_backup_cli.moc"
