/*
 * Drives the school-year promotion window by keys on an xcb display. init has a fixture set up
 * five groups in one category: 初一(1)班 with 3 pupils, 初一（2）班 with 2, 初二(1)班 with 2, 初三(1)班 with 2
 * and 语文组 with 1. One leaver holds a loan. The first test opens the form from the ribbon and runs
 * editOneLine, previewAndApply, leaversPapers and undoByKeys in that order. Each step starts from
 * the state the one before left, so a step runs only while nothing has failed. The second test
 * applies a promotion with a new card expiry date. Counts are read straight from Readers_tab.
 */
#include "app/FunctionTable.h"
#include "app/MainForm.h"
#include "circulation/schoolyear/Promotion.h"
#include "circulation/schoolyear/ui/SchoolYearForm.h"
#include "circulation/schoolyear/ui/SchoolYearWindows.h"
#include "core/AppPaths.h"
#include "core/ConfigManager.h"
#include "core/UserInfo.h"
#include "core/ui/WidgetPrompts.h"
#include "tests/app/TestHooks.h"
#include "tests/circulation/schoolyear/SchoolYearFixture.h"
#include "tests/support/KeyboardDriving.h"
#include "tests/support/TestDatabase.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QGuiApplication>
#include <QListWidget>
#include <QMessageBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace dedizo;
using test::answerBox;
using test::focused;

namespace {

// Collects the text of column c for every row; each row must have an item in that column.
QStringList column(QTableWidget* grid, int c)
{
    QStringList out;
    for (int row = 0; row < grid->rowCount(); ++row)
        out << grid->item(row, c)->text();
    return out;
}

QStringList items(QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

} // namespace

// The school year on a real display, reached and worked by keys alone:
// opened from the main window's ribbon, the proposed plan checked, one
// line typed over (with a stray Enter and a keystroke on a fixed cell),
// previewed, applied, the graduates' loans and slips written, and undone.
class TestSchoolYearByKeys : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::KeyboardSession> m_s;
    // Built on the session's connection, so cleanup resets it before the session.
    std::unique_ptr<test::SchoolYearFixture> m_f;
    // The category id of 学生, used to check that undo gives it back.
    int m_pupils = 0;
    // The reader id of the first 初三(1)班 pupil, who is lent a book in init and so graduates with a
    // loan.
    int m_withLoan = 0;

    // Counts readers whose DeptName equals the class; the name is placed in the literal as is, and
    // the names used here hold no quote.
    int inClass(const QString& cls)
    {
        return m_f->count(QStringLiteral("SELECT COUNT(*) FROM Readers_tab WHERE DeptName = '%1'").arg(cls));
    }

    void editOneLine(SchoolYearForm* form)
    {
        QTRY_COMPARE(focused(), form->GridPlan);
        // The proposal moves each class one year up, sends 初三(1)班 to 毕业 and leaves 语文组 as it is;
        // the third column holds each group's head count.
        QCOMPARE(column(form->GridPlan, 0),
                 (QStringList{"初一(1)班", "初一（2）班", "初二(1)班", "初三(1)班", "语文组"}));
        QCOMPARE(column(form->GridPlan, 1),
                 (QStringList{"初二(1)班", "初二（2）班", "初三(1)班", "毕业", "语文组"}));
        QCOMPARE(column(form->GridPlan, 2), (QStringList{"3", "2", "2", "2", "1"}));
        QCOMPARE(form->GridPlan->currentRow(), 0);
        // The cursor starts on the first line's new-class column, so typing goes straight into it.
        QCOMPARE(form->GridPlan->currentColumn(), SchoolYearForm::kToColumn);
        // Applying before a preview is not offered.
        QVERIFY(!form->ActionApply->isEnabled());
        // A line typed over and the plan proposed again (Alt+A): the proposal is back.
        for (const QChar ch : QStringLiteral("初二(9)班"))
            test::typeText(focused(), QString(ch));
        // Return commits the typed 初二(9)班 to the plan's first line.
        QTest::keyClick(focused(), Qt::Key_Return);
        QTRY_COMPARE(form->plan().lines()[0].to, QStringLiteral("初二(9)班"));
        QTRY_COMPARE(focused(), form->GridPlan);
        // Alt+A proposes the plan again, so the typed class gives way to 初二(1)班 in both the plan
        // and the cell.
        QTest::keyClick(focused(), Qt::Key_A, Qt::AltModifier);
        QCOMPARE(form->plan().lines()[0].to, QStringLiteral("初二(1)班"));
        QCOMPARE(form->GridPlan->item(0, SchoolYearForm::kToColumn)->text(), QStringLiteral("初二(1)班"));
        QTRY_COMPARE(focused(), form->GridPlan);
        QCOMPARE(form->GridPlan->currentRow(), 0);
        // A stray Enter changes nothing and keeps the window.
        QTest::keyClick(focused(), Qt::Key_Return);
        QVERIFY(form->isVisible());
        QCOMPARE(form->plan().lines()[0].to, QStringLiteral("初二(1)班"));
        // A key on the fixed column changes nothing.
        QTest::keyClick(focused(), Qt::Key_Left);
        // The key lands on the fixed first column, whose text stays 初一(1)班.
        test::typeText(focused(), QStringLiteral("X"));
        QCOMPARE(form->GridPlan->item(0, 0)->text(), QStringLiteral("初一(1)班"));
        // Right goes back to the new-class column before the move down to the second line.
        QTest::keyClick(form->GridPlan, Qt::Key_Right);
        // Typing over the second line's new class, as a librarian merging classes.
        QTest::keyClick(form->GridPlan, Qt::Key_Down);
        QCOMPARE(form->GridPlan->currentRow(), 1);
        QCOMPARE(form->GridPlan->currentColumn(), SchoolYearForm::kToColumn);
        // As a keyboard does: each key to the widget that has the focus (the
        // first opens the cell's editor).
        for (const QChar ch : QStringLiteral("初二(1)班"))
            test::typeText(focused(), QString(ch));
        QTest::keyClick(focused(), Qt::Key_Return);
        QTRY_COMPARE(form->plan().lines()[1].to, QStringLiteral("初二(1)班"));
        // The fourth column now reads 调整 for the line typed over.
        QCOMPARE(form->GridPlan->item(1, 3)->text(), QStringLiteral("调整"));
        QTRY_COMPARE(focused(), form->GridPlan);
    }

