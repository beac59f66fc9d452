/*
 * Drives the overdue-notice window end to end with key presses only, on an xcb display. It checks
 * the summary, preview, PDF, print and workbook outputs against the data of a notice fixture.
 * initTestCase registers the notice windows and fixes the form's today. It also replaces the print
 * dialog with a runner that writes printed.pdf and counts calls in m_printed. The single test
 * opens the form from the ribbon and runs chooseByKeys, refuseUnknownPlaceholder and sendAndRecord
 * in that order. Each step starts from the state the previous one left, so a step runs only while
 * nothing before it has failed.
 */
#include "app/MainForm.h"
#include "circulation/notices/ui/NoticeForm.h"
#include "circulation/notices/ui/NoticeWindows.h"
#include "core/AppPaths.h"
#include "core/ConfigManager.h"
#include "core/UserInfo.h"
#include "core/ui/WidgetPrompts.h"
#include "tests/app/TestHooks.h"
#include "tests/circulation/notices/NoticeFixture.h"
#include "tests/support/KeyboardDriving.h"
#include "tests/support/RequiredTools.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QToolButton>
#include <QtTest>

using namespace dedizo;
using test::focused;

namespace {

// Runs pdftotext in layout mode with output to stdout, waiting up to 60 seconds, and strips every
// whitespace character. Phrases therefore match however the PDF split or spaced them: the
// preview's "已逾期 10 天" is looked for here as 已逾期10天.
QString pdfText(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()).remove(QRegularExpression(QStringLiteral("\\s")));
}

} // namespace

