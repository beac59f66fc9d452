/*
 * Runs the real dedizo-cli binary with the arguments "notices overdue" against a fresh test
 * database for each test. The output is checked in four places: the stdout summary, the exit code,
 * the PDF text read back through pdftotext, and the workbook read back through Python's openpyxl.
 * Each test starts from an empty database filled by NoticeFixture. The CLI is pointed at that
 * database in init(), so tests share no state. Every run is pinned to one date, so overdue days
 * and notice counts come out the same on every run.
 */
#include "circulation/notices/NoticeLoans.h"
#include "tests/circulation/notices/NoticeFixture.h"
#include "tests/support/CliRunner.h"
#include "tests/support/RequiredTools.h"
#include "tests/support/TestDatabase.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace dedizo;

namespace {

using Run = test::CliRun;

QString pdfText(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(60000);
    // All whitespace is removed, so the line breaks and column padding from -layout cannot split a
    // phrase. The asserts therefore compare whitespace-free strings; a PDF holding only a one-line
    // sentence equals that sentence exactly.
    return QString::fromUtf8(p.readAllStandardOutput()).remove(QRegularExpression(QStringLiteral("\\s")));
}

} // namespace

// dedizo-cli notices overdue as a script or a cron job runs it: the real
// program on the test database of either kind.
class TestNoticesCli : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDatabase> m_db;
    // The fixture is built on the database's connection.
    std::unique_ptr<test::NoticeFixture> m_f;
    std::unique_ptr<test::Cli> m_cli;

    Connection& c() { return m_db->connection(); }
    QString file(const QString& name) { return m_cli->file(name); }
    // The notices of the fixture's day.
    Run notices(const QStringList& args)
    {
        // The date is pinned to 2024-05-20 so that "已逾期10天" and the other day counts in the
        // asserts do not depend on when the test runs.
        return m_cli->run(QStringList{QStringLiteral("--date"), QStringLiteral("2024-05-20")} + args);
    }
    // Rows in NoticeSent_tab are what --record writes; tests use this count to show which runs
    // recorded and which did not.
    int sent() { return m_f->count(QStringLiteral("SELECT COUNT(*) FROM NoticeSent_tab")); }