    void previewAndApply(SchoolYearForm* form)
    {
        QTest::keyClick(focused(), Qt::Key_V, Qt::AltModifier);
        // Both first-year classes now go to 初二(1)班, with 3 and 2 pupils. That makes 7 pupils
        // moving up and 2 graduating, while 语文组 stays as it is.
        QCOMPARE(items(form->ListPreview),
                 (QStringList{"初一(1)班 → 初二(1)班：3 人", "初一（2）班 → 初二(1)班：2 人",
                              "初二(1)班 → 初三(1)班：2 人", "初三(1)班 → 毕业：2 人", "语文组 → 不变：1 人",
                              "合计：升级 7 人，毕业 2 人（转入“毕业生”）。"}));
        QVERIFY(form->ActionApply->isEnabled());
        QVERIFY(form->grab().save(m_s->shotPath(QStringLiteral("TSchoolYearForm_preview"))));
        // Return answers the question, and inside that handler the answer to the done message is
        // set up, because that box only appears once the first is accepted.
        answerBox(
            QStringLiteral("把 7 名学生升入新班级，2 名学生按毕业处理吗？升级后可撤销，直到下一次升级。"),
            Qt::Key_Return, [] {
                answerBox(QStringLiteral("学年升级已完成，共 9 人。如有错误可按 Alt+Z 撤销。"),
                          Qt::Key_Return);
            });
        QTest::keyClick(focused(), Qt::Key_E, Qt::AltModifier);
        // 初二(1)班 holds the 3 + 2 first-years. 初三(1)班 counts 4: the 2 from 初二(1)班 plus the 2
        // graduates, who keep their class and move to the 毕业生 category.
        QCOMPARE(inClass(QStringLiteral("初二(1)班")), 5);
        QCOMPARE(inClass(QStringLiteral("初三(1)班")), 4);
        QCOMPARE(inClass(QStringLiteral("初一(1)班")), 0);
        QCOMPARE(
            m_f->count(QStringLiteral("SELECT COUNT(*) FROM Readers_tab r JOIN ReaderCate_tab c ON "
                                      "c.ReaderCateID = r.ReaderCateID WHERE c.ReaderCateName = '毕业生'")),
            2);
        // Apply is offered again only after a new preview, while undo is now possible.
        QVERIFY(!form->ActionApply->isEnabled());
        QVERIFY(form->ActionUndo->isEnabled());
        QVERIFY(form->LblLast->text().endsWith(QStringLiteral("9 人（可撤销）")));
    }