// The overdue notices on a real display, by keys alone: opened from the
// main window's ribbon, the conditions typed (days, a class ticked with
// Space, the layout by its Alt key), a stray Enter, a wording with an
// unknown placeholder refused before printing, the PDF, the printer and the
// workbook, and the count raised only when the user says the notices went out.
class TestNoticesByKeys : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::KeyboardSession> m_s;
    // Fills the session's database through its connection, so it is made after m_s and reset
    // before it.
    std::unique_ptr<test::NoticeFixture> m_f;
    // Raised by the print dialog runner set in initTestCase; set back to 0 for each test.
    int m_printed = 0;

    // Counts all rows of NoticeSent_tab, which grows only when the user confirms that notices went
    // out.
    int sent() { return m_f->count(QStringLiteral("SELECT COUNT(*) FROM NoticeSent_tab")); }

    // Expects focus on the days field. Typing 5 gives 2 pages, 3 readers and 3 copies. Ticking
    // 一年级一班 narrows this to 1 page, 2 readers and 2 copies. Switching to letters per reader and
    // pressing F5 gives 2 pages for the same 2 readers and 2 copies.
    void chooseByKeys(NoticeForm* form)
    {
        QCOMPARE(focused(), form->SpinDays);
        test::scan(focused(), QStringLiteral("5"));
        QCOMPARE(form->LblSummary->text(), QStringLiteral("逾期催还通知：2 页，3 位读者，3 册"));
        QTest::keyClick(focused(), Qt::Key_Return); // a stray Enter changes nothing
        QCOMPARE(form->LblSummary->text(), QStringLiteral("逾期催还通知：2 页，3 位读者，3 册"));
        // Alt+L to the classes, Down to 一年级一班, Space ticks it, Enter reads again.
        QTest::keyClick(focused(), Qt::Key_L, Qt::AltModifier);
        QCOMPARE(focused(), form->ListClasses);
        // The class's row is found by its text and reached with Home and then that many Down
        // presses, so the test does not depend on the list's order.
        const int row = form->ListClasses->row(
            form->ListClasses->findItems(QStringLiteral("一年级一班"), Qt::MatchExactly).value(0));
        QVERIFY(row >= 0);
        QTest::keyClick(focused(), Qt::Key_Home);
        for (int i = 0; i < row; ++i)
            QTest::keyClick(focused(), Qt::Key_Down);
        QTest::keyClick(focused(), Qt::Key_Space);
        QCOMPARE(form->ListClasses->item(row)->checkState(), Qt::Checked);
        QTest::keyClick(focused(), Qt::Key_Return);
        QCOMPARE(form->LblSummary->text(), QStringLiteral("逾期催还通知：1 页，2 位读者，2 册"));
        QVERIFY(form->previewHtml().contains(QStringLiteral("逾期催还通知（一年级一班）")));
        QVERIFY(!form->previewHtml().contains(QStringLiteral("红楼梦")));
        // Letters: Alt+E; the wording of that kind comes into the editor.
        QTest::keyClick(focused(), Qt::Key_E, Qt::AltModifier);
        QTRY_VERIFY(form->RbByReader->isChecked()); // a mnemonic clicks after the button's short press
        QVERIFY(form->EditText->toPlainText().startsWith(QStringLiteral("催还通知")));
        // F5 redraws in the letter layout: the preview shows 10 days overdue and a first reminder,
        // and the grid lists the 2 copies.
        QTest::keyClick(focused(), Qt::Key_F5);
        QCOMPARE(form->LblSummary->text(), QStringLiteral("逾期催还通知：2 页，2 位读者，2 册"));
        QVERIFY(form->previewHtml().contains(QStringLiteral("已逾期 10 天（第 1 次催还）")));
        QCOMPARE(form->GridBooks->model()->rowCount(), 2);
    }

    // A wording with an unknown placeholder is named before anything goes out.
    void refuseUnknownPlaceholder(NoticeForm* form)
    {
        // Alt+W focuses the wording editor, and Ctrl+End puts the caret at the end, so {姓名} is
        // added after the existing text.
        QTest::keyClick(focused(), Qt::Key_W, Qt::AltModifier);
        QCOMPARE(focused(), form->EditText);
        QTest::keyClick(focused(), Qt::Key_End, Qt::ControlModifier);
        test::typeText(focused(), QStringLiteral("{姓名}"));
        int boxes = 0;
        // The answer is set up before the key press that brings up the box; boxes counts the boxes
        // answered.
        test::answerBoxStartingWith(QStringLiteral("通知文字中有不认识的占位符 {姓名}。"), Qt::Key_Return,
                                    &boxes);
        // A save path is given so that, had the PDF been written, the file would exist; the check
        // below finds it absent.
        m_s->boxes.saved = m_s->out.filePath(QStringLiteral("never.pdf"));
        QTest::keyClick(focused(), Qt::Key_F, Qt::AltModifier);
        QCOMPARE(boxes, 1);
        QVERIFY(!QFile::exists(m_s->boxes.saved));
        // After the refusal, focus must go back to the editor so the wording can be corrected.
        QTRY_COMPARE(focused(), form->EditText);
        test::answerBoxStartingWith(QStringLiteral("通知文字中有不认识的占位符 {姓名}。"), Qt::Key_Return,
                                    &boxes);
        QTest::keyClick(focused(), Qt::Key_P, Qt::AltModifier);
        QCOMPARE(boxes, 2);
        // The print path is refused too: a second box comes up, and the dialog runner is never
        // reached.
        QCOMPARE(m_printed, 0);
        QTRY_COMPARE(focused(), form->EditText);
        QTest::keyClick(focused(), Qt::Key_D, Qt::AltModifier); // the default wording again
        QVERIFY(!form->EditText->toPlainText().contains(QStringLiteral("{姓名}")));
    }

    // Only "确定" to "sent?" raises the count.
    void sendAndRecord(NoticeForm* form)
    {
        // The PDF is written, but Escape on the "sent?" question leaves NoticeSent_tab at 0.
        // Printing and answering Return records 2 rows, one per copy, and the preview moves to the
        // second reminder. The workbook with Escape leaves the count at 2.
        const QString question = QStringLiteral("这 2 册的通知已经送出了吗？");
        int boxes = 0;
        m_s->boxes.saved = m_s->out.filePath(QStringLiteral("letters.pdf"));
        test::answerBoxStartingWith(question, Qt::Key_Escape, &boxes);
        QTest::keyClick(focused(), Qt::Key_F, Qt::AltModifier);
        QCOMPARE(boxes, 1);
        QCOMPARE(sent(), 0);
        DEDIZO_REQUIRE_TOOL(test::haveTools({QStringLiteral("pdftotext")}), "pdftotext (poppler-utils)");
        const QString letters = pdfText(m_s->boxes.saved);
        QVERIFY2(letters.contains(QStringLiteral("一年级一班张三同学")), qPrintable(letters));
        // Without spaces, since pdfText removes all whitespace from the preview's wording.
        QVERIFY2(letters.contains(QStringLiteral("已逾期10天（第1次催还）")), qPrintable(letters));
        QVERIFY(letters.contains(QStringLiteral("《三国演义》")));

        test::answerBoxStartingWith(question, Qt::Key_Return, &boxes);
        QTest::keyClick(focused(), Qt::Key_P, Qt::AltModifier);
        QCOMPARE(boxes, 2);
        // The runner was called once, and only this confirmed print raised the sent count.
        QCOMPARE(m_printed, 1);
        QCOMPARE(sent(), 2);
        QVERIFY(form->previewHtml().contains(QStringLiteral("已逾期 10 天（第 2 次催还）")));
        QVERIFY(form->LblSummary->text().endsWith(QStringLiteral("（已记录 2 册的通知）")));
        QVERIFY(form->grab().save(m_s->shotPath(QStringLiteral("TNoticeForm_letters"))));

        m_s->boxes.saved = m_s->out.filePath(QStringLiteral("notices.xlsx"));
        test::answerBoxStartingWith(question, Qt::Key_Escape, &boxes);
        QTest::keyClick(focused(), Qt::Key_X, Qt::AltModifier);
        QCOMPARE(boxes, 3);
        QCOMPARE(sent(), 2);
        DEDIZO_REQUIRE_TOOL(test::pythonHasModule(QStringLiteral("openpyxl")), "python3-openpyxl");
        // The system Python loads the workbook with openpyxl and prints every row of the first
        // sheet with its cells joined by "|", so rows compare as plain strings.
        QProcess book;
        book.start(test::systemPython(),
                   {QStringLiteral("-c"),
                    QStringLiteral(
                        "import openpyxl, sys\n"
                        "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                        "for row in ws.iter_rows(values_only=True): print('|'.join(str(v) for v in row))"),
                    m_s->boxes.saved});
        QVERIFY(book.waitForFinished(30000));
        const QStringList rows =
            QString::fromUtf8(book.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // One header row plus one row for each of the 2 copies.
        QCOMPARE(rows.size(), 3);
        QCOMPARE(
            rows[0],
            QStringLiteral("班级|读者姓名|证卡编码|书刊名称|书刊条码|所在书室|应还日期|逾期天数|催还次数"));
        QVERIFY2(rows[2].startsWith(QStringLiteral("一年级一班|张三|S001|西游记|B001|一室|2024-05-10")),
                 qPrintable(rows[2]));
        // The last two cells are the overdue days (10) and the reminder count, 2 after the
        // recorded print.
        QVERIFY2(rows[2].endsWith(QStringLiteral("|10|2")), qPrintable(rows[2]));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Fails at once unless Qt runs on the xcb platform, as the message explains.
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"),
                 "runs on a real display: xvfb-run -a, with QT_QPA_PLATFORM unset");
        registerNoticeWindows();
        // The form's today comes from the fixture, so overdue days and dates in every output are
        // the same on each run.
        NoticeForm::setToday([] { return test::NoticeFixture::today(); });
        // Every print goes to printed.pdf in the current session's output folder and is counted;
        // returning true stands for the accepted dialog. m_s is read when the runner is called, so
        // it uses the session of the running test.
        NoticeForm::setPrintDialogRunner([this](QPrinter& printer, QWidget*) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(m_s->out.filePath(QStringLiteral("printed.pdf")));
            ++m_printed;
            return true;
        });
    }
    void init()
    {
        m_s = std::make_unique<test::KeyboardSession>();
        m_printed = 0;
        // Built on the session's connection, so the session must exist first.
        m_f = std::make_unique<test::NoticeFixture>(m_s->db.connection());
    }
    void cleanup()
    {
        // Reset in the reverse order of creation, since the fixture uses the session's connection.
        m_f.reset();
        m_s.reset();
    }

    void noticesByKeysAlone()
    {
        MainForm main(m_s->config);
        main.setHooks(std::unique_ptr<MainWindowHooks>(new test::TestHooks));
        // The ribbon's 催还通知 opens function 33.
        test::openFromRibbon<NoticeForm>(main, QStringLiteral("BtnNotices"), [&](NoticeForm* form) {
            QTRY_COMPARE(focused(), form->SpinDays);
            chooseByKeys(form);
            // Each step depends on the state left by the one before it, so a failure stops the
            // chain, while Alt+C still closes the form.
            if (!QTest::currentTestFailed())
                refuseUnknownPlaceholder(form);
            if (!QTest::currentTestFailed())
                sendAndRecord(form);
            QTest::keyClick(focused(), Qt::Key_C, Qt::AltModifier);
        });
        // The navigation bar has it too.
        QVERIFY(main.navItem(33));
    }
};

QTEST_MAIN(TestNoticesByKeys)
#include "tst_noticesbykeys.moc"
