/*
 * Tests the FatherForm list window and its DataGrid against a test database with an administrator
 * session: the record-count text, sorting and column filters written into the dataset's SQL,
 * footer totals over every matching row (also read in the background), deletion of several rows
 * with refusals, stopping and rollback, check-box selection, the Enter and Alt keys, and paging of
 * a large list. init opens the session, and ScriptedPrompts records each message and answers
 * confirmations from its confirmAnswers queue. StoppingProgress and VetoForm override one hook
 * each, to stop a deletion part way and to refuse given keys.
 */
#include "core/DatasetModel.h"
#include "core/DbUtils.h"
#include "core/ProgressService.h"
#include "core/QueryTexts.h"
#include "core/SQLBuilder.h"
#include "core/UserInfo.h"
#include "core/ui/DataGrid.h"
#include "core/ui/FatherForm.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TableDatasets.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestSession.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTableView>
#include <QtTest>

using namespace dedizo;

namespace {

// A progress display whose user presses stop after a given number of records.
class StoppingProgress final : public ProgressService
{
public:
    // A negative value never stops.
    int stopAfter = -1;

protected:
    void letEventsRun() override
    {
        // Stops once Position has reached stopAfter while the display is shown. With stopAfter 2
        // and five rows selected, two are deleted and three remain.
        if (stopAfter >= 0 && Position() >= stopAfter && isShown())
            stop();
    }
};

// A list window whose rows with the given keys may not be deleted.
class VetoForm final : public FatherForm
{
public:
    using FatherForm::FatherForm;
    QSet<int> refusedKeys;

protected:
    // Refuses exactly the keys listed in refusedKeys; any other key may be deleted.
    bool CanDeleteRecord(int key) override { return !refusedKeys.contains(key); }
};

} // namespace

