/*
 * Tests two reader-maintenance paths: copying readers and categories from an external database
 * into the library, and batch-editing readers by department. Each test function gets a fresh
 * fixture through init and cleanup. The sync tests build a throwaway SQLite source with
 * makeSource, pass source() to SyncReaders, and compare readerList and categoryList snapshots
 * taken before and after. The batch tests pass department rows (selected flag, old name, new name)
 * plus a ReaderBatchEdit naming the chosen actions to RunReaderBatchEdit. The window tests drive
 * ReaderSyncForm and ReaderBatchEditorForm through their buttons and check the fixture's last
 * prompt text.
 */
#include "core/ConfigManager.h"
#include "core/IniFile.h"
#include "core/ProgressService.h"
#include "core/UserInfo.h"
#include "opac/ReaderAccount.h"
#include "readers/records/ReaderBatchEdit.h"
#include "readers/records/ReaderSync.h"
#include "readers/records/ui/ReaderBatchEditorForm.h"
#include "readers/records/ui/ReaderCateCombo.h"
#include "readers/records/ui/ReaderSyncForm.h"
#include "tests/readers/records/ReaderFixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QStandardItemModel>
#include <QTableView>

using namespace dedizo;

class TestReaderSync : public QObject
{
    Q_OBJECT

    test::ReaderFixture f;
    // Path of the source file, written by makeSource and read by source(); source() is only
    // meaningful after makeSource has run.
    QString m_source;

    // The source system: a file database publishing the two views.
    void makeSource(
        const QStringList& readerRows, const QStringList& cateRows,
        const QString& columns = QStringLiteral("ReaderID, ReaderName, ReaderCode, CardID, ReaderCateID, "
                                                "Sex, BirthDate, DeptName"))
    {
        // The file sits in the fixture's temporary folder and is deleted first, so a second call
        // in the same test builds a fresh source instead of adding to the old tables.
        m_source = f.db->tempPath() + QStringLiteral("/source.db");
        QFile::remove(m_source);
        {
            // A named connection keeps the library's default connection untouched. The inner block
            // lets db and q go out of scope before removeDatabase, which Qt requires so the
            // connection is not still in use when it is removed.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("source"));
            db.setDatabaseName(m_source);
            QVERIFY(db.open());
            QSqlQuery q(db);
            // The table has Operator and Nickname beyond the default column list, so a test can
            // put them into the views by passing its own columns.
            QVERIFY(q.exec(
                QStringLiteral("CREATE TABLE people (ReaderID INTEGER, ReaderName TEXT, ReaderCode TEXT, "
                               "CardID TEXT, ReaderCateID INTEGER, Sex INTEGER, BirthDate TEXT, "
                               "DeptName TEXT, Operator TEXT, Nickname TEXT)")));
            QVERIFY(
                q.exec(QStringLiteral("CREATE TABLE groups (ReaderCateID INTEGER, ReaderCateName TEXT)")));
            // Each row is a raw SQL value list for the given columns; QVERIFY2 shows SQLite's
            // error text when a row is rejected.
            for (const QString& row : readerRows)
                QVERIFY2(q.exec(QStringLiteral("INSERT INTO people (%1) VALUES (%2)").arg(columns, row)),
                         qPrintable(q.lastError().text()));
            for (const QString& row : cateRows)
                QVERIFY(q.exec(QStringLiteral("INSERT INTO groups VALUES (%1)").arg(row)));
            // The view exposes exactly the listed columns, so the sync sees only those; a column
            // left out of the list behaves as absent from the source.
            QVERIFY(
                q.exec(QStringLiteral("CREATE VIEW ReaderSync_view AS SELECT %1 FROM people").arg(columns)));
            QVERIFY(q.exec(QStringLiteral("CREATE VIEW ReaderCateSync_view AS SELECT * FROM groups")));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("source"));
    }
    // Builds the same connection text form that the sync window stores and shows.
    SyncSource source() const
    {
        return SyncSource::parse(QStringLiteral("Driver=QSQLITE;Database=") + m_source);
    }
    // Snapshot as "id:name" strings ordered by ReaderID, so two snapshots compare equal only if
    // ids and names match one for one.
    QStringList readerList()
    {
        QStringList list;
        QSqlQuery q =
            f.c().select(QStringLiteral("SELECT ReaderID, ReaderName FROM Readers_tab ORDER BY ReaderID"));
        while (q.next())
            list << q.value(0).toString() + QLatin1Char(':') + q.value(1).toString();
        return list;
    }
    QStringList categoryList()
    {
        QStringList list;
        QSqlQuery q = f.c().select(
            QStringLiteral("SELECT ReaderCateID, ReaderCateName FROM ReaderCate_tab ORDER BY ReaderCateID"));
        while (q.next())
            list << q.value(0).toString() + QLatin1Char(':') + q.value(1).toString();
        return list;
    }

private Q_SLOTS:
    // Qt runs init and cleanup around every test function and every data row, so no test sees
    // another's readers.
    void init() { f.start(); }
    void cleanup() { f.end(); }

