/*
 * Keyboard-only tests of the circulation desk on a real display. Each test builds a MainForm with
 * TestHooks, opens the desk through `openFromRibbon`, and drives it with scans and key clicks.
 * Answers to the modal windows those keys will open are queued in advance with `answerBox`,
 * `whenModal` and `whenPickList`. `init` gives each test a fresh keyboard session and seeds it
 * with one category, two readers with cards C001 and C002, and one title with copies B001 and
 * B002. It also fixes the clock and swaps the desk's sound player for a beep counter; `cleanup`
 * restores both. `loansOf` and `borrowerOf` read the loan table directly, so assertions check what
 * was stored and not only what the screen shows.
 */
#include "app/MainForm.h"
#include "catalogue/refdata/ui/DropDownForm.h"
#include "circulation/loans/SlipPrinter.h"
#include "circulation/loans/ui/DeskSound.h"
#include "circulation/loans/ui/LoanAndReturnForm.h"
#include "circulation/loans/ui/LoanHistoryDialog.h"
#include "circulation/loans/ui/LoanWindows.h"
#include "circulation/loans/ui/SlipPrinterForm.h"
#include "core/AppPaths.h"
#include "core/ConfigManager.h"
#include "core/Dataset.h"
#include "core/DbUtils.h"
#include "core/UserInfo.h"
#include "core/ui/WidgetPrompts.h"
#include "readers/records/ui/ReaderWindows.h"
#include "readers/records/ui/ReadersEditForm.h"
#include "readers/records/ui/ReadersForm.h"
#include "tests/app/TestHooks.h"
#include "tests/circulation/loans/LoanFixture.h"
#include "tests/circulation/loans/SlipBytes.h"
#include "tests/support/KeyboardDriving.h"
#include "tests/support/TestDatabase.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

using namespace dedizo;
using test::answerBox;
using test::focused;
using test::slipsIn;

namespace {

// Runs `act` on the visible pick list once it is shown (waits up to 5 s).
void whenPickList(std::function<void(DropDownForm*)> act)
{
    // The timer is created on the heap without a parent, so it outlives this call. Once it has
    // found a list or given up, it deletes itself with `deleteLater`.
    auto* timer = new QTimer;
    // The lambda captures by value and is not mutable, so the attempt count lives in a shared int
    // that every timeout sees.
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, act] {
        DropDownForm* picker = nullptr;
        // Every tick walks all top-level widgets. If several visible pick lists exist, the last
        // one in the list wins.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<DropDownForm*>(w); p && p->isVisible())
                picker = p;
        // Polling continues until a list appears or 500 ticks pass. At 10 ms a tick that is 500 ×
        // 10 ms = 5 s, the wait the header promises.
        if (!picker && ++*tries < 500)
            return;
        // Stopping before `act` runs keeps the callback to one call, even if `act` spins an event
        // loop in which the timer could fire again.
        timer->stop();
        timer->deleteLater();
        // A list that never appeared fails the test here, and `act` is never called with a null
        // picker.
        QVERIFY2(picker, "the pick list is not shown");
        act(picker);
    });
    // The first check happens on a later event-loop turn, so callers arm this before pressing the
    // key that opens the list.
    timer->start(10);
}

} // namespace