class TestFatherForm : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDatabase> m_db;
    std::unique_ptr<test::ScriptedPrompts> m_prompts;
    Connection& c() { return m_db->connection(); }
    // The first column of the first row as an int, for COUNT, MIN and MAX queries.
    int count(const QString& sql) { return c().scalar(sql).toInt(); }

    // Names are zero-padded to three digits (读者000, 读者001, ...), Sex is 0 when i is a multiple of
    // 3, DeptName is 一年级 for odd i and 二年级 for even i, and the first n/2 readers get HomePhone 一室.
    // With n = 12, readers 0 to 5 are in 一室, and of those only 0 and 3 have Sex 0. The inserts run
    // inside one transaction.
    void addReaders(int n)
    {
        const int cate = count(QStringLiteral("SELECT MIN(ReaderCateID) FROM ReaderCate_tab"));
        inTransaction(c(), [&] {
            for (int i = 0; i < n; ++i)
                c().execute(
                    QStringLiteral("INSERT INTO Readers_tab (ReaderName, ReaderCode, ReaderCateID, Sex, "
                                   "DeptName, HomePhone) VALUES (?, ?, ?, ?, ?, ?)"),
                    {QStringLiteral("读者%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("R%1").arg(i),
                     cate, i % 3 == 0 ? 0 : 1, i % 2 ? QStringLiteral("一年级") : QStringLiteral("二年级"),
                     i < n / 2 ? QStringLiteral("一室") : QStringLiteral("二室")});
        });
    }

    void selectRows(DataGrid* grid, const QList<int>& rows)
    {
        // The old selection is cleared first, so the rows become exactly those listed.
        QItemSelectionModel* sel = grid->view()->selectionModel();
        sel->clearSelection();
        for (int r : rows)
            sel->select(grid->model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // ApplyWhere with an empty condition opens the list unfiltered.
    std::unique_ptr<VetoForm> readersForm()
    {
        Dataset& ds = test::tables().ReadersQuery;
        ds.setSql(ReadersSelect(QString()));
        auto form = std::make_unique<VetoForm>(&ds);
        form->ApplyWhere(QString());
        return form;
    }

    // The last SQL line is where the ORDER BY clause is placed.
    static QString GetSqlLastLine(FatherForm* form) { return form->GetDataSet()->sql().last(); }

private Q_SLOTS:
    void init() { test::startAdminSession(m_db, m_prompts); }
    void cleanup() { test::endSession(m_db, m_prompts); }

    void emptyListIsHarmless()
    {
        auto form = readersForm();
        form->show();
        QCOMPARE(form->recordCountText(), QStringLiteral("共有记录：0 条"));
        QCOMPARE(form->SBarMain->findChild<QLabel*>()->text(), QStringLiteral("共有记录：0 条"));
        QVERIFY(!form->ActionPrint->isVisible());
        // Enter and Delete on an empty list must do nothing beyond the 未选中任何记录 message.
        QTest::keyClick(form->grid()->view(), Qt::Key_Return);
        form->DeleteSelectedRecords();
        QCOMPARE(m_prompts->lastText(), QStringLiteral("未选中任何记录。"));
    }

    void sortingByTwoColumnsRunsInTheDatabase()
    {
        addReaders(30);
        auto form = readersForm();
        DataGrid* grid = form->grid();
        grid->setSortColumns({{QStringLiteral("DeptName"), Qt::AscendingOrder},
                              {QStringLiteral("ReaderName"), Qt::DescendingOrder}});
        // The sort is rewritten into the query: ascending takes no keyword and descending adds
        // DESC.
        QVERIFY(GetSqlLastLine(form.get()).startsWith(QStringLiteral("ORDER BY DeptName, ReaderName DESC")));
        Dataset* ds = form->GetDataSet();
        QCOMPARE(ds->text(QStringLiteral("DeptName")), QStringLiteral("一年级"));
        // Of 30 readers, the 一年级 ones are the odd indexes, so the largest name first under the
        // descending sort is 读者029.
        QCOMPARE(ds->text(QStringLiteral("ReaderName")), QStringLiteral("读者029"));
        grid->setSortColumns({});
        QVERIFY(!form->GetDataSet()->sqlText().contains(QStringLiteral("ORDER BY")));
    }

    void columnFilterWithItsValueList()
    {
        addReaders(12);
        // BookRoom adds a HomePhone = '一室' condition, which keeps readers 0 to 5 of the 12 (6
        // rows) and survives every column filter and Show All below.
        currentUser().BookRoom = QStringLiteral("一室"); // a fixed condition to keep
        auto form = readersForm();
        DataGrid* grid = form->grid();
        QCOMPARE(form->GetDataSet()->recordCount(), 6);

        // Value lists come from the database under the same fixed condition, with their display
        // texts rather than the raw 0 and 1.
        const auto sexes = grid->distinctValues(QStringLiteral("Sex"));
        QCOMPARE(sexes.size(), 2);
        QCOMPARE(sexes[0].text, QStringLiteral("女"));
        QCOMPARE(sexes[1].text, QStringLiteral("男"));
        const auto depts = grid->distinctValues(QStringLiteral("DeptName"));
        QCOMPARE(depts.size(), 2);

        grid->setColumnFilter(QStringLiteral("Sex"), {false});
        QCOMPARE(form->GetDataSet()->recordCount(), 2); // readers 0 and 3 of room 一室
        QVERIFY(form->GetDataSet()->sqlText().contains(QStringLiteral("HomePhone = '一室'")));
        grid->setColumnFilter(QStringLiteral("DeptName"), {QStringLiteral("二年级")});
        // Of readers 0 and 3, only reader 0 has an even index and so 二年级, leaving 1 row.
        QCOMPARE(form->GetDataSet()->recordCount(), 1);
        grid->setColumnFilter(QStringLiteral("Sex"), {});
        grid->setColumnFilter(QStringLiteral("DeptName"), {});
        QCOMPARE(form->GetDataSet()->recordCount(), 6);
        form->ApplyWhere(QStringLiteral("ReaderName = '读者001'"));
        QCOMPARE(form->GetDataSet()->recordCount(), 1);
        // Show All drops the condition given to ApplyWhere but keeps the room condition, returning
        // to 6 rows.
        form->ActionShowAll->trigger();
        QCOMPARE(form->GetDataSet()->recordCount(), 6);
    }

    void booleanColumnValueList()
    {
        c().execute(
            QStringLiteral("INSERT INTO Users_tab (UserCode, UserName, IsLock) VALUES ('a', 'A', 1)"));
        c().execute(
            QStringLiteral("INSERT INTO Users_tab (UserCode, UserName, IsLock) VALUES ('b', 'B', 0)"));
        Dataset ds;
        ds.setSql(QStringLiteral("SELECT * FROM Users_tab\nWHERE 1=1"));
        ds.open();
        DataGrid grid(&ds);
        // A boolean column lists 否 before 是, and filtering on true leaves only user a.
        const auto values = grid.distinctValues(QStringLiteral("IsLock"));
        QCOMPARE(values.size(), 2);
        QCOMPARE(values[0].text, QStringLiteral("否"));
        QCOMPARE(values[1].text, QStringLiteral("是"));
        grid.setColumnFilter(QStringLiteral("IsLock"), {true});
        QCOMPARE(ds.recordCount(), 1);
        QCOMPARE(ds.text(QStringLiteral("UserCode")), QStringLiteral("a"));
    }

    // The copies list joins two tables that both have RegDate, Operator and
    // BookID: sorting, value lists, filters and totals name the column of the
    // table it is read from, never the ambiguous bare name.
    void copiesJoinSortsAndFiltersSharedColumns()
    {
        c().execute(QStringLiteral("INSERT INTO Books_tab (BookName, Author, BookType, Operator, RegDate) "
                                   "VALUES ('b', 'a', '图书', 'bookop', '2020-01-01')"));
        const int book = count(QStringLiteral("SELECT MAX(BookID) FROM Books_tab"));
        for (int i = 1; i <= 3; ++i)
            c().execute(
                QStringLiteral("INSERT INTO Copies_tab (BookID, BookBarCode, Operator, RegDate, Price) "
                               "VALUES (?, ?, ?, ?, 2)"),
                {book, QStringLiteral("C%1").arg(i), i == 2 ? QStringLiteral("op2") : QStringLiteral("op1"),
                 QDate(2024, 1, i)});
        Dataset& ds = test::tables().CopiesQuery;
        OpenQuery(ds, CopiesSelect(QString()));
        // sqlName qualifies a column shared by both joined tables with the table it is read from.
        QCOMPARE(ds.sqlName(QStringLiteral("RegDate")), QStringLiteral("Copies_tab.RegDate"));
        DataGrid grid(&ds);
        grid.setSortColumns({{QStringLiteral("RegDate"), Qt::DescendingOrder}});
        // With RegDate descending, copy C3, which has the latest of the three dates, comes first.
        QCOMPARE(ds.text(QStringLiteral("BookBarCode")), QStringLiteral("C3"));
        // Every copy shares one book, so Books_tab.Operator ties, and the copies' Operator
        // descending puts op2 (C2) first.
        grid.setSortColumns({{QStringLiteral("Books_tab.Operator"), Qt::AscendingOrder},
                             {QStringLiteral("Operator"), Qt::DescendingOrder}});
        QCOMPARE(ds.text(QStringLiteral("BookBarCode")), QStringLiteral("C2"));
        const auto operators = grid.distinctValues(QStringLiteral("Operator"));
        QCOMPARE(operators.size(), 2);
        QCOMPARE(operators[1].text, QStringLiteral("op2"));
        // op1 covers C1 and C3 (2 rows), and the RegDate filter on C3's date leaves C3 alone.
        grid.setColumnFilter(QStringLiteral("Operator"), {QStringLiteral("op1")});
        QCOMPARE(ds.recordCount(), 2);
        grid.setColumnFilter(QStringLiteral("RegDate"), {QDate(2024, 1, 3)});
        QCOMPARE(ds.recordCount(), 1);
        QCOMPARE(ds.text(QStringLiteral("BookBarCode")), QStringLiteral("C3"));
        // The footer is added while filters are active, so clearing them must still restore all 3
        // rows with the footer in place.
        grid.addFooter({QStringLiteral("Price")});
        grid.setColumnFilter(QStringLiteral("RegDate"), {});
        grid.setColumnFilter(QStringLiteral("Operator"), {});
        QCOMPARE(ds.recordCount(), 3);
        ds.close();
    }

    void footerTotalsCoverRowsNotFetched()
    {
        inTransaction(c(), [&] {
            for (int i = 1; i <= 450; ++i)
                c().execute(QStringLiteral(
                                "INSERT INTO Books_tab (BookName, Author, BookType, TotalCount, BookPrice) "
                                "VALUES ('b', 'a', '图书', ?, 1.5)"),
                            {i});
        });
        Dataset& ds = test::tables().BooksQuery;
        ds.setSql(BooksSelectInRoom(QString()));
        // A page of 100 means only 100 rows are fetched, yet the totals cover all 450: 450 × 451 /
        // 2 = 101475 for TotalCount and 450 × 1.5 = 675 for BookPrice. Under TotalCount <= 10 the
        // total is 1 + … + 10 = 55.
        ds.setPageSize(100);
        FatherForm form(&ds);
        form.grid()->addFooter({QStringLiteral("TotalCount"), QStringLiteral("BookPrice")});
        form.ApplyWhere(QString());
        QCOMPARE(ds.fetchedCount(), 100);
        QCOMPARE(form.grid()->footerValue(QStringLiteral("TotalCount")).toInt(), 450 * 451 / 2);
        QCOMPARE(form.grid()->footerValue(QStringLiteral("BookPrice")).toDouble(), 675.0);
        form.ApplyWhere(QStringLiteral("TotalCount <= 10"));
        QCOMPARE(form.grid()->footerValue(QStringLiteral("TotalCount")).toInt(), 55);
        // The page size on the dataset from test::tables() is set to 200 afterwards, the limit
        // that largeListOpensWithItsCount checks fetchedCount against.
        ds.setPageSize(200);
    }

    // A long list shows its first rows before its totals: they are read on a
    // connection of their own and appear when read, always those of the
    // list as last opened; inside a transaction (rows not yet committed)
    // they are read at once on the list's own connection.
    void footerTotalsOfALongListArriveAfterItsRows_data()
    {
        QTest::addColumn<bool>("readAhead");
        QTest::newRow("after the first rows") << false;
        QTest::newRow("read from the opening") << true;
    }
    void footerTotalsOfALongListArriveAfterItsRows()
    {
        QFETCH(bool, readAhead);
        inTransaction(c(), [&] {
            for (int i = 1; i <= 450; ++i)
                c().execute(QStringLiteral(
                                "INSERT INTO Books_tab (BookName, Author, BookType, TotalCount, BookPrice) "
                                "VALUES ('b', 'a', '图书', ?, 1.5)"),
                            {i});
        });
        Dataset& ds = test::tables().BooksQuery;
        ds.setSql(BooksSelectInRoom(QString()));
        FatherForm form(&ds);
        DataGrid* grid = form.grid();
        // A list longer than 100 rows gets its totals on a separate connection, so right after
        // ApplyWhere the total is still invalid, and it arrives later with exactly one
        // footerChanged.
        grid->setBackgroundFooterFrom(100);
        grid->setFooterReadAhead(readAhead);
        grid->addFooter({QStringLiteral("TotalCount"), QStringLiteral("BookPrice")});
        QSignalSpy arrived(grid, &DataGrid::footerChanged);
        form.ApplyWhere(QString());
        QVERIFY(ds.recordCount() > 0);
        QVERIFY(!grid->footerValue(QStringLiteral("TotalCount")).isValid());
        QTRY_COMPARE(grid->footerValue(QStringLiteral("TotalCount")).toInt(), 450 * 451 / 2);
        QCOMPARE(grid->footerValue(QStringLiteral("BookPrice")).toDouble(), 675.0);
        QCOMPARE(arrived.count(), 1);
        // A short list's totals at once; what a longer one opened before it
        // brings back later is dropped.
        form.ApplyWhere(QStringLiteral("TotalCount > 100"));
        form.ApplyWhere(QStringLiteral("TotalCount <= 10"));
        QCOMPARE(grid->footerValue(QStringLiteral("TotalCount")).toInt(), 55);
        arrived.clear();
        QTest::qWait(300);
        QCOMPARE(grid->footerValue(QStringLiteral("TotalCount")).toInt(), 55);
        // Both lists are long, and only the last one opened counts: 101475 − 50 × 51 / 2 = 101475
        // − 1275 = 100200.
        form.ApplyWhere(QStringLiteral("TotalCount > 100"));
        form.ApplyWhere(QStringLiteral("TotalCount > 50"));
        QTRY_COMPARE(grid->footerValue(QStringLiteral("TotalCount")).toInt(), 450 * 451 / 2 - 50 * 51 / 2);
        QTest::qWait(300);
        QCOMPARE(grid->footerValue(QStringLiteral("TotalCount")).toInt(), 450 * 451 / 2 - 50 * 51 / 2);
        // Inside a transaction the totals are read at once on the list's own connection, so they
        // include the uncommitted update: with rows above 400 set to 0, the sum is 1 + … + 400 =
        // 80200.
        inTransaction(c(), [&] {
            c().execute(QStringLiteral("UPDATE Books_tab SET TotalCount = 0 WHERE TotalCount > 400"));
            form.ApplyWhere(QString());
            QCOMPARE(grid->footerValue(QStringLiteral("TotalCount")).toInt(), 400 * 401 / 2);
        });
    }

    void multiDeleteWithRefusedRows()
    {
        addReaders(5);
        auto form = readersForm();
        Dataset* ds = form->GetDataSet();
        QList<int> keys;
        // The keys are read from column 0 of each loaded row, so the refusals below match rows 1
        // and 3.
        for (int r = 0; r < 5; ++r)
            keys << ds->value(r, 0).toInt();
        form->refusedKeys = {keys[1], keys[3]};
        selectRows(form->grid(), {0, 1, 2, 3, 4});
        m_prompts->confirmAnswers.enqueue(true);
        form->DeleteSelectedRecords();
        // The confirmation names all 5 selected rows. The closing message counts the 2 refused
        // rows, and the other 3 are deleted from both the table and the grid.
        QCOMPARE(m_prompts->shown[0].text, QStringLiteral("即将删除 5 条记录，确定吗？"));
        QCOMPARE(m_prompts->lastText(), QStringLiteral("2 条记录因存在未归还借阅记录而无法删除。"));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Readers_tab")), 2);
        QCOMPARE(ds->recordCount(), 2);
        QCOMPARE(form->recordCountText(), QStringLiteral("共有记录：2 条"));

        // Cancel at the confirmation deletes nothing.
        selectRows(form->grid(), {0});
        // A false answer at the confirmation deletes nothing.
        m_prompts->confirmAnswers.enqueue(false);
        form->DeleteSelectedRecords();
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Readers_tab")), 2);
    }

    void stopAfterTwoOfFiveKeepsTheTwo()
    {
        addReaders(5);
        StoppingProgress progress;
        progress.stopAfter = 2;
        ProgressService* previous = setProgressService(&progress);
        auto form = readersForm();
        selectRows(form->grid(), {0, 1, 2, 3, 4});
        form->DeleteSelectedRecords();
        // The previous service is put back before the checks, so no later test runs against this
        // one.
        setProgressService(previous);
        // The deletion goes from the last selected row backwards, so stopping after two removes
        // 读者003 and 读者004 and keeps the other three.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Readers_tab")), 3);
        // The last rows go first.
        QCOMPARE(count(QStringLiteral(
                     "SELECT COUNT(*) FROM Readers_tab WHERE ReaderName IN ('读者003', '读者004')")),
                 0);
    }

    void failedDeleteRollsBackEverything()
    {
        addReaders(3);
        auto form = readersForm();
        selectRows(form->grid(), {0, 1, 2});
        c().execute(QStringLiteral("CREATE TABLE Guard_tab (ReaderID INTEGER)"));
        c().execute(QStringLiteral("INSERT INTO Guard_tab (ReaderID) SELECT MIN(ReaderID) FROM Readers_tab"));
        // The first row (deleted last) fails: a missing table in the delete.
        class FailingForm final : public FatherForm
        {
        public:
            using FatherForm::FatherForm;
            int firstKey = 0;

        protected:
            void DoDeleteRecord(int key) override
            {
                // Only the key of row 0 runs a DELETE on a table that does not exist. That row is
                // deleted last, after the other two have already gone.
                if (key == firstKey)
                    GetDataSet()->connection().execute(QStringLiteral("DELETE FROM NoSuch_tab"));
                FatherForm::DoDeleteRecord(key);
            }
        };
        Dataset* ds = form->GetDataSet();
        FailingForm failing(ds);
        failing.ApplyWhere(QString());
        failing.firstKey = ds->value(0, 0).toInt();
        selectRows(failing.grid(), {0, 1, 2});
        bool thrown = false;
        try {
            // The failure comes out of DeleteSelectedRecords as an exception. All 3 rows are still
            // in the table and in the dataset afterwards, so the two earlier deletions were rolled
            // back with it.
            failing.DeleteSelectedRecords();
        } catch (const std::exception&) {
            thrown = true;
        }
        QVERIFY(thrown);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Readers_tab")), 3);
        QCOMPARE(ds->recordCount(), 3);
    }

    void checkBoxRowsToggleTheSelection()
    {
        addReaders(4);
        auto form = readersForm();
        // The second true adds check boxes, with which a click on a row header toggles that row
        // instead of replacing the selection.
        form->grid()->setMultiSelect(true, true);
        form->show();
        QHeaderView* rows = form->grid()->view()->verticalHeader();
        auto clickRow = [&](int row) {
            // Aims at the middle of the header's width, 3 pixels below the top of the row's
            // section.
            QTest::mouseClick(rows->viewport(), Qt::LeftButton, {},
                              QPoint(rows->width() / 2, rows->sectionViewportPosition(row) + 3));
        };
        clickRow(1);
        clickRow(3);
        QCOMPARE(form->grid()->selectedRows(), (QList<int>{1, 3}));
        clickRow(1);
        QCOMPARE(form->grid()->selectedRows(), (QList<int>{3}));
    }

    void enterRunsTheEditAction()
    {
        addReaders(2);
        auto form = readersForm();
        QAction edit(QStringLiteral("修改(&M)"));
        int runs = 0;
        connect(&edit, &QAction::triggered, this, [&] { ++runs; });
        form->setEditAction(&edit);
        form->show();
        // Enter on the grid runs the action given to setEditAction once, and the dataset's current
        // row follows the view's current row.
        form->grid()->view()->setCurrentIndex(form->grid()->model()->index(1, 1));
        QTest::keyClick(form->grid()->view(), Qt::Key_Return);
        QCOMPARE(runs, 1);
        QCOMPARE(form->GetDataSet()->currentRow(), 1);
    }

    // Every "(&X)" on the tool bar is an Alt key: the base's 刷新(&R), a
    // window's own action (in front of the base's, so it wins a shared
    // letter), one sharing its letter with a menu title (帮助(&H)), and a
    // hidden or disabled action gives way to the next with the letter.
    void toolBarLettersAreAltKeys()
    {
        addReaders(2);
        auto form = readersForm();
        QAction own(QStringLiteral("归还(&H)"));
        QAction clear(QStringLiteral("清屏(&E)"));
        int owns = 0, clears = 0, exports = 0;
        connect(&own, &QAction::triggered, this, [&] { ++owns; });
        connect(&clear, &QAction::triggered, this, [&] { ++clears; });
        form->addToolAction(&own);
        form->addToolAction(&clear);
        // The export action's own connections are removed, so that Alt+E reaching it only counts
        // instead of starting a real export.
        disconnect(form->ActionExport, nullptr, nullptr, nullptr);
        connect(form->ActionExport, &QAction::triggered, this, [&] { ++exports; });
        form->show();
        QApplication::setActiveWindow(form.get());
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        form->grid()->view()->setFocus();

        // The reader is added after the form opened, so only a refresh through Alt+R brings the
        // count to 3.
        addReaders(1);
        QTest::keyClick(form->grid()->view(), Qt::Key_R, Qt::AltModifier);
        QCOMPARE(form->GetDataSet()->recordCount(), 3);
        QTest::keyClick(form->grid()->view(), Qt::Key_H, Qt::AltModifier);
        // Both presses reach the window's own 归还 action rather than the 帮助 menu.
        QTest::keyClick(form->grid()->view(), Qt::Key_H, Qt::AltModifier);
        QCOMPARE(owns, 2);
        QTest::keyClick(form->grid()->view(), Qt::Key_E, Qt::AltModifier);
        QCOMPARE(clears, 1);
        QCOMPARE(exports, 0);
        clear.setVisible(false);
        // Once 清屏 is hidden, Alt+E passes to the next action with E, which is export.
        QTest::keyClick(form->grid()->view(), Qt::Key_E, Qt::AltModifier);
        QCOMPARE(clears, 1);
        QCOMPARE(exports, 1);
        own.setEnabled(false);
        // A disabled action does not fire, so owns stays at 2.
        QTest::keyClick(form->grid()->view(), Qt::Key_H, Qt::AltModifier);
        QCOMPARE(owns, 2);
    }

    void largeListOpensWithItsCount()
    {
        inTransaction(c(), [&] {
            // One prepared statement is bound and run again for each of the 20000 rows inside a
            // single transaction.
            QSqlQuery q(c().database());
            q.prepare(QStringLiteral("INSERT INTO Publishers_tab (PublisherName) VALUES (?)"));
            for (int i = 0; i < 20000; ++i) {
                q.addBindValue(QStringLiteral("出版社%1").arg(i));
                q.exec();
            }
        });
        Dataset& ds = test::tables().PublishersQuery;
        ds.setSql(PublishersSelect(QString()));
        FatherForm form(&ds);
        form.ApplyWhere(QString());
        // recordCount reports every row while at most 200 are fetched, and the count text shows
        // the full number.
        QVERIFY(ds.recordCount() >= 20000);
        QVERIFY(ds.fetchedCount() <= 200);
        QCOMPARE(form.recordCountText(), QStringLiteral("共有记录：%1 条").arg(ds.recordCount()));
    }
};

QTEST_MAIN(TestFatherForm)
#include "tst_fatherform.moc"
