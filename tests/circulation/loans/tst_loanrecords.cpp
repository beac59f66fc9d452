/*
 * Qt Test suite for loan records: the loan and overdue lists with their batch return, the loan
 * summary, the book and reader rankings with their chart, the query plans behind them, and the
 * loan record generator. init gives each test function a fresh test database, scripted prompts, a
 * loan fixture on that database's connection, a null progress service and a clock fixed at 10:00
 * on Wednesday 2024-03-06. cleanup undoes all of this in reverse order. Tests seed rows through
 * the fixture or LoanService, then check forms, SQL builders and Dataset reads against hand-traced
 * counts. Messages the forms raise are read back from the scripted prompts.
 */
#include "circulation/loans/LoanRecords.h"
#include "circulation/loans/LoanService.h"
#include "circulation/loans/ui/LoanColumns.h"
#include "circulation/loans/ui/LoanListForm.h"
#include "circulation/loans/ui/LoanStatForm.h"
#include "core/AppPaths.h"
#include "core/Dataset.h"
#include "core/DbUtils.h"
#include "core/IniFile.h"
#include "core/ProgressService.h"
#include "core/QueryTexts.h"
#include "core/UserInfo.h"
#include "core/ui/DataGrid.h"
#include "tests/circulation/loans/LoanFixture.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TestDatabase.h"

#include <QBarCategoryAxis>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QHorizontalBarSeries>
#include <QSqlQuery>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>

using namespace dedizo;

// Loan records with the batch return, the overdue list, the statistics and
// the loan record generator.
class TestLoanRecords : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDatabase> m_db;
    // Tests read the texts of the prompts back through lastText() and the shown list, after
    // clear() has emptied it.
    std::unique_ptr<test::ScriptedPrompts> m_prompts;
    // Holds the connection of m_db, so init creates it after the database and cleanup resets it
    // before the database.
    std::unique_ptr<test::LoanFixture> m_f;
    // Installed for each test in place of the real progress service; the service that was there
    // before is kept in m_previousProgress so cleanup can put it back.
    NullProgressService m_progress;
    ProgressService* m_previousProgress = nullptr;
    // Category created in init and given to most readers; addRankingLoans passes 0 instead for its
    // fifth reader, the one without a category.
    int m_cate = 0;

    // c() and f() dereference members that init sets, so they are usable only between init and
    // cleanup.
    Connection& c() { return m_db->connection(); }
    test::LoanFixture& f() { return *m_f; }
    // 2024/03/06 is a Wednesday.
    static QDate wednesday() { return QDate(2024, 3, 6); }

    // Loans of 2024 (and one of 2023) over twelve titles in two rooms and five
    // readers, with equal counts, a title deleted after its loans and a reader
    // without a category.
    void addRankingLoans()
    {
        // Reader 4 gets category 0; readers 0 to 3 share m_cate.
        QList<int> readers;
        for (int r = 0; r < 5; ++r)
            readers << f().addReader(QStringLiteral("读者%1").arg(r), r == 4 ? 0 : m_cate,
                                     QStringLiteral("R%1").arg(r));
        inTransaction(c(), [&] {
            // Twelve titles, each with a copy in the default room and one in 二室. Title t gets t %
            // 4 + 1 rounds of two loans, so title 3 gets eight and title 4 two again. Totals
            // repeat every four titles, which gives the rankings equal counts to order by key.
            for (int t = 0; t < 12; ++t) {
                // Padded to two digits (书00 to 书11) so the names sort in the order of t.
                const int book = f().addTitle(QStringLiteral("书%1").arg(t, 2, 10, QLatin1Char('0')));
                const int first = f().addCopy(book, QStringLiteral("A%1").arg(t));
                const int second = f().addCopy(book, QStringLiteral("B%1").arg(t), QStringLiteral("二室"));
                for (int k = 0; k < t % 4 + 1; ++k) {
                    // The March loans alternate between the two copies as k goes odd and even,
                    // readers rotate by (t + k) % 5, and the day is 1 + k + t, at most 15 for t =
                    // 11 and k = 3.
                    f().addLoanRow(k % 2 ? second : first, readers[(t + k) % 5], QDate(2024, 3, 1 + k + t),
                                   QDate(2024, 4, 1), QDate(2024, 3, 28));
                    // A second loan per round, always on the first copy, dated the 10th of month 1
                    // + (t + k) % 12, so a year's ranking sees loans outside March; with k = 0 the
                    // reader (t * k) % 5 is always reader 0.
                    f().addLoanRow(first, readers[(t * k) % 5], QDate(2024, 1 + (t + k) % 12, 10),
                                   QDate(2024, 12, 31), QDate(2024, 12, 31));
                }
            }
            // A title of its own with one loan dated 2023-12-30, outside every 2024 period.
            f().addLoanRow(f().addCopy(f().addTitle(QStringLiteral("旧书")), QStringLiteral("O1")),
                           readers[1], QDate(2023, 12, 30), QDate(2024, 1, 30), QDate(2024, 1, 2));
        });
        // Its copies go first: a title cannot outlive them.
        c().execute(QStringLiteral(
            "DELETE FROM Copies_tab WHERE BookID IN (SELECT BookID FROM Books_tab WHERE BookName = '书05')"));
        // Only copies and title go; the loan rows of 书05 stay, so the rankings meet loans whose
        // title no longer exists.
        c().execute(QStringLiteral("DELETE FROM Books_tab WHERE BookName = '书05'"));
    }

    // Every row of a dataset read whole, as text.
    static QList<QStringList> rowsOf(Dataset& d)
    {
        QList<QStringList> rows;
        // The callback returns true for each row, and a null value becomes "<null>", so a null and
        // an empty string compare as different rows.
        d.forEachRow([&rows](const QVector<QVariant>& values) {
            QStringList row;
            for (const QVariant& v : values)
                row << (v.isNull() ? QStringLiteral("<null>") : v.toString());
            rows << row;
            return true;
        });
        return rows;
    }

