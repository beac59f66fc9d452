/*
 * Tests the circulation desk's receipt slips, the loan history dialog and the slip printer
 * settings by driving real windows with simulated scans and key presses. Before each test, init
 * builds a fresh temporary database: two readers in a category allowing three loans, three titles
 * with one copy each, a fixed clock, a config file and a silent sound player. cleanup undoes those
 * globals in reverse order. The printer is a file in the temporary folder, so slipsIn reads back
 * exactly what was printed. Tests check dialogs through the prompts recorder and queue its file
 * answers.
 */
#include "catalogue/refdata/ui/DropDownForm.h"
#include "circulation/loans/LoanHistory.h"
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
#include "core/QueryTexts.h"
#include "core/RecordDatasets.h"
#include "core/UserInfo.h"
#include "readers/records/ui/ReadersEditForm.h"
#include "tests/circulation/loans/LoanFixture.h"
#include "tests/circulation/loans/SlipBytes.h"
#include "tests/support/KeyboardDriving.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TestDatabase.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

using namespace dedizo;
using test::slipsIn;

// The desk's slips and the loan history, driven by keys as a librarian with a
// scanner drives the desk: the slip key, the automatic slip when the next
// reader is scanned, F12 for the history with its export, the printer's settings.
class TestDeskSlips : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDatabase> m_db;
    // Tests read what it recorded through shown and lastText, and queue save-dialog answers in
    // fileAnswers.
    std::unique_ptr<test::ScriptedPrompts> m_prompts;
    std::unique_ptr<test::LoanFixture> m_f;
    std::unique_ptr<ConfigManager> m_config;
    // Holds the player that was in place before init, so cleanup can put it back.
    std::function<void()> m_player;
    // A plain file in the temporary folder acting as the receipt printer device.
    QString m_printer;
    int m_readerA = 0;
    int m_readerB = 0;

    Connection& c() { return m_db->connection(); }
    // Saves a device printer of 32 columns; an empty target means the temporary printer file.
    void setPrinter(bool automatic, const QString& target = {})
    {
        SlipPrinterSettings s;
        s.kind = SlipPrinterSettings::Kind::Device;
        s.target = target.isEmpty() ? m_printer : target;
        s.columns = 32;
        s.automatic = automatic;
        s.save(*m_config);
    }
    // Scans and keys go to whichever widget has focus, so each step depends on the desk moving
    // focus where the next scan belongs.
    static void scan(const QString& text) { test::scan(QApplication::focusWidget(), text); }
    static void key(Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); }