private Q_SLOTS:
    void initTestCase()
    {
        // Every test reads its PDF through pdftotext, so the tool's presence is required once for
        // the whole case.
        DEDIZO_REQUIRE_TOOL(test::haveTools({QStringLiteral("pdftotext")}), "pdftotext (poppler-utils)");
    }
    void init()
    {
        m_db = std::make_unique<test::TestDatabase>();
        // The fixture is tied to this test's connection, so cleanup() releases it before the
        // database.
        m_f = std::make_unique<test::NoticeFixture>(c());
        m_cli = std::make_unique<test::Cli>(
            QStringLiteral(DEDIZO_CLI), QStringList{QStringLiteral("notices"), QStringLiteral("overdue")});
        // The CLI gets the new database's connection parameters; if it cannot take them, nothing
        // below would touch the right database.
        QVERIFY(m_cli->useDatabase(m_db->params()));
    }
    void cleanup()
    {
        m_f.reset();
        m_db.reset();
        m_cli.reset();
    }

    // Pages per class by default; a returned book never; nothing recorded without --record. The
    // workbook from dedizo-cli, which links QuaZip too (whose zip functions once stood in for
    // libxlsxwriter's own).
    void classPagesAndWorkbook()
    {
        const Run r = notices({QStringLiteral("--pdf"), file(QStringLiteral("a.pdf")),
                               QStringLiteral("--xlsx"), file(QStringLiteral("a.xlsx"))});
        // On failure the message carries the exit code, stdout and stderr together.
        QVERIFY2(r.exitCode == 0, qPrintable(QString::number(r.exitCode) + r.out + r.err));
        // With no --by, pages are per class. The five lent books belong to four readers in three
        // groups (二年级二班, 一年级一班, and readers with no class), which gives 3 pages.
        QCOMPARE(r.out, QStringLiteral("逾期催还通知：3 页，4 位读者，5 册\n"));
        const QString text = pdfText(file(QStringLiteral("a.pdf")));
        for (const char* word : {"逾期催还通知（二年级二班）", "逾期催还通知（一年级一班）", "王五", "童年",
                                 "西游记", "B001", "第1次", "（未填班级）", "论语", "实验小学图书馆"})
            QVERIFY2(text.contains(QString::fromUtf8(word)), word);
        // Titles the fixture has that must not reach any page.
        QVERIFY(!text.contains(QStringLiteral("红楼梦")));
        QVERIFY(!text.contains(QStringLiteral("昆虫记")));
        // Only the workbook part needs openpyxl; the PDF checks above have already run.
        DEDIZO_REQUIRE_TOOL(test::pythonHasModule(QStringLiteral("openpyxl")), "python3-openpyxl");
        QProcess book;
        // The script prints the first five cells of every row joined by '|', with empty cells as
        // "". That lets the whole sheet be compared as a list of strings.
        book.start(test::systemPython(),
                   {QStringLiteral("-c"),
                    QStringLiteral("import openpyxl, sys\n"
                                   "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                                   "for row in ws.iter_rows(values_only=True): print('|'.join('' if v is "
                                   "None else str(v) for v in row[:5]))"),
                    file(QStringLiteral("a.xlsx"))});
        QVERIFY(book.waitForFinished(30000));
        const QStringList rows =
            QString::fromUtf8(book.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The comparison covers the header and the row order. The reader with no class comes last,
        // with an empty first cell.
        QCOMPARE(rows,
                 (QStringList{"班级|读者姓名|证卡编码|书刊名称|书刊条码", "二年级二班|王五|S003|童年|B006",
                              "一年级一班|李四|S002|三国演义|B004", "一年级一班|张三|S001|西游记|B001",
                              "一年级一班|张三|S001|水浒传|B002", "|钱七|T001|论语|B008"}));
        // Without --record, writing the PDF and workbook leaves NoticeSent_tab untouched.
        QCOMPARE(sent(), 0);
    }

    // --record raises the count the next notice carries; a run without it does not.
    void recordRaisesTheNextCount()
    {
        // By reader, limited to two classes and to books at least 5 days overdue: 2 pages, 2
        // readers, 2 books.
        const QStringList letters{QStringLiteral("--by"),       QStringLiteral("reader"),
                                  QStringLiteral("--classes"),  QStringLiteral("一年级一班,二年级二班"),
                                  QStringLiteral("--min-days"), QStringLiteral("5")};
        Run r = notices(letters + QStringList{QStringLiteral("--record"), QStringLiteral("--pdf"),
                                              file(QStringLiteral("1.pdf"))});
        QVERIFY2(r.exitCode == 0, qPrintable(QString::number(r.exitCode) + r.out + r.err));
        // The second line of stdout appears only with --record and gives the number of notices
        // stored.
        QCOMPARE(r.out, QStringLiteral("逾期催还通知：2 页，2 位读者，2 册\n已记录 2 条通知\n"));
        // The recorded run still prints the count it is recording (第1次); the raised count shows
        // only from the next run on.
        QVERIFY(pdfText(file(QStringLiteral("1.pdf"))).contains(QStringLiteral("已逾期10天（第1次催还）")));
        // Two further runs without --record both show 第2次, which proves that only the recorded run
        // raised the count.
        for (const char* name : {"2.pdf", "3.pdf"}) {
            r = notices(letters + QStringList{QStringLiteral("--pdf"), file(QString::fromLatin1(name))});
            QVERIFY2(r.exitCode == 0, qPrintable(QString::number(r.exitCode) + r.out + r.err));
            const QString text = pdfText(file(QString::fromLatin1(name)));
            QVERIFY2(text.contains(QStringLiteral("已逾期10天（第2次催还）")), qPrintable(text));
            QVERIFY(text.contains(QStringLiteral("已逾期19天（第2次催还）")));
        }
        // Still 2: the two runs in the loop recorded nothing.
        QCOMPARE(sent(), 2);
        // The other books of the classes were not in that notice: their first one is still to come.
        r = notices({QStringLiteral("--by"), QStringLiteral("reader"), QStringLiteral("--pdf"),
                     file(QStringLiteral("4.pdf"))});
        // This run drops the class and day limits and picks up a book only 2 days overdue. It was
        // never in a recorded notice, so it still carries 第1次.
        QVERIFY(pdfText(file(QStringLiteral("4.pdf"))).contains(QStringLiteral("已逾期2天（第1次催还）")));
    }

    // Reminders of what is soon due, in the library's own text without placeholders.
    void remindersInTheLibrarysText()
    {
        QString error;
        // The reminder text for the by-reader layout is stored first, so the run below uses it
        // instead of the default wording.
        QVERIFY(saveNoticeText(c(), NoticeKind::Reminder, NoticeLayout::ByReader,
                               QStringLiteral("请按时还书，谢谢。"), QDateTime::currentDateTime(),
                               QStringLiteral("lib1"), &error));
        const Run r =
            notices({QStringLiteral("--due-within"), QStringLiteral("3"), QStringLiteral("--by"),
                     QStringLiteral("reader"), QStringLiteral("--pdf"), file(QStringLiteral("r.pdf"))});
        QVERIFY2(r.exitCode == 0, qPrintable(QString::number(r.exitCode) + r.out + r.err));
        QCOMPARE(r.out, QStringLiteral("到期还书提醒：1 页，1 位读者，1 册\n"));
        // With whitespace stripped, the whole PDF equals the stored sentence, so nothing else is
        // printed on the page.
        QCOMPARE(pdfText(file(QStringLiteral("r.pdf"))), QStringLiteral("请按时还书，谢谢。"));
    }

    // A stored text the program cannot fill is named, and no file is written.
    void unknownPlaceholderWritesNothing()
    {
        // The text goes into the table with plain SQL under the overdue by-class key, which is the
        // default layout. The program therefore meets the bad placeholder only when it renders.
        c().execute(QStringLiteral("INSERT INTO NoticeText_tab (NoticeKind, NoticeText) VALUES (?, ?)"),
                    {noticeTextKey(NoticeKind::Overdue, NoticeLayout::ByClass),
                     QStringLiteral("{班主任姓名}老师：")});
        const Run r = notices({QStringLiteral("--pdf"), file(QStringLiteral("x.pdf"))});
        // Exit code 1 is for a failed run; usage errors below exit with 2.
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QStringLiteral("不认识的占位符 {班主任姓名}")), qPrintable(r.err));
        // The template is refused before the PDF is opened, so no partial file is left behind.
        QVERIFY(!QFile::exists(file(QStringLiteral("x.pdf"))));
    }

    // Each row gives the arguments and a fragment of the expected stderr message. "value missing"
    // puts --classes last with nothing after it.
    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("both ranges") << QStringList{"--min-days", "3", "--due-within", "3", "--pdf", "x.pdf"}
                                     << "not both";
        QTest::newRow("no pdf") << QStringList{"--min-days", "3"} << "--pdf OUT.pdf is required";
        QTest::newRow("layout") << QStringList{"--by", "teacher", "--pdf", "x.pdf"}
                                << "--by is class or reader";
        QTest::newRow("days") << QStringList{"--min-days", "x", "--pdf", "x.pdf"} << "whole number";
        QTest::newRow("value missing") << QStringList{"--pdf", "x.pdf", "--classes"} << "with its value";
        QTest::newRow("stray") << QStringList{"--pdf", "x.pdf", "extra"} << "unexpected argument 'extra'";
    }
    void usageErrors()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const Run r = notices(args);
        // Every bad command line exits with 2, whatever the fault.
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
    }
};

QTEST_GUILESS_MAIN(TestNoticesCli)
#include "tst_noticescli.moc"
