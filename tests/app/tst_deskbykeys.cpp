#include "app/MainForm.h"
#include "catalogue/refdata/ui/DropDownForm.h"
#include "circulation/loans/ui/DeskSound.h"
#include "circulation/loans/ui/LoanAndReturnForm.h"
#include "circulation/loans/ui/LoanWindows.h"
#include "core/AppPaths.h"
#include "core/ConfigManager.h"
#include "core/Dataset.h"
#include "core/UserInfo.h"
#include "core/ui/WidgetPrompts.h"
#include "tests/app/TestHooks.h"
#include "tests/circulation/loans/LoanFixture.h"
#include "tests/support/KeyboardDriving.h"
#include "tests/support/TestDatabase.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

using namespace dedizo;

namespace {

// The widget with the keyboard; after a box closes the display gives it back
// a moment later, so this waits for it (up to 10 s on a busy machine).
QWidget* focused()
{
    QTest::qWaitFor([] { return QApplication::focusWidget() != nullptr; }, 10000);
    return QApplication::focusWidget();
}

// The next message box: its text is checked, then `key` is pressed on it.
// `then` runs after that (the next box of the same action).
void answerBox(const QString& text, Qt::Key key, std::function<void()> then = {})
{
    test::whenModal<QMessageBox>([text, key, then](QMessageBox* box) {
        if (then)
            then();
        QCOMPARE(box->text(), text);
        QTest::keyClick(box, key);
    });
}

// Runs `act` on the visible pick list once it is shown (waits up to 5 s).
void whenPickList(std::function<void(DropDownForm*)> act)
{
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, act] {
        DropDownForm* picker = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<DropDownForm*>(w); p && p->isVisible())
                picker = p;
        if (!picker && ++*tries < 500)
            return;
        timer->stop();
        timer->deleteLater();
        QVERIFY2(picker, "the pick list is not shown");
        act(picker);
    });
    timer->start(10);
}

} // namespace