    // Each row gives the typed text, the expected driver and database, and the expected
    // written-back form. The server row shows lower-case keys and spaces being normalised into
    // capitalised keys with an upper-case driver. The ODBC-style row is written back verbatim with
    // driver QODBC and no database field. Blank text yields empty fields.
    void sourceDescriptions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("driver");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("back");
        QTest::newRow("file") << "Driver=QSQLITE;Database=/data/hr.db"
                              << "QSQLITE"
                              << "/data/hr.db"
                              << "Driver=QSQLITE;Database=/data/hr.db";
        QTest::newRow("server") << "driver=qpsql; server=db1; port=5433; database=hr; user=u; password=p"
                                << "QPSQL"
                                << "hr"
                                << "Driver=QPSQL;Server=db1;Port=5433;Database=hr;User=u;Password=p";
        QTest::newRow("odbc") << "DRIVER={FreeTDS};SERVER=hr;DATABASE=people;UID=sa;PWD=x"
                              << "QODBC"
                              << ""
                              << "DRIVER={FreeTDS};SERVER=hr;DATABASE=people;UID=sa;PWD=x";
        QTest::newRow("empty") << "  "
                               << ""
                               << ""
                               << "";
    }
    void sourceDescriptions()
    {
        QFETCH(QString, text);
        QFETCH(QString, driver);
        QFETCH(QString, database);
        QFETCH(QString, back);
        const SyncSource s = SyncSource::parse(text);
        QCOMPARE(s.driver, driver);
        QCOMPARE(s.database, database);
        QCOMPARE(s.toString(), back);
        // Parsing the written-back form must give it again unchanged, so the text can be stored
        // and reloaded without drifting.
        QCOMPARE(SyncSource::parse(back).toString(), back);
    }

    // Reader 57 keeps its number (and so its loans); categories follow the
    // source, a category missing there goes even while readers use it.
    void synchronisation()
    {
        // The spare category exists only locally and is used by a local reader; the test expects
        // it gone after the sync because the source does not list it.
        const int first = f.defaultCategory();
        const int spare = f.addCategory(QStringLiteral("临时"));
        f.addReader({QStringLiteral("旧读者"), {}, {}, {}, {}, spare, {}, {}});
        // A loan recorded for ReaderID 57, which the source also lists, checks that copying keeps
        // reader numbers.
        f.addLoan(57, false);
        // Operator is passed explicitly: row 57 gives NULL, row 58 gives a value. Reader 58 uses
        // category 10, which exists only in the source.
        makeSource({QStringLiteral("57, '赵一', 'S57', 'C57', %1, 1, '1990-02-15', '一班', NULL").arg(first),
                    QStringLiteral("58, '钱二', NULL, NULL, 10, 0, NULL, NULL, 'hr'")},
                   {QStringLiteral("%1, '学生'").arg(first), QStringLiteral("10, '教师'")},
                   QStringLiteral("ReaderID, ReaderName, ReaderCode, CardID, ReaderCateID, Sex, BirthDate, "
                                  "DeptName, Operator"));

        NullProgressService progress;
        const ReaderSyncResult r = SyncReaders(source(), progress);
        QCOMPARE(r.readers, 2);
        QCOMPARE(readerList(), QStringList({QStringLiteral("57:赵一"), QStringLiteral("58:钱二")}));
        QCOMPARE(categoryList(),
                 QStringList({QStringLiteral("%1:学生").arg(first), QStringLiteral("10:教师")}));
        // For this source of two readers and two categories the test expects four progress steps,
        // with the bar ending at its maximum.
        QCOMPARE(progress.Max(), 4);
        QCOMPARE(progress.Position(), 4);
        // Loans and their reader still meet.
        QCOMPARE(f.count(QStringLiteral(
                     "SELECT COUNT(*) FROM LoanList_view WHERE ReaderID = 57 AND ReaderName = '赵一'")),
                 1);
        // The source's BirthDate text must arrive as a real date that reads back as that day.
        QCOMPARE(
            f.c().scalar(QStringLiteral("SELECT BirthDate FROM Readers_tab WHERE ReaderID = 57")).toDate(),
            QDate(1990, 2, 15));
        QCOMPARE(f.readerText(57, QStringLiteral("Sex")).toInt(), 1);
        // A source column Operator wins over the stamp, even when empty.
        QVERIFY(f.readerText(57, QStringLiteral("Operator")).isEmpty());
        QCOMPARE(f.readerText(58, QStringLiteral("Operator")), QStringLiteral("hr"));
        QVERIFY(!f.readerText(57, QStringLiteral("RegDate")).isEmpty());
        // A NULL ReaderCode in the source stays NULL, not an empty text.
        QVERIFY(
            f.c().scalar(QStringLiteral("SELECT ReaderCode FROM Readers_tab WHERE ReaderID = 58")).isNull());
        // New readers and categories numbered after the copied ones.
        const int next = f.addReader({QStringLiteral("新读者"), {}, {}, {}, {}, 10, {}, {}});
        QCOMPARE(next, 59);
        QCOMPARE(f.addCategory(QStringLiteral("访客")), 11);
    }

    // The source knows nothing of the web catalogue's passwords: a reader who stays keeps
    // theirs, matched by ReaderID and card when the source gives the ReaderID, else by a card
    // that is still one reader's. %1, %2: the readers 甲 and 乙, %3: their category.
    void passwordsStayWithTheirReaders_data()
    {
        QTest::addColumn<QString>("columns");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("logIns"); // the cards whose own password still logs in
        QTest::newRow("by ReaderID") << "ReaderID, ReaderName, CardID, ReaderCateID"
                                     << QStringList{"%1, '甲', 'A1', %3", "%2, '乙', 'B2', %3",
                                                    "%1 + 100, '丁', 'D1', %3"}
                                     << QStringList{"A1"};
        QTest::newRow("by card") << "ReaderName, CardID, ReaderCateID"
                                 << QStringList{"'甲', 'A1', %3", "'乙', 'B2', %3", "'丁', 'D1', %3",
                                                "'丁二', 'D1', %3"}
                                 << QStringList{"A1"};
        QTest::newRow("readers who left")
            << "ReaderName, CardID, ReaderCateID" << QStringList{"'丁', 'D1', %3", "'乙', 'B1', %3"}
            << QStringList{"B1", "D1"};
    }
    void passwordsStayWithTheirReaders()
    {
        QFETCH(QString, columns);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, logIns);
        const int cate = f.defaultCategory();
        const int a = f.addReader({QStringLiteral("甲"), {}, QStringLiteral("A1"), {}, {}, cate, {}, {}});
        const int b = f.addReader({QStringLiteral("乙"), {}, QStringLiteral("B1"), {}, {}, cate, {}, {}});
        f.addReader({QStringLiteral("丁"), {}, QStringLiteral("D1"), {}, {}, cate, {}, {}});
        f.addReader({QStringLiteral("戊"), {}, QStringLiteral("E1"), {}, {}, cate, {}, {}});
        // Each of A1, B1 and D1 gets the password "<card>-密码"; E1 has none. An empty returned text
        // means the password was set.
        for (const QString card : {"A1", "B1", "D1"})
            QCOMPARE(SetReaderPassword(f.c(), card, card + QStringLiteral("-密码")), QString());
        // Placeholders become real ids; "%1 + 100" is left for SQLite to compute as a new id.
        for (QString& row : rows)
            row.replace(QStringLiteral("%1"), QString::number(a))
                .replace(QStringLiteral("%2"), QString::number(b))
                .replace(QStringLiteral("%3"), QString::number(cate));
        makeSource(rows, {QStringLiteral("%1, '学生'").arg(cate)}, columns);
        NullProgressService progress;
        // Every source row becomes a reader, including both D1 rows in "by card".
        QCOMPARE(SyncReaders(source(), progress).readers, int(rows.size()));

        ReaderAccount account(f.c(), DefaultPasswordRule::None);
        // For B2 the tried password replaces '2' with '1', giving B1's old password, so this
        // checks that 乙's password did not follow to the new card.
        for (const QString card : {"A1", "B1", "B2", "D1"}) {
            const bool kept = logIns.contains(card);
            const QString password =
                QString(card).replace(QLatin1Char('2'), QLatin1Char('1')) + QStringLiteral("-密码");
            QVERIFY2((account.logIn(card, password) != 0) == kept, qPrintable(card));
        }
        // The number of non-empty passwords must equal the kept logins, so no dropped password
        // survives under another row.
        QCOMPARE(
            f.c().scalar(QStringLiteral("SELECT COUNT(*) FROM Readers_tab WHERE ReaderPwd <> ''")).toInt(),
            int(logIns.size()));
        // Only when the source gives ReaderID does the login return the same id 甲 had before.
        if (columns.startsWith(QLatin1String("ReaderID")))
            QVERIFY(account.logIn(QStringLiteral("A1"), QStringLiteral("A1-密码")) == a);
    }

    // A source row that fails halfway leaves the readers and categories exactly as before.
    void allOrNothing_data()
    {
        // named is a piece of the expected error message. The duplicate row names source row 3
        // with its ID and name. The second row has a 21-character name, one over the 20-character
        // limit, so the message names row 2 with ID, code and name. The last row names the column
        // Readers_tab lacks.
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("columns");
        QTest::addColumn<QString>("named"); // what the message names
        QTest::newRow("duplicate key halfway")
            << QStringList{QStringLiteral("57, '赵一'"), QStringLiteral("58, '钱二'"),
                           QStringLiteral("57, '孙三'")}
            << QStringLiteral("ReaderID, ReaderName")
            << QStringLiteral("源数据第 3 行（ReaderID 57，孙三）：");
        QTest::newRow("name too long")
            << QStringList{QStringLiteral("57, 'S1', '赵一'"),
                           QStringLiteral("58, 'S2', '%1'").arg(QString(21, QChar(u'名')))}
            << QStringLiteral("ReaderID, ReaderCode, ReaderName")
            << QStringLiteral("源数据第 2 行（ReaderID 58，ReaderCode S2，%1）：读者姓名最多 20 个字符")
                   .arg(QString(21, QChar(u'名')));
        QTest::newRow("column Readers_tab does not have")
            << QStringList{QStringLiteral("57, '赵一', 'x'")}
            << QStringLiteral("ReaderID, ReaderName, Nickname") << QStringLiteral("Nickname");
    }
    void allOrNothing()
    {
        QFETCH(QStringList, rows);
        QFETCH(QString, columns);
        QFETCH(QString, named);
        f.addReader({QStringLiteral("甲"), {}, {}, {}, {}, 0, {}, {}});
        f.addReader({QStringLiteral("乙"), {}, {}, {}, {}, 0, {}, {}});
        const QStringList readersBefore = readerList();
        const QStringList categoriesBefore = categoryList();
        // Category 99 would be new; it must not appear after the failed run.
        makeSource(rows, {QStringLiteral("99, '新类别'")}, columns);
        NullProgressService progress;
        try {
            SyncReaders(source(), progress);
            QFAIL("no error");
        } catch (const DatabaseError& e) {
            QVERIFY2(e.message().contains(named), qPrintable(e.message()));
        }
        QCOMPARE(readerList(), readersBefore);
        QCOMPARE(categoryList(), categoriesBefore);
        // The failed run must not leave a transaction open on the library connection.
        QVERIFY(!f.c().inTransaction());
        // The library keeps working: a reader is added as usual.
        f.addReader({QStringLiteral("丙"), {}, {}, {}, {}, 0, {}, {}});
        QCOMPARE(readerList().size(), readersBefore.size() + 1);
    }

    // No saved settings exist at first, so the form starts with the show-on-startup box unchecked,
    // and clicking Sync with no source only prompts.
    void syncWindow()
    {
        makeSource({QStringLiteral("57, '赵一', NULL, NULL, 1, 1, NULL, NULL")},
                   {QStringLiteral("1, '学生'")});
        {
            ReaderSyncForm form;
            QCOMPARE(form.windowTitle(), QStringLiteral("读者信息同步"));
            form.BtnSync->click();
            QCOMPARE(f.prompts->lastText(), QStringLiteral("请指定源数据库。"));
            QVERIFY(!form.ChkShowOnStartup->isChecked());
            // A missing source file: the error reaches the handler, nothing changes.
            form.EditDBSrcConnString->setText(QStringLiteral("Driver=QSQLITE;Database=/no/such/file.db"));
            // Calling synchronise() directly shows that the error propagates out of the form
            // instead of being swallowed there.
            QVERIFY_THROWS_EXCEPTION(DatabaseError, form.synchronise());
            // A row failing half-way: the bar does not stay standing at its place.
            makeSource({QStringLiteral("57, '赵一', NULL, NULL, 1, 1, NULL, NULL"),
                        QStringLiteral("57, '孙三', NULL, NULL, 1, 1, NULL, NULL")},
                       {QStringLiteral("1, '学生'")});
            form.EditDBSrcConnString->setText(source().toString());
            QVERIFY_THROWS_EXCEPTION(DatabaseError, form.synchronise());
            // minimum - 1 is the value QProgressBar has after reset(), so the bar is cleared after
            // a failure rather than left part-filled.
            QCOMPARE(form.ProgressSync->value(), form.ProgressSync->minimum() - 1);
            makeSource({QStringLiteral("57, '赵一', NULL, NULL, 1, 1, NULL, NULL")},
                       {QStringLiteral("1, '学生'")});
            form.EditDBSrcConnString->setText(source().toString());
            form.ChkShowOnStartup->setChecked(true);
            form.show();
            // On success the form prompts and hides itself.
            form.BtnSync->click();
            QCOMPARE(f.prompts->lastText(), QStringLiteral("同步成功！"));
            QVERIFY(!form.isVisible());
        }
        QCOMPARE(readerList(), QStringList({QStringLiteral("57:赵一")}));
        // This source has no Operator column, so each reader gets the stamp built from the current
        // user plus the sync marker.
        QCOMPARE(f.readerText(57, QStringLiteral("Operator")), QStringLiteral("Admin[同步]"));
        // The settings were written back, the connection text scrambled.
        const ReaderSyncParams params = ConfigManager(AppPaths::configFile()).ReadReaderSyncParams();
        QCOMPARE(params.dbSrcConnString, source().toString());
        QVERIFY(params.isShowOnStartup);
        QVERIFY(!IniFile(AppPaths::configFile())
                     .readString(QStringLiteral("ReaderSync"), QStringLiteral("DBSrcConnString"), QString())
                     .contains(QStringLiteral("source.db")));
        // A new form loads the saved text and checkbox state.
        ReaderSyncForm again;
        QCOMPARE(again.EditDBSrcConnString->text(), source().toString());
        QVERIFY(again.ChkShowOnStartup->isChecked());
    }

    // Only "修改部门名称", two departments, one without a new name.
    void batchRename()
    {
        // Departments are kept as Items_tab rows with ItemCode 9 and ItemCate 1, beside the names
        // readers carry in DeptName.
        for (const QString& d : {QStringLiteral("数学组"), QStringLiteral("语文组")})
            f.c().execute(
                QStringLiteral("INSERT INTO Items_tab (ItemCode, ItemName, ItemCate) VALUES (9, ?, 1)"), {d});
        f.addReader({QStringLiteral("甲"), {}, {}, QStringLiteral("数学组"), {}, 0, {}, {}});
        f.addReader({QStringLiteral("乙"), {}, {}, QStringLiteral("数学组"), {}, 0, {}, {}});
        f.addReader({QStringLiteral("丙"), {}, {}, QStringLiteral("语文组"), {}, 0, {}, {}});
        f.addReader({QStringLiteral("丁"), {}, {}, QStringLiteral("图书馆"), {}, 0, {}, {}});

        // The test expects the last inserted department first and 教务处 last in the loaded list.
        const QList<DepartmentRow> loaded = LoadDepartments();
        QCOMPARE(loaded.first().DeptName, QStringLiteral("语文组")); // last value of the list first
        QCOMPARE(loaded.last().DeptName, QStringLiteral("教务处"));
        ReaderBatchEdit edit;
        edit.renameDepartments = true;
        // The first row is selected with a padded new name, which is trimmed; the second is
        // selected with a blank name and stays unchanged; the third is not selected. The test
        // expects three affected records.
        const int affected = RunReaderBatchEdit({{true, QStringLiteral("数学组"), QStringLiteral(" 理科组 ")},
                                                 {true, QStringLiteral("语文组"), QStringLiteral("  ")},
                                                 {false, QStringLiteral("图书馆"), QStringLiteral("阅览室")}},
                                                edit);
        QCOMPARE(affected, 3);
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Readers_tab WHERE DeptName = '理科组'")), 2);
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Readers_tab WHERE DeptName = '语文组'")), 1);
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Readers_tab WHERE DeptName = '图书馆'")), 1);
        // The matching Items_tab row is renamed as well, and the old name disappears from it.
        QCOMPARE(f.count(QStringLiteral(
                     "SELECT COUNT(*) FROM Items_tab WHERE ItemCate = 1 AND ItemName = '理科组'")),
                 1);
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Items_tab WHERE ItemName = '数学组'")), 0);
    }

    // Codes go to the memo behind the old text; a missing code or memo is taken as empty.
    void batchClearCodesAndCategory()
    {
        // Readers a and b share department 教务处; other is in 图书馆 and must stay as it was.
        const int teachers = f.addCategory(QStringLiteral("教师"));
        const int a = f.addReader({QStringLiteral("甲"),
                                   QStringLiteral("R001"),
                                   QStringLiteral("123"),
                                   QStringLiteral("教务处"),
                                   {},
                                   0,
                                   {},
                                   {}});
        const int b = f.addReader({QStringLiteral("乙"),
                                   QStringLiteral("R002"),
                                   {},
                                   QStringLiteral("教务处"),
                                   {},
                                   0,
                                   QStringLiteral("老读者"),
                                   {}});
        const int other = f.addReader({QStringLiteral("丙"),
                                       QStringLiteral("R003"),
                                       QStringLiteral("9"),
                                       QStringLiteral("图书馆"),
                                       {},
                                       0,
                                       {},
                                       {}});
        ReaderBatchEdit edit;
        edit.clearCodes = true;
        edit.changeCategory = true;
        edit.readerCateId = teachers;
        QCOMPARE(RunReaderBatchEdit({{true, QStringLiteral("教务处"), {}}}, edit), 2);
        // The old codes are appended to the memo after a space as code, backslash, card. With no
        // memo the result starts with the space; with no card, as for b, it ends in the backslash.
        QCOMPARE(f.readerText(a, QStringLiteral("Memo")), QStringLiteral(" 原读者编码\\证卡编码：R001\\123"));
        QCOMPARE(f.readerText(b, QStringLiteral("Memo")),
                 QStringLiteral("老读者 原读者编码\\证卡编码：R002\\"));
        for (int id : {a, b}) {
            // Both codes become NULL and the category changes to teachers for every reader of the
            // selected department.
            QVERIFY(
                f.c()
                    .scalar(QStringLiteral("SELECT ReaderCode FROM Readers_tab WHERE ReaderID = %1").arg(id))
                    .isNull());
            QVERIFY(f.c()
                        .scalar(QStringLiteral("SELECT CardID FROM Readers_tab WHERE ReaderID = %1").arg(id))
                        .isNull());
            QCOMPARE(f.readerText(id, QStringLiteral("ReaderCateID")).toInt(), teachers);
        }
        QCOMPARE(f.readerText(other, QStringLiteral("ReaderCode")), QStringLiteral("R003"));
        QCOMPARE(f.readerText(other, QStringLiteral("ReaderCateID")).toInt(), f.defaultCategory());
    }

    // A memo that cannot take the old codes refuses the whole batch, naming
    // every reader it would outgrow (card and name), and no one else.
    void batchMemoTooLongNamesTheReaders()
    {
        // Two readers carry a 40-character memo so the appended codes overflow it, while 甲 has an
        // empty memo and fits.
        const QString nearlyFull(40, QChar(u'备'));
        const int a = f.addReader({QStringLiteral("甲"),
                                   QStringLiteral("R001"),
                                   QStringLiteral("C001"),
                                   QStringLiteral("教务处"),
                                   {},
                                   0,
                                   {},
                                   {}});
        f.addReader({QStringLiteral("乙"),
                     QStringLiteral("R002"),
                     QStringLiteral("C002"),
                     QStringLiteral("教务处"),
                     {},
                     0,
                     nearlyFull,
                     {}});
        f.addReader({QStringLiteral("丙"),
                     QStringLiteral("R003"),
                     QStringLiteral("C003"),
                     QStringLiteral("教务处"),
                     {},
                     0,
                     nearlyFull,
                     {}});
        ReaderBatchEdit edit;
        edit.clearCodes = true;
        try {
            RunReaderBatchEdit({{true, QStringLiteral("教务处"), {}}}, edit);
            QFAIL("no error");
        } catch (const FieldValueError& e) {
            // The message gives the number of readers refused and lists each as card and name, one
            // per line; 甲 fits and is left out.
            QVERIFY2(e.message().contains(QStringLiteral("2 位读者")), qPrintable(e.message()));
            QVERIFY2(e.message().contains(QStringLiteral("C002 乙\nC003 丙")), qPrintable(e.message()));
            QVERIFY2(!e.message().contains(QStringLiteral("甲")), qPrintable(e.message()));
        }
        // 甲's code is unchanged, showing the batch was refused as a whole.
        QCOMPARE(f.readerText(a, QStringLiteral("ReaderCode")), QStringLiteral("R001"));
    }

    // A room user changes only the room's readers; a failure changes nothing at all.
    void batchRoomAndFailure()
    {
        f.addReader({QStringLiteral("甲"),
                     QStringLiteral("R1"),
                     {},
                     QStringLiteral("教务处"),
                     QStringLiteral("一室"),
                     0,
                     {},
                     {}});
        const int otherRoom = f.addReader({QStringLiteral("乙"),
                                           QStringLiteral("R2"),
                                           {},
                                           QStringLiteral("教务处"),
                                           QStringLiteral("二室"),
                                           0,
                                           {},
                                           {}});
        // A room with a quote shows the condition doubling it inside the SQL literal; the room is
        // compared against HomePhone.
        currentUser().BookRoom = QStringLiteral("一'室");
        QCOMPARE(DepartmentCondition(QStringLiteral("教务处")),
                 QStringLiteral(" WHERE DeptName = '教务处' AND HomePhone = '一''室'"));
        // With the user limited to 一室 only 甲 matches, so one record is affected and the reader in
        // 二室 keeps department and code.
        currentUser().BookRoom = QStringLiteral("一室");
        ReaderBatchEdit edit;
        edit.renameDepartments = true;
        edit.clearCodes = true;
        QCOMPARE(RunReaderBatchEdit({{true, QStringLiteral("教务处"), QStringLiteral("办公室")}}, edit), 1);
        QCOMPARE(f.readerText(otherRoom, QStringLiteral("DeptName")), QStringLiteral("教务处"));
        QCOMPARE(f.readerText(otherRoom, QStringLiteral("ReaderCode")), QStringLiteral("R2"));

        // With no room set, every room's readers of 教务处 would change.
        currentUser().BookRoom.clear();
        const QStringList before = {f.readerText(otherRoom, QStringLiteral("DeptName")),
                                    f.readerText(otherRoom, QStringLiteral("ReaderCode"))};
        // The observer throws when the Items_tab update runs; the test then expects otherRoom's
        // department and code unchanged, so anything run before it must be undone.
        f.c().setStatementObserver([](const QString& sql) {
            if (sql.startsWith(QStringLiteral("UPDATE Items_tab")))
                throw DatabaseError(QStringLiteral("lost connection"), sql);
        });
        QVERIFY_THROWS_EXCEPTION(
            DatabaseError,
            RunReaderBatchEdit({{true, QStringLiteral("教务处"), QStringLiteral("综合组")}}, edit));
        // Removing the observer keeps later statements from throwing.
        f.c().setStatementObserver({});
        QCOMPARE(QStringList({f.readerText(otherRoom, QStringLiteral("DeptName")),
                              f.readerText(otherRoom, QStringLiteral("ReaderCode"))}),
                 before);
    }

    // With no action checked, Execute only prompts.
    void batchWindow()
    {
        f.addReader(
            {QStringLiteral("甲"), QStringLiteral("R1"), {}, QStringLiteral("教务处"), {}, 0, {}, {}});
        ReaderBatchEditorForm form;
        QCOMPARE(form.windowTitle(), QStringLiteral("读者信息批量修改"));
        form.BtnExecute->click();
        QCOMPARE(f.prompts->lastText(), QStringLiteral("请选择要执行的操作。"));
        // Column 0 holds the check box, column 1 the department, column 2 the new name.
        auto* model = static_cast<QStandardItemModel*>(form.GridDepts->model());
        QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("选择"));
        // The row is looked up by name because the load order decides where 教务处 lands.
        int row = -1;
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->item(r, 1)->text() == QStringLiteral("教务处"))
                row = r;
        QVERIFY(row >= 0);
        model->item(row, 0)->setCheckState(Qt::Checked);
        model->item(row, 2)->setText(QStringLiteral("校办"));
        form.ChkRenameDept->setChecked(true);
        form.BtnExecute->click();
        QCOMPARE(f.prompts->lastText(), QStringLiteral("执行完成：1 条记录受影响。"));
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Readers_tab WHERE DeptName = '校办'")), 1);
        // The table was filled again: nothing selected.
        for (int r = 0; r < model->rowCount(); ++r)
            QCOMPARE(model->item(r, 0)->checkState(), Qt::Unchecked);
    }
};

// QTEST_MAIN creates the application and runs the slots; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestReaderSync)
#include "tst_readersync.moc"