// The circulation desk on a real display, reached and worked by keys alone
// as a librarian with a barcode scanner works it: opened from the main
// window's ribbon, real message boxes answered with Enter.
class TestDeskByKeys : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::KeyboardSession> m_s;
    // Seed-data helper bound to the session's database connection. It is rebuilt in every `init`
    // and dropped before the session in `cleanup`.
    std::unique_ptr<test::LoanFixture> m_f;
    // The player DeskSound had before `init` installed the beep counter; `cleanup` gives it back.
    std::function<void()> m_player;
    // Raised by the replacement player on each desk beep. Tests zero it just before the scan whose
    // beeps they count.
    int m_beeps = 0;
    // ReaderID of the first reader (card C001), as `addReader` returned it. `loansOf` takes it.
    int m_readerA = 0;
    // ReaderID of the second reader (card C002).
    int m_readerB = 0;
    // A file in the test database's temporary directory. The Device-kind slip printer writes slips
    // into it, and `slipsIn` parses them back.
    QString m_printer;

    // Stores Device-kind printer settings aimed at `m_printer` in the session's configuration.
    // With `automatic` set, the next reader's card prints the last reader's slip, as
    // nextReaderPrintsTheSlipByKeys shows.
    void setPrinter(bool automatic)
    {
        SlipPrinterSettings s;
        s.kind = SlipPrinterSettings::Kind::Device;
        s.target = m_printer;
        // 32 columns here. printerSettingsByKeys shows that the 80 mm choice in the settings
        // window stores 48.
        s.columns = 32;
        s.automatic = automatic;
        // Saved into the same ConfigManager each test's MainForm is built on, so the desk opened
        // afterwards sees these settings.
        s.save(m_s->config);
    }

    // Counts only open loans (IsReturn = 0). A returned row seeded with `addLoanRow` therefore
    // does not count.
    int loansOf(int reader)
    {
        return m_f->count(
            QStringLiteral("SELECT COUNT(*) FROM LoanList_tab WHERE IsReturn = 0 AND ReaderID = %1")
                .arg(reader));
    }
    // Name of the reader holding the copy with this barcode on an open loan, found by joining the
    // loan, reader and copy tables.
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

    // 张三's card and B001 scanned on a desk just opened; Enter on the confirmation lends it.
    void lendB001ToZhangSan(LoanAndReturnForm* desk)
    {
        // QTRY because the book input gets the keyboard only after the desk has been shown.
        QTRY_COMPARE(focused(), desk->EditBookInput);
        // The reader's card goes into the book input, because the desk loads the reader from a
        // card scanned there.
        test::scan(focused(), QStringLiteral("C001"));
        // The confirmation's answer is armed before the scan that raises it, since the box blocks
        // the scan until it is answered.
        answerBox(QStringLiteral("借出此书？\n读者：张三　书刊：红楼梦"), Qt::Key_Return);
        test::scan(focused(), QStringLiteral("B001"));
        // Checked in the database, so the Enter on the confirmation really stored the loan.
        QCOMPARE(loansOf(m_readerA), 1);
    }

    // What the librarian does at the desk, from its opening to Alt+C.
    void workTheDesk(LoanAndReturnForm* desk)
    {
        // Waits for the desk to settle with the keyboard in the book input before the first scan.
        QTRY_COMPARE(focused(), desk->EditBookInput);

        // Reader A's card and a copy: Enter on the confirmation lends it.
        test::scan(focused(), QStringLiteral("C001"));
        // The card alone fills the reader name, before any copy is scanned.
        QCOMPARE(desk->EditReaderName->text(), QStringLiteral("张三"));
        answerBox(QStringLiteral("借出此书？\n读者：张三　书刊：红楼梦"), Qt::Key_Return);
        test::scan(focused(), QStringLiteral("B001"));
        // One open loan for reader A after B001: the loan the confirmation agreed to.
        QCOMPARE(loansOf(m_readerA), 1);

        // A is at the limit: the warning, and the copy leaves the screen.
        answerBox(QStringLiteral("借出此书？\n读者：张三　书刊：红楼梦"), Qt::Key_Return,
                  [] { answerBox(QStringLiteral("该读者借书数量已到限额。"), Qt::Key_Return); });
        // The second copy for the same reader. The limit warning's answer is armed from inside the
        // confirmation's callback, so it waits for the box that follows the confirmation.
        test::scan(focused(), QStringLiteral("B002"));
        // Still one loan: B002 was refused at the limit, and only B001 is stored.
        QCOMPARE(loansOf(m_readerA), 1);
        // The refused copy's title is cleared from the screen.
        QCOMPARE(desk->EditBookName->text(), QString());
        QTRY_COMPARE(focused(), desk->EditBookInput);

        // The next reader's card, then the stray Enter: no confirmation, no
        // loan to B; the Enter on the empty input opens the pick list, and
        // Esc closes the list, not the desk.
        test::scan(focused(), QStringLiteral("C002"));
        QCOMPARE(desk->EditReaderName->text(), QStringLiteral("李四"));
        // The desk is still the active modal window, so the card scan raised no confirmation for
        // reader B.
        QCOMPARE(QApplication::activeModalWidget(), desk);
        // Armed before the Enter, because the Enter on the empty book input opens the pick list
        // and blocks until it closes.
        whenPickList([](DropDownForm* picker) { QTest::keyClick(picker->grid(), Qt::Key_Escape); });
        QTest::keyClick(focused(), Qt::Key_Return);
        // Escape reached the pick list's grid, so the desk itself stays open.
        QVERIFY(desk->isVisible());
        QCOMPARE(loansOf(m_readerB), 0);
        // The desk's data set holds no rows, since nothing has been lent to reader B yet.
        QCOMPARE(desk->GetDataSet()->recordCount(), 0);

        // An unknown barcode: status, beep, text selected; the next scan replaces it.
        m_beeps = 0;
        // A barcode matching no copy.
        test::scan(focused(), QStringLiteral("B999999"));
        QCOMPARE(desk->PanScanStatus->text(), QStringLiteral("未找到书刊：B999999"));
        // Exactly one beep for the unknown barcode.
        QCOMPARE(m_beeps, 1);
        // The whole barcode stays selected, so the next scan's keystrokes replace it instead of
        // appending to it.
        QCOMPARE(desk->EditBookInput->selectedText(), QStringLiteral("B999999"));
        // The answer is armed for B002, the copy refused to reader A, which now goes to reader B.
        answerBox(QStringLiteral("借出此书？\n读者：李四　书刊：红楼梦"), Qt::Key_Return);
        test::scan(focused(), QStringLiteral("B002"));
        // The borrower is read from the database by barcode, which shows the copy went to reader
        // B.
        QCOMPARE(borrowerOf(QStringLiteral("B002")), QStringLiteral("李四"));
        // One row now, for the loan just made.
        QCOMPARE(desk->GetDataSet()->recordCount(), 1);

        // The reader input by its key, back by Tab, 清屏 by Alt+E; Esc keeps the desk.
        QTest::keyClick(focused(), Qt::Key_F4);
        // F4 moves the keyboard to the reader input.
        QCOMPARE(focused(), desk->EditReaderInput);
        // Tab moves between the two inputs in both directions, with no other widget in between.
        QTest::keyClick(focused(), Qt::Key_Tab);
        QCOMPARE(focused(), desk->EditBookInput);
        QTest::keyClick(focused(), Qt::Key_Tab);
        QCOMPARE(focused(), desk->EditReaderInput);
        // Alt+E clears the reader: no current reader, an empty name, and the keyboard back in the
        // book input.
        QTest::keyClick(focused(), Qt::Key_E, Qt::AltModifier);
        QCOMPARE(desk->currentReader(), 0);
        QCOMPARE(desk->EditReaderName->text(), QString());
        QCOMPARE(focused(), desk->EditBookInput);
        // Escape on the book input leaves the desk open; only Alt+C closes it.
        QTest::keyClick(focused(), Qt::Key_Escape);
        QVERIFY(desk->isVisible());

        // 关闭(&C) closes it.
        QTest::keyClick(focused(), Qt::Key_C, Qt::AltModifier);
    }

