#include "app/MainForm.h"
#include "circulation/loans/LoanService.h"
#include "circulation/loans/ui/DeskSound.h"
#include "circulation/stocktake/ui/StockTakeForm.h"
#include "circulation/stocktake/ui/StockTakeReportForm.h"
#include "circulation/stocktake/ui/StockTakeWindows.h"
#include "core/AppPaths.h"
#include "core/ConfigManager.h"
#include "core/UserInfo.h"
#include "core/ui/WidgetPrompts.h"
#include "tests/app/TestHooks.h"
#include "tests/circulation/stocktake/StockTakeFixture.h"
#include "tests/support/KeyboardDriving.h"
#include "tests/support/RequiredTools.h"
#include "tests/support/TestDatabase.h"

#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace dedizo;
using test::answerBox;
using test::focused;

namespace {

// The next input box: `typed` replaces its text (empty: the proposal stays), then Enter.
void answerInput(const QString& prompt, const QString& typed, std::function<void()> then = {})
{
    test::whenModal<InputDialogForm>([prompt, typed, then](InputDialogForm* box) {
        if (then)
            then();
        QCOMPARE(box->LblPrompt->text(), prompt);
        if (!typed.isEmpty())
            test::typeText(box->EditValue, typed);
        QTest::keyClick(box->EditValue, Qt::Key_Return);
    });
}

// The next input boxes in turn, each with its prompt and what is typed; then `last`.
void answerInputs(QList<std::pair<QString, QString>> inputs, std::function<void()> last)
{
    if (inputs.isEmpty()) {
        last();
        return;
    }
    const auto [prompt, typed] = inputs.takeFirst();
    answerInput(prompt, typed, [inputs, last] { answerInputs(inputs, last); });
}

// The boxes of a new session (Alt+N): name, rooms, positions, class range, states.
void answerNewSession(const QString& name, const QString& rooms, const QString& classes,
                      const QString& states, const QString& started)
{
    answerInputs({{QStringLiteral("盘点名称："), name},
                  {QStringLiteral("盘点书室（多个用逗号分隔，留空为全部书室）："), rooms},
                  {QStringLiteral("盘点架位（多个用逗号分隔，留空为全部架位）："), QString()},
                  {QStringLiteral("分类号范围（如 I200-I299，留空为全部）："), classes},
                  {StockTakeForm::statesPrompt(), states}},
                 [started] { answerBox(started, Qt::Key_Return); });
}

} // namespace

