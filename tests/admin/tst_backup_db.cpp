/*
 * Exercises table clearing, timestamped backups and restores against whichever database kind the
 * run targets: a single file database or a PostgreSQL server. Before each test, init creates a
 * fresh TestDatabase and a temporary folder. After each test, cleanup closes the database, drops
 * any extra server databases that freshPgDatabase made, and removes the folder. The seeding
 * helpers build a small library with three lent copies. Backups are taken at a fixed moment, so
 * their names are predictable, and openBackup reopens one as its own connection so its contents
 * can be counted and checked with circulationProblems. Tests that only make sense for one kind
 * skip or return early for the other.
 */
#include "admin/DataClearing.h"
#include "admin/DatabaseBackup.h"
#include "admin/DatabaseRestore.h"
#include "admin/RestoreSummary.h"
#include "core/DatabaseError.h"
#include "core/FileDatabaseLock.h"
#include "schema/SchemaInstaller.h"
#include "schema/SchemaVersion.h"
#include "tests/admin/LoanLoad.h"
#include "tests/support/OlderSchema.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

using namespace dedizo;

// Backup, restore and clearing on a database of the kind under test.
class TestBackupDb : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDatabase> m_db;
    // Receives backups and hand-made test files; cleanup resets it after m_db, so the folder goes
    // only once the test connection is closed.
    std::unique_ptr<QTemporaryDir> m_folder;
    // Names of the server databases created by freshPgDatabase during the current test;
    // dropExtraPgDatabases drops them and empties the list.
    QStringList m_extraPgDatabases;

    // Connection of the database under test; only valid between init and cleanup, since cleanup
    // resets m_db.
    Connection& c() { return m_db->connection(); }
    bool isFile() const { return m_db->kind() == DbKind::File; }
    // Single-value query on the test connection; a NULL result, such as SUM over no rows, becomes
    // 0 through toInt.
    int count(const QString& sql) { return c().scalar(sql).toInt(); }
    // A fixed instant on a fixed day. The default second 9 gives the name suffix ending in 140509
    // that the expected file names below use. Tests pass other seconds when several backups or
    // restores in one test need distinct names.
    QDateTime moment(int second = 9) const { return QDateTime(QDate(2024, 3, 5), QTime(14, 5, second)); }

    // A library with loans: 4 titles of 3 copies; copies 1, 2 and 4 lent.
    void seedWithLoans()
    {
        test::seedLibrary(c(), 4, 3);
        QList<std::pair<int, int>> copies;
        // Copies are read in key order, so the indices 0, 1 and 3 below pick the first, second and
        // fourth copy whatever their keys are.
        QSqlQuery q = c().select(QStringLiteral("SELECT CopyID, BookID FROM Copies_tab ORDER BY CopyID"));
        while (q.next())
            copies.append({q.value(0).toInt(), q.value(1).toInt()});
        // Releases the result set before the lend calls write through the same connection.
        q.finish();
        // Three loans, which is why later checks expect 3 open LoanList_tab rows, 3 copies marked
        // '借出' and a LoanCount total of 3.
        for (int n : {0, 1, 3})
            test::lend(c(), copies.at(n).first, copies.at(n).second, 1);
    }
    void addReaderWithPhoto()
    {
        // The reader goes into the lowest existing reader category, so the reader disappears when
        // its category is cleared.
        const int cate = c().scalar(QStringLiteral("SELECT MIN(ReaderCateID) FROM ReaderCate_tab")).toInt();
        c().execute(
            QStringLiteral("INSERT INTO Readers_tab(ReaderName, ReaderCode, ReaderCateID) VALUES (?, ?, ?)"),
            {QStringLiteral("张三"), QStringLiteral("R001"), cate});
        // The new reader is taken as the highest ReaderID, which holds as long as nothing else
        // inserts a reader in between.
        const int reader = c().scalar(QStringLiteral("SELECT MAX(ReaderID) FROM Readers_tab")).toInt();
        // One picture belongs to the reader and one to book 1, so clearing tests can tell reader
        // pictures from book pictures by PictureCate.
        c().execute(
            QStringLiteral("INSERT INTO Pictures_tab(PictureCate, JoinID, PicContent) VALUES (?, ?, ?)"),
            {QStringLiteral("Reader"), reader, QByteArray("photo")});
        c().execute(
            QStringLiteral("INSERT INTO Pictures_tab(PictureCate, JoinID, PicContent) VALUES (?, ?, ?)"),
            {QStringLiteral("Book"), 1, QByteArray("cover")});
    }

    // A new empty PostgreSQL database on the test server; dropped at cleanup.
    ConnectParams freshPgDatabase()
    {
        ConnectParams p = test::TestDatabase::serverParams();
        // A random UUID fragment keeps names from colliding between tests and runs; the name is
        // later spliced into SQL as it stands.
        const QString name =
            QStringLiteral("dedizo_r_") + QUuid::createUuid().toString(QUuid::Id128).left(16);
        ConnectParams admin = p;
        // The new database does not exist yet, so the administrative connection goes to the
        // 'postgres' database instead.
        admin.database = QStringLiteral("postgres");
        Connection a(admin, QStringLiteral("pg-admin-extra"));
        QString error;
        // Without a reachable server nothing in the test can go on, so the whole run stops with
        // the connection error.
        if (!a.open(&error))
            qFatal("%s", qPrintable(error));
        a.execute(QStringLiteral("CREATE DATABASE ") + name);
        // Recorded before returning, so cleanup drops the database even when the test fails after
        // this point.
        m_extraPgDatabases << name;
        p.database = name;
        return p;
    }
    void dropExtraPgDatabases()
    {
        // With nothing to drop, no server connection is attempted, which keeps file-database runs
        // from needing a server.
        if (m_extraPgDatabases.isEmpty())
            return;
        ConnectParams admin = test::TestDatabase::serverParams();
        admin.database = QStringLiteral("postgres");
        Connection a(admin, QStringLiteral("pg-admin-extra"));
        QString error;
        if (a.open(&error))
            for (const QString& name : std::as_const(m_extraPgDatabases))
                a.execute(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
        // Emptied so the next test starts with its own list.
        m_extraPgDatabases.clear();
    }

    // Opens a backup as a database of its own: the file itself, or a
    // PostgreSQL dump restored into a fresh database.
    std::unique_ptr<Connection> openBackup(const QString& file, const QString& name)
    {
        ConnectParams p;
        if (isFile()) {
            p.kind = DbKind::File;
            p.database = file;
        } else {
            // Every server backup is restored into its own new database, so several dumps can be
            // open side by side in one test.
            p = freshPgDatabase();
            QString error;
            // --no-owner skips ownership commands, and --exit-on-error makes a broken dump fail
            // here instead of leaving a partial database.
            const QStringList args =
                QStringList{QStringLiteral("--no-owner"), QStringLiteral("--exit-on-error")}
                << PgConnectionArguments(p) << QStringLiteral("--dbname=") + p.database << file;
            if (!RunPgTool(QStringLiteral("pg_restore"), args, p, &error))
                qFatal("%s", qPrintable(error));
        }
        // Callers pass a distinct name for each backup they open, as in the numbered names of the
        // load test.
        auto conn = std::make_unique<Connection>(p, name);
        QString error;
        if (!conn->open(&error))
            qFatal("%s", qPrintable(error));
        return conn;
    }

private slots:
    void init()
    {
        // Runs before every test function and every data row, so each gets an empty database of
        // the kind under test and a new folder.
        m_db = std::make_unique<test::TestDatabase>();
        m_folder = std::make_unique<QTemporaryDir>();
    }
    void cleanup()
    {
        // Order matters: the test connection closes first, then the extra server databases are
        // dropped, then the folder with its backups is removed.
        m_db.reset();
        dropExtraPgDatabases();
        m_folder.reset();
    }

    // --- clearing -------------------------------------------------------

    void deleteCopiesKeepsTitlesWithZeroCounts()
    {
        seedWithLoans();
        // DeleteCopies must take the loans on those copies with them and leave the titles in
        // place.
        ClearData(c(), ClearButtonByAction(QStringLiteral("DeleteCopies"))->entries);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Books_tab")), 4);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Copies_tab")), 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM LoanList_tab")), 0);
        // Titles that lost all their copies must show zero in both TotalCount and LoanCount, not
        // stale numbers.
        QCOMPARE(
            count(QStringLiteral("SELECT COUNT(*) FROM Books_tab WHERE TotalCount <> 0 OR LoanCount <> 0")),
            0);
    }

    void deleteReaderCatesRemovesReadersAndPhotosKeepsLoans()
    {
        seedWithLoans();
        addReaderWithPhoto();
        // Readers go with their categories, and so do their pictures, while loans and copy states
        // stay as they were.
        ClearData(c(), ClearButtonByAction(QStringLiteral("DeleteReaderCates"))->entries);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM ReaderCate_tab")), 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Readers_tab")), 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Pictures_tab WHERE PictureCate = 'Reader'")), 0);
        // The 'Book' picture from addReaderWithPhoto must survive, because only reader pictures
        // belong to this action.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Pictures_tab WHERE PictureCate = 'Book'")), 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM LoanList_tab WHERE IsReturn = 0")), 3);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Copies_tab WHERE BookState = '借出'")), 3);
        QCOMPARE(count(QStringLiteral("SELECT SUM(LoanCount) FROM Books_tab")), 3);
    }

    void deleteLoanListMakesEveryCopyAvailable()
    {
        seedWithLoans();
        // Copy 12 is the last of the 12 seeded copies and is not lent. Marking it '剔除' checks that
        // clearing loans only frees lent copies and leaves other states alone.
        c().execute(QStringLiteral("UPDATE Copies_tab SET BookState = '剔除' WHERE CopyID = 12"));
        ClearData(c(), ClearButtonByAction(QStringLiteral("DeleteLoanList"))->entries);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM LoanList_tab")), 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Copies_tab WHERE BookState = '借出'")), 0);
        // 12 copies minus the withdrawn one: the three lent copies and the eight untouched ones
        // all end up '可借'.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Copies_tab WHERE BookState = '可借'")), 11);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Copies_tab WHERE BookState = '剔除'")), 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Books_tab WHERE LoanCount <> 0")), 0);
        QVERIFY(test::circulationProblems(c()).isEmpty());
    }

    // Each row names a clearing action and the tables it must leave empty; rows without Items_tab
    // also check that the dictionary keeps all its rows.
    void everyButtonEmptiesItsTables_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("emptied");
        QTest::newRow("books") << "DeleteBooks" << QStringList{"Books_tab", "Copies_tab", "LoanList_tab"};
        QTest::newRow("readers") << "DeleteReaders" << QStringList{"Readers_tab", "LoanList_tab"};
        QTest::newRow("publishers") << "DeletePublishers" << QStringList{"Publishers_tab"};
        QTest::newRow("book categories") << "DeleteBookCates" << QStringList{"BookCate_tab"};
        QTest::newRow("regulations") << "DeleteBylaws" << QStringList{"Bylaw_tab"};
        QTest::newRow("dictionary") << "DeleteDataDicts" << QStringList{"Items_tab"};
        QTest::newRow("users") << "DeleteUsers" << QStringList{"Users_tab", "UserAccredit_tab"};
        QTest::newRow("log") << "DeleteUserLog" << QStringList{"UserLog_tab"};
    }
    void everyButtonEmptiesItsTables()
    {
        QFETCH(QString, action);
        QFETCH(QStringList, emptied);
        seedWithLoans();
        addReaderWithPhoto();
        // Users, the log and regulations get a row each, so their actions delete something instead
        // of passing on an empty table.
        c().execute(QStringLiteral("INSERT INTO Users_tab(UserCode, UserName) VALUES ('u1', 'u1')"));
        c().execute(QStringLiteral("INSERT INTO UserLog_tab(UserCode) VALUES ('u1')"));
        c().execute(QStringLiteral("INSERT INTO Bylaw_tab(BylawTitle) VALUES ('规章')"));
        // Dictionary size before clearing, compared afterwards for every action that must not
        // touch Items_tab.
        const int dictionary = count(QStringLiteral("SELECT COUNT(*) FROM Items_tab"));
        ClearData(c(), ClearButtonByAction(action)->entries);
        for (const QString& table : emptied)
            QVERIFY2(count(QStringLiteral("SELECT COUNT(*) FROM ") + table) == 0, qPrintable(table));
        if (!emptied.contains(QStringLiteral("Items_tab")))
            QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Items_tab")), dictionary);
        // Whatever was removed, the remaining circulation data must still report no problems.
        QVERIFY(test::circulationProblems(c()).isEmpty());
    }

    void failedClearingChangesNothing()
    {
        // The last statement of "删除所有借阅记录" fails: the loans deleted and
        // the copies set "可借" before it must come back.
        seedWithLoans();
        // Renaming the table makes the statement that uses it fail at run time without changing
        // the clearing code.
        c().execute(QStringLiteral("ALTER TABLE Books_tab RENAME TO Books_old"));
        QVERIFY_THROWS_EXCEPTION(
            DatabaseError, ClearData(c(), ClearButtonByAction(QStringLiteral("DeleteLoanList"))->entries));
        // The name is put back first, so the counts below and circulationProblems can read the
        // table again.
        c().execute(QStringLiteral("ALTER TABLE Books_old RENAME TO Books_tab"));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM LoanList_tab")), 3);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Copies_tab WHERE BookState = '借出'")), 3);
        QVERIFY(test::circulationProblems(c()).isEmpty());
    }

    void freshStartNumbersFromOneOnTheServer()
    {
        if (isFile())
            QSKIP("the file database keeps counting its keys (AUTOINCREMENT)");
        seedWithLoans();
        ClearData(c(), ClearButtonByAction(QStringLiteral("DeleteBooks"))->entries);
        // After DeleteBooks, one new title with one copy must get key 1 again on the server, so
        // the clearing must restart the key sequences.
        test::seedLibrary(c(), 1, 1);
        QCOMPARE(count(QStringLiteral("SELECT MIN(BookID) FROM Books_tab")), 1);
        QCOMPARE(count(QStringLiteral("SELECT MIN(CopyID) FROM Copies_tab")), 1);
    }

    // --- backup ---------------------------------------------------------

    void folderChecks_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("message");
        // A folder of spaces only counts as no folder at all.
        QTest::newRow("empty") << "   "
                               << "请选择或输入数据库备份文件夹。";
        QTest::newRow("missing") << "/nonexistent/backup"
                                 << "您设置的数据库备份文件夹不存在。";
        QTest::newRow("a file, not a folder") << "FILE"
                                              << "您设置的数据库备份文件夹不存在。";
        // An empty expected message means CheckBackupFolder accepts the folder; 'DIR' and 'FILE'
        // are placeholders filled in below, once the temporary folder exists.
        QTest::newRow("existing") << "DIR"
                                  << "";
    }
    void folderChecks()
    {
        QFETCH(QString, folder);
        QFETCH(QString, message);
        if (folder == QLatin1String("DIR"))
            folder = m_folder->path();
        if (folder == QLatin1String("FILE")) {
            // A path that exists but is a plain file must get the same message as a missing
            // folder.
            folder = m_folder->filePath(QStringLiteral("plain.txt"));
            QFile f(folder);
            // Opening for writing creates the empty file; it closes when the block ends.
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QCOMPARE(CheckBackupFolder(folder), message);
    }

    void backupNamesAndContent()
    {
        seedWithLoans();
        const BackupOutcome out = BackupDatabase(c(), m_folder->path(), moment());
        QVERIFY2(out.ok, qPrintable(out.error));
        // File backups get a fixed prefix and .DB, and server dumps the database name and .dump;
        // both end in the moment's date-time suffix.
        const QString expected = isFile() ? QStringLiteral("DedIzo-20240305-140509.DB")
                                          : m_db->params().database + QStringLiteral("-20240305-140509.dump");
        QCOMPARE(QFileInfo(out.file).fileName(), expected);
        // The backup must land directly in the chosen folder, compared as absolute paths.
        QCOMPARE(QFileInfo(out.file).absolutePath(), QFileInfo(m_folder->path()).absoluteFilePath());
        // Reopening and counting shows the backup is a usable copy of the seeded data, not just a
        // file with the right name.
        auto copy = openBackup(out.file, QStringLiteral("backup-check"));
        QCOMPARE(copy->scalar(QStringLiteral("SELECT COUNT(*) FROM LoanList_tab")).toInt(), 3);
        QCOMPARE(copy->scalar(QStringLiteral("SELECT COUNT(*) FROM Copies_tab")).toInt(), 12);
    }

    // A server reached through a PostgreSQL service: pg_dump gets the service (PGSERVICE)
    // and none of the server, port or user of the settings, which here lead nowhere.
    void serverBackupThroughAService()
    {
        if (isFile())
            return; // a file database has no service
        const ConnectParams& p = m_db->params();
        const QString services = m_folder->filePath(QStringLiteral("pg_service.conf"));
        QFile file(services);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The service entry holds the real host, port and user. Empty or zero settings fall back
        // to localhost and 5432, the same fallbacks the load test passes to its helper process.
        file.write(QStringLiteral("[dedizo-backup]\nhost=%1\nport=%2\nuser=%3\n")
                       .arg(p.server.isEmpty() ? QStringLiteral("localhost") : p.server)
                       .arg(p.port > 0 ? p.port : 5432)
                       .arg(p.user)
                       .toUtf8());
        // A password line is written only when the settings have one.
        if (!p.password.isEmpty())
            file.write("password=" + p.password.toUtf8() + "\n");
        file.close();
        // PGSERVICEFILE makes the PostgreSQL tools read this file. It is set only around the
        // backup call and unset before any check, so a failing check cannot leave it behind.
        qputenv("PGSERVICEFILE", QFile::encodeName(services));
        ConnectParams through = p;
        // Host, port and user are made unusable, so a successful dump shows that only the service
        // name was used.
        through.server = QStringLiteral("nowhere.invalid");
        through.port = 1;
        through.user = QStringLiteral("nobody");
        through.password.clear();
        through.service = QStringLiteral("dedizo-backup");
        const BackupOutcome out = BackupPostgres(through, m_folder->path(), moment());
        qunsetenv("PGSERVICEFILE");
        QVERIFY2(out.ok, qPrintable(out.error));
        QVERIFY(QFileInfo(out.file).size() > 0);
        // The dump is still named after the database, not after the service.
        QCOMPARE(QFileInfo(out.file).fileName(), p.database + QStringLiteral("-20240305-140509.dump"));
    }

    void secondBackupInTheSameSecondIsRefused()
    {
        seedWithLoans();
        const BackupOutcome first = BackupDatabase(c(), m_folder->path(), moment());
        QVERIFY2(first.ok, qPrintable(first.error));
        // Keeps the first backup's bytes so that any overwrite by the second attempt can be
        // detected.
        const QByteArray before = [&] {
            QFile f(first.file);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        QVERIFY(!before.isEmpty());
        // New rows make a second dump differ, so a silent overwrite would change the file.
        test::seedLibrary(c(), 1, 1); // the database changes in between
        // Same moment, same name: the attempt must be refused with a message containing '已存在'.
        const BackupOutcome second = BackupDatabase(c(), m_folder->path(), moment());
        QVERIFY(!second.ok);
        QVERIFY2(second.error.contains(QStringLiteral("已存在")), qPrintable(second.error));
        QFile f(first.file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
        // The refused attempt must leave no extra file, temporary or partial, in the folder.
        QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files).size(), 1);
    }

    void backupIntoAMissingFolderFails()
    {
        // 'gone' is never created, so the target folder does not exist.
        const BackupOutcome out = BackupDatabase(c(), m_folder->filePath(QStringLiteral("gone")), moment());
        QVERIFY(!out.ok);
        QVERIFY(!out.error.isEmpty());
    }

    // Ten backups while another process lends and returns without pause:
    // every backup is intact and each lent copy in it has its one open loan.
    void backupsAreConsistentUnderLoad()
    {
        test::seedLibrary(c(), 20, 5);
        // The helper process keeps lending and returning until a file appears at this path.
        const QString stop = m_folder->filePath(QStringLiteral("stop"));
        QStringList args{stop};
        const ConnectParams& p = m_db->params();
        // Arguments are the stop path, the kind and the connection details; a server run passes
        // the same host and port fallbacks as the service test.
        if (isFile())
            args << QStringLiteral("sqlite") << p.database;
        else
            args << QStringLiteral("postgres") << p.database << (p.server.isEmpty() ? "localhost" : p.server)
                 << QString::number(p.port > 0 ? p.port : 5432) << p.user << p.password;
        QProcess load;
        // DEDIZO_BACKUP_LOAD is a build-time macro giving the helper program's path.
        load.start(QStringLiteral(DEDIZO_BACKUP_LOAD), args);
        QVERIFY(load.waitForStarted());
        // Waits up to 20 seconds for a first line or an exit, so a helper that dies at start fails
        // the next check instead of hanging the test.
        QTRY_VERIFY_WITH_TIMEOUT(load.canReadLine() || load.state() != QProcess::Running, 20000);
        QCOMPARE(load.readLine().trimmed(), QByteArray("started"));
        // A short pause, so the helper is already working when the first backup begins.
        QTest::qWait(300);

        QStringList files;
        for (int i = 0; i < 10; ++i) {
            // Seconds 10 to 19 give ten distinct names and avoid the same-second refusal.
            const BackupOutcome out = BackupDatabase(c(), m_folder->path(), moment(10 + i));
            QVERIFY2(out.ok, qPrintable(out.error));
            files << out.file;
            QTest::qWait(100);
        }
        // Copying any existing file creates the stop file in one step; this source file serves
        // because QFINDTESTDATA can locate it.
        QFile::copy(QFINDTESTDATA("tst_backup_db.cpp"), stop);
        QVERIFY(load.waitForFinished(30000));
        // The helper must print 'done' and two numbers: the first must exceed 50 and the second
        // must be 0.
        const QList<QByteArray> summary = load.readAllStandardOutput().trimmed().split(' ');
        QCOMPARE(summary.size(), 3);
        QCOMPARE(summary.at(0), QByteArray("done"));
        QVERIFY2(summary.at(1).toInt() > 50, summary.at(1).constData());
        QCOMPARE(summary.at(2).toInt(), 0);

        QSet<int> loanCounts;
        for (int i = 0; i < files.size(); ++i) {
            auto copy = openBackup(files.at(i), QStringLiteral("under-load-%1").arg(i));
            // SQLite's own integrity check must answer 'ok' for every file backup taken under
            // load.
            if (isFile())
                QCOMPARE(copy->scalar(QStringLiteral("PRAGMA integrity_check")).toString(),
                         QStringLiteral("ok"));
            const QStringList problems = test::circulationProblems(*copy);
            QVERIFY2(problems.isEmpty(),
                     qPrintable(files.at(i) + QStringLiteral(": ") + problems.join(", ")));
            // Open loan totals from each backup, collected to show the data changed between
            // backups.
            loanCounts.insert(copy->scalar(QStringLiteral("SELECT COUNT(*) FROM LoanList_tab")).toInt());
        }
        // The load really ran between the backups.
        QVERIFY(loanCounts.size() > 1);
        // The live database must also be consistent once the helper has stopped.
        QVERIFY(test::circulationProblems(c()).isEmpty());
    }

    // --- restore --------------------------------------------------------

    void badFilesAreRefusedAndTheDatabaseStays_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("text file") << "text";
        QTest::newRow("truncated backup") << "truncated";
        QTest::newRow("database of another program") << "foreign";
    }
    void badFilesAreRefusedAndTheDatabaseStays()
    {
        QFETCH(QString, kind);
        seedWithLoans();
        // The bad file carries the extension of a real backup of this kind, so the refusal has to
        // come from its content.
        QString file = m_folder->filePath(isFile() ? QStringLiteral("bad.DB") : QStringLiteral("bad.dump"));
        if (kind == QLatin1String("text")) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Plain text that even names library tables.
            f.write("这不是数据库。\nBooks_tab Copies_tab\n");
        } else if (kind == QLatin1String("truncated")) {
            const BackupOutcome out = BackupDatabase(c(), m_folder->path(), moment());
            QVERIFY2(out.ok, qPrintable(out.error));
            QFile f(out.file);
            QVERIFY(f.open(QIODevice::ReadWrite));
            // Cutting the file to two thirds of its size, for example 30000 bytes to 20000, keeps
            // a valid-looking start and loses the rest.
            QVERIFY(f.resize(f.size() * 2 / 3));
            file = out.file;
        } else if (isFile()) {
            ConnectParams other;
            other.database = file;
            {
                // Creates an empty file for the connection to open as a database.
                QFile f(file);
                QVERIFY(f.open(QIODevice::WriteOnly));
            }
            Connection o(other, QStringLiteral("foreign"));
            QString error;
            QVERIFY2(o.open(&error), qPrintable(error));
            // A valid database that has none of the library's tables.
            o.execute(QStringLiteral("CREATE TABLE Notes(ID INTEGER PRIMARY KEY, Text TEXT)"));
            o.execute(QStringLiteral("INSERT INTO Notes(Text) VALUES ('hello')"));
        } else {
            // On the server, the foreign case is a real dump of a database that holds only Notes.
            const ConnectParams other = freshPgDatabase();
            {
                Connection o(other, QStringLiteral("foreign"));
                QString error;
                QVERIFY2(o.open(&error), qPrintable(error));
                o.execute(QStringLiteral("CREATE TABLE Notes(ID SERIAL PRIMARY KEY, Text TEXT)"));
            }
            const BackupOutcome out = BackupPostgres(other, m_folder->path(), moment());
            QVERIFY2(out.ok, qPrintable(out.error));
            file = out.file;
        }
        // Files beside the live database before the attempt; a refused file restore must leave no
        // kept or temporary file there.
        const QStringList before =
            QDir(QFileInfo(m_db->params().database).absolutePath()).entryList(QDir::Files);
        const BackupOutcome out =
            isFile() ? RestoreFileDatabase(c(), file, moment(30)) : RestorePostgres(c(), file);
        QVERIFY(!out.ok);
        QVERIFY(!out.error.isEmpty());
        QVERIFY(c().isOpen());
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM LoanList_tab")), 3);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Copies_tab")), 12);
        QVERIFY(test::circulationProblems(c()).isEmpty());
        if (isFile()) {
            QCOMPARE(QDir(QFileInfo(m_db->params().database).absolutePath()).entryList(QDir::Files), before);
            // The refusal must come from the file's content, not from the check for another
            // program using the database.
            QVERIFY(!out.error.contains(QStringLiteral("正被其他程序使用")));
        }
    }

    void goodBackupRestoresAndWorkGoesOn()
    {
        seedWithLoans();
        const BackupOutcome backup = BackupDatabase(c(), m_folder->path(), moment());
        QVERIFY2(backup.ok, qPrintable(backup.error));
        // Work after the backup that the restore takes back.
        ClearData(c(), ClearButtonByAction(QStringLiteral("DeleteBooks"))->entries);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Books_tab")), 0);

        const BackupOutcome out =
            isFile() ? RestoreFileDatabase(c(), backup.file, moment(40)) : RestorePostgres(c(), backup.file);
        QVERIFY2(out.ok, qPrintable(out.error));
        QVERIFY(c().isOpen());
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Books_tab")), 4);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM LoanList_tab WHERE IsReturn = 0")), 3);
        QVERIFY(test::circulationProblems(c()).isEmpty());
        // The program goes on working on the restored data.
        const int copy = count(QStringLiteral("SELECT MAX(CopyID) FROM Copies_tab"));
        const int book = count(QStringLiteral("SELECT BookID FROM Copies_tab WHERE CopyID = %1").arg(copy));
        test::lend(c(), copy, book);
        // Three restored open loans plus the new one make 4.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM LoanList_tab WHERE IsReturn = 0")), 4);
        QVERIFY(test::circulationProblems(c()).isEmpty());
        if (isFile()) {
            // The replaced database stays beside the restored one.
            QCOMPARE(out.keptFile, BeforeRestoreFileName(m_db->params().database, moment(40)));
            QVERIFY(QFileInfo::exists(out.keptFile));
            // The backup itself stays in place after being restored.
            QVERIFY(QFileInfo::exists(backup.file));
        }
    }

    void replacedDatabasesAreKeptTheLastThree()
    {
        if (!isFile())
            QSKIP("the server keeps no file of the replaced database");
        seedWithLoans();
        const BackupOutcome backup = BackupDatabase(c(), m_folder->path(), moment());
        QVERIFY2(backup.ok, qPrintable(backup.error));
        QStringList kept;
        for (int n = 1; n <= 5; ++n) {
            // Round n adds n titles with one copy each, so the replaced database of every round
            // has a known title count.
            test::seedLibrary(c(), n, 1); // work since the backup
            const int titles = count(QStringLiteral("SELECT COUNT(*) FROM Books_tab"));
            // Second 20 + n gives each restore its own moment, so the five kept copies get five
            // names.
            const BackupOutcome out = RestoreFileDatabase(c(), backup.file, moment(20 + n));
            QVERIFY2(out.ok, qPrintable(out.error));
            kept << QFileInfo(out.keptFile).fileName();
            // The kept copy holds what the restore replaced.
            ConnectParams p;
            p.database = out.keptFile;
            Connection replaced(p, QStringLiteral("replaced"));
            QString error;
            QVERIFY2(replaced.open(&error), qPrintable(error));
            QCOMPARE(replaced.scalar(QStringLiteral("SELECT COUNT(*) FROM Books_tab")).toInt(), titles);
        }
        const QDir dir = QFileInfo(m_db->params().database).absoluteDir();
        // Only the last three of five kept copies remain: kept.mid(2) drops rounds 1 and 2, and
        // sorting by name must match round order.
        QCOMPARE(dir.entryList({QStringLiteral("DedIzo-before-restore-*.DB")}, QDir::Files, QDir::Name),
                 kept.mid(2));
    }

    void summaryAndQuestionBeforeAFileRestore()
    {
        if (!isFile())
            QSKIP("the question with counts is asked before a file-database restore");
        seedWithLoans();
        addReaderWithPhoto();
        const BackupOutcome backup = BackupDatabase(c(), m_folder->path(), moment());
        QVERIFY2(backup.ok, qPrintable(backup.error));
        // Two titles of one copy after the backup: now holds 4+2 = 6 titles and 12+2 = 14 copies,
        // while open loans stay at 3.
        test::seedLibrary(c(), 2, 1);
        // The summary is read from the backup file itself, without restoring it.
        const DatabaseSummary b = ReadFileBackupSummary(backup.file);
        const DatabaseSummary now = ReadDatabaseSummary(c());
        QVERIFY(b.read && now.read);
        QCOMPARE(b.taken, moment());
        QCOMPARE(b.titles, 4);
        QCOMPARE(b.copies, 12);
        // No readers were added after the backup, so the backup's reader count equals the live
        // one.
        QCOMPARE(b.readers, count(QStringLiteral("SELECT COUNT(*) FROM Readers_tab")));
        QCOMPARE(b.openLoans, 3);
        QCOMPARE(now.titles, 6);
        QCOMPARE(now.copies, 14);
        // The name a restore at second 30 would give the replaced database, which the question
        // must mention.
        const QString kept = BeforeRestoreFileName(m_db->params().database, moment(30));
        const QString text = RestoreQuestion(backup.file, b, now, kept);
        QVERIFY2(text.contains(QStringLiteral("备份（2024/03/05 14:05:09）")), qPrintable(text));
        // Rows are tab-separated: a label, the backup's value, then the current value.
        QVERIFY2(text.contains(QStringLiteral("书刊种数\t4\t6")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("复本数\t12\t14")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("未还借阅\t3\t3")), qPrintable(text));
        // The kept path must appear with the platform's native separators.
        QVERIFY2(text.contains(QDir::toNativeSeparators(kept)), qPrintable(text));
        // A backup without a date in its name is dated by its file.
        const QString renamed = m_folder->filePath(QStringLiteral("monday.DB"));
        QVERIFY(QFile::copy(backup.file, renamed));
        // The renamed copy has no date in its name, so its date is its file's last modification
        // time.
        QCOMPARE(BackupDate(renamed), QFileInfo(renamed).lastModified());
    }

    // A backup made before a change of the layout is upgraded as it is
    // restored; one of a newer program is refused and nothing changes.
    void backupOfAnotherLayoutVersion()
    {
        seedWithLoans();
        // Turns the live layout back into version one, so the next backup is an older-layout
        // backup.
        test::makeSchemaVersionOne(c());
        const BackupOutcome older = BackupDatabase(c(), m_folder->path(), moment(1));
        QVERIFY2(older.ok, qPrintable(older.error));
        // An empty result means the upgrade back to the current layout succeeded.
        QCOMPARE(prepareLibraryDatabase(c()), QString());
        c().execute(
            QStringLiteral("UPDATE SchemaVersion_tab SET Version = %1").arg(currentSchemaVersion() + 1));
        const BackupOutcome newer = BackupDatabase(c(), m_folder->path(), moment(2));
        QVERIFY2(newer.ok, qPrintable(newer.error));
        c().execute(QStringLiteral("UPDATE SchemaVersion_tab SET Version = %1").arg(currentSchemaVersion()));
        // 4 + 1 = 5 titles, the count that must survive the refused restore.
        test::seedLibrary(c(), 1, 1);
        // A stock-taking session of the later layout, which the older backup never had.
        c().execute(QStringLiteral("INSERT INTO StockTake_tab (TakeName, TakeState) VALUES ('盘点', '进行中')"));

        BackupOutcome out =
            isFile() ? RestoreFileDatabase(c(), newer.file, moment(30)) : RestorePostgres(c(), newer.file);
        QVERIFY(!out.ok);
        // The refusal must state both the backup's version and the highest version this program
        // supports.
        QVERIFY2(out.error.contains(QStringLiteral("版本是 %1，比本程序能使用的版本 %2 新")
                                        .arg(currentSchemaVersion() + 1)
                                        .arg(currentSchemaVersion())),
                 qPrintable(out.error));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Books_tab")), 5);

        out = isFile() ? RestoreFileDatabase(c(), older.file, moment(31)) : RestorePostgres(c(), older.file);
        QVERIFY2(out.ok, qPrintable(out.error));
        // The older backup comes back with its 4 titles, no stock-taking rows, and a layout
        // upgraded to the current version.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Books_tab")), 4);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM StockTake_tab")), 0);
        QCOMPARE(count(QStringLiteral("SELECT Version FROM SchemaVersion_tab")), currentSchemaVersion());
        QCOMPARE(readSchemaState(c()).state, SchemaState::Current);
        c().execute(QStringLiteral("UPDATE Users_tab SET UserPwd = ? WHERE UserCode = 'Admin'"),
                    {test::slowDigestSizedText()});
    }

    void backupOfTheOtherKindSaysWhichKind()
    {
        QString file;
        if (isFile()) {
            // What pg_dump --format=custom writes first.
            file = m_folder->filePath(QStringLiteral("DedIzoDB-20240305-140509.dump"));
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // A header of 13 bytes followed by 200 zero bytes.
            f.write(QByteArray("PGDMP\x01\x0e\x00\x04\x08\x01\x01\x01", 13) + QByteArray(200, '\0'));
            f.close();
            file = f.fileName();
            // The .DB name means the kind can only be told from the file's first bytes, not from
            // its name or extension.
            QVERIFY(QFile::rename(file, m_folder->filePath(QStringLiteral("chosen.DB"))));
            file = m_folder->filePath(QStringLiteral("chosen.DB"));
        } else {
            file = m_folder->filePath(QStringLiteral("DedIzo.DB"));
            QString error;
            // On the server, the wrong-kind file is a real file database made by the installer.
            QVERIFY2(SchemaInstaller::createFileDatabase(file, &error), qPrintable(error));
        }
        const BackupOutcome out =
            isFile() ? RestoreFileDatabase(c(), file, moment(30)) : RestorePostgres(c(), file);
        QVERIFY(!out.ok);
        const QString expected = isFile()
                                     ? QStringLiteral("是PostgreSQL 数据库的备份，当前数据库是文件数据库")
                                     : QStringLiteral("是文件数据库的备份，当前数据库是PostgreSQL 数据库");
        QVERIFY2(out.error.contains(expected), qPrintable(out.error));
        // The message must name the other kind instead of the general refusal for files that are
        // not from this system.
        QVERIFY(!out.error.contains(QStringLiteral("不是本系统")));
    }

    void damagedBackupShowsItsFirstProblemsAndACount()
    {
        if (!isFile())
            QSKIP("pg_restore checks a dump as it reads it");
        // 40 titles of 2 copies give enough rows for at least five problems to be found.
        test::seedLibrary(c(), 40, 2);
        const BackupOutcome backup = BackupDatabase(c(), m_folder->path(), moment());
        QVERIFY2(backup.ok, qPrintable(backup.error));
        {
            // An index of the titles no longer matches their rows.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("damage"));
            db.setDatabaseName(backup.file);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' "
                                          "AND tbl_name = 'Books_tab' AND sql IS NOT NULL")));
            QVERIFY(q.next());
            const QString index = q.value(0).toString();
            // writable_schema lets sqlite_master be edited directly. The index definition becomes
            // descending while the stored index keeps its old order, so the index no longer
            // matches its rows.
            QVERIFY(q.exec(QStringLiteral("PRAGMA writable_schema = ON")));
            QVERIFY(q.exec(
                QStringLiteral("UPDATE sqlite_master SET sql = 'CREATE INDEX %1 ON Books_tab(BookID DESC)' "
                               "WHERE name = '%1'")
                    .arg(index)));
            q.finish();
            db.close();
        }
        // Removed only after the QSqlDatabase handle and its query are out of scope, as Qt
        // requires.
        QSqlDatabase::removeDatabase(QStringLiteral("damage"));
        const QString problem = CheckFileDatabaseBackup(backup.file);
        QVERIFY2(problem.contains(QStringLiteral("已损坏")), qPrintable(problem));
        QVERIFY2(problem.contains(QRegularExpression(QStringLiteral("共发现 \\d+ 处问题，前 5 处："))),
                 qPrintable(problem));
        // Exactly five CRLF breaks and under 1000 characters keep the message short however many
        // problems exist.
        QCOMPARE(problem.count(QStringLiteral("\r\n")), 5);
        QVERIFY2(problem.size() < 1000, qPrintable(problem));
    }

    void serverRestoreGivesUpOnAnotherSessionsLockAndNamesIt()
    {
        if (isFile())
            QSKIP("the file database is guarded by restoreWaitsForOtherUsersOfTheFile");
        seedWithLoans();
        const BackupOutcome backup = BackupDatabase(c(), m_folder->path(), moment());
        QVERIFY2(backup.ok, qPrintable(backup.error));
        test::seedLibrary(c(), 1, 1);
        // The lock wait is cut to 1 second so the refusal comes quickly; the old value is put back
        // right after the restore call.
        const int timeout = pgTools().restoreLockTimeoutSeconds;
        pgTools().restoreLockTimeoutSeconds = 1;
        Connection other(m_db->params(), QStringLiteral("other-session"));
        QString error;
        QVERIFY2(other.open(&error), qPrintable(error));
        // An open transaction that has read Books_tab holds a lock on it, and leaves the session
        // 'idle in transaction', which the message must report.
        other.beginTransaction();
        QCOMPARE(other.scalar(QStringLiteral("SELECT COUNT(*) FROM Books_tab")).toInt(), 5);
        // The other session's server process ID, which the error must name.
        const int pid = other.scalar(QStringLiteral("SELECT pg_backend_pid()")).toInt();
        QElapsedTimer timer;
        timer.start();
        const BackupOutcome out = RestorePostgres(c(), backup.file);
        pgTools().restoreLockTimeoutSeconds = timeout;
        QVERIFY(!out.ok);
        QVERIFY(timer.elapsed() < 30000);
        QVERIFY2(out.error.contains(QStringLiteral("正被其他会话使用")), qPrintable(out.error));
        QVERIFY2(out.error.contains(QStringLiteral("进程 %1，").arg(pid)), qPrintable(out.error));
        QVERIFY2(out.error.contains(QStringLiteral("idle in transaction")), qPrintable(out.error));
        other.rollback();
        // After the rollback the database still holds 5 titles, so the refused restore changed
        // nothing.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Books_tab")), 5);
        // Once the other session is done the restore goes through.
        other.close();
        const BackupOutcome again = RestorePostgres(c(), backup.file);
        QVERIFY2(again.ok, qPrintable(again.error));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Books_tab")), 4);
    }

    void restoreWaitsForOtherUsersOfTheFile()
    {
        if (!isFile())
            QSKIP("the server arbitrates its own sessions");
        seedWithLoans();
        const BackupOutcome backup = BackupDatabase(c(), m_folder->path(), moment());
        QVERIFY2(backup.ok, qPrintable(backup.error));
        test::seedLibrary(c(), 1, 1);
        {
            // Another program has the database open.
            Connection other(m_db->params(), QStringLiteral("other-program"));
            QString error;
            QVERIFY2(other.open(&error), qPrintable(error));
            // While another connection has the file open, the restore must be refused and the live
            // database stay open and unchanged.
            const BackupOutcome out = RestoreFileDatabase(c(), backup.file, moment(50));
            QVERIFY(!out.ok);
            QVERIFY2(out.error.contains(QStringLiteral("正被其他程序使用")), qPrintable(out.error));
            QVERIFY(c().isOpen());
            QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Books_tab")), 5);
        }
        // The other connection closed at the end of the block, so this restore goes through.
        const BackupOutcome out = RestoreFileDatabase(c(), backup.file, moment(51));
        QVERIFY2(out.ok, qPrintable(out.error));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Books_tab")), 4);
    }

    void pgToolMessages()
    {
        // A missing program, given false and no output, must point the user to the client package.
        QVERIFY(PgToolFailureMessage(QStringLiteral("/opt/none/pg_dump"), false, {})
                    .contains(QStringLiteral("postgresql-client")));
        // A version mismatch: the message must repeat both versions and name the client package.
        const QString mismatch = PgToolFailureMessage(
            QStringLiteral("pg_dump"), true,
            QStringLiteral(
                "pg_dump: error: aborting because of server version mismatch\n"
                "pg_dump: detail: server version: 16.2 (Debian 16.2-1); pg_dump version: 15.18 (Debian "
                "15.18-0+deb12u1)\n"));
        QVERIFY2(mismatch.contains(QStringLiteral("16.2")) && mismatch.contains(QStringLiteral("15.18")) &&
                     mismatch.contains(QStringLiteral("postgresql-client")),
                 qPrintable(mismatch));
        // Through the real runner: a missing program is reported, never a crash.
        const PgTools saved = pgTools();
        // Points pg_dump at a file that does not exist in the temporary folder.
        pgTools().pgDump = m_folder->filePath(QStringLiteral("no-pg_dump"));
        // Runs for both kinds; a file run uses default parameters, because the missing program
        // fails before any server is contacted.
        ConnectParams p =
            test::TestDatabase::kindUnderTest() == DbKind::File ? ConnectParams() : m_db->params();
        p.kind = DbKind::PostgreSql;
        p.database = QStringLiteral("DedIzoDB");
        const BackupOutcome out = BackupPostgres(p, m_folder->path(), moment());
        pgTools() = saved;
        QVERIFY(!out.ok);
        QVERIFY2(out.error.contains(QStringLiteral("postgresql-client")), qPrintable(out.error));
        // The failed run must leave no partial dump in the folder.
        QVERIFY(QDir(m_folder->path()).entryList(QDir::Files).isEmpty());
    }

    void sqlServerStatement_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("statement");
        // Drive-letter folders get backslashes. A trailing backslash is not doubled, a bare drive
        // gets one, and a slash path keeps its slashes.
        QTest::newRow("windows folder")
            << "D:\\Backup"
            << "BACKUP DATABASE DedIzoDB TO DISK='D:\\Backup\\DedIzoDB-20240305-140509.BAK'";
        QTest::newRow("trailing separator kept")
            << "D:\\Backup\\"
            << "BACKUP DATABASE DedIzoDB TO DISK='D:\\Backup\\DedIzoDB-20240305-140509.BAK'";
        QTest::newRow("drive root") << "E:"
                                    << "BACKUP DATABASE DedIzoDB TO DISK='E:\\DedIzoDB-20240305-140509.BAK'";
        QTest::newRow("unix folder") << "/var/opt/mssql/backup"
                                     << "BACKUP DATABASE DedIzoDB TO "
                                        "DISK='/var/opt/mssql/backup/DedIzoDB-20240305-140509.BAK'";
    }
    void sqlServerStatement()
    {
        QFETCH(QString, folder);
        QFETCH(QString, statement);
        // BackupSuffix(moment()) supplies the date-time part of the backup name.
        QCOMPARE(SqlServerBackupStatement(QStringLiteral("DedIzoDB"), folder, BackupSuffix(moment())),
                 statement);
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestBackupDb)
#include "tst_backup_db.moc"