private Q_SLOTS:
    // The tests need a real X display (xcb), because they check focus and window activation.
    void initTestCase()
    {
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"),
                 "runs on a real display: xvfb-run -a, with QT_QPA_PLATFORM unset");
        // The desk and reader windows are registered once, before any MainForm, so the ribbon
        // buttons can find them.
        registerLoanWindows();
        registerReaderWindows();
    }
    void init()
    {
        // A new session per test gives each test its own database and configuration.
        m_s = std::make_unique<test::KeyboardSession>();
        // The slip printer's device file sits inside the session's temporary directory, so it
        // disappears with the session.
        m_printer = m_s->db.tempPath() + QStringLiteral("/lp0");
        // The clock is fixed at 2024-03-15 10:00, so dates are predictable. The slips' due date of
        // 2024-04-14 is 30 days after it.
        setClockOverride(QDateTime(QDate(2024, 3, 15), QTime(10, 0)));
        // `setPlayer` returns the player it replaces, which `cleanup` reinstalls.
        m_player = DeskSound::setPlayer([this] { ++m_beeps; });
        m_f = std::make_unique<test::LoanFixture>(m_s->db.connection());
        // Both readers share this category. The limit warning after one loan shows it allows a
        // single open loan.
        const int cate = m_f->addCategory(QStringLiteral("学生"), 1, 30, 1, 15);
        m_readerA = m_f->addReader(QStringLiteral("张三"), cate, QStringLiteral("C001"));
        m_readerB = m_f->addReader(QStringLiteral("李四"), cate, QStringLiteral("C002"));
        // One title with two copies, so a second copy is on hand once the first is lent.
        const int book = m_f->addTitle(QStringLiteral("红楼梦"), QStringLiteral("9787020002207"));
        m_f->addCopy(book, QStringLiteral("B001"));
        m_f->addCopy(book, QStringLiteral("B002"));
    }
    // Sound and clock are restored first. The fixture is dropped before the session because it was
    // built on the session's connection.
    void cleanup()
    {
        DeskSound::setPlayer(m_player);
        setClockOverride(QDateTime());
        m_f.reset();
        m_s.reset();
    }

    // The full desk round through the ribbon's loan button. The database is checked after the desk
    // has closed.
    void deskByKeysAlone()
    {
        // A MainForm on the stack with default TestHooks, which log in as Admin with no rights
        // map, on the session's configuration.
        MainForm main(m_s->config);
        main.setHooks(std::unique_ptr<MainWindowHooks>(new test::TestHooks));
        // The ribbon's 借出 opens function 31 in loan mode.
        test::openFromRibbon<LoanAndReturnForm>(main, QStringLiteral("BtnLoan"),
                                                [&](LoanAndReturnForm* desk) { workTheDesk(desk); });
        // After the desk closes, each reader has one open loan: B001 to reader A and B002 to
        // reader B.
        QCOMPARE(loansOf(m_readerA), 1);
        QCOMPARE(loansOf(m_readerB), 1);
    }

    // A loan scanned, a stray Enter and a wrong scan, then F10 prints the
    // reader's slip, F9 locks the screen as it does everywhere (and prints
    // nothing), and F12 shows the reader's history.
    void slipAndHistoryByKeys()
    {
        // Not automatic, so slips come only from F10. The printer file stays empty until then.
        setPrinter(false);
        // A past loan of a second title's copy B003 to reader A, already returned. The history
        // later lists it as returned and counts one overdue.
        m_f->addLoanRow(m_f->addCopy(m_f->addTitle(QStringLiteral("三国演义")), QStringLiteral("B003")),
                        m_readerA, QDate(2024, 1, 2), QDate(2024, 2, 1), QDate(2024, 2, 5));
        MainForm main(m_s->config);
        // A raw pointer is kept to read the counters. `setHooks` hands ownership to `main`, which
        // outlives every use below.
        auto* hooks = new test::TestHooks;
        main.setHooks(std::unique_ptr<MainWindowHooks>(hooks));
        test::openFromRibbon<LoanAndReturnForm>(
            main, QStringLiteral("BtnLoan"), [&](LoanAndReturnForm* desk) {
                lendB001ToZhangSan(desk);
                // A stray Enter on the empty input opens the pick list. Escape, armed beforehand,
                // closes it.
                whenPickList([](DropDownForm* picker) { QTest::keyClick(picker->grid(), Qt::Key_Escape); });
                QTest::keyClick(focused(), Qt::Key_Return);
                QTRY_COMPARE(focused(), desk->EditBookInput);
                test::scan(focused(), QStringLiteral("B999999"));
                QCOMPARE(desk->PanScanStatus->text(), QStringLiteral("未找到书刊：B999999"));
                // Nothing printed so far: a non-automatic printer prints on neither the loan nor
                // the wrong scan.
                QVERIFY(slipsIn(m_printer).isEmpty());

                QTest::keyClick(focused(), Qt::Key_F10);
                // F10 printed and did not lock the screen.
                QCOMPARE(hooks->lockCount, 0);
                const QList<QStringList> slips = slipsIn(m_printer);
                QCOMPARE(slips.size(), 1);
                const QStringList& slip = slips.first();
                // `value(3)` returns an empty string on a short slip, so a malformed slip fails
                // this comparison instead of crashing.
                QCOMPARE(slip.value(3), QStringLiteral("读者：张三"));
                // The section for today's transactions reports one transaction. The two lines
                // after it are that loan: the title, then the barcode with its due date.
                const qsizetype today = slip.indexOf(QStringLiteral("本日借还（1 笔）"));
                QVERIFY2(today > 0, qPrintable(slip.join(QLatin1Char('\n'))));
                QCOMPARE(slip.mid(today + 1, 2), (QStringList{QStringLiteral("借出 红楼梦"),
                                                              QStringLiteral("  B001  应还 2024-04-14")}));
                // Only B001 is on loan. The returned B003 does not count.
                QVERIFY(slip.contains(QStringLiteral("在借图书（1 册）")));
                QTRY_COMPARE(focused(), desk->EditBookInput);
                // F9 locks through the hooks even inside the desk, and prints no second slip.
                QTest::keyClick(focused(), Qt::Key_F9);
                QCOMPARE(hooks->lockCount, 1);
                QCOMPARE(slipsIn(m_printer).size(), 1);
                QTRY_COMPARE(focused(), desk->EditBookInput);

                QStringList seen;
                // Armed before F12. It records the title, the totals, and columns 1 and 7 of each
                // history row, then closes with Escape.
                test::whenModal<LoanHistoryDialog>([&seen](LoanHistoryDialog* d) {
                    seen << d->windowTitle() << d->LblTotals->text();
                    for (int r = 0; r < d->model()->rowCount(); ++r)
                        seen << d->model()->cellText(r, 1) + QLatin1Char('|') + d->model()->cellText(r, 7);
                    QTest::keyClick(d, Qt::Key_Escape);
                });
                QTest::keyClick(focused(), Qt::Key_F12);
                // The title carries the reader's name and card. The totals count 2 loans (B001
                // now, B003 earlier), 1 on loan and 1 overdue, and the rows list the current loan
                // before the returned one.
                QCOMPARE(seen, (QStringList{QStringLiteral("借阅历史 - 张三（C001）"),
                                            QStringLiteral("共借阅 2 次，在借 1 册，逾期 1 次"),
                                            QStringLiteral("红楼梦|在借"), QStringLiteral("三国演义|已还")}));
                QTRY_COMPARE(focused(), desk->EditBookInput);
                QVERIFY(desk->isVisible());
                QTest::keyClick(focused(), Qt::Key_C, Qt::AltModifier);
            });
        // Outside the desk F9 locks the screen too.
        QTest::keyClick(&main, Qt::Key_F9);
        // The count includes the lock from inside the desk, so 2 in all. Still one slip.
        QCOMPARE(hooks->lockCount, 2);
        QCOMPARE(slipsIn(m_printer).size(), 1);
    }

    // With automatic slips the next reader's card prints the last reader's
    // slip: the copy refused at the limit is not on it, the same card again
    // and a wrong scan print nothing.
    void nextReaderPrintsTheSlipByKeys()
    {
        // Automatic slips: the first card after a reader with transactions prints that reader's
        // slip.
        setPrinter(true);
        MainForm main(m_s->config);
        main.setHooks(std::unique_ptr<MainWindowHooks>(new test::TestHooks));
        test::openFromRibbon<LoanAndReturnForm>(
            main, QStringLiteral("BtnLoan"), [&](LoanAndReturnForm* desk) {
                lendB001ToZhangSan(desk);
                answerBox(QStringLiteral("借出此书？\n读者：张三　书刊：红楼梦"), Qt::Key_Return,
                          [] { answerBox(QStringLiteral("该读者借书数量已到限额。"), Qt::Key_Return); });
                // B002 is refused at the limit. Both answers are armed just above.
                test::scan(focused(), QStringLiteral("B002"));
                QTRY_COMPARE(focused(), desk->EditBookInput);
                // The same card again changes no reader and prints nothing; neither does the
                // unknown scan X123.
                test::scan(focused(), QStringLiteral("C001"));
                test::scan(focused(), QStringLiteral("X123"));
                QVERIFY(slipsIn(m_printer).isEmpty());

                // A different card: reader B loads, and reader A's slip is printed.
                test::scan(focused(), QStringLiteral("C002"));
                QCOMPARE(desk->EditReaderName->text(), QStringLiteral("李四"));
                QList<QStringList> slips = slipsIn(m_printer);
                QCOMPARE(slips.size(), 1);
                QCOMPARE(slips.at(0).value(3), QStringLiteral("读者：张三"));
                QVERIFY(slips.at(0).contains(QStringLiteral("本日借还（1 笔）")));
                QVERIFY(slips.at(0).contains(QStringLiteral("  B001  应还 2024-04-14")));
                // The refused copy B002 appears nowhere on reader A's slip.
                QVERIFY(!slips.at(0).join(QLatin1Char('\n')).contains(QStringLiteral("B002")));

                // 李四 takes the refused copy; F10 prints 李四's slip.
                answerBox(QStringLiteral("借出此书？\n读者：李四　书刊：红楼梦"), Qt::Key_Return);
                test::scan(focused(), QStringLiteral("B002"));
                QCOMPARE(loansOf(m_readerB), 1);
                // F10 prints the current reader's slip on demand, so there are now two slips and
                // the second belongs to reader B.
                QTest::keyClick(focused(), Qt::Key_F10);
                slips = slipsIn(m_printer);
                QCOMPARE(slips.size(), 2);
                QCOMPARE(slips.at(1).value(3), QStringLiteral("读者：李四"));
                QVERIFY(slips.at(1).contains(QStringLiteral("  B002  应还 2024-04-14")));
                QTest::keyClick(focused(), Qt::Key_C, Qt::AltModifier);
            });
    }

    // The printer's settings by keys: Alt+T opens the tools menu, S the
    // window; the fields by their Alt keys, Enter saves to Config.ini.
    void printerSettingsByKeys()
    {
        // The settings window is opened from inside the desk. The result is read back from the
        // configuration file afterwards.
        MainForm main(m_s->config);
        main.setHooks(std::unique_ptr<MainWindowHooks>(new test::TestHooks));
        test::openFromRibbon<LoanAndReturnForm>(
            main, QStringLiteral("BtnLoan"), [&](LoanAndReturnForm* desk) {
                QTRY_COMPARE(focused(), desk->EditBookInput);
                bool saved = false;
                // Armed before Alt+T, because choosing the menu entry opens the window modally and
                // blocks until it closes.
                test::whenModal<SlipPrinterForm>([&saved](SlipPrinterForm* f) {
                    // The dialog is activated and awaited, so the key clicks below reach its focus
                    // widget.
                    f->activateWindow();
                    QVERIFY(QTest::qWaitForWindowActive(f));
                    QTRY_COMPARE(focused(), f->CboKind);
                    // Down on the kind box selects the device-file printer.
                    QTest::keyClick(focused(), Qt::Key_Down); // 小票打印机（设备文件）
                    QCOMPARE(f->CboKind->currentData().toInt(), int(SlipPrinterSettings::Kind::Device));
                    // Alt+T jumps to the target field.
                    QTest::keyClick(focused(), Qt::Key_T, Qt::AltModifier);
                    QCOMPARE(focused(), f->EditTarget);
                    test::typeText(focused(), QStringLiteral("/dev/usb/lp1"));
                    QTest::keyClick(focused(), Qt::Key_W, Qt::AltModifier);
                    QCOMPARE(focused(), f->CboColumns);
                    QTest::keyClick(focused(), Qt::Key_Down); // 80 毫米
                    QTest::keyClick(focused(), Qt::Key_Tab);
                    QCOMPARE(focused(), f->ChkAutomatic);
                    // Space ticks the automatic-slip box.
                    QTest::keyClick(focused(), Qt::Key_Space);
                    // Return saves and closes, so a hidden dialog means it was accepted.
                    QTest::keyClick(focused(), Qt::Key_Return);
                    saved = !f->isVisible();
                });
                // Alt+T opens the tools menu as a popup. S in the popup picks the printer settings
                // entry.
                QTest::keyClick(focused(), Qt::Key_T, Qt::AltModifier);
                QTRY_VERIFY(QApplication::activePopupWidget());
                QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_S);
                // This is true only if the dialog ran and closed before the key click returned.
                QVERIFY(saved);
                QTRY_COMPARE(focused(), desk->EditBookInput);
                QTest::keyClick(focused(), Qt::Key_C, Qt::AltModifier);
            });
        // Read back through a new ConfigManager on the configuration file, so the values must have
        // reached the file.
        const SlipPrinterSettings s = SlipPrinterSettings::load(ConfigManager(AppPaths::configFile()));
        QCOMPARE(s.kind, SlipPrinterSettings::Kind::Device);
        QCOMPARE(s.target, QStringLiteral("/dev/usb/lp1"));
        QCOMPARE(s.columns, 48);
        QVERIFY(s.automatic);
    }

    // The reader editor's F12, reached as a librarian reaches it: 读者管理 from
    // the ribbon, 修改 by Alt+M on the reader in the list; the history closed
    // by Esc gives the keyboard back to the editor.
    void readerEditorHistoryByKeys()
    {
        // Each reader gets a returned loan. The editor's history then shows the same totals
        // whichever reader the list has selected.
        m_f->addLoanRow(m_f->addCopy(m_f->addTitle(QStringLiteral("三国演义")), QStringLiteral("B003")),
                        m_readerA, QDate(2024, 1, 2), QDate(2024, 2, 1), QDate(2024, 2, 5));
        m_f->addLoanRow(m_f->addCopy(m_f->addTitle(QStringLiteral("水浒传")), QStringLiteral("B004")),
                        m_readerB, QDate(2024, 1, 2), QDate(2024, 2, 1), QDate(2024, 2, 5));
        MainForm main(m_s->config);
        main.setHooks(std::unique_ptr<MainWindowHooks>(new test::TestHooks));
        // The reader list is opened from its ribbon button, with the editor and history windows
        // handled inside.
        test::openFromRibbon<ReadersForm>(main, QStringLiteral("BtnReaders"), [&](ReadersForm* list) {
            QStringList seen;
            bool edited = false;
            // Armed before Alt+M. The editor's handler arms the history's handler in turn, before
            // pressing F12.
            test::whenModal<ReadersEditForm>([&](ReadersEditForm* editor) {
                // The editor gets the keyboard, so F12 and Alt+C go to it.
                test::giveKeyboard(editor);
                // The expected title is built from the editor's own name and card fields,
                // whichever reader it opened.
                const QString who = QStringLiteral("借阅历史 - %1（%2）")
                                        .arg(editor->EditReaderName->text(), editor->EditCardID->text());
                test::whenModal<LoanHistoryDialog>([&seen](LoanHistoryDialog* d) {
                    seen << d->windowTitle() << d->LblTotals->text();
                    QTest::keyClick(d, Qt::Key_Escape);
                });
                QTest::keyClick(focused(), Qt::Key_F12);
                QCOMPARE(seen.value(0), who);
                // One loan, none on loan, one overdue: the seeded returned loan.
                QCOMPARE(seen.value(1), QStringLiteral("共借阅 1 次，在借 0 册，逾期 1 次"));
                // After Escape on the history, the editor is active again.
                QTRY_COMPARE(QApplication::activeWindow(), editor);
                QTest::keyClick(focused(), Qt::Key_C, Qt::AltModifier);
                edited = true;
            });
            // Alt+M on the list clicks its edit button, which opens the editor modally.
            QTest::keyClick(focused(), Qt::Key_M, Qt::AltModifier);
            QTRY_VERIFY(edited); // a mnemonic clicks after the button's short press
            QCOMPARE(seen.size(), 2);
            // After the editor closes, the list is the active window again, ready for its own
            // Alt+C.
            QTRY_COMPARE(QApplication::activeWindow(), list);
            QTest::keyClick(focused(), Qt::Key_C, Qt::AltModifier);
        });
    }
};

// Builds the application object the widgets need and runs each private slot as a test.
QTEST_MAIN(TestDeskByKeys)
#include "tst_deskbykeys.moc"