// The circulation desk on a real display, reached and worked by keys alone
// as a librarian with a barcode scanner works it: opened from the main
// window's ribbon, real message boxes answered with Enter.
class TestDeskByKeys : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDatabase> m_db;
    std::unique_ptr<ConfigManager> m_config;
    std::unique_ptr<test::LoanFixture> m_f;
    WidgetPrompts m_boxes;
    Prompts* m_previousPrompts = nullptr;
    std::function<void()> m_player;
    int m_beeps = 0;
    int m_readerA = 0;
    int m_readerB = 0;

    int loansOf(int reader)
    {
        return m_f->count(
            QStringLiteral("SELECT COUNT(*) FROM LoanList_tab WHERE IsReturn = 0 AND ReaderID = %1")
                .arg(reader));
    }
    QString borrowerOf(const QString& barcode)
    {
        return m_f
            ->value(QStringLiteral(
                        "SELECT ReaderName FROM LoanList_tab JOIN Readers_tab ON "
                        "LoanList_tab.ReaderID = Readers_tab.ReaderID JOIN Copies_tab ON "
                        "LoanList_tab.CopyID = Copies_tab.CopyID WHERE IsReturn = 0 AND BookBarCode = '%1'")
                        .arg(barcode))
            .toString();
    }

    // What the librarian does at the desk, from its opening to Alt+C.
    void workTheDesk(LoanAndReturnForm* desk)
    {
        QTRY_COMPARE(focused(), desk->EditBookInput);

        // Reader A's card and a copy: Enter on the confirmation lends it.
        test::scan(focused(), QStringLiteral("C001"));
        QCOMPARE(desk->EditReaderName->text(), QStringLiteral("张三"));
        answerBox(QStringLiteral("借出此书？\n读者：张三　书刊：红楼梦"), Qt::Key_Return);
        test::scan(focused(), QStringLiteral("B001"));
        QCOMPARE(loansOf(m_readerA), 1);

        // A is at the limit: the warning, and the copy leaves the screen.
        answerBox(QStringLiteral("借出此书？\n读者：张三　书刊：红楼梦"), Qt::Key_Return,
                  [] { answerBox(QStringLiteral("该读者借书数量已到限额。"), Qt::Key_Return); });
        test::scan(focused(), QStringLiteral("B002"));
        QCOMPARE(loansOf(m_readerA), 1);
        QCOMPARE(desk->EditBookName->text(), QString());
        QTRY_COMPARE(focused(), desk->EditBookInput);

        // The next reader's card, then the stray Enter: no confirmation, no
        // loan to B; the Enter on the empty input opens the pick list, and
        // Esc closes the list, not the desk.
        test::scan(focused(), QStringLiteral("C002"));
        QCOMPARE(desk->EditReaderName->text(), QStringLiteral("李四"));
        QCOMPARE(QApplication::activeModalWidget(), desk);
        whenPickList([](DropDownForm* picker) { QTest::keyClick(picker->grid(), Qt::Key_Escape); });
        QTest::keyClick(focused(), Qt::Key_Return);
        QVERIFY(desk->isVisible());
        QCOMPARE(loansOf(m_readerB), 0);
        QCOMPARE(desk->GetDataSet()->recordCount(), 0);

        // An unknown barcode: status, beep, text selected; the next scan replaces it.
        m_beeps = 0;
        test::scan(focused(), QStringLiteral("B999999"));
        QCOMPARE(desk->PanScanStatus->text(), QStringLiteral("未找到书刊：B999999"));
        QCOMPARE(m_beeps, 1);
        QCOMPARE(desk->EditBookInput->selectedText(), QStringLiteral("B999999"));
        answerBox(QStringLiteral("借出此书？\n读者：李四　书刊：红楼梦"), Qt::Key_Return);
        test::scan(focused(), QStringLiteral("B002"));
        QCOMPARE(borrowerOf(QStringLiteral("B002")), QStringLiteral("李四"));
        QCOMPARE(desk->GetDataSet()->recordCount(), 1);

        // The reader input by its key, back by Tab, 清屏 by Alt+E; Esc keeps the desk.
        QTest::keyClick(focused(), Qt::Key_F4);
        QCOMPARE(focused(), desk->EditReaderInput);
        QTest::keyClick(focused(), Qt::Key_Tab);
        QCOMPARE(focused(), desk->EditBookInput);
        QTest::keyClick(focused(), Qt::Key_Tab);
        QCOMPARE(focused(), desk->EditReaderInput);
        QTest::keyClick(focused(), Qt::Key_E, Qt::AltModifier);
        QCOMPARE(desk->currentReader(), 0);
        QCOMPARE(desk->EditReaderName->text(), QString());
        QCOMPARE(focused(), desk->EditBookInput);
        QTest::keyClick(focused(), Qt::Key_Escape);
        QVERIFY(desk->isVisible());

        // 关闭(&C) closes it.
        QTest::keyClick(focused(), Qt::Key_C, Qt::AltModifier);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"),
                 "runs on a real display: xvfb-run -a, with QT_QPA_PLATFORM unset");
        registerLoanWindows();
    }
    void init()
    {
        currentUser().clear();
        m_db = std::make_unique<test::TestDatabase>();
        AppPaths::setDataDir(m_db->tempPath());
        m_config = std::make_unique<ConfigManager>(AppPaths::configFile());
        ConfigManager::setInstance(m_config.get());
        m_previousPrompts = setPrompts(&m_boxes);
        m_player = DeskSound::setPlayer([this] { ++m_beeps; });
        m_f = std::make_unique<test::LoanFixture>(m_db->connection());
        const int cate = m_f->addCategory(QStringLiteral("学生"), 1, 30, 1, 15);
        m_readerA = m_f->addReader(QStringLiteral("张三"), cate, QStringLiteral("C001"));
        m_readerB = m_f->addReader(QStringLiteral("李四"), cate, QStringLiteral("C002"));
        const int book = m_f->addTitle(QStringLiteral("红楼梦"), QStringLiteral("9787020002207"));
        m_f->addCopy(book, QStringLiteral("B001"));
        m_f->addCopy(book, QStringLiteral("B002"));
    }
    void cleanup()
    {
        DeskSound::setPlayer(m_player);
        setPrompts(m_previousPrompts);
        m_f.reset();
        ConfigManager::setInstance(nullptr);
        m_config.reset();
        m_db.reset();
        currentUser().clear();
    }

    void deskByKeysAlone()
    {
        MainForm main(*m_config);
        main.setHooks(std::unique_ptr<MainWindowHooks>(new test::TestHooks));
        QSignalSpy loggedIn(&main, &MainForm::loggedIn);
        main.resize(1280, 800);
        main.show();
        QVERIFY(loggedIn.wait(5000));
        QVERIFY(QTest::qWaitFor([&] { return !main.isRefreshingInBackground(); }, 10000));
        main.activateWindow(); // no window manager gives it the keyboard
        QVERIFY(QTest::qWaitForWindowActive(&main));

        bool worked = false;
        test::whenModal<LoanAndReturnForm>([&](LoanAndReturnForm* desk) {
            desk->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(desk));
            workTheDesk(desk);
            worked = !QTest::currentTestFailed();
        });
        // The ribbon's 借出 opens function 31 in loan mode.
        QToolButton* lend = main.ribbonButton(QStringLiteral("BtnLoan"));
        lend->setFocus();
        QTest::keyClick(lend, Qt::Key_Space);
        QVERIFY(worked);
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(loansOf(m_readerA), 1);
        QCOMPARE(loansOf(m_readerB), 1);
    }
};

QTEST_MAIN(TestDeskByKeys)
#include "tst_deskbykeys.moc"