private Q_SLOTS:
    void init()
    {
        // Each test function gets its own database; nothing seeded by one test is seen by the
        // next.
        m_db = std::make_unique<test::TestDatabase>();
        m_prompts = std::make_unique<test::ScriptedPrompts>();
        m_f = std::make_unique<test::LoanFixture>(c());
        // setProgressService returns the service it replaces, which cleanup installs again.
        m_previousProgress = setProgressService(&m_progress);
        // Points the data directory at the database's temporary path, so the configuration file
        // the statistics window writes stays inside it.
        AppPaths::setDataDir(m_db->tempPath());
        currentUser().clear();
        currentUser().UserCode = QStringLiteral("lib1");
        // Every form that opens on "today" sees 2024-03-06; the statistics and overdue ranges are
        // traced from that day.
        setClockOverride(QDateTime(wednesday(), QTime(10, 0)));
        m_cate = f().addCategory(QStringLiteral("学生"), 10, 30, 1, 15);
    }
    void cleanup()
    {
        // The clock goes back to real time first: an empty QDateTime clears the override.
        setClockOverride(QDateTime());
        setProgressService(m_previousProgress);
        // Fixture before database, since the fixture keeps the connection the database owns.
        m_f.reset();
        m_prompts.reset();
        m_db.reset();
        currentUser().clear();
    }

    // Expected ranges for the Wednesday 2024-03-06: today alone, one day either side, Monday 3/4
    // to Sunday 3/10, the calendar month and the calendar year. Both enums are stored as int in
    // one column.
    void ranges_data()
    {
        QTest::addColumn<int>("range");
        QTest::addColumn<bool>("overdueList");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::newRow("overdue today") << int(ExceedRange::Today) << true << wednesday() << wednesday();
        QTest::newRow("three days") << int(ExceedRange::ThreeDays) << true << QDate(2024, 3, 5)
                                    << QDate(2024, 3, 7);
        QTest::newRow("this week") << int(ExceedRange::ThisWeek) << true << QDate(2024, 3, 4)
                                   << QDate(2024, 3, 10);
        QTest::newRow("stat week") << int(StatRange::ThisWeek) << false << QDate(2024, 3, 4)
                                   << QDate(2024, 3, 10);
        QTest::newRow("stat month") << int(StatRange::ThisMonth) << false << QDate(2024, 3, 1)
                                    << QDate(2024, 3, 31);
        QTest::newRow("stat year") << int(StatRange::ThisYear) << false << QDate(2024, 1, 1)
                                   << QDate(2024, 12, 31);
    }
    void ranges()
    {
        QFETCH(int, range);
        QFETCH(bool, overdueList);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        // overdueList chooses which enum the stored int is turned back into and which range
        // function is asked.
        const auto dates = overdueList ? exceedRangeDates(ExceedRange(range), wednesday())
                                       : statRangeDates(StatRange(range), wednesday());
        QCOMPARE(dates.first, from);
        QCOMPARE(dates.second, to);
    }

    // "本周" on a Wednesday: "超期" lists the open loans due before that Monday,
    // "到期" those due in the week, "全部" everything due up to Sunday.
    void overdueListThisWeek()
    {
        const int reader = f().addReader(QStringLiteral("甲"), m_cate, QStringLiteral("A1"));
        const int book = f().addTitle(QStringLiteral("书"));
        // Due dates set against the week of 3/4 to 3/10: 3/1 and 3/3 fall before Monday, 3/4 is
        // the Monday, 3/10 the Sunday, 3/11 the next Monday. E6, due 3/2, was returned on 3/2 and
        // is never listed.
        f().addLoanRow(f().addCopy(book, QStringLiteral("E1")), reader, QDate(2024, 2, 1), QDate(2024, 3, 1));
        f().addLoanRow(f().addCopy(book, QStringLiteral("E2")), reader, QDate(2024, 2, 1), QDate(2024, 3, 3));
        f().addLoanRow(f().addCopy(book, QStringLiteral("E3")), reader, QDate(2024, 2, 1), QDate(2024, 3, 4));
        f().addLoanRow(f().addCopy(book, QStringLiteral("E4")), reader, QDate(2024, 2, 1),
                       QDate(2024, 3, 10));
        f().addLoanRow(f().addCopy(book, QStringLiteral("E5")), reader, QDate(2024, 2, 1),
                       QDate(2024, 3, 11));
        f().addLoanRow(f().addCopy(book, QStringLiteral("E6")), reader, QDate(2024, 2, 1), QDate(2024, 3, 2),
                       QDate(2024, 3, 2));
        ExceedForm list;
        // Opens on "今天", "全部": open loans due today or earlier.
        QCOMPARE(list.CboRange->currentIndex(), 0);
        // E1, E2 and E3 are the open loans due on or before 3/6.
        QCOMPARE(list.GetDataSet()->recordCount(), 3);
        // Index 2 is the week range; the pickers follow the choice.
        list.CboRange->setCurrentIndex(2);
        QCOMPARE(list.EditFrom->date(), QDate(2024, 3, 4));
        QCOMPARE(list.EditTo->date(), QDate(2024, 3, 10));
        // Index 0 finds E1, E2, E3 and E4, all due up to Sunday; index 1 finds E1 and E2, due
        // before Monday; index 2 finds E3 and E4, due within the week. E5, due after Sunday, is in
        // none.
        const int expected[] = {4, 2, 2};
        for (int category = 0; category < 3; ++category) {
            list.CboCategory->setCurrentIndex(category);
            // search() is called after each change of category before counting.
            list.search();
            QCOMPARE(list.GetDataSet()->recordCount(), expected[category]);
        }
        // Changing a picker selects "自定义".
        list.EditFrom->setDate(QDate(2024, 3, 1));
        // Index 3 is the custom range.
        QCOMPARE(list.CboRange->currentIndex(), 3);
    }

    // Five selected rows of which two were returned before: three are
    // returned, two skipped, each in its own transaction.
    void batchReturnSkipsReturned()
    {
        const int reader = f().addReader(QStringLiteral("乙"), m_cate, QStringLiteral("B1"));
        const int book = f().addTitle(QStringLiteral("书"));
        // The service has its own clock at 09:00 on the same Wednesday, so all five loans fall on
        // the day the list opens on.
        LoanService service(c(), [] { return QDateTime(wednesday(), QTime(9, 0)); });
        QList<int> copies;
        for (int i = 0; i < 5; ++i) {
            copies << f().addCopy(book, QStringLiteral("R%1").arg(i));
            QVERIFY(service.lend(copies.last(), reader).ok());
        }
        // Copies 1 and 3 are back before the batch; these are the two the batch must skip.
        QVERIFY(service.giveBack(copies[1], reader).ok());
        QVERIFY(service.giveBack(copies[3], reader).ok());
        LoanListForm list;
        QCOMPARE(list.windowTitle(), QStringLiteral("借阅记录查询"));
        // The day's records: five loans today.
        QCOMPARE(list.GetDataSet()->recordCount(), 5);
        // Emptied so shown holds only this test's prompts: index 0 the no-selection message, index
        // 1 the confirmation for all five selected rows, the last one the outcome.
        m_prompts->clear();
        list.returnSelected();
        QCOMPARE(m_prompts->lastText(), QStringLiteral("未选中任何记录。"));
        list.grid()->view()->selectAll();
        list.returnSelected();
        QCOMPARE(m_prompts->shown.at(1).text, QStringLiteral("即将对 5 条记录进行归还处理，确定吗？"));
        QCOMPARE(m_prompts->lastText(), QStringLiteral("3 条已归还，2 条被跳过。"));
        // After the batch no loan is open, the title's LoanCount is 0 and all five copies are 可借,
        // the same state the two single returns left for their copies.
        QCOMPARE(f().count(QStringLiteral("SELECT COUNT(*) FROM LoanList_tab WHERE IsReturn = 0")), 0);
        QCOMPARE(f().count(QStringLiteral("SELECT LoanCount FROM Books_tab")), 0);
        QCOMPARE(f().count(QStringLiteral("SELECT COUNT(*) FROM Copies_tab WHERE BookState = '可借'")), 5);
    }

    // A user with a book room sees only that room's loans and counts.
    void roomUserSeesOwnRoom()
    {
        // 丙 is in 一室 and borrows S1 from 一室 and S2 from 二室; 丁 in 二室 never borrows, and S3 in 二室 is
        // never lent.
        const int r1 =
            f().addReader(QStringLiteral("丙"), m_cate, QStringLiteral("C1"), QStringLiteral("一室"));
        f().addReader(QStringLiteral("丁"), m_cate, QStringLiteral("C2"), QStringLiteral("二室"));
        const int book = f().addTitle(QStringLiteral("书"));
        f().addLoanRow(f().addCopy(book, QStringLiteral("S1"), QStringLiteral("一室")), r1, wednesday(),
                       wednesday().addDays(30));
        f().addLoanRow(f().addCopy(book, QStringLiteral("S2"), QStringLiteral("二室")), r1, wednesday(),
                       wednesday().addDays(30));
        f().addCopy(book, QStringLiteral("S3"), QStringLiteral("二室"));
        // Set before the forms are built; the combos are checked right after construction.
        currentUser().BookRoom = QStringLiteral("一室");
        LoanListForm list;
        QCOMPARE(list.CboBookRoom->count(), 1);
        QCOMPARE(list.CboBookRoom->currentText(), QStringLiteral("一室"));
        // Of 丙's two loans only S1 is in 一室.
        QCOMPARE(list.GetDataSet()->recordCount(), 1);
        // The summary for the day, limited to 一室: one copy, one reader, one loan and one
        // reader-day. S2's loan and the idle S3 are outside the room.
        const LoanSummary s = computeLoanSummary(c(), wednesday(), wednesday(), {0, QStringLiteral("一室")});
        QCOMPARE(s.copies, 1);
        QCOMPARE(s.readers, 1);
        QCOMPARE(s.loans, 1);
        QCOMPARE(s.readerDays, 1);
        LoanStatForm stat;
        QCOMPARE(stat.CboBookRoom->count(), 1);
        Dataset* ranking = stat.GetDataSet();
        // The ranking is limited the same way: one row counting the S1 loan, and the grid cell (0,
        // 1) shows that 1.
        QCOMPARE(ranking->recordCount(), 1);
        ranking->first();
        QCOMPARE(ranking->value(QStringLiteral("LoanCount")).toInt(), 1);
        QCOMPARE(stat.StatGrid->item(0, 1)->text(), QStringLiteral("1"));
    }

    void emptyStatistics()
    {
        // January 2024 has no loans at all: counts read 0 and every ratio 0.00 or 0.00%, although
        // their denominators are zero.
        const auto rows = loanSummaryRows(computeLoanSummary(c(), QDate(2024, 1, 1), QDate(2024, 1, 31), {}));
        QCOMPARE(rows.size(), 8);
        const QStringList values{QStringLiteral("0"),     QStringLiteral("0"),    QStringLiteral("0"),
                                 QStringLiteral("0"),     QStringLiteral("0.00"), QStringLiteral("0.00%"),
                                 QStringLiteral("0.00%"), QStringLiteral("0.00%")};
        for (int i = 0; i < 8; ++i)
            QCOMPARE(rows[i].second, values[i]);
        QCOMPARE(rows[5].first, QStringLiteral("借阅率(借阅总册数/借阅总人数)"));
    }

    // Rankings and the summary: one reader borrowing on three days counts three reader-days.
    void statistics()
    {
        // 甲 borrows H1 on 3/4, 3/5 and 3/6 and K1 on 3/6; 乙 borrows H1 on 3/6 and once in
        // February, outside March.
        const int a = f().addReader(QStringLiteral("甲"), m_cate, QStringLiteral("A1"));
        const int b = f().addReader(QStringLiteral("乙"), m_cate, QStringLiteral("B1"));
        const int hot = f().addTitle(QStringLiteral("热门书"));
        const int cold = f().addTitle(QStringLiteral("冷门书"));
        const int h1 = f().addCopy(hot, QStringLiteral("H1"));
        const int c1 = f().addCopy(cold, QStringLiteral("K1"));
        for (int day : {4, 5, 6})
            f().addLoanRow(h1, a, QDate(2024, 3, day), QDate(2024, 4, day), QDate(2024, 3, day));
        f().addLoanRow(c1, a, QDate(2024, 3, 6), QDate(2024, 4, 6));
        f().addLoanRow(h1, b, QDate(2024, 3, 6), QDate(2024, 4, 6));
        f().addLoanRow(h1, b, QDate(2024, 2, 6), QDate(2024, 3, 6), QDate(2024, 2, 7));
        const LoanSummary s = computeLoanSummary(c(), QDate(2024, 3, 1), QDate(2024, 3, 31), {});
        // Five March loans. Reader-days: 甲 on the 4th, 5th and 6th gives 3, his two loans on the
        // 6th counting once, and 乙 on the 6th gives 1, so 4.
        QCOMPARE(s.loans, 5);
        QCOMPARE(s.readerDays, 4);
        const auto rows = loanSummaryRows(s);
        // 1.25 is the 5 loans over the 4 reader-days; the next row shows the same ratio as
        // 125.00%.
        QCOMPARE(rows[4].second, QStringLiteral("1.25"));
        QCOMPARE(rows[5].second, QStringLiteral("125.00%"));
        QCOMPARE(rows[6].second, QStringLiteral("200.00%"));
        QCOMPARE(rows[7].second, QStringLiteral("250.00%"));

        LoanStatForm stat;
        // The window opens on the month of the fixed clock, so its range starts 3/1.
        QCOMPARE(stat.CboRange->currentText(), QStringLiteral("本月"));
        QCOMPARE(stat.EditFrom->date(), QDate(2024, 3, 1));
        Dataset* ranking = stat.GetDataSet();
        QCOMPARE(ranking->recordCount(), 2);
        ranking->first();
        QCOMPARE(ranking->text(QStringLiteral("BookName")), QStringLiteral("热门书"));
        // 热门书: 甲's three H1 loans plus 乙's March one; 乙's February loan is outside the range.
        QCOMPARE(ranking->value(QStringLiteral("LoanCount")).toInt(), 4);
        // The cell shows 5, the same figure as s.loans.
        QCOMPARE(stat.StatGrid->item(2, 1)->text(), QStringLiteral("5"));
        // Index 1 switches to the reader ranking; 甲 leads with three H1 loans and one K1 loan.
        stat.CboCategory->setCurrentIndex(1);
        stat.search();
        ranking->first();
        QCOMPARE(ranking->text(QStringLiteral("ReaderName")), QStringLiteral("甲"));
        QCOMPARE(ranking->value(QStringLiteral("LoanCount")).toInt(), 4);
        QCOMPARE(ranking->displayLabel(QStringLiteral("LoanCount")), QStringLiteral("借书册数"));
        // Ctrl+Shift+F7 hides the summary; the choice outlives the window.
        stat.show();
        QVERIFY(stat.StatGrid->isVisible());
        stat.ShowStatGrid->trigger();
        QVERIFY(!stat.StatGrid->isVisible());
        // Closing is what the test relies on to write the choice to the configuration file under
        // the temporary data directory.
        stat.close();
        QVERIFY(!IniFile(AppPaths::configFile())
                     .readBoolean(QStringLiteral("UI"), QStringLiteral("StatPanelVisible"), true));
        LoanStatForm again;
        again.show();
        QVERIFY(!again.StatGrid->isVisible());
        // With the summary hidden the chart takes at least 45% of the window's height, less 1 for
        // integer rounding.
        QVERIFY(again.ChartView->height() >= again.height() * 45 / 100 - 1);
    }

    // The ranking chart: bars across with the names beside them, equal
    // beginnings told apart, long names shortened and whole in the tooltip.
    void chartNamesAreReadable()
    {
        // Three titles with 3, 2 and 1 loans on the same day, so the ranking order is 活着, the long
        // name, 活; 活着 and 活 begin alike.
        const int reader = f().addReader(QStringLiteral("甲"), m_cate, QStringLiteral("A1"));
        const QString longName = QStringLiteral("活法：稻盛和夫的人生哲学与经营之道全集");
        const QList<QPair<QString, int>> titles{
            {QStringLiteral("活着"), 3}, {longName, 2}, {QStringLiteral("活"), 1}};
        int n = 0;
        for (const auto& [name, loans] : titles) {
            const int copy = f().addCopy(f().addTitle(name), QStringLiteral("Z%1").arg(++n));
            for (int i = 0; i < loans; ++i)
                f().addLoanRow(copy, reader, wednesday(), wednesday().addDays(30), wednesday());
        }
        LoanStatForm stat;
        const QStringList labels{QStringLiteral("1. 活着"),
                                 QStringLiteral("2. 活法：稻盛和夫的人生哲学与经营…"),
                                 QStringLiteral("3. 活")};
        // Each label carries its rank; the long name is cut and ends in an ellipsis.
        QCOMPARE(stat.chartLabels(), labels);
        // The tooltip for index 1 gives the rank, the whole name and its count of 2.
        QCOMPARE(stat.chartToolTip(1), QStringLiteral("2. %1：2").arg(longName));
        QChart* chart = stat.ChartView->chart();
        QCOMPARE(chart->series().size(), 1);
        // One series, drawn horizontally, with one vertical axis holding the labels.
        QVERIFY(qobject_cast<QHorizontalBarSeries*>(chart->series().first()));
        const auto axes = chart->axes(Qt::Vertical);
        QCOMPARE(axes.size(), 1);
        auto* names = qobject_cast<QBarCategoryAxis*>(axes.first());
        QVERIFY(names);
        // The first of the ranking on top.
        QCOMPARE(names->categories(), (QStringList{labels[2], labels[1], labels[0]}));
    }

    // 借阅记录查询 and 逾期记录查询 show the loan columns in the field order;
    // 归还(&H) answers Alt+H although the help menu has the same letter.
    void loanListsColumnOrderAndKeys()
    {
        const int reader = f().addReader(QStringLiteral("丙"), m_cate, QStringLiteral("P1"));
        const int copy = f().addCopy(f().addTitle(QStringLiteral("某书")), QStringLiteral("Q1"));
        // Due the day it was lent, the Wednesday, so it is both among the day's loans and overdue
        // "today" under "全部".
        f().addLoanRow(copy, reader, wednesday(), wednesday());
        // The same checks run on both forms; ExceedForm is used through a LoanListForm pointer.
        for (bool overdue : {false, true}) {
            std::unique_ptr<LoanListForm> list =
                overdue ? std::make_unique<ExceedForm>() : std::make_unique<LoanListForm>();
            list->show();
            // The window is made active so the Alt+H key click reaches its shortcuts.
            QApplication::setActiveWindow(list.get());
            QVERIFY(QTest::qWaitForWindowActive(list.get()));
            QCOMPARE(list->GetDataSet()->recordCount(), 1);
            QHeaderView* header = list->grid()->view()->horizontalHeader();
            QStringList shown;
            // Visual positions are mapped to logical sections and hidden ones skipped, so shown is
            // the order a user sees.
            for (int v = 0; v < header->count(); ++v) {
                const int logical = header->logicalIndex(v);
                if (!header->isSectionHidden(logical))
                    shown << list->GetDataSet()->field(logical).name;
            }
            QCOMPARE(shown, loanColumnOrder());
            m_prompts->clear();
            // No row is selected, so the no-selection message proves Alt+H reached the return
            // action and not the help menu.
            QTest::keyClick(list->grid()->view(), Qt::Key_H, Qt::AltModifier);
            QCOMPARE(m_prompts->lastText(), QStringLiteral("未选中任何记录。"));
            list->close();
        }
    }

    // The loan list shows the reader's category and the loan's own renewal
    // count, not the category's allowance of the same name.
    void loanListReaderColumns()
    {
        const int reader = f().addReader(QStringLiteral("丙"), m_cate, QStringLiteral("P1"));
        const int copy = f().addCopy(f().addTitle(QStringLiteral("某书")), QStringLiteral("Q1"));
        // Open and due 3/5, so overdue on 3/6 under ExceedCategory::All.
        f().addLoanRow(copy, reader, QDate(2024, 3, 1), QDate(2024, 3, 5));
        Dataset list(&c());
        // The statement the overdue list uses, run directly through a Dataset, without a form.
        list.setSql(
            LoanListSelect(exceedCondition(ExceedCategory::All, wednesday(), wednesday(), c().dialect()),
                           false, c().dialect()));
        list.open();
        QCOMPARE(list.recordCount(), 1);
        list.first();
        QCOMPARE(list.text(QStringLiteral("ReaderName")), QStringLiteral("丙"));
        QCOMPARE(list.text(QStringLiteral("ReaderCateName")), QStringLiteral("学生"));
        QCOMPARE(list.value(QStringLiteral("ReLoanTimes")).toInt(), 0);
        QCOMPARE(list.text(QStringLiteral("CardID")), QStringLiteral("P1"));
    }

    // The overdue list reads the open loans through an index: no pass over
    // every loan and no reader list built whole for each opening.
    void overdueListReadsOpenLoansByIndex()
    {
        const QString sql =
            LoanListSelect(exceedCondition(ExceedCategory::All, wednesday(), wednesday(), c().dialect()),
                           false, c().dialect());
        QStringList plan;
        // SQLite's EXPLAIN QUERY PLAN gives the plan text in its fourth column; a full table scan
        // shows as "SCAN LoanList_tab", a built subquery as "MATERIALIZE".
        if (c().isFileDatabase()) {
            QSqlQuery q = c().select(QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
            while (q.next())
                plan << q.value(3).toString();
            const QString text = plan.join(QLatin1Char('\n'));
            QVERIFY2(!text.contains(QStringLiteral("SCAN LoanList_tab")), qPrintable(text));
            QVERIFY2(!text.contains(QStringLiteral("MATERIALIZE")), qPrintable(text));
        } else {
            // With sequential scans disabled PostgreSQL still plans one when no index fits, so
            // "Seq Scan on loanlist_tab" in the output marks a missing index whatever the table
            // size; the unquoted name appears folded to lower case.
            c().execute(QStringLiteral("SET enable_seqscan = off"));
            QSqlQuery q = c().select(QStringLiteral("EXPLAIN ") + sql);
            while (q.next())
                plan << q.value(0).toString();
            // Reset before the assertions, so a failing check leaves the setting as it was.
            c().execute(QStringLiteral("RESET enable_seqscan"));
            const QString text = plan.join(QLatin1Char('\n'));
            QVERIFY2(!text.contains(QStringLiteral("Seq Scan on loanlist_tab")), qPrintable(text));
        }
    }

    // Over more titles and readers than one page, the rankings hold every
    // title (reader) with its count of loans in the period, within the
    // chosen room, the most borrowed first and equal counts by key.
    void rankingsCountEveryLoanOfThePeriod()
    {
        // Seven readers and 230 titles, more than one page of a Dataset, so a ranking read short
        // of its end would miss rows.
        const int readers = 7;
        QList<int> readerIds;
        for (int r = 0; r < readers; ++r)
            readerIds << f().addReader(QStringLiteral("读者%1").arg(r), m_cate, QStringLiteral("R%1").arg(r));
        QMap<QString, int> books, readersExpected, booksInRoom;
        inTransaction(c(), [&] {
            for (int t = 0; t < 230; ++t) {
                const QString name = QStringLiteral("书%1").arg(t, 3, 10, QLatin1Char('0'));
                // Every fifth title (书000, 书005, ...) lives in 二室, the room later filtered on.
                const bool second = t % 5 == 0;
                const int copy = f().addCopy(f().addTitle(name), QStringLiteral("C%1").arg(t),
                                             second ? QStringLiteral("二室") : QStringLiteral("一室"));
                // Title t gets t % 4 + 1 loans on March 1 onward, by readers (t + k) % 7; for t =
                // 5 that is two loans, by 读者5 and 读者6, on 3/1 and 3/2. The maps count each loan as
                // the rankings should.
                const int loans = t % 4 + 1;
                for (int k = 0; k < loans; ++k) {
                    const int reader = readerIds[(t + k) % readers];
                    f().addLoanRow(copy, reader, QDate(2024, 3, 1 + k), QDate(2024, 4, 1),
                                   QDate(2024, 3, 20));
                    books[name] += 1;
                    readersExpected[QStringLiteral("读者%1").arg((t + k) % readers)] += 1;
                    if (second)
                        booksInRoom[name] += 1;
                }
                // Outside the period: counted nowhere.
                f().addLoanRow(copy, readerIds[0], QDate(2024, 2, 28), QDate(2024, 3, 28), QDate(2024, 3, 1));
            }
        });
        // QVERIFY and QCOMPARE end their function with a bare return on failure, so inside this
        // QMap-returning lambda they run in small void lambdas called at once; a failure is still
        // recorded for the test.
        const auto read = [this](const QString& sql, const QString& nameColumn) {
            Dataset ranking(&c());
            ranking.setSql(sql);
            ranking.setReadOnly(true);
            ranking.open();
            // Read to the end so recordCount covers every row, not just the first page.
            ranking.fetchAll();
            QMap<QString, int> counts;
            // Starts at INT_MAX so the first row always passes the descending check.
            int previous = INT_MAX;
            for (int row = 0; row < ranking.recordCount(); ++row) {
                const int n = ranking.value(row, ranking.fieldIndex(QStringLiteral("LoanCount"))).toInt();
                [&] { QVERIFY2(n <= previous, "most borrowed first"); }();
                previous = n;
                counts[ranking.value(row, ranking.fieldIndex(nameColumn)).toString()] = n;
            }
            // A name that came twice would overwrite its map entry and leave fewer keys than rows.
            [&] { QCOMPARE(counts.size(), ranking.recordCount()); }(); // each once
            return counts;
        };
        // The February 28 loans fall before this range and appear in none of the expected maps.
        const QDate from(2024, 3, 1), to(2024, 3, 31);
        QCOMPARE(read(bookRankingSql(from, to, {}, c().dialect()), QStringLiteral("BookName")), books);
        QCOMPARE(read(readerRankingSql(from, to, {}, c().dialect()), QStringLiteral("ReaderName")),
                 readersExpected);
        const QString room = loanRoomCondition({1, QStringLiteral("二室")});
        QCOMPARE(read(bookRankingSql(from, to, room, c().dialect()), QStringLiteral("BookName")),
                 booksInRoom);
    }

    void rankingsGiveWhatTheirStatementsSay_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("room");
        QTest::addColumn<int>("chosen"); // the read rankingRead picks
        const QString second = QStringLiteral("二室");
        // The expected choice follows the rows: the year ranges pick ByKey; the month, an empty
        // year and a reversed range pick ByDate, with or without the room.
        const int byDate = int(RankingRead::ByDate), byKey = int(RankingRead::ByKey);
        QTest::newRow("year") << QDate(2024, 1, 1) << QDate(2024, 12, 31) << QString() << byKey;
        QTest::newRow("month") << QDate(2024, 3, 1) << QDate(2024, 3, 31) << QString() << byDate;
        QTest::newRow("month, one room") << QDate(2024, 3, 1) << QDate(2024, 3, 31) << second << byDate;
        QTest::newRow("year, one room") << QDate(2024, 1, 1) << QDate(2024, 12, 31) << second << byKey;
        QTest::newRow("no loans in the period")
            << QDate(2022, 1, 1) << QDate(2022, 12, 31) << QString() << byDate;
        QTest::newRow("dates the wrong way round")
            << QDate(2024, 12, 31) << QDate(2024, 1, 1) << QString() << byDate;
    }
    // Read either way, and read whole as the statistics window opens them, the
    // rankings hold exactly the rows of the statements as they were written
    // over LoanList_view, equal counts ordered by the title's (reader's) key.
    void rankingsGiveWhatTheirStatementsSay()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, room);
        QFETCH(int, chosen);
        addRankingLoans();
        const SqlDialect& d = c().dialect();
        const QString roomCondition = room.isEmpty() ? QString() : loanRoomCondition({1, room});
        // rankingRead is given the dates alone; the room plays no part in its choice.
        QCOMPARE(int(rankingRead(c(), from, to)), chosen);
        // QString::arg with four arguments fills the four lowest placeholders, %1 to %4; passing
        // "%1" as the first puts a %1 back, so %1 and %5 are left for the column list and key. The
        // room condition, when set, is joined with " AND ".
        const QString written =
            QStringLiteral(
                "SELECT COUNT(*)AS LoanCount,%1 FROM LoanList_view WHERE LoanDate BETWEEN %2 AND %3 "
                "%4GROUP BY %5,%1 ORDER BY COUNT(*) DESC, %5")
                .arg(QStringLiteral("%1"), d.dateLiteral(from), d.dateLiteral(to),
                     roomCondition.isEmpty() ? QString() : QStringLiteral(" AND ") + roomCondition);
        // The reference is read whole, with the statement as written over LoanList_view, and
        // turned into text rows.
        const auto expected = [&](const QString& columns, const QString& key) {
            Dataset reference(&c());
            reference.setSql(written.arg(columns, key));
            reference.setReadWhole(true);
            reference.open();
            return rowsOf(reference);
        };
        const QList<QStringList> books =
            expected(QStringLiteral("BookName,BookType"), QStringLiteral("BookID"));
        const QList<QStringList> readers =
            expected(QStringLiteral("ReaderCode,CardID,ReaderName,Sex,ReaderCateName,DeptName"),
                     QStringLiteral("ReaderID"));
        // Guards against a vacuous pass: a 2024 range in order must find several titles and
        // readers, while 2022 and the reversed range, where BETWEEN matches nothing, must find
        // none.
        if (from <= to && from.year() == 2024) {
            QVERIFY(books.size() > 5);
            QVERIFY(readers.size() > 2);
        } else {
            QVERIFY(books.isEmpty());
        }
        // Both reads, each read whole and by pages, must give the reference rows exactly and in
        // the same order; the book Dataset is then reopened with the reader statement.
        for (const RankingRead read : {RankingRead::ByDate, RankingRead::ByKey}) {
            for (const bool whole : {true, false}) {
                Dataset ranking(&c());
                ranking.setReadWhole(whole);
                ranking.setSql(bookRankingSql(from, to, roomCondition, d, read));
                ranking.open();
                QCOMPARE(rowsOf(ranking), books);
                QCOMPARE(ranking.recordCount(), books.size());
                ranking.setSql(readerRankingSql(from, to, roomCondition, d, read));
                ranking.open();
                QCOMPARE(rowsOf(ranking), readers);
            }
        }
        Dataset ranking(&c());
        // openRanking is what the statistics window uses; beyond the rows it sets the count's
        // label and leaves the first row current, or -1 when the ranking is empty.
        openRanking(ranking, Ranking::Books, from, to, roomCondition);
        QCOMPARE(rowsOf(ranking), books);
        QCOMPARE(ranking.displayLabel(QStringLiteral("LoanCount")), QStringLiteral("借出次数"));
        QCOMPARE(ranking.currentRow(), books.isEmpty() ? -1 : 0);
        openRanking(ranking, Ranking::Readers, from, to, roomCondition);
        QCOMPARE(rowsOf(ranking), readers);
        QCOMPARE(ranking.displayLabel(QStringLiteral("LoanCount")), QStringLiteral("借书册数"));
    }

    // On the file database, whose planner has no statistics to weigh a date
    // range by, each read takes the index it is meant for and never looks the
    // room's copies up one by one: in key order no sort of the period's
    // loans, over the date range no pass over every loan. (PostgreSQL weighs
    // the two itself; on a few rows any plan is as good as another.)
    void rankingsReadTheirIndex()
    {
        // Only SQLite's plan text is checked; PostgreSQL picks its plan by statistics.
        if (!c().isFileDatabase())
            QSKIP("PostgreSQL chooses by its own statistics");
        addRankingLoans();
        const SqlDialect& d = c().dialect();
        const QDate from(2024, 1, 1), to(2024, 12, 31);
        // The fourth column of EXPLAIN QUERY PLAN holds each step's text; the lines are joined for
        // matching and for the failure message.
        const auto plan = [this](const QString& sql) {
            QStringList lines;
            QSqlQuery q = c().select(QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
            while (q.next())
                lines << q.value(3).toString();
            return lines.join(QLatin1Char('\n'));
        };
        // Each combination is checked: no room and 二室, books and readers.
        for (const QString& room : {QString(), loanRoomCondition({1, QStringLiteral("二室")})}) {
            for (const bool books : {true, false}) {
                const auto sql = [&](RankingRead read) {
                    return books ? bookRankingSql(from, to, room, d, read)
                                 : readerRankingSql(from, to, room, d, read);
                };
                const QString byKey = plan(sql(RankingRead::ByKey));
                const QString byDate = plan(sql(RankingRead::ByDate));
                // Key order: a covering index scan with no GROUP BY step, the step SQLite reports
                // when it needs a temporary b-tree to group.
                QVERIFY2(byKey.contains(QStringLiteral("SCAN LoanList_tab USING COVERING INDEX")) &&
                             !byKey.contains(QStringLiteral("GROUP BY")),
                         qPrintable(byKey));
                // Date order: a covering index searched on the LoanDate range, not a pass over
                // every loan.
                QVERIFY2(byDate.contains(QStringLiteral("SEARCH LoanList_tab USING COVERING INDEX")) &&
                             byDate.contains(QStringLiteral("(LoanDate>? AND LoanDate<?)")),
                         qPrintable(byDate));
            }
        }
    }

    // The generator inserts returned loans on working days only, leaves copy
    // states and LoanCount alone, and removes exactly its own rows.
    void generator()
    {
        LoanRecordGenerator g(c());
        // Throws while the database has no reader or copy yet.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 g.generate(QDate(2024, 3, 4), QDate(2024, 3, 4), 1, 1, 1, 1));
        const int reader = f().addReader(QStringLiteral("甲"), m_cate, QStringLiteral("A1"));
        const int book = f().addTitle(QStringLiteral("书"));
        const int copy = f().addCopy(book, QStringLiteral("G1"));
        f().addLoanRow(copy, reader, QDate(2024, 1, 2), QDate(2024, 2, 2), QDate(2024, 1, 5));
        // From after to gives no days and no rows.
        QCOMPARE(g.generate(QDate(2024, 3, 10), QDate(2024, 3, 9), 3, 5, 1, 2), 0);  // Saturday and Sunday
        // Of Friday 3/8 to Monday 3/11 only the Friday and the Monday are working days; together
        // they get 12 rows.
        const int n = g.generate(QDate(2024, 3, 8), QDate(2024, 3, 11), 2, 2, 3, 3); // Fri, Sat, Sun, Mon
        QCOMPARE(n, 12);
        // The generated rows span exactly two loan dates, the Friday and the Monday.
        QCOMPARE(
            f().count(QStringLiteral("SELECT COUNT(DISTINCT LoanDate) FROM LoanList_tab WHERE LoanOperator = "
                                     "'systemadming'")),
            2);
        // Every generated loan is returned, and the fixture's loan was returned on 1/5, so nothing
        // is open.
        QCOMPARE(f().count(QStringLiteral("SELECT COUNT(*) FROM LoanList_tab WHERE IsReturn = 0")), 0);
        // The fixture's loan is due 2/2, so the 2024-05-10 maximum comes from a generated row.
        QCOMPARE(f().value(QStringLiteral("SELECT MAX(ShouldReturnDate) FROM LoanList_tab")).toDate(),
                 QDate(2024, 5, 10));
        // The title's LoanCount stays 0 and the one copy stays 可借 after twelve generated loans.
        QCOMPARE(f().count(QStringLiteral("SELECT LoanCount FROM Books_tab")), 0);
        QCOMPARE(f().value(QStringLiteral("SELECT BookState FROM Copies_tab")).toString(),
                 QStringLiteral("可借"));
        for (int i = 0; i < 200; ++i) {
            // Bounds given high first still give values from 2 to 5 inclusive, checked over 200
            // draws.
            const int v = LoanRecordGenerator::randomBetween(5, 2);
            QVERIFY(v >= 2 && v <= 5);
        }
        // Exactly the 12 generated rows go; the fixture's own loan is the one row left.
        QCOMPARE(g.removeGenerated(), 12);
        QCOMPARE(f().count(QStringLiteral("SELECT COUNT(*) FROM LoanList_tab")), 1);
    }
};

// Qt Test's entry point: it builds the application object and runs each private slot as a test,
// with init before and cleanup after each.
QTEST_MAIN(TestLoanRecords)
#include "tst_loanrecords.moc"