// Stock-taking on a real display, reached and worked by keys alone: opened
// from the main window's ribbon, a session made through its boxes, a shelf
// label and 30 copies scanned at scanner speed (each kind of answer, a
// stray Enter and a mistyped barcode), both offers by F10, the report with
// its exports, and the session closed marking the missing copies lost.
class TestStockTakeByKeys : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::KeyboardSession> m_s;
    std::unique_ptr<test::StockTakeFixture> m_f;
    std::function<void(const DeskSound::Tone&)> m_player;
    QList<DeskSound::Tone> m_tones;
    int m_onLoan = 0;
    int m_lost = 0;
    QStringList m_shelf; // the barcodes of 一室/A01

    QString stateOf(int copy) { return m_f->state(copy); }

    void startSessionByKeys(StockTakeForm* form)
    {
        QCOMPARE(form->currentSession(), 0);
        test::scan(focused(), QStringLiteral("S001"));
        QCOMPARE(form->LblDetail->text(), QStringLiteral("尚无进行中的盘点：请先按 Alt+N 新建盘点。"));
        answerNewSession(
            QStringLiteral("一室期末盘点"), QStringLiteral("一室"), QStringLiteral("I-I999"), QString(),
            QStringLiteral("盘点“一室期末盘点”已开始，应盘 26 册。请先扫描书架标签，再逐本扫描。"));
        QTest::keyClick(focused(), Qt::Key_N, Qt::AltModifier);
        QVERIFY(form->currentSession() > 0);
        QTRY_COMPARE(focused(), form->EditScan);
    }

    void scanTheShelf(StockTakeForm* form)
    {
        m_tones.clear();
        test::scan(focused(), QStringLiteral("SHELF:一室/A01"));
        QCOMPARE(form->LblShelf->text(), QStringLiteral("当前书架：一室/A01"));
        // 30 scans as fast as a scanner sends them, with a stray Enter.
        const QStringList scans = QStringList{m_shelf.mid(0, 10)} +
                                  QStringList{"A02-1", "B01-1", "K-1", m_shelf[0], "S0O7", ""} +
                                  QStringList{m_shelf.mid(10, 12)} + QStringList{"GONE-1"};
        for (const QString& code : scans)
            test::scan(focused(), code);
        // The copy marked on loan: F10 returns it; the lost one: F10 makes it lendable.
        test::scan(focused(), QStringLiteral("LOAN-1"));
        QCOMPARE(form->LblAnswer->text(), QStringLiteral("已借出"));
        QCOMPARE(form->LblOffer->text(), QStringLiteral("按 F10 归还此书"));
        QTest::keyClick(focused(), Qt::Key_F10);
        QCOMPARE(stateOf(m_onLoan), QStringLiteral("可借"));
        test::scan(focused(), QStringLiteral("LOST-1"));
        QCOMPARE(form->LblAnswer->text(), QStringLiteral("已遗失/已注销"));
        QVERIFY(form->LblAnswer->styleSheet().contains(StockTakeForm::colourOf(ScanVerdict::LostFound)));
        QTest::keyClick(focused(), Qt::Key_F10);
        QCOMPARE(stateOf(m_lost), QStringLiteral("可借"));
        QTest::keyClick(focused(), Qt::Key_F10); // taken once
        QCOMPARE(focused(), form->EditScan);

        // Every scan answered once (the stray Enter not at all), each kind in
        // its own tone, the newest on top.
        QCOMPARE(form->ListAnswers->count(), 1 + 30);
        QCOMPARE(m_tones.size(), 1 + 30);
        const struct
        {
            int scan; // position in the list of tones
            ScanVerdict verdict;
        } kinds[] = {
            {0, ScanVerdict::ShelfSet},    {1, ScanVerdict::OnShelf},     {11, ScanVerdict::WrongPlace},
            {12, ScanVerdict::WrongPlace}, {13, ScanVerdict::OutOfScope}, {14, ScanVerdict::Duplicate},
            {15, ScanVerdict::Unknown},    {29, ScanVerdict::OnLoan},     {30, ScanVerdict::LostFound}};
        QList<DeskSound::Tone> distinct;
        for (const auto& k : kinds) {
            QVERIFY2(m_tones[k.scan] == StockTakeForm::toneOf(k.verdict),
                     qPrintable(QString::number(k.scan)));
            if (!distinct.contains(m_tones[k.scan]))
                distinct << m_tones[k.scan];
        }
        QCOMPARE(distinct.size(), 8);
        QVERIFY(form->ListAnswers->item(0)->text().startsWith(QStringLiteral("已遗失/已注销  LOST-1")));
        QCOMPARE(form->ListAnswers->item(15)->text(), QStringLiteral("未知条码  S0O7"));
        QCOMPARE(form->ListAnswers->item(15)->foreground().color(),
                 QColor(StockTakeForm::colourOf(ScanVerdict::Unknown)));
        QVERIFY(form->ListAnswers->item(18)->text().startsWith(QStringLiteral("位置错误  B01-1")));
        QVERIFY(form->ListAnswers->item(18)->text().endsWith(QStringLiteral("应在 二室/B01")));
        // Progress: the shelf row says 25 expected (24 copies and the loan), 23 seen.
        const QList<QTableWidgetItem*> row =
            form->GridProgress->findItems(QStringLiteral("    A01"), Qt::MatchExactly);
        QCOMPARE(row.size(), 1);
        QCOMPARE(form->GridProgress->item(row[0]->row(), 1)->text(), QStringLiteral("25"));
        QCOMPARE(form->GridProgress->item(row[0]->row(), 2)->text(), QStringLiteral("23"));
        QCOMPARE(form->GridProgress->item(row[0]->row(), 3)->text(), QStringLiteral("2"));
        QVERIFY(form->grab().save(m_s->shotPath(QStringLiteral("TStockTakeForm_midsession"))));
    }

    void readTheReport(StockTakeForm* form)
    {
        bool seen = false;
        test::whenModal<StockTakeReportForm>([&](StockTakeReportForm* report) {
            report->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(report));
            QTRY_COMPARE(focused(), report->CboCategory);
            const StockTakeReport& r = report->report();
            QCOMPARE(r.category("缺失").lines.size(), 2);
            QCOMPARE(r.category("位置错误").lines.size(), 2);
            QCOMPARE(r.category("未知条码").lines.size(), 1);
            QCOMPARE(r.category("不在本次盘点范围").lines.size(), 1);
            QCOMPARE(r.category("找到的遗失/注销").lines.size(), 2);
            QCOMPARE(r.category("已借出但在架").lines.size(), 1);
            QCOMPARE(r.category("排架乱序").lines.size(), 1); // the shelf's 10th book scanned last
            // One category by the keyboard: Alt+L, then Down to "缺失".
            QTest::keyClick(focused(), Qt::Key_L, Qt::AltModifier);
            QCOMPARE(focused(), report->CboCategory);
            QTest::keyClick(focused(), Qt::Key_Down);
            QCOMPARE(report->CboCategory->currentIndex(), 1);
            QCOMPARE(report->shownRows(), 2);
            QVERIFY(report->grab().save(m_s->shotPath(QStringLiteral("TStockTakeReportForm"))));
            // Both exports by their keys, each answered with its box.
            m_s->boxes.saved = m_s->out.filePath(QStringLiteral("report.xlsx"));
            answerBox(QStringLiteral("盘点报告已导出到 %1").arg(m_s->boxes.saved), Qt::Key_Return);
            QTest::keyClick(focused(), Qt::Key_X, Qt::AltModifier);
            m_s->boxes.saved = m_s->out.filePath(QStringLiteral("report.pdf"));
            answerBox(QStringLiteral("盘点报告已导出到 %1").arg(m_s->boxes.saved), Qt::Key_Return);
            QTest::keyClick(focused(), Qt::Key_P, Qt::AltModifier);
            QTest::keyClick(focused(), Qt::Key_C, Qt::AltModifier);
            seen = !QTest::currentTestFailed();
        });
        QTest::keyClick(focused(), Qt::Key_R, Qt::AltModifier);
        QVERIFY(seen);
        QTRY_COMPARE(focused(), form->EditScan);
        // The workbook holds every line of the report (10 copies, 5 totals) under the captions.
        DEDIZO_REQUIRE_TOOL(test::pythonHasModule(QStringLiteral("openpyxl")), "python3-openpyxl");
        QProcess book;
        book.start(
            test::systemPython(),
            {QStringLiteral("-c"),
             QStringLiteral("import openpyxl, sys\n"
                            "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                            "for row in ws.iter_rows(values_only=True): print('|'.join(str(v or '') for v in "
                            "row[:3]))"),
             m_s->out.filePath(QStringLiteral("report.xlsx"))});
        QVERIFY(book.waitForFinished(30000));
        const QStringList rows =
            QString::fromUtf8(book.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY2(rows.size() == 1 + 15, book.readAllStandardError().constData());
        QCOMPARE(rows[0], QStringLiteral("类别|条码|书刊名称"));
        QCOMPARE(rows[1], QStringLiteral("缺失|S023|书S023"));
        QCOMPARE(rows.last(), QStringLiteral("合计||应盘 26  已盘 24  缺失 2  借出 0"));
        DEDIZO_REQUIRE_TOOL(test::haveTools({QStringLiteral("pdftotext")}), "pdftotext (poppler-utils)");
        QProcess text;
        text.start(QStringLiteral("pdftotext"),
                   {m_s->out.filePath(QStringLiteral("report.pdf")), QStringLiteral("-")});
        QVERIFY(text.waitForFinished(30000));
        const QString pdf = QString::fromUtf8(text.readAllStandardOutput());
        // The Chinese text as typed: headings, counts, captions, rooms and titles, and no
        // radical in place of an ideograph (一 and ⼀ share a glyph in the CJK fonts).
        const QStringList typed{
            QStringLiteral("第 %1 号盘点“一室期末盘点”（进行中）").arg(form->currentSession()),
            QStringLiteral("范围：书室：一室；分类号：I–I999"),
            QStringLiteral("应盘 26 册，已盘 24 册，缺失 2 册，借出 0 册"),
            QStringLiteral("缺失（2）"),
            QStringLiteral("位置错误（2）"),
            QStringLiteral("排架乱序（1）"),
            QStringLiteral("找到的遗失/注销（2）"),
            QStringLiteral("已借出但在架（1）"),
            QStringLiteral("不在本次盘点范围（1）"),
            QStringLiteral("按书室合计"),
            QStringLiteral("按分类合计"),
            QStringLiteral("书刊名称"),
            QStringLiteral("所在书室"),
            QStringLiteral("二室"),
            QStringLiteral("书S023"),
            QStringLiteral("S0O7")};
        for (const QString& t : typed)
            QVERIFY2(pdf.contains(t), qPrintable(t + QStringLiteral(" not in:\n") + pdf));
        for (const QChar c : pdf)
            QVERIFY2(c.unicode() < 0x2E80 || c.unicode() > 0x2FDF,
                     qPrintable(QStringLiteral("a radical in the text: ") + c));
    }

    void closeMarkingLost(StockTakeForm* form)
    {
        answerBox(
            QStringLiteral("结束盘点“一室期末盘点”？结束后不能再扫描，可重新开始。"), Qt::Key_Return, [] {
                answerBox(QStringLiteral("仍有 2 册未找到（不含借出的）。把它们标记为遗失吗？"),
                          Qt::Key_Return,
                          [] { answerBox(QStringLiteral("盘点已结束，2 册标记为遗失。"), Qt::Key_Return); });
            });
        QTest::keyClick(focused(), Qt::Key_J, Qt::AltModifier);
        QCOMPARE(m_f->count(QStringLiteral("SELECT COUNT(*) FROM Copies_tab WHERE BookState = '遗失'")), 2);
        QVERIFY(form->ActionReopen->isEnabled());
        QTRY_COMPARE(focused(), form->EditScan);
        test::scan(focused(), m_shelf[22]);
        QCOMPARE(form->LblDetail->text(),
                 QStringLiteral("此盘点已结束，不能再扫描。请重新开始（Alt+O）或新建盘点（Alt+N）。"));
        QCOMPARE(m_f->count(QStringLiteral("SELECT COUNT(*) FROM StockTakeScan_tab")), 29);
    }

    // Logs in to the main window, opens function 14 from its ribbon by keys,
    // runs `work` on the window and closes it with Alt+C.
    void openFromRibbon(const std::function<void(StockTakeForm*)>& work)
    {
        MainForm main(m_s->config);
        main.setHooks(std::unique_ptr<MainWindowHooks>(new test::TestHooks));
        // The ribbon's 书刊盘点 opens function 14.
        test::openFromRibbon<StockTakeForm>(main, QStringLiteral("BtnStockTake"), [&](StockTakeForm* form) {
            QTRY_COMPARE(focused(), form->EditScan);
            work(form);
            QTest::keyClick(focused(), Qt::Key_C, Qt::AltModifier);
        });
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"),
                 "runs on a real display: xvfb-run -a, with QT_QPA_PLATFORM unset");
        registerStockTakeWindows();
    }
    void init()
    {
        m_s = std::make_unique<test::KeyboardSession>();
        m_player = DeskSound::setTonePlayer([this](const DeskSound::Tone& t) { m_tones << t; });
        m_f = std::make_unique<test::StockTakeFixture>(m_s->db.connection());
        // 一室/A01: 24 copies in call-number order (the 10th out of place
        // when scanned last), two never scanned.
        m_shelf.clear();
        for (int i = 1; i <= 24; ++i) {
            const QString code = QStringLiteral("S%1").arg(i, 3, 10, QLatin1Char('0'));
            m_f->addBook(code, "一室", "A01", QStringLiteral("I247.5/%1").arg(i));
            m_shelf << code;
        }
        m_shelf.move(9, 21); // S010 stands after S022
        m_f->addBook("A02-1", "一室", "A02", "I210/1");
        m_f->addBook("B01-1", "二室", "B01", "I210/2");
        m_f->addBook("K-1", "一室", "A01", "K825/1");
        m_onLoan = m_f->addBook("LOAN-1", "一室", "A01", "I247.5/30");
        m_lost = m_f->addBook("LOST-1", "一室", "A01", "I247.5/31", "遗失");
        m_f->addBook("GONE-1", "一室", "A01", "I247.5/32", "注销");
        const int cate = m_f->addCategory(QStringLiteral("学生"), 5, 30);
        const int reader = m_f->addReader(QStringLiteral("张三"), cate, QStringLiteral("C001"));
        QVERIFY(LoanService(m_s->db.connection()).lend(m_onLoan, reader).ok());
    }
    void cleanup()
    {
        DeskSound::setTonePlayer(m_player);
        m_f.reset();
        m_s.reset();
    }

    void stockTakingByKeysAlone()
    {
        openFromRibbon([this](StockTakeForm* form) {
            startSessionByKeys(form);
            if (!QTest::currentTestFailed())
                scanTheShelf(form);
            if (!QTest::currentTestFailed())
                readTheReport(form);
            if (!QTest::currentTestFailed())
                closeMarkingLost(form);
            // Esc keeps the window; 关闭(&C) closes it.
            QTest::keyClick(focused(), Qt::Key_Escape);
            QVERIFY(form->isVisible());
        });
    }

    // The copy states of a new session's scope, as typed in its box: none
    // (every state but lost and withdrawn), "全部" (those too), or a list.
    void newSessionScopeOfCopyStatesByKeys()
    {
        const struct
        {
            const char* typed;
            int expected;
            const char* scope;
        } rows[] = {
            {"", 27, "书室：一室"},                            // 24 on A01, A02-1, K-1 and the loan
            {"全部", 29, "书室：一室；含遗失、注销"},          // the lost and the withdrawn copy too
            {"遗失，注销", 2, "书室：一室；状态：遗失、注销"}, // those alone
            {"可借 借出", 27, "书室：一室；状态：可借、借出"},
            {"借出", 1, "书室：一室；状态：借出"},
        };
        openFromRibbon([&](StockTakeForm* form) {
            int n = 0;
            for (const auto& row : rows) {
                const QString name = QStringLiteral("范围%1").arg(++n);
                answerNewSession(name, QStringLiteral("一室"), QString(), QString::fromUtf8(row.typed),
                                 QStringLiteral("盘点“%1”已开始，应盘 %2 册。请先扫描书架标签，再逐本扫描。")
                                     .arg(name)
                                     .arg(row.expected));
                QTest::keyClick(focused(), Qt::Key_N, Qt::AltModifier);
                QVERIFY2(form->LblScope->text().startsWith(
                             QStringLiteral("范围：%1    开始：").arg(QString::fromUtf8(row.scope))),
                         qPrintable(form->LblScope->text()));
                QCOMPARE(
                    m_f->count(QStringLiteral("SELECT ExpectedCount FROM StockTake_tab WHERE TakeID = %1")
                                   .arg(form->currentSession())),
                    row.expected);
                QTRY_COMPARE(focused(), form->EditScan);
            }
            // Esc on the states box abandons the new session.
            answerInputs(
                {{QStringLiteral("盘点名称："), QString()},
                 {QStringLiteral("盘点书室（多个用逗号分隔，留空为全部书室）："), QString()},
                 {QStringLiteral("盘点架位（多个用逗号分隔，留空为全部架位）："), QString()},
                 {QStringLiteral("分类号范围（如 I200-I299，留空为全部）："), QString()}},
                [] {
                    test::whenModal<InputDialogForm>([](InputDialogForm* box) {
                        QCOMPARE(box->LblPrompt->text(), StockTakeForm::statesPrompt());
                        QVERIFY(box->grab().save(QDir(qEnvironmentVariable("DEDIZO_SHOTS", QDir::tempPath()))
                                                     .filePath(QStringLiteral("TStockTakeStates.png"))));
                        QTest::keyClick(box->EditValue, Qt::Key_Escape);
                    });
                });
            QTest::keyClick(focused(), Qt::Key_N, Qt::AltModifier);
            QCOMPARE(m_f->count(QStringLiteral("SELECT COUNT(*) FROM StockTake_tab")), int(std::size(rows)));
            QTRY_COMPARE(focused(), form->EditScan);
        });
    }

    // A handheld collector's file loaded into a session from the window
    // (Alt+I, the file chosen through the program's file box): shelf labels,
    // times, a blank line, a repeat and a mistyped barcode; each line
    // answered as a scan, the counts in one box, the times kept, the report
    // from the file alone.
    void collectorFileImportedFromTheWindow()
    {
        const QDateTime at = QDateTime::currentDateTime().addSecs(60);
        QStringList lines;
        const QStringList codes{"SHELF:一室/A01", "S001",   "S002",  "S003",           "S005",
                                "S004",           "",       "B01-1", "S001",           "S0O7",
                                "LOAN-1",         "LOST-1", "K-1",   "SHELF:一室/A02", "A02-1"};
        for (int i = 0; i < codes.size(); ++i)
            lines << (codes[i].isEmpty() ? QString()
                                         : codes[i] + QLatin1Char(',') +
                                               at.addSecs(i).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        lines[6] = QStringLiteral("S006"); // a line without a time
        lines.insert(7, QString());        // and a blank one
        QFile file(m_s->out.filePath(QStringLiteral("采集器.csv")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(lines.join(QStringLiteral("\r\n")).toUtf8());
        file.close();
        m_s->boxes.opened = file.fileName();

        openFromRibbon([&](StockTakeForm* form) {
            answerNewSession(
                QStringLiteral("采集器盘点"), QStringLiteral("一室"), QString(), QString(),
                QStringLiteral("盘点“采集器盘点”已开始，应盘 27 册。请先扫描书架标签，再逐本扫描。"));
            QTest::keyClick(focused(), Qt::Key_N, Qt::AltModifier);
            QTRY_COMPARE(focused(), form->EditScan);
            answerBox(QStringLiteral("已导入 15 行。\n在架：8\n位置错误：1\n已借出：1\n已遗失/已注销：1\n"
                                     "重复扫描：1\n未知条码：1"),
                      Qt::Key_Return);
            QTest::keyClick(focused(), Qt::Key_I, Qt::AltModifier);
            QTRY_COMPARE(focused(), form->EditScan);
            // Each line answered as a scan, the last on top; the shelf the file last named.
            QCOMPARE(form->ListAnswers->count(), 15);
            QVERIFY(form->ListAnswers->item(0)->text().startsWith(QStringLiteral("在架  A02-1")));
            QCOMPARE(form->ListAnswers->item(5)->text(), QStringLiteral("未知条码  S0O7"));
            QCOMPARE(form->LblShelf->text(), QStringLiteral("当前书架：一室/A02"));
            // The collector's times, not the import's.
            QCOMPARE(
                m_f->value(QStringLiteral("SELECT ScanTime FROM StockTakeScan_tab WHERE BarCode = 'S005'"))
                    .toString(),
                at.addSecs(4).toString(QStringLiteral("HH:mm:ss")));
            // Offers are for the scanner at the shelf: F10 does nothing after an import.
            QVERIFY(!form->ActionOffer->isEnabled());
            bool seen = false;
            test::whenModal<StockTakeReportForm>([&](StockTakeReportForm* report) {
                report->activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(report));
                QTRY_COMPARE(focused(), report->CboCategory);
                const StockTakeReport& r = report->report();
                QCOMPARE(r.scanned, 12); // first scans: the repeat is no new one
                QCOMPARE(r.all.seen, 9); // S001-S006, K-1, A02-1 and the loan
                const struct
                {
                    const char* category;
                    QStringList barcodes;
                } expected[] = {{"位置错误", {"B01-1"}},      {"排架乱序", {"S005"}},
                                {"未知条码", {"S0O7"}},       {"找到的遗失/注销", {"LOST-1"}},
                                {"已借出但在架", {"LOAN-1"}}, {"不在本次盘点范围", {}}};
                for (const auto& e : expected) {
                    QStringList barcodes;
                    for (const StockTakeLine& l : r.category(QString::fromUtf8(e.category)).lines)
                        barcodes << l.barcode;
                    QCOMPARE(barcodes, e.barcodes);
                }
                QCOMPARE(r.category("缺失").lines.size(), 27 - 9);
                QTest::keyClick(focused(), Qt::Key_C, Qt::AltModifier);
                seen = !QTest::currentTestFailed();
            });
            QTest::keyClick(focused(), Qt::Key_R, Qt::AltModifier);
            QVERIFY(seen);
            QTRY_COMPARE(focused(), form->EditScan);
        });
    }
};

QTEST_MAIN(TestStockTakeByKeys)
#include "tst_stocktakebykeys.moc"