    void leaversPapers(SchoolYearForm* form)
    {
        // Alt+L writes the leavers' unreturned loans as a PDF at this path and as loans.xlsx
        // beside it. Alt+P writes leaving slips only for graduates without loans, so D1号 appears
        // in the loan list and only D2号 gets a slip.
        m_s->boxes.saved = m_s->out.filePath(QStringLiteral("loans.pdf"));
        answerBox(QStringLiteral("毕业生未还图书 1 册，名单已导出到 %1 和 %2")
                      .arg(m_s->boxes.saved, m_s->out.filePath(QStringLiteral("loans.xlsx"))),
                  Qt::Key_Return);
        QTest::keyClick(focused(), Qt::Key_L, Qt::AltModifier);
        m_s->boxes.saved = m_s->out.filePath(QStringLiteral("slips.pdf"));
        answerBox(
            QStringLiteral("离校证明 1 份已导出到 %1（有未还图书的学生不出具）。").arg(m_s->boxes.saved),
            Qt::Key_Return);
        QTest::keyClick(focused(), Qt::Key_P, Qt::AltModifier);
        DEDIZO_REQUIRE_TOOL(test::haveTools({QStringLiteral("pdftotext")}), "pdftotext (poppler-utils)");
        const QString loans = test::pdfText(m_s->out.filePath(QStringLiteral("loans.pdf")));
        QVERIFY2(loans.contains(QStringLiteral("童年")) && loans.contains(QStringLiteral("D1号")),
                 qPrintable(loans));
        const QString slips = test::pdfText(m_s->out.filePath(QStringLiteral("slips.pdf")));
        QVERIFY2(slips.contains(QStringLiteral("姓名：D2号")), qPrintable(slips));
        QVERIFY(!slips.contains(QStringLiteral("D1号")));
        QVERIFY(QFileInfo::exists(m_s->out.filePath(QStringLiteral("loans.xlsx"))));
        Q_UNUSED(form);
    }

    void undoByKeys(SchoolYearForm* form)
    {
        // The undo question names the time of the latest promotion, read back from Promotion and
        // formatted as yyyy-MM-dd HH:mm.
        const QString at =
            Promotion(m_s->db.connection()).latest().at.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        answerBox(QStringLiteral("撤销 %1 的学年升级，让 9 名读者恢复原班级和类别吗？").arg(at),
                  Qt::Key_Return,
                  [] { answerBox(QStringLiteral("已撤销，9 名读者恢复原班级。"), Qt::Key_Return); });
        QTest::keyClick(focused(), Qt::Key_Z, Qt::AltModifier);
        QCOMPARE(inClass(QStringLiteral("初一(1)班")), 3);
        QCOMPARE(inClass(QStringLiteral("初一（2）班")), 2);
        QCOMPARE(inClass(QStringLiteral("初三(1)班")), 2);
        // The graduate with the loan is back in the pupils' category.
        QCOMPARE(m_f->categoryOf(m_withLoan), m_pupils);
        QVERIFY(!form->ActionUndo->isEnabled());
        QVERIFY(form->LblLast->text().endsWith(QStringLiteral("（已撤销）")));
        // The plan is proposed again from the classes as they are back.
        QCOMPARE(column(form->GridPlan, 1).value(1), QStringLiteral("初二（2）班"));
        QTRY_COMPARE(focused(), form->GridPlan);
    }

    // Counts readers whose ExpiryDate equals the given yyyy-MM-dd text.
    int cardsUntil(const QString& date)
    {
        return m_f->count(
            QStringLiteral("SELECT COUNT(*) FROM Readers_tab WHERE ExpiryDate = '%1'").arg(date));
    }

