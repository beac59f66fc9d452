/*
 * Runs the built dedizo-cli against the test database for the readers actions promote, leavers and
 * clearance, then checks the exit codes, the printed lines and the database afterwards. init()
 * makes the database, the fixture and a test::Cli that puts readers before every argument list and
 * points at the database's parameters. It also sets the library name that the papers print. Usage
 * errors are expected to exit with 2 and runtime failures with 1.
 */
#include "core/UserInfo.h"
#include "tests/circulation/schoolyear/SchoolYearFixture.h"
#include "tests/support/CliRunner.h"
#include "tests/support/TestDatabase.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace dedizo;

namespace {

using Run = test::CliRun;

} // namespace

// dedizo-cli readers promote / leavers / clearance as a script runs them: the
// real program on the test database.
class TestSchoolYearCli : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDatabase> m_db;
    std::unique_ptr<test::SchoolYearFixture> m_f;
    std::unique_ptr<test::Cli> m_cli;
    int m_pupils = 0;

    Connection& c() { return m_db->connection(); }

    // Every run is allowed up to 120 seconds.
    Run cli(const QStringList& args) { return m_cli->run(args, 120000); }
    // Standard output split into lines, dropping empty ones.
    QStringList lines(const Run& r) { return r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }

private Q_SLOTS:
    void init()
    {
        m_db = std::make_unique<test::TestDatabase>();
        m_f = std::make_unique<test::SchoolYearFixture>(c());
        m_cli =
            std::make_unique<test::Cli>(QStringLiteral(DEDIZO_CLI), QStringList{QStringLiteral("readers")});
        QVERIFY(m_cli->useDatabase(m_db->params()));
        m_pupils = m_f->addCategory(QStringLiteral("学生"), 3, 30);
        // The library name the leaver papers print in their title.
        c().execute(QStringLiteral("UPDATE Par_tab SET CorpName = '实验中学图书馆'"));
    }
    void cleanup()
    {
        m_f.reset();
        m_db.reset();
        m_cli.reset();
    }

    // --auto --preview changes nothing; a plan file edits a line; --apply
    // moves the readers and makes the graduates' category; --undo puts back.
    void promoteByPlanAndUndo()
    {
        m_f->addClass(QStringLiteral("初一(1)班"), 3, m_pupils, QStringLiteral("A"));
        m_f->addClass(QStringLiteral("初二（1）班"), 2, m_pupils, QStringLiteral("C"));
        const QList<int> leavers =
            m_f->addClass(QStringLiteral("初三(1)班"), 2, m_pupils, QStringLiteral("D"));
        // --preview prints the plan and a summary without touching readers.
        Run r = cli({"promote", "--auto", "--preview"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // The summary counts 5 moving (3 + 2) and 2 graduating; without --graduate-to their
        // category stays.
        QCOMPARE(lines(r), (QStringList{"初一(1)班 → 初二(1)班：3 人", "初二（1）班 → 初三（1）班：2 人",
                                        "初三(1)班 → 毕业：2 人", "将升级：5 人，毕业：2 人（类别不变）。"}));
        // Still 3 in 初一(1)班, so the preview changed nothing.
        QCOMPARE(m_f->count(QStringLiteral("SELECT COUNT(*) FROM Readers_tab WHERE DeptName = '初一(1)班'")),
                 3);

        // A path from the Cli helper for a file handed to the program.
        const QString plan = m_cli->file(QStringLiteral("plan.csv"));
        QFile file(plan);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // No byte order mark and LF endings; the header row is not taken as a class.
        file.write("旧班级,新班级\n初一(1)班,初二(3)班\n");
        file.close();
        // --graduate-to names a category that does not exist yet, so it is created; --expiry sets
        // the promoted cards' expiry.
        r = cli({"promote", "--plan", plan, "--graduate-to", "毕业生", "--expiry", "2027-08-31", "--apply"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // The category note and expiry note come before the plan lines and summary; the expiry
        // covers 5, the moved readers only.
        QCOMPARE(lines(r),
                 (QStringList{"已新建读者类别“毕业生”（可借 0 册）。", "5 人的借书证有效期设为 2027-08-31。",
                              "初一(1)班 → 初二(3)班：3 人", "初二（1）班 → 初三（1）班：2 人",
                              "初三(1)班 → 毕业：2 人", "已升级：5 人，毕业：2 人（转入“毕业生”）。"}));
        QCOMPARE(m_f->count(QStringLiteral("SELECT COUNT(*) FROM Readers_tab WHERE DeptName = '初二(3)班'")),
                 3);
        // Only the five promoted readers have an expiry; the two graduates do not.
        QCOMPARE(m_f->count(QStringLiteral("SELECT COUNT(*) FROM Readers_tab WHERE ExpiryDate IS NOT NULL")),
                 5);
        QCOMPARE(
            m_f->value(QStringLiteral("SELECT c.ReaderCateName FROM Readers_tab r JOIN ReaderCate_tab c ON "
                                      "c.ReaderCateID = r.ReaderCateID WHERE r.ReaderID = %1")
                           .arg(leavers[0]))
                .toString(),
            QStringLiteral("毕业生"));

        r = cli({"promote", "--undo"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // 7 restored: the 5 moved readers and the 2 graduates.
        QVERIFY2(r.out.contains(QStringLiteral("的学年升级：7 人恢复原班级。")), qPrintable(r.out));
        QCOMPARE(m_f->count(QStringLiteral("SELECT COUNT(*) FROM Readers_tab WHERE DeptName = '初一(1)班'")),
                 3);
        // The graduate's category is back to the pupils' one.
        QCOMPARE(m_f->categoryOf(leavers[0]), m_pupils);
        r = cli({"promote", "--undo"});
        // A second undo exits 1, and the message is prefixed with readers.
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.endsWith(QStringLiteral("readers: 上次学年升级已撤销，只能撤销最近一次升级。\n")),
                 qPrintable(r.err));
    }

    // Wrong forms are refused with the usage, before the database is touched.
    void wrongFormsAreRefused_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        // Usage errors exit 2: no --plan or --auto, two modes, undo with a plan, expiry without
        // apply, a date such as 2027-02-30, leavers without --pdf, clearance without --classes, or
        // an unknown action.
        QTest::newRow("neither plan nor auto") << QStringList{"promote", "--preview"} << 2;
        QTest::newRow("both preview and apply")
            << QStringList{"promote", "--auto", "--preview", "--apply"} << 2;
        QTest::newRow("undo with a plan") << QStringList{"promote", "--undo", "--auto"} << 2;
        QTest::newRow("expiry without apply")
            << QStringList{"promote", "--auto", "--preview", "--expiry", "2027-08-31"} << 2;
        QTest::newRow("expiry not a date")
            << QStringList{"promote", "--auto", "--apply", "--expiry", "2027-02-30"} << 2;
        // An unreadable plan file is a runtime failure and exits 1.
        QTest::newRow("plan file missing")
            << QStringList{"promote", "--plan", "/nonexistent.csv", "--preview"} << 1;
        QTest::newRow("leavers without pdf") << QStringList{"leavers", "--classes", "初三(1)班"} << 2;
        QTest::newRow("clearance without classes") << QStringList{"clearance", "--pdf", "x.pdf"} << 2;
        QTest::newRow("unknown action") << QStringList{"graduate"} << 2;
    }

    void wrongFormsAreRefused()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        const Run r = cli(args);
        QCOMPARE(r.exitCode, exitCode);
        // Every refusal writes something to stderr.
        QVERIFY(!r.err.isEmpty());
    }

    // The leavers' loans per class and the slips of those without loans.
    void leaversAndClearance()
    {
        DEDIZO_REQUIRE_TOOL(test::haveTools({QStringLiteral("pdftotext")}), "pdftotext (poppler-utils)");
        const QList<int> d1 = m_f->addClass(QStringLiteral("初三(1)班"), 3, m_pupils, QStringLiteral("王"));
        const QList<int> d2 = m_f->addClass(QStringLiteral("初三(2)班"), 2, m_pupils, QStringLiteral("赵"));
        // 王1号 borrows twice; 王2号, 王3号 and both readers of 初三(2)班 have no loans.
        m_f->lend(d1[0], QStringLiteral("西游记"), QStringLiteral("T001"), QDate(2025, 6, 20));
        m_f->lend(d1[0], QStringLiteral("水浒传"), QStringLiteral("T002"), QDate(2025, 6, 22));
        const QString pdf = m_cli->file(QStringLiteral("leavers.pdf"));
        const QString xlsx = m_cli->file(QStringLiteral("leavers.xlsx"));
        Run r = cli({"leavers", "--classes", "初三(1)班,初三(2)班", "--pdf", pdf, "--xlsx", xlsx});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // One reader with 2 books, and 4 cleared.
        QCOMPARE(lines(r), QStringList{"未还图书：1 人，2 册；已还清：4 人。"});
        const QString loans = test::pdfText(pdf);
        for (const char* text :
             {"实验中学图书馆 离校学生未还图书", "王1号", "西游记", "水浒传", "T002", "2025-06-22"})
            QVERIFY2(loans.contains(QString::fromUtf8(text)), qPrintable(loans));
        DEDIZO_REQUIRE_TOOL(test::pythonHasModule(QStringLiteral("openpyxl")), "python3-openpyxl");
        QProcess book;
        // Only the first five columns are printed, so the due date is not compared here.
        book.start(
            test::systemPython(),
            {QStringLiteral("-c"),
             QStringLiteral("import openpyxl, sys\n"
                            "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                            "for row in ws.iter_rows(values_only=True): print('|'.join(str(v or '') for v "
                            "in row[:5]))"),
             xlsx});
        QVERIFY(book.waitForFinished(30000));
        QCOMPARE(QString::fromUtf8(book.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                 (QStringList{"班级|学生姓名|证卡编码|书刊名称|书刊条码", "初三(1)班|王1号|王001|西游记|T001",
                              "初三(1)班|王1号|王001|水浒传|T002"}));

        const QString slips = m_cli->file(QStringLiteral("slips.pdf"));
        // Classes separated by a full-width comma are accepted, as well as by an ASCII one.
        r = cli({"clearance", "--classes", "初三(1)班，初三(2)班", "--pdf", slips});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // 4 slips; 王1号 has loans and gets none.
        QCOMPARE(lines(r), QStringList{"离校证明：4 份；有未还图书、未出具：1 人。"});
        const QString text = test::pdfText(slips);
        QCOMPARE(text.count(QStringLiteral("借阅情况：无未还图书")), 4);
        QVERIFY(!text.contains(QStringLiteral("王1号")));
        QVERIFY(text.contains(QStringLiteral("赵2号")));

        // The cleared leavers deleted, the one with loans kept.
        r = cli({"leavers", "--classes", "初三(1)班,初三(2)班", "--pdf", pdf, "--delete-cleared"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains(QStringLiteral("已删除无未还图书的读者：4 人。")), qPrintable(r.out));
        // Only 王1号 remains.
        QCOMPARE(m_f->count(QStringLiteral("SELECT COUNT(*) FROM Readers_tab")), 1);
        QCOMPARE(m_f->classOf(d1[0]), QStringLiteral("初三(1)班"));
        Q_UNUSED(d2);
    }
};

QTEST_GUILESS_MAIN(TestSchoolYearCli)
#include "tst_schoolyearcli.moc"