private Q_SLOTS:
    void init()
    {
        m_db = std::make_unique<test::TestDatabase>();
        m_prompts = std::make_unique<test::ScriptedPrompts>();
        m_f = std::make_unique<test::LoanFixture>(c());
        AppPaths::setDataDir(m_db->tempPath());
        m_config = std::make_unique<ConfigManager>(AppPaths::configFile());
        ConfigManager::setInstance(m_config.get());
        m_printer = m_db->tempPath() + QStringLiteral("/lp0");
        currentUser().clear();
        currentUser().UserCode = QStringLiteral("lib1");
        // A fixed clock makes printed due dates and overdue marks independent of the day the tests
        // run.
        setClockOverride(QDateTime(QDate(2024, 3, 15), QTime(10, 0)));
        c().execute(QStringLiteral("UPDATE Par_tab SET CorpName = ?"),
                    QVariantList{QStringLiteral("实验小学图书馆")});
        const int cate = m_f->addCategory(QStringLiteral("学生"), 3, 30, 1, 15);
        m_readerA =
            m_f->addReader(QStringLiteral("张三"), cate, QStringLiteral("C001"), QStringLiteral("一室"));
        m_readerB =
            m_f->addReader(QStringLiteral("李四"), cate, QStringLiteral("C002"), QStringLiteral("一室"));
        // In a fresh database these copies get CopyIDs 1, 2 and 3 in this order; the history
        // tests' addLoanRow calls rely on that.
        m_f->addCopy(m_f->addTitle(QStringLiteral("红楼梦")), QStringLiteral("B001"));
        m_f->addCopy(m_f->addTitle(QStringLiteral("西游记")), QStringLiteral("B002"));
        m_f->addCopy(m_f->addTitle(QStringLiteral("三国演义")), QStringLiteral("B003"));
        // Keeps the desk's sounds silent during tests.
        m_player = DeskSound::setPlayer([] {});
    }
    void cleanup()
    {
        // Globals are restored before the objects they point at go. The config instance is unset
        // before the config is destroyed, and the database goes last, after the fixture that
        // references its connection.
        DeskSound::setPlayer(m_player);
        setClockOverride(QDateTime());
        ConfigManager::setInstance(nullptr);
        m_config.reset();
        m_f.reset();
        m_prompts.reset();
        m_db.reset();
        currentUser().clear();
    }

    // Card + Enter, two barcodes + Enter, a stray Enter and a wrong scan,
    // then F10: the slip of the reader's two loans goes to the printer.
    void slipKeyPrintsTheReadersLoans()
    {
        // With automatic slips off, only the slip key should print.
        setPrinter(false);
        LoanAndReturnForm desk;
        test::showActive(desk);
        scan(QStringLiteral("C001"));
        scan(QStringLiteral("B001"));
        scan(QStringLiteral("B002"));
        // A stray Enter in the empty input opens the pick list of copies; Esc leaves it.
        bool picked = false;
        // The pick list runs modally inside the key press, so this timer is what presses Escape on
        // any visible DropDownForm and notes that one appeared.
        QTimer::singleShot(100, [&picked] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* picker = qobject_cast<DropDownForm*>(w); picker && picker->isVisible()) {
                    picked = true;
                    QTest::keyClick(picker->grid(), Qt::Key_Escape);
                }
        });
        key(Qt::Key_Return);
        QVERIFY(picked);
        // Hands activation back to the desk, so focus can return to the book input.
        QApplication::setActiveWindow(&desk); // the window system gives the desk back its focus
        QTRY_COMPARE(QApplication::focusWidget(), desk.EditBookInput);
        scan(QStringLiteral("B999"));
        // An unknown barcode is reported in the status label, not in a box.
        QCOMPARE(desk.PanScanStatus->text(), QStringLiteral("未找到书刊：B999"));
        QCOMPARE(desk.GetDataSet()->recordCount(), 2);
        QVERIFY(slipsIn(m_printer).isEmpty()); // nothing prints by itself

        key(Qt::Key_F10);
        const QList<QStringList> slips = slipsIn(m_printer);
        QCOMPARE(slips.size(), 1);
        const QStringList& s = slips.first();
        QCOMPARE(s.value(0).trimmed(), QStringLiteral("实验小学图书馆"));
        QCOMPARE(s.value(3), QStringLiteral("读者：张三"));
        QCOMPARE(s.value(4), QStringLiteral("证号：C001"));
        const qsizetype today = s.indexOf(QStringLiteral("本日借还（2 笔）"));
        QVERIFY(today > 0);
        QCOMPARE(s.mid(today + 1, 4),
                 (QStringList{QStringLiteral("借出 红楼梦"), QStringLiteral("  B001  应还 2024-04-14"),
                              QStringLiteral("借出 西游记"), QStringLiteral("  B002  应还 2024-04-14")}));
        QVERIFY(s.contains(QStringLiteral("在借图书（2 册）")));
        // The stray Enter and the wrong scan said nothing in a box.
        for (const auto& shown : m_prompts->shown)
            QCOMPARE(shown.icon, Prompts::Icon::Question);
    }

    // With automatic slips, the next reader's card prints the last reader's
    // slip; the same reader again prints nothing; a return counts too.
    void nextReaderPrintsTheSlipByItself()
    {
        setPrinter(true);
        LoanAndReturnForm desk;
        test::showActive(desk);
        scan(QStringLiteral("C001"));
        scan(QStringLiteral("B001"));
        // Scanning the same reader's card again must not print.
        scan(QStringLiteral("C001"));
        QVERIFY(slipsIn(m_printer).isEmpty());
        scan(QStringLiteral("C002"));
        QCOMPARE(slipsIn(m_printer).size(), 1);
        QCOMPARE(slipsIn(m_printer).at(0).value(3), QStringLiteral("读者：张三"));
        scan(QStringLiteral("B002"));

        // F6 and 张三's copy: the return brings 张三 back (李四's slip prints), then 李四's card prints
        // 张三's.
        key(Qt::Key_F6);
        scan(QStringLiteral("B001"));
        QCOMPARE(slipsIn(m_printer).size(), 2);
        QCOMPARE(slipsIn(m_printer).at(1).value(3), QStringLiteral("读者：李四"));
        scan(QStringLiteral("C002"));
        const QList<QStringList> slips = slipsIn(m_printer);
        QCOMPARE(slips.size(), 3);
        QCOMPARE(slips.at(2).value(3), QStringLiteral("读者：张三"));
        QVERIFY(slips.at(2).contains(QStringLiteral("归还 红楼梦")));
        QVERIFY(slips.at(2).contains(QStringLiteral("在借图书（0 册）")));
    }

    // A printer that cannot be written says so and the desk goes on.
    void printerFaultIsSaid()
    {
        // The target sits under a folder that does not exist, so writing it fails.
        setPrinter(false, m_db->tempPath() + QStringLiteral("/no/such/lp0"));
        LoanAndReturnForm desk;
        test::showActive(desk);
        key(Qt::Key_F10);
        // The slip key with no reader on the desk asks for the card first and prints nothing.
        QCOMPARE(m_prompts->lastText(), QStringLiteral("请先扫描读者证卡。"));
        scan(QStringLiteral("C001"));
        scan(QStringLiteral("B001"));
        key(Qt::Key_F10);
        // The failure is reported as a prompt, and the following scan still adds a second loan.
        QVERIFY2(m_prompts->lastText().startsWith(QStringLiteral("凭条未能打印：无法写入小票打印机")),
                 qPrintable(m_prompts->lastText()));
        scan(QStringLiteral("B002"));
        QCOMPARE(desk.GetDataSet()->recordCount(), 2);
    }

    // F12 shows the reader's whole history with its totals; the export writes .xlsx.
    void historyKeyShowsTheReader()
    {
        // An earlier loan of copy 3 for reader A, returned four days after its due date. The
        // history then shows two loans, one still out and one overdue.
        m_f->addLoanRow(3, m_readerA, QDate(2024, 1, 2), QDate(2024, 2, 1), QDate(2024, 2, 5));
        LoanAndReturnForm desk;
        test::showActive(desk);
        QVERIFY(desk.ShowLoanHistory->toolTip().contains(QStringLiteral("F12")));
        scan(QStringLiteral("C001"));
        scan(QStringLiteral("B001"));
        const QString xlsx = m_db->tempPath() + QStringLiteral("/history.xlsx");
        // Answers the export's save dialog with this path.
        m_prompts->fileAnswers.enqueue(xlsx);
        QStringList seen;
        // When the modal history appears, this records its title, totals and columns 1, 7 and 8 of
        // each row, then exports and closes it.
        test::whenModal<LoanHistoryDialog>([&](LoanHistoryDialog* d) {
            seen << d->windowTitle() << d->LblTotals->text();
            for (int r = 0; r < d->model()->rowCount(); ++r)
                seen << d->model()->cellText(r, 1) + QLatin1Char('|') + d->model()->cellText(r, 7) +
                            QLatin1Char('|') + d->model()->cellText(r, 8);
            d->BtnExport->click();
            d->BtnClose->click();
        });
        key(Qt::Key_F12);
        QCOMPARE(seen, (QStringList{QStringLiteral("借阅历史 - 张三（C001）"),
                                    QStringLiteral("共借阅 2 次，在借 1 册，逾期 1 次"),
                                    QStringLiteral("红楼梦|在借|"), QStringLiteral("三国演义|已还|逾期")}));
        // Only checks that the export wrote something to the chosen path.
        QVERIFY(QFile(xlsx).size() > 0);
    }

    // The reader editor's F12 (installed with the circulation windows) shows the same history.
    void readerEditorShowsTheHistory()
    {
        // Registration is what adds the history button to the reader editor.
        registerLoanWindows();
        // Reader B's past loan was returned before its due date, so it counts as a loan but not as
        // overdue.
        m_f->addLoanRow(1, m_readerB, QDate(2024, 2, 1), QDate(2024, 3, 2), QDate(2024, 3, 1));
        Dataset readers;
        setUpReaders(readers);
        readers.setSql(ReadersSelect());
        readers.open();
        QVERIFY(readers.locate(QStringLiteral("ReaderID"), m_readerB));
        // The editor receives the dataset already in edit mode; the cancel at the end discards the
        // edit.
        readers.edit();
        ReadersEditForm editor(&readers);
        test::showActive(editor);
        QVERIFY(editor.BtnHistory->isVisible());
        QVERIFY(editor.BtnHistory->toolTip().contains(QStringLiteral("F12")));
        QString totals;
        test::whenModal<LoanHistoryDialog>([&](LoanHistoryDialog* d) {
            totals = d->windowTitle() + QLatin1Char(' ') + d->LblTotals->text();
            QTest::keyClick(d, Qt::Key_Escape);
        });
        // F12 goes to the editor's focused widget, which opens the same history dialog.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F12);
        QCOMPARE(totals, QStringLiteral("借阅历史 - 李四（C002） 共借阅 1 次，在借 0 册，逾期 0 次"));
        readers.cancel();
    }

    // The printer's settings from the desk's tools menu, written to Config.ini.
    void printerSettingsFromTheToolsMenu()
    {
        LoanAndReturnForm desk;
        test::showActive(desk);
        QVERIFY(desk.MnuTools->actions().contains(desk.ToolsSlipPrinter));
        test::whenModal<SlipPrinterForm>([](SlipPrinterForm* f) {
            // Chooses a queue printer named "receipt" with 48 columns and automatic slips, then
            // confirms with OK.
            f->CboKind->setCurrentIndex(f->CboKind->findData(int(SlipPrinterSettings::Kind::Queue)));
            f->EditTarget->setText(QStringLiteral("receipt"));
            f->CboColumns->setCurrentIndex(f->CboColumns->findData(48));
            f->ChkAutomatic->setChecked(true);
            f->BtnOK->click();
        });
        desk.ToolsSlipPrinter->trigger();
        // Loading the settings back from the config manager shows that OK saved them.
        const SlipPrinterSettings s = SlipPrinterSettings::load(*m_config);
        QCOMPARE(s.kind, SlipPrinterSettings::Kind::Queue);
        QCOMPARE(s.target, QStringLiteral("receipt"));
        QCOMPARE(s.columns, 48);
        QVERIFY(s.automatic);
    }
};

// Creates the application and runs each test slot in order, with init before and cleanup after
// each one.
QTEST_MAIN(TestDeskSlips)
#include "tst_deskslips.moc"