    // Alt+Y ticks the cards' expiry, Tab reaches its date, typed as digits
    // (with a stray Enter); the promotion gives it to the pupils moving up only.
    void applyWithCardExpiry(SchoolYearForm* form)
    {
        QTRY_COMPARE(focused(), form->GridPlan);
        // The date field stays disabled until its checkbox is ticked.
        QVERIFY(!form->EditExpiry->isEnabled());
        // Alt+V previews first, since apply is offered only after a preview.
        QTest::keyClick(focused(), Qt::Key_V, Qt::AltModifier);
        QTest::keyClick(focused(), Qt::Key_Y, Qt::AltModifier);
        QTRY_VERIFY(form->ChkExpiry->isChecked());
        QCOMPARE(focused(), form->ChkExpiry);
        QTest::keyClick(focused(), Qt::Key_Tab);
        QCOMPARE(focused(), form->EditExpiry);
        // Only digits are typed, and the date edit reads them as 2027-08-31.
        test::typeText(focused(), QStringLiteral("20270831"));
        QCOMPARE(form->EditExpiry->date(), QDate(2027, 8, 31));
        // A stray Enter neither closes the window nor disables apply.
        QTest::keyClick(focused(), Qt::Key_Return);
        QVERIFY(form->isVisible());
        QVERIFY(form->ActionApply->isEnabled());
        answerBox(
            QStringLiteral("把 7 名学生升入新班级（借书证有效期改为 2027-08-31），2 名学生按毕业处理吗？"
                           "升级后可撤销，直到下一次升级。"),
            Qt::Key_Return, [] {
                answerBox(QStringLiteral("学年升级已完成，共 9 人，其中 7 人的借书证有效期改为 "
                                         "2027-08-31。如有错误可按 Alt+Z 撤销（有效期不随之恢复）。"),
                          Qt::Key_Return);
            });
        QTest::keyClick(focused(), Qt::Key_E, Qt::AltModifier);
        QCOMPARE(inClass(QStringLiteral("初二（2）班")), 2);
        // The 7 pupils moving up get the new date, while the 2 graduates and the teacher keep a
        // null expiry, 3 in all.
        QCOMPARE(cardsUntil(QStringLiteral("2027-08-31")), 7);
        // The graduates and the teacher keep their cards as they were.
        QCOMPARE(m_f->count(QStringLiteral("SELECT COUNT(*) FROM Readers_tab WHERE ExpiryDate IS NULL")), 3);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"),
                 "runs on a real display: xvfb-run -a, with QT_QPA_PLATFORM unset");
        registerSchoolYearWindows();
    }
    void init()
    {
        m_s = std::make_unique<test::KeyboardSession>();
        m_f = std::make_unique<test::SchoolYearFixture>(m_s->db.connection());
        m_pupils = m_f->addCategory(QStringLiteral("学生"), 3, 30);
        m_f->addClass(QStringLiteral("初一(1)班"), 3, m_pupils, QStringLiteral("A"));
        m_f->addClass(QStringLiteral("初一（2）班"), 2, m_pupils, QStringLiteral("B"));
        m_f->addClass(QStringLiteral("初二(1)班"), 2, m_pupils, QStringLiteral("C"));
        // addClass returns the new readers' ids; the first leaver is lent 童年, due 2025-06-30.
        const QList<int> leavers =
            m_f->addClass(QStringLiteral("初三(1)班"), 2, m_pupils, QStringLiteral("D"));
        m_f->addClass(QStringLiteral("语文组"), 1, m_pupils, QStringLiteral("T"));
        m_withLoan = leavers[0];
        m_f->lend(m_withLoan, QStringLiteral("童年"), QStringLiteral("T001"), QDate(2025, 6, 30));
    }
    void cleanup()
    {
        m_f.reset();
        m_s.reset();
    }

    void schoolYearByKeysAlone()
    {
        // The navigation bar lists it under 读者管理.
        bool listed = false;
        // The promotion must be listed under 读者管理 in the navigation groups as key 24.
        for (const NavGroup& group : navigationGroups())
            for (const NavItem& item : group.items)
                listed = listed || (item.key == 24 && group.caption == QStringLiteral("读者管理"));
        QVERIFY(listed);

        MainForm main(m_s->config);
        main.setHooks(std::unique_ptr<MainWindowHooks>(new test::TestHooks));
        test::openFromRibbon<SchoolYearForm>(
            main, QStringLiteral("BtnSchoolYear"), [&](SchoolYearForm* form) {
                QVERIFY(form->grab().save(m_s->shotPath(QStringLiteral("TSchoolYearForm"))));
                editOneLine(form);
                if (!QTest::currentTestFailed())
                    previewAndApply(form);
                if (!QTest::currentTestFailed())
                    leaversPapers(form);
                if (!QTest::currentTestFailed())
                    undoByKeys(form);
                // Alt+C closes the form even after a failed step.
                QTest::keyClick(focused(), Qt::Key_C, Qt::AltModifier);
            });
    }

    // A fresh session, so this promotion starts from the original classes; nothing is merged, so
    // 初一（2）班's 2 pupils go to 初二（2）班.
    void cardExpiryWithThePromotionByKeys()
    {
        MainForm main(m_s->config);
        main.setHooks(std::unique_ptr<MainWindowHooks>(new test::TestHooks));
        test::openFromRibbon<SchoolYearForm>(main, QStringLiteral("BtnSchoolYear"),
                                             [&](SchoolYearForm* form) {
                                                 applyWithCardExpiry(form);
                                                 QTest::keyClick(focused(), Qt::Key_C, Qt::AltModifier);
                                             });
    }
};

QTEST_MAIN(TestSchoolYearByKeys)
#include "tst_schoolyearbykeys.moc"
