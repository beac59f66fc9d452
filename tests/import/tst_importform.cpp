/*
 * Tests the import window (ImportForm) and its grid model end to end against a test database with
 * an admin session opened per test. Sources are opened through the file, table and other-database
 * dialogs or through loadSource, and columns are assigned to target fields by menu or
 * assignColumn. The import or roster run is then checked through the prompts shown, the rows left
 * in the grid and row counts in the database. Dialogs are answered by callbacks registered with
 * whenModal before the action that opens them, and ScriptedPrompts keeps the prompts shown and
 * hands out queued input and confirmation answers. Timer helpers watch the active modal widget for
 * a window opened from a list form or for a dialog that must not appear, and StoppingProgress
 * presses stop partway through a run.
 */
#include "catalogue/books/ui/BooksForm.h"
#include "catalogue/books/ui/DuplicateFieldsDialog.h"
#include "core/Connection.h"
#include "core/Dataset.h"
#include "core/ProgressService.h"
#include "core/UserInfo.h"
#include "core/ui/DataGrid.h"
#include "import/ui/ImportFileDialog.h"
#include "import/ui/ImportForm.h"
#include "import/ui/ImportGridModel.h"
#include "import/ui/ImportTableDialog.h"
#include "import/ui/ImportWindows.h"
#include "import/ui/RosterPanel.h"
#include "readers/records/ui/ReadersForm.h"
#include "readers/records/ui/SyncSourceDialog.h"
#include "tests/support/KeyboardDriving.h"
#include "tests/support/TestSession.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace dedizo;
using namespace dedizo::test;

namespace {

// Appends name to the build-time test data directory's import folder, so subfolders such as
// "window/" can be part of name.
QString dataFile(const QString& name)
{
    return QStringLiteral(DEDIZO_TEST_DATA_DIR "/import/") + name;
}

// Closes any modal window that shows within a while and remembers it.
struct ModalGuard
{
    // Class names of the modal widgets the timer closed, in the order they appeared; empty means
    // no dialog showed.
    QStringList seen;
    // A member, so polling ends when the guard goes out of scope.
    QTimer timer;
    ModalGuard()
    {
        // Every 20 ms the timer closes whatever modal widget is active, so an unexpected dialog
        // cannot block the test and is recorded instead.
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                seen << QString::fromLatin1(w->metaObject()->className());
                w->close();
            }
        });
        timer.start(20);
    }
};

// Scrolls first so that visualRect gives an on-screen rectangle, then clicks its centre in the
// grid viewport.
void clickCell(ImportForm& form, int row, int column)
{
    const QModelIndex index = form.model()->index(row, column);
    form.DataGrid->scrollTo(index);
    QTest::mouseClick(form.DataGrid->viewport(), Qt::LeftButton, {},
                      form.DataGrid->visualRect(index).center());
}

// Assigns a data column through its field menu, by the field's display name.
bool assignByMenu(ImportForm& form, int dataColumn, const QString& label)
{
    // The caller owns the menu from fieldMenuFor, and it is deleted when this returns. Only the
    // first action whose visible text equals label is triggered; false means no action had that
    // text.
    std::unique_ptr<QMenu> menu(form.fieldMenuFor(dataColumn));
    for (QAction* a : menu->actions())
        if (a->text() == label) {
            a->trigger();
            return true;
        }
    return false;
}

// Joins only the data columns, not the fixed ones, with '|', for example "红楼梦|曹雪芹|图书|…".
QString sheetRowText(const ImportGridModel& model, int row)
{
    QStringList values;
    for (int c = 0; c < model.dataColumnCount(); ++c)
        values << model.cellText(row, c);
    return values.join(QLatin1Char('|'));
}

// A progress display whose user presses stop once the run has made `after` steps.
class StoppingProgress final : public ProgressService
{
public:
    // Installs itself as the progress service and keeps the one it replaced; the destructor puts
    // that one back, so an instance must be scoped around the run it watches.
    explicit StoppingProgress(int after) : m_after(after) { m_previous = setProgressService(this); }
    ~StoppingProgress() override { setProgressService(m_previous); }

protected:
    void refresh() override
    {
        // Stops only the run titled 正在导入数据..., and only at the refresh where Position equals
        // m_after; other progress titles are ignored.
        if (Title() == QStringLiteral("正在导入数据...") && Position() == m_after)
            stop();
    }

private:
    int m_after;
    ProgressService* m_previous = nullptr;
};

// Runs `act` on the import window once it is the modal window, ready (a
// source read, the window working again) and no dialog of its own is open.
void whenImportWindowReady(std::function<void(ImportForm*)> act)
{
    // Polls every 10 ms on a heap timer that deletes itself. tries is shared so that every call of
    // the lambda counts against the same limit of 1000, about ten seconds.
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, act] {
        auto* form = qobject_cast<ImportForm*>(QApplication::activeModalWidget());
        // Ready means the active modal widget is an ImportForm with a source open and the form
        // enabled again after loading.
        const bool ready = form && form->isSourceOpen() && form->isEnabled();
        if (!ready && ++*tries < 1000)
            return;
        timer->stop();
        timer->deleteLater();
        if (!ready) {
            // Before failing, closes whatever modal widget is showing so that the test can return
            // instead of hanging.
            if (QWidget* other = QApplication::activeModalWidget())
                other->close();
            QFAIL("the import window did not open its source");
        }
        // After act, the form is closed if it is still visible, so that whatever opened it can go
        // on.
        act(form);
        if (form->isVisible())
            form->close();
    });
    timer->start(10);
}

// The errors shown since the prompts were last cleared.
QStringList errorsShown(const ScriptedPrompts& prompts)
{
    // Only Error and Warning prompts count; information prompts such as import summaries are left
    // out.
    QStringList errors;
    for (const ScriptedPrompts::Shown& s : prompts.shown)
        if (s.icon == Prompts::Icon::Error || s.icon == Prompts::Icon::Warning)
            errors << s.text;
    return errors;
}

} // namespace

// Each test runs in a fresh admin session on a TestDatabase, with prompts answered by a
// ScriptedPrompts instance.
class TestImportForm : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> db;
    // Records every prompt shown and supplies the queued answers for input and confirmation
    // prompts.
    std::unique_ptr<ScriptedPrompts> prompts;

    // Reads the first column of the first row of sql as an int through the test database's
    // connection.
    int count(const QString& sql) { return db->connection().scalar(sql).toInt(); }

    // A book window over the catalogue sheet, opened through the file and table dialogs.
    void openCatalogue(ImportForm& form)
    {
        form.setTarget(ImportTarget::Create(ImportTargetKind::Books));
        // The file dialog's handler must be registered before openSource, which shows the dialog.
        whenModal<ImportFileDialog>([this](ImportFileDialog* d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("选择文件"));
            QCOMPARE(d->LstFormats->count(), 3);
            QCOMPARE(d->LstFormats->item(1)->text(), QStringLiteral("Microsoft Excel 2007 及以上 (*.xlsx)"));
            // OK with no file name shows a prompt and leaves the dialog open.
            d->BtnOK->click(); // no file yet
            QCOMPARE(prompts->lastText(), QStringLiteral("请选择要导入的文件。"));
            QVERIFY(d->isVisible());
            d->LstFormats->setCurrentRow(1);
            // The leading spaces check that a file name with surrounding blanks is still accepted.
            d->EditFileName->setText(QStringLiteral("  ") +
                                     dataFile(QStringLiteral("window/catalogue.xlsx")));
            // Registered before the second OK, because that OK opens the table dialog.
            whenModal<ImportTableDialog>([](ImportTableDialog* t) {
                QCOMPARE(t->windowTitle(), QStringLiteral("选择数据表"));
                QCOMPARE(t->LstTables->currentItem()->text(), t->LstTables->item(0)->text());
                QVERIFY(!t->RbSQL->isEnabled()); // a workbook runs no SQL
                t->BtnOK->click();
            });
            d->BtnOK->click();
        });
        // openSource returns true once a file and table were picked and the sheet was read.
        QVERIFY(form.openSource(ImportSourceKind::Excel));
    }

private Q_SLOTS:
    void init() { startAdminSession(db, prompts); }
    void cleanup() { endSession(db, prompts); }

    // QAbstractItemModelTester checks the model's signals and indexes through every call below and
    // fails the test on any inconsistency.
    void modelContract()
    {
        ImportGridModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.resetColumns({QStringLiteral("A"), QStringLiteral("B")}, false);
        model.loadRows({{QStringLiteral(" 题名 "), QStringLiteral("作者")},
                        {QString(), QString()},
                        {QStringLiteral("甲"), QStringLiteral("乙")},
                        {QString(), QStringLiteral("  ")}},
                       true);
        // The blank source row is overwritten, the trailing blank row dropped, values trimmed.
        QCOMPARE(model.dataRowCount(), 2);
        QCOMPARE(sheetRowText(model, 0), QStringLiteral("题名|作者"));
        QVERIFY(!model.row(0).import);
        QVERIFY(model.row(1).import);
        // Trace: after loading there are 2 rows (title, 甲乙). insertEmptyRow(1) gives 3,
        // appendEmptyRow gives 4, removeDataRow(3) gives 3 and removeDataRow(0) gives 2, which is
        // checked. The next removal leaves 1 row, and removing that last row empties it instead of
        // leaving the model with none.
        model.insertEmptyRow(1);
        model.appendEmptyRow();
        model.removeDataRow(3);
        model.removeDataRow(0);
        QCOMPARE(model.dataRowCount(), 2);
        model.removeDataRow(0);
        model.removeDataRow(0); // the only row is emptied, not removed
        QCOMPARE(model.dataRowCount(), 1);
        QVERIFY(model.hasNoData());
    }

    void importSheetTwice()
    {
        ImportForm form;
        // The generic title before a target is set; setting the Books target in openCatalogue
        // changes it.
        QCOMPARE(form.windowTitle(), QStringLiteral("数据导入工具"));
        form.show();
        openCatalogue(form);
        QCOMPARE(form.windowTitle(), QStringLiteral("书刊信息导入工具"));
        ImportGridModel& model = *form.model();
        // The read count reports seven records although the sheet has a blank row, which was
        // dropped.
        QCOMPARE(prompts->lastText(), QStringLiteral("共读取数据记录：7 条。"));
        QCOMPARE(model.dataRowCount(), 7); // the blank sheet row is gone
        QVERIFY(!model.row(0).import);     // the title row
        // The import column shows 否 for an unticked row and 是 for a ticked one.
        QCOMPARE(model.index(0, ImportGridModel::ColImport).data().toString(), QStringLiteral("否"));
        QCOMPARE(sheetRowText(model, 1), QStringLiteral("红楼梦|曹雪芹|图书|9787020002207|000205|59.7"));
        // Fixed widths of the number, state and import columns.
        QCOMPARE(form.DataGrid->columnWidth(ImportGridModel::ColNumber), 35);
        QCOMPARE(form.DataGrid->columnWidth(ImportGridModel::ColState), 45);
        QCOMPARE(form.DataGrid->columnWidth(ImportGridModel::ColImport), 52);
        // An unassigned data column's header shows <不导入>.
        QCOMPARE(model.headerData(ImportGridModel::FixedColumns, Qt::Horizontal).toString(),
                 QStringLiteral("<不导入>"));

        // The field menu: "<不导入>", then book fields, a separator, copy fields.
        {
            std::unique_ptr<QMenu> menu(form.fieldMenuFor(0));
            const QList<QAction*> actions = menu->actions();
            QCOMPARE(actions.first()->text(), QStringLiteral("<不导入>"));
            // The separator directly after <不导入> is one of only two, so the other one divides book
            // fields from copy fields.
            QVERIFY(actions.at(1)->isSeparator());
            int separators = 0;
            int barcodeAt = -1, nameAt = -1;
            for (int i = 0; i < actions.size(); ++i) {
                separators += actions[i]->isSeparator();
                if (actions[i]->data().toString() == QLatin1String("BookBarCode"))
                    barcodeAt = i;
                if (actions[i]->data().toString() == QLatin1String("BookName"))
                    nameAt = i;
            }
            QCOMPARE(separators, 2);
            // BookName appears in the book section, before BookBarCode; the barcode appears after
            // the separator, with the copy fields.
            QVERIFY(nameAt > 1 && barcodeAt > nameAt);
            // The columns a title and its copies both have say whose they are.
            QStringList texts;
            for (QAction* a : actions)
                texts << a->text();
            // Registration date and operator exist on both tables, so each label must carry its
            // owner's prefix and sit in that owner's section.
            for (const char* plain : {"登记日期", "操作员"})
                QVERIFY2(!texts.contains(QString::fromUtf8(plain)), plain);
            QVERIFY(texts.indexOf(QStringLiteral("书刊登记日期")) < barcodeAt);
            QVERIFY(texts.indexOf(QStringLiteral("复本登记日期")) > barcodeAt);
            QVERIFY(texts.indexOf(QStringLiteral("书刊操作员")) < barcodeAt);
            QVERIFY(texts.indexOf(QStringLiteral("复本操作员")) > barcodeAt);
        }
        const QStringList labels{QStringLiteral("书刊名称"),          QStringLiteral("著者"),
                                 QStringLiteral("馆藏类型"),          QStringLiteral("ISBN/ISSN"),
                                 QStringLiteral("书刊条码 (自编号)"), QStringLiteral("书刊定价")};
        // Columns 0 to 5 get these fields in order; a missing label fails the test with that
        // label.
        for (int c = 0; c < labels.size(); ++c)
            QVERIFY2(assignByMenu(form, c, labels[c]), qPrintable(labels[c]));
        // A used field is offered to no other column; the column's own is left out too.
        {
            // Column 0 holds 书刊名称 and column 1 holds 著者, so neither can be offered again, not even
            // to column 0 itself.
            std::unique_ptr<QMenu> menu(form.fieldMenuFor(0));
            for (QAction* a : menu->actions())
                QVERIFY(a->text() != QStringLiteral("书刊名称") && a->text() != QStringLiteral("著者"));
        }
        // An assigned column's header shows its field's label in bold.
        QCOMPARE(model.headerData(ImportGridModel::FixedColumns, Qt::Horizontal).toString(),
                 QStringLiteral("书刊名称"));
        QVERIFY(model.headerData(ImportGridModel::FixedColumns, Qt::Horizontal, Qt::FontRole)
                    .value<QFont>()
                    .bold());

        // Registered before the import action, which opens the duplicate-fields dialog.
        whenModal<DuplicateFieldsDialog>([](DuplicateFieldsDialog* d) {
            for (int i = 0; i < d->LstFields->count(); ++i) {
                const QString f = d->LstFields->item(i)->data(Qt::UserRole).toString();
                // A barcode is a copy field, so the list offers only title fields.
                QVERIFY(f != QLatin1String("BookBarCode")); // copy fields are not offered
                d->LstFields->item(i)->setCheckState(
                    f == QLatin1String("BookName") || f == QLatin1String("Author") ? Qt::Checked
                                                                                   : Qt::Unchecked);
            }
            d->accept();
        });
        form.ActionImport->trigger();
        // The summary prompt puts a blank line after its heading; the status text below has the
        // same totals without that line.
        QCOMPARE(prompts->lastText(),
                 QStringLiteral("导入完成，以下为导入结果统计：\r\n\r\n成功：4\r\n重复：1\r\n错误：1\r\n"));
        QCOMPARE(form.statusText(),
                 QStringLiteral("导入完成，以下为导入结果统计：\r\n成功：4\r\n重复：1\r\n错误：1\r\n"));

        // Left: the title row, the duplicate barcode and the row without an author.
        QCOMPARE(model.dataRowCount(), 3);
        QCOMPARE(model.row(0).state, ImportRecordState::Normal);
        QCOMPARE(model.cellText(1, 0), QStringLiteral("活着"));
        QCOMPARE(model.row(1).state, ImportRecordState::Duplicate);
        QCOMPARE(model.cellText(2, 0), QStringLiteral("围城"));
        QCOMPARE(model.row(2).state, ImportRecordState::Error);
        // Duplicate state text is blue and error text is red; a normal row's state cell is empty.
        QCOMPARE(model.index(1, ImportGridModel::ColState).data(Qt::ForegroundRole).value<QColor>(),
                 QColor(Qt::blue));
        QCOMPARE(model.index(2, ImportGridModel::ColState).data(Qt::ForegroundRole).value<QColor>(),
                 QColor(Qt::red));
        QCOMPARE(model.index(0, ImportGridModel::ColState).data().toString(), QString());
        // The state cell shows its whole message, its tip too.
        const QModelIndex failed = model.index(2, ImportGridModel::ColState);
        QCOMPARE(failed.data().toString(), QStringLiteral("著者不能为空。"));
        QCOMPARE(failed.data(Qt::ToolTipRole).toString(), QStringLiteral("著者不能为空。"));
        // For every remaining row, the state column is wider than its message, so the column grows
        // to fit its longest message.
        for (int r = 0; r < model.dataRowCount(); ++r)
            QVERIFY2(form.DataGrid->columnWidth(ImportGridModel::ColState) >
                         form.DataGrid->fontMetrics().horizontalAdvance(model.stateLine(r)),
                     qPrintable(model.stateLine(r)));
        // A click on a failed row's state shows its messages.
        clickCell(form, 2, ImportGridModel::ColState);
        QCOMPARE(prompts->lastText(), QStringLiteral("著者不能为空。"));
        clickCell(form, 1, ImportGridModel::ColState);
        QVERIFY2(prompts->lastText().contains(QStringLiteral("已存在。")), qPrintable(prompts->lastText()));

        // Four rows succeeded: three titles, with 红楼梦 getting two copies, so its TotalCount is 2.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Books_tab")), 3);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Copies_tab")), 4);
        QCOMPARE(count(QStringLiteral("SELECT TotalCount FROM Books_tab WHERE BookName = '红楼梦'")), 2);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Copies_tab WHERE BookBarCode = '000201'")), 1);
        QCOMPARE(db->connection()
                     .scalar(QStringLiteral("SELECT ISBNISSN FROM Books_tab WHERE BookName = '三体'"))
                     .toString(),
                 QStringLiteral("9787536692930"));

        // The second run finds nothing new: the imported rows left the grid.
        whenModal<DuplicateFieldsDialog>([](DuplicateFieldsDialog* d) { d->accept(); });
        form.ActionImport->trigger();
        QCOMPARE(prompts->lastText(),
                 QStringLiteral("导入完成，以下为导入结果统计：\r\n\r\n成功：0\r\n重复：1\r\n错误：1\r\n"));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Copies_tab")), 4);
        QCOMPARE(model.dataRowCount(), 3);
    }

    void requiredFieldStopsBeforeTheDialog_data()
    {
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QString>("message");
        // An empty string in labels leaves that column unassigned, as in the third row where the
        // author column is skipped.
        QTest::newRow("nothing assigned") << QStringList() << QStringLiteral("请指定要导入的列。");
        QTest::newRow("no type") << QStringList{QStringLiteral("书刊名称"), QStringLiteral("著者")}
                                 << QStringLiteral("请指定馆藏类型列。");
        QTest::newRow("no author") << QStringList{QStringLiteral("书刊名称"), QString(),
                                                  QStringLiteral("馆藏类型")}
                                   << QStringLiteral("请指定著者列。");
    }

    void requiredFieldStopsBeforeTheDialog()
    {
        QFETCH(QStringList, labels);
        QFETCH(QString, message);
        ImportForm form;
        form.setTarget(ImportTarget::Create(ImportTargetKind::Books));
        QVERIFY(form.loadSource(ImportSourceKind::Excel, dataFile(QStringLiteral("window/catalogue.xlsx"))));
        for (int c = 0; c < labels.size(); ++c)
            if (!labels[c].isEmpty())
                QVERIFY(assignByMenu(form, c, labels[c]));
        // Created after the columns are assigned, so any dialog that runImport opens is closed and
        // recorded.
        ModalGuard guard;
        form.runImport();
        QCOMPARE(prompts->lastText(), message);
        // An empty seen list proves the check on required fields ran before the duplicate-fields
        // dialog could open.
        QVERIFY2(guard.seen.isEmpty(), qPrintable(guard.seen.join(QLatin1Char(','))));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Books_tab")), 0);
    }

    void editingKeys()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("one.csv"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // One line and no header: the first row still starts unticked, as checked below.
        out.write("出版社甲,北京\n");
        out.close();
        ImportForm form;
        form.setTarget(ImportTarget::Create(ImportTargetKind::Publishers));
        QCOMPARE(form.windowTitle(), QStringLiteral("出版单位导入工具"));
        // The MARC source is offered only for book imports.
        QVERIFY(!form.OpenMARC->isVisible());
        form.show();
        QVERIFY(form.loadSource(ImportSourceKind::Excel, file));
        ImportGridModel& model = *form.model();
        QCOMPARE(model.dataRowCount(), 1);
        QTableView* grid = form.DataGrid;

        // Enter edits the current cell through InputText.
        grid->setCurrentIndex(model.index(0, ImportGridModel::FixedColumns + 1));
        // The queued answer is returned by the next input prompt, which Enter opens.
        prompts->inputAnswers.enqueue(QStringLiteral("上海"));
        QTest::keyClick(grid, Qt::Key_Return);
        QCOMPARE(prompts->shown.last().caption, QStringLiteral("编辑"));
        QCOMPARE(prompts->shown.last().text, QStringLiteral("请输入单元格的新值："));
        QCOMPARE(model.cellText(0, 1), QStringLiteral("上海"));
        // A null QVariant answers the prompt as cancelled, so the cell keeps its value.
        prompts->inputAnswers.enqueue(QVariant()); // cancelled: unchanged
        QTest::keyClick(grid, Qt::Key_Enter);
        QCOMPARE(model.cellText(0, 1), QStringLiteral("上海"));

        // Down on a filled last row adds a row; on an empty last row it does not.
        QTest::keyClick(grid, Qt::Key_Down);
        QCOMPARE(model.dataRowCount(), 2);
        QCOMPARE(grid->currentIndex().row(), 1);
        QTest::keyClick(grid, Qt::Key_Down);
        QCOMPARE(model.dataRowCount(), 2);
        // Insert works on a filled row only.
        QTest::keyClick(grid, Qt::Key_Insert);
        QCOMPARE(model.dataRowCount(), 2);
        grid->setCurrentIndex(model.index(0, ImportGridModel::FixedColumns));
        // Insert on the filled row puts an empty row above it, which moves 出版社甲 to row 1.
        QTest::keyClick(grid, Qt::Key_Insert);
        QCOMPARE(model.dataRowCount(), 3);
        QVERIFY(model.rowIsEmpty(0));
        QCOMPARE(model.cellText(1, 0), QStringLiteral("出版社甲"));

        // The import flag toggles with a click (the sheet's first row starts unticked).
        QVERIFY(!model.row(1).import);
        clickCell(form, 1, ImportGridModel::ColImport);
        QVERIFY(model.row(1).import);
        QCOMPARE(model.index(1, ImportGridModel::ColImport).data().toString(), QStringLiteral("是"));
        clickCell(form, 1, ImportGridModel::ColImport);
        QVERIFY(!model.row(1).import);

        // Delete asks first; a refusal keeps the row.
        grid->setCurrentIndex(model.index(0, ImportGridModel::FixedColumns));
        prompts->confirmAnswers.enqueue(false);
        QTest::keyClick(grid, Qt::Key_Delete);
        QCOMPARE(prompts->lastText(), QStringLiteral("即将删除当前行，确定吗？"));
        QCOMPARE(model.dataRowCount(), 3);
        QTest::keyClick(grid, Qt::Key_Delete);
        QTest::keyClick(grid, Qt::Key_Delete);
        QCOMPARE(model.dataRowCount(), 1);
        QVERIFY(model.rowIsEmpty(0)); // the empty row that was at the end
        // Delete on the only row empties it; the import then reports no data.
        model.setCellText(0, 0, QStringLiteral("出版社乙"));
        QTest::keyClick(grid, Qt::Key_Delete);
        QCOMPARE(model.dataRowCount(), 1);
        QVERIFY(model.rowIsEmpty(0));
        // The menu key opens the current column's field menu.
        QTimer pick;
        // Polls for the popup opened by the menu key, picks the publisher-name field, and closes
        // the menu.
        connect(&pick, &QTimer::timeout, [&pick] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                pick.stop();
                for (QAction* a : menu->actions())
                    if (a->text() == QStringLiteral("出版单位名称"))
                        a->trigger();
                menu->close();
            }
        });
        pick.start(10);
        grid->setCurrentIndex(model.index(0, ImportGridModel::FixedColumns));
        QTest::keyClick(grid, Qt::Key_Menu);
        QCOMPARE(model.columnField(0), QStringLiteral("PublisherName"));
        // An empty grid counts as no data even though a field is assigned, so nothing is written.
        form.runImport();
        QCOMPARE(prompts->lastText(), QStringLiteral("当前无数据，导入前请先打开一个数据源。"));
        QCOMPARE(
            count(QStringLiteral("SELECT COUNT(*) FROM Publishers_tab WHERE PublisherName = '出版社乙'")), 0);
    }

    void otherDatabaseBySqlAndHeaderMenu()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("old.db"));
        {
            QSqlDatabase src = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old"));
            src.setDatabaseName(file);
            QVERIFY(src.open());
            QSqlQuery q(src);
            QVERIFY(q.exec(QStringLiteral("CREATE TABLE Press (Name TEXT, City TEXT)")));
            QVERIFY(q.exec(QStringLiteral(
                "INSERT INTO Press VALUES ('人民文学出版社', '北京'), ('译文出版社', '上海')")));
            src.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("old"));

        ImportForm form;
        form.setTarget(ImportTarget::Create(ImportTargetKind::Publishers));
        form.show();
        // The kind at index 0 and the file path pick the SQLite file made above.
        whenModal<SyncSourceDialog>([file](SyncSourceDialog* d) {
            d->CboKind->setCurrentIndex(0);
            d->EditDatabase->setText(file);
            whenModal<ImportTableDialog>([](ImportTableDialog* t) {
                QVERIFY(t->LstTables->findItems(QStringLiteral("Press"), Qt::MatchExactly).size() == 1);
                // A database source, unlike a workbook, allows an SQL statement instead of a
                // table.
                QVERIFY(t->RbSQL->isEnabled());
                t->RbSQL->setChecked(true);
                QVERIFY(!t->LstTables->isEnabled());
                // Blank SQL is refused and the dialog stays open.
                t->MemoSQL->setPlainText(QStringLiteral("  "));
                t->BtnOK->click();
                QVERIFY(t->isVisible()); // "请输入 SQL 语句。"
                t->MemoSQL->setPlainText(
                    QStringLiteral("SELECT Name AS 名称, City FROM Press WHERE City = '北京'"));
                t->BtnOK->click();
            });
            d->accept();
        });
        form.OpenOther->trigger();
        QVERIFY(form.isSourceOpen());
        ImportGridModel& model = *form.model();
        QCOMPARE(model.dataRowCount(), 1);
        // Only spreadsheets start with an unticked title row; a query result has no title row.
        QVERIFY(model.row(0).import); // only spreadsheets start with a title row
        const int section = ImportGridModel::FixedColumns;
        // The header has two lines: the assigned field (none yet), then the source column name.
        QCOMPARE(model.headerData(section, Qt::Horizontal).toString(), QStringLiteral("<不导入>\n名称"));

        // A click on the column's header opens its field menu.
        QTimer pick;
        // Waits for the header's popup, picks the publisher-name field, and closes it.
        connect(&pick, &QTimer::timeout, [&pick] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            pick.stop();
            for (QAction* a : menu->actions())
                if (a->text() == QStringLiteral("出版单位名称"))
                    a->trigger();
            menu->close();
        });
        pick.start(10);
        QHeaderView* header = form.DataGrid->horizontalHeader();
        // Clicks 5 px inside the first data column's header section, at mid height.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(section) + 5, header->height() / 2));
        QCOMPARE(model.columnField(0), QStringLiteral("PublisherName"));
        QCOMPARE(model.headerData(section, Qt::Horizontal).toString(), QStringLiteral("出版单位名称\n名称"));

        // A double click on a cell edits it as Enter does.
        prompts->inputAnswers.enqueue(QStringLiteral("人民文学出版社（北京）"));
        const QModelIndex cell = model.index(0, section);
        form.DataGrid->setCurrentIndex(cell);
        const QPoint at = form.DataGrid->visualRect(cell).center();
        QTest::mouseClick(form.DataGrid->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(form.DataGrid->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(model.cellText(0, 0), QStringLiteral("人民文学出版社（北京）"));

        // Accepted unchanged, with the dialog's default duplicate fields.
        whenModal<DuplicateFieldsDialog>([](DuplicateFieldsDialog* d) { d->accept(); });
        form.ActionImport->trigger();
        QCOMPARE(count(QStringLiteral(
                     "SELECT COUNT(*) FROM Publishers_tab WHERE PublisherName = '人民文学出版社（北京）'")),
                 1);
        QCOMPARE(model.dataRowCount(), 1);
        // The only row was imported, so the grid keeps a single empty row.
        QVERIFY(model.hasNoData()); // the imported row left an empty grid
    }

    void marcRecordsWithHoldings()
    {
        ImportForm form;
        form.setTarget(ImportTarget::Create(ImportTargetKind::Books));
        form.show();
        QVERIFY(form.OpenMARC->isVisible());
        whenModal<ImportFileDialog>([](ImportFileDialog* d) {
            // Opened from the MARC action, the file dialog offers only CNMARC.
            QCOMPARE(d->LstFormats->count(), 1);
            QCOMPARE(d->LstFormats->item(0)->text(), QStringLiteral("CNMARC (*.iso)"));
            d->EditFileName->setText(dataFile(QStringLiteral("no-such-file.iso")));
            d->BtnOK->click();
            // A missing file is refused with a prompt and the dialog stays open for another name.
            QVERIFY(d->isVisible()); // "您选择的文件不存在。"
            d->EditFileName->setText(dataFile(QStringLiteral("cnmarc-holdings.iso")));
            d->BtnOK->click(); // no table dialog: the file is one table
        });
        form.OpenMARC->trigger();
        QVERIFY(prompts->shown.size() >= 2);
        // The missing-file prompt is the second to last one shown.
        QCOMPARE(prompts->shown[prompts->shown.size() - 2].text, QStringLiteral("您选择的文件不存在。"));
        ImportGridModel& model = *form.model();
        QVERIFY(model.dataRowCount() >= 10);
        QVERIFY(model.row(0).import); // records have no title row
        // The columns carry field names and come assigned.
        const QStringList fields = model.fieldOfColumns();
        for (const QString& f : {QStringLiteral("BookName"), QStringLiteral("Author"),
                                 QStringLiteral("BookType"), QStringLiteral("BookBarCode")})
            QVERIFY2(fields.contains(f), qPrintable(f));
        const int rows = model.dataRowCount();

        // Duplicates are judged by title and ISBN, as in the CLI's CNMARC test.
        whenModal<DuplicateFieldsDialog>([](DuplicateFieldsDialog* d) {
            for (int i = 0; i < d->LstFields->count(); ++i) {
                const QString f = d->LstFields->item(i)->data(Qt::UserRole).toString();
                d->LstFields->item(i)->setCheckState(
                    f == QLatin1String("BookName") || f == QLatin1String("ISBNISSN") ? Qt::Checked
                                                                                     : Qt::Unchecked);
            }
            d->accept();
        });
        form.ActionImport->trigger();
        const QString summary = form.statusText();
        const int success =
            summary.section(QStringLiteral("成功："), 1).section(QStringLiteral("\r\n"), 0, 0).toInt();
        QVERIFY2(success > 0, qPrintable(summary));
        // Exactly the successful rows left the grid, and no remaining row is marked Success.
        QCOMPARE(model.dataRowCount(), rows - success);
        for (int r = 0; r < model.dataRowCount(); ++r)
            QVERIFY(model.row(r).state != ImportRecordState::Success);
        // Several holdings of one record went to one title.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Copies_tab WHERE BookBarCode = 'D0300002'")), 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Books_tab b WHERE b.TotalCount <> "
                                      "(SELECT COUNT(*) FROM Copies_tab c WHERE c.BookID = b.BookID)")),
                 0);
        QCOMPARE(count(QStringLiteral("SELECT TotalCount FROM Books_tab WHERE BookID = "
                                      "(SELECT BookID FROM Copies_tab WHERE BookBarCode = 'D0300002')")),
                 2);
    }

    void stoppedRunKeepsWhatItDid()
    {
        ImportForm form;
        form.setTarget(ImportTarget::Create(ImportTargetKind::Books));
        QVERIFY(form.loadSource(ImportSourceKind::Excel, dataFile(QStringLiteral("window/catalogue.xlsx"))));
        // The empty label skips column 3, so ISBN is not imported.
        const QStringList labels{QStringLiteral("书刊名称"), QStringLiteral("著者"),
                                 QStringLiteral("馆藏类型"), QString(), QStringLiteral("书刊条码 (自编号)")};
        for (int c = 0; c < labels.size(); ++c)
            if (!labels[c].isEmpty())
                QVERIFY(assignByMenu(form, c, labels[c]));
        ImportGridModel& model = *form.model();
        const int rows = model.dataRowCount();
        {
            // Scoped so that the previous progress service is restored before the checks below.
            StoppingProgress progress(2); // stopped after the last two rows
            form.importRows();
        }
        QCOMPARE(prompts->lastText(),
                 QStringLiteral("导入完成，以下为导入结果统计：\r\n\r\n成功：2\r\n重复：0\r\n错误：0\r\n"));
        // The two rows done are written and gone; the rest wait untouched.
        QCOMPARE(count(QStringLiteral(
                     "SELECT COUNT(*) FROM Copies_tab WHERE BookBarCode IN ('000201', '000204')")),
                 2);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Books_tab")), 2);
        QCOMPARE(model.dataRowCount(), rows - 2);
        for (int r = 0; r < model.dataRowCount(); ++r)
            QCOMPARE(model.row(r).state, ImportRecordState::Normal);
        // The rows left are untouched and still Normal; 红楼梦 is now the grid's last row.
        QCOMPARE(model.cellText(model.dataRowCount() - 1, 0), QStringLiteral("红楼梦"));
    }

    // A batch the database refuses at commit is not in the database: its rows
    // stay in the grid as failed, never removed as if imported.
    void refusedCommitKeepsTheRows()
    {
        Connection& c = db->connection();
        // The file database uses a deferred foreign key: the trigger inserts a row whose BookID of
        // -1 matches no title, and the check fails only at commit.
        if (db->kind() == DbKind::File) {
            c.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
            c.execute(QStringLiteral("CREATE TABLE guard_ (id INTEGER REFERENCES Books_tab(BookID) "
                                     "DEFERRABLE INITIALLY DEFERRED)"));
            c.execute(
                QStringLiteral("CREATE TRIGGER guard_copy AFTER INSERT ON Copies_tab "
                               "WHEN NEW.BookBarCode = '000204' BEGIN INSERT INTO guard_ VALUES (-1); END"));
        } else {
            // PostgreSQL uses a deferred constraint trigger that raises on barcode 000204 when the
            // transaction commits.
            c.execute(QStringLiteral(
                "CREATE FUNCTION guard_fail() RETURNS trigger AS $$ BEGIN "
                "IF NEW.BookBarCode = '000204' THEN RAISE EXCEPTION 'refused at commit'; END IF; "
                "RETURN NULL; END $$ LANGUAGE plpgsql"));
            c.execute(
                QStringLiteral("CREATE CONSTRAINT TRIGGER guard_copy AFTER INSERT ON Copies_tab "
                               "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION guard_fail()"));
        }
        ImportForm form;
        form.setTarget(ImportTarget::Create(ImportTargetKind::Books));
        QVERIFY(form.loadSource(ImportSourceKind::Excel, dataFile(QStringLiteral("window/catalogue.xlsx"))));
        const QStringList fields{QStringLiteral("BookName"), QStringLiteral("Author"),
                                 QStringLiteral("BookType"), QString(), QStringLiteral("BookBarCode")};
        for (int c = 0; c < fields.size(); ++c)
            form.assignColumn(c, fields[c]);
        ImportGridModel& model = *form.model();
        const int rows = model.dataRowCount();
        form.importRows();
        // Zero successes: the refused commit takes back the whole batch, and its rows are counted
        // as errors.
        QCOMPARE(prompts->lastText(),
                 QStringLiteral("导入完成，以下为导入结果统计：\r\n\r\n成功：0\r\n重复：1\r\n错误：5\r\n"));
        // The prompt before the summary is an error.
        QCOMPARE(prompts->shown[prompts->shown.size() - 2].icon, Prompts::Icon::Error);
        // No row left the grid, because none of them are in the database.
        QCOMPARE(model.dataRowCount(), rows);
        QCOMPARE(model.row(rows - 1).state, ImportRecordState::Error); // 三体, written and then refused
        QVERIFY(!model.row(rows - 1).messages.isEmpty());
        // The refused transaction is over: the connection works on its own again.
        QVERIFY(!c.inTransaction());
        c.execute(QStringLiteral("BEGIN"));
        c.execute(QStringLiteral("ROLLBACK"));
        // The rolled-back batch left no title.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Books_tab")), 0);
    }

    // As a librarian reaches it: the books list open with its sums, 管理工具 →
    // 从 Excel 导入书刊信息…, a LibreOffice sheet through the file and table
    // dialogs, the columns assigned, the duplicate dialog confirmed. The
    // import writes through datasets of its own: the list's stays as it was.
    void importFromTheBooksList()
    {
        // Sets the handlers behind the list's import entries; listEntriesOfferTheWindow shows that
        // these entries follow the registered handlers.
        registerImportWindows();
        BooksForm books;
        books.show();
        // Kept to prove afterwards that the import did not change the list's own dataset
        // statement.
        const QString listSql = books.GetDataSet()->sqlText();
        QCOMPARE(books.grid()->footerValue(QStringLiteral("RemainCount")).toInt(), 0);
        // Cleared so that errorsShown sees only what this flow shows.
        prompts->clear();

        // The dialogs are registered before the list action that opens the import window and its
        // file dialog.
        whenModal<ImportFileDialog>([](ImportFileDialog* d) {
            d->LstFormats->setCurrentRow(1);
            d->EditFileName->setText(dataFile(QStringLiteral("window/catalogue.xlsx")));
            whenModal<ImportTableDialog>([](ImportTableDialog* t) { t->BtnOK->click(); });
            d->BtnOK->click();
        });
        bool ran = false;
        // Captures by reference; ran proves the callback ran inside the import window's lifetime,
        // before the trigger below returned.
        whenImportWindowReady([&](ImportForm* form) {
            ran = true;
            QCOMPARE(form->windowTitle(), QStringLiteral("书刊信息导入工具"));
            QCOMPARE(prompts->lastText(), QStringLiteral("共读取数据记录：7 条。"));
            const QStringList labels{QStringLiteral("书刊名称"),          QStringLiteral("著者"),
                                     QStringLiteral("馆藏类型"),          QStringLiteral("ISBN/ISSN"),
                                     QStringLiteral("书刊条码 (自编号)"), QStringLiteral("书刊定价")};
            for (int c = 0; c < labels.size(); ++c)
                QVERIFY2(assignByMenu(*form, c, labels[c]), qPrintable(labels[c]));
            whenModal<DuplicateFieldsDialog>([](DuplicateFieldsDialog* d) {
                for (int i = 0; i < d->LstFields->count(); ++i) {
                    const QString f = d->LstFields->item(i)->data(Qt::UserRole).toString();
                    d->LstFields->item(i)->setCheckState(
                        f == QLatin1String("BookName") || f == QLatin1String("Author") ? Qt::Checked
                                                                                       : Qt::Unchecked);
                }
                d->accept();
            });
            form->ActionImport->trigger();
            QCOMPARE(errorsShown(*prompts), QStringList());
            QCOMPARE(
                prompts->lastText(),
                QStringLiteral("导入完成，以下为导入结果统计：\r\n\r\n成功：4\r\n重复：1\r\n错误：1\r\n"));
            // ActionExit closes the window, so whenImportWindowReady finds it hidden and does not
            // close it again.
            form->ActionExit->trigger();
        });
        QVERIFY(books.ImportFromExcel->isEnabled());
        books.ImportFromExcel->trigger();
        QVERIFY(ran);
        QCOMPARE(errorsShown(*prompts), QStringList());

        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Books_tab")), 3);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Copies_tab")), 4);
        QCOMPARE(count(QStringLiteral("SELECT TotalCount FROM Books_tab WHERE BookName = '红楼梦'")), 2);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Copies_tab WHERE BookBarCode = '000205'")), 1);
        // The copy's Operator is filled from the session user even though no column supplied it.
        QCOMPARE(db->connection()
                     .scalar(QStringLiteral("SELECT Operator FROM Copies_tab WHERE BookBarCode = '000201'"))
                     .toString(),
                 QStringLiteral("Admin")); // the copies' record rules ran
        // The list kept its own statement and shows the new titles with their sums.
        QCOMPARE(books.GetDataSet()->sqlText(), listSql);
        // The list now shows the three new titles, and its footer sums cover all four copies.
        QCOMPARE(books.GetDataSet()->recordCount(), 3);
        QCOMPARE(books.grid()->footerValue(QStringLiteral("TotalCount")).toInt(), 4);
        QCOMPARE(books.grid()->footerValue(QStringLiteral("RemainCount")).toInt(), 4);
    }

    // A formula whose result was never stored is no empty cell: its row shows
    // "错误" from the start and is refused while that column is imported; a
    // value typed into the cell is imported.
    void formulaWithoutResult()
    {
        ImportForm form;
        form.setTarget(ImportTarget::Create(ImportTargetKind::Books));
        form.show();
        QVERIFY(form.loadSource(ImportSourceKind::Excel, dataFile(QStringLiteral("window/formulas.xlsx"))));
        ImportGridModel& model = *form.model();
        // Four rows: the title row and three data rows.
        QCOMPARE(model.dataRowCount(), 4);
        // A row whose cell holds a formula without a stored result is marked Error on load, before
        // any import.
        QCOMPARE(model.row(1).state, ImportRecordState::Error);
        QCOMPARE(model.stateLine(1),
                 QStringLiteral("D 列是没有保存计算结果的公式（请在 Excel 中打开、保存后再导入）。"));
        QCOMPARE(model.row(2).state, ImportRecordState::Normal);
        QVERIFY(model.stateLine(3).startsWith(QStringLiteral("B 列")));
        const QStringList fields{QStringLiteral("BookName"), QStringLiteral("Author"),
                                 QStringLiteral("BookType"), QStringLiteral("BookBarCode")};
        for (int c = 0; c < fields.size(); ++c)
            form.assignColumn(c, fields[c]);
        form.importRows();
        // Only the clean row goes in; both formula rows are refused, and the title row is not
        // imported.
        QCOMPARE(prompts->lastText(),
                 QStringLiteral("导入完成，以下为导入结果统计：\r\n\r\n成功：1\r\n重复：0\r\n错误：2\r\n"));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Books_tab")), 1);
        QCOMPARE(model.dataRowCount(), 3);
        // The first formula row is still at index 1 after the imported row left the grid.
        QVERIFY(model.stateLine(1).startsWith(QStringLiteral("D 列")));
        // The barcode typed in: the row is read whole and goes in.
        prompts->inputAnswers.enqueue(QStringLiteral("000302"));
        // Column 3 (D) is the formula cell, now given a typed barcode through the Enter prompt.
        form.DataGrid->setCurrentIndex(model.index(1, ImportGridModel::FixedColumns + 3));
        QTest::keyClick(form.DataGrid, Qt::Key_Return);
        // Editing the cell reads the row again, which clears its formula error.
        QCOMPARE(model.row(1).state, ImportRecordState::Normal);
        form.importRows();
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Copies_tab WHERE BookBarCode = '000302'")), 1);
        QCOMPARE(model.dataRowCount(), 2);
        // The remaining row (活着) is refused for its missing author, so it stays an Error.
        QCOMPARE(model.row(1).state, ImportRecordState::Error); // 活着 still lacks its author
    }

    void listEntriesOfferTheWindow()
    {
        registerImportWindows();
        {
            BooksForm books;
            // With the handlers registered, the Excel and MARC entries are enabled and the MARC
            // entry is visible.
            QVERIFY(books.ImportFromExcel->isEnabled());
            QVERIFY(books.ImportFromMarc->isVisible());
            QVERIFY(books.ImportFromMarc->isEnabled());
        }
        for (auto tool : {BooksForm::Tool::ImportExcel, BooksForm::Tool::ImportAccess,
                          BooksForm::Tool::ImportOther, BooksForm::Tool::ImportMarc})
            BooksForm::setToolHandler(tool, nullptr);
        BooksForm books;
        // With no MARC handler, a list built afterwards hides its MARC entry.
        QVERIFY(!books.ImportFromMarc->isVisible());
    }

    // As a librarian reaches it: the readers list, 从 Excel 导入, a roster LibreOffice wrote, the
    // roster mode with its key, the columns assigned, a preview, a key whose column is not
    // assigned, then the application after the confirmation.
    void rosterFromTheReadersList()
    {
        registerImportWindows();
        auto& c = db->connection();
        c.execute(QStringLiteral("INSERT INTO ReaderCate_tab (ReaderCateName) VALUES ('学生')"));
        // count returns the scalar as an int, so it reads the new category's ID here.
        const int pupils =
            count(QStringLiteral("SELECT ReaderCateID FROM ReaderCate_tab WHERE ReaderCateName = '学生'"));
        // Two existing pupils of 初一(1)班: S001 is in the roster, and S009 is in the class but not
        // in the roster.
        for (const auto& [code, name, card] :
             {std::tuple{"S001", "张三", "C001"}, std::tuple{"S009", "吴十", "C009"}})
            c.execute(
                QStringLiteral("INSERT INTO Readers_tab (ReaderCode, ReaderName, DeptName, CardID, Sex, "
                               "ReaderCateID) VALUES (?, ?, ?, ?, 1, ?)"),
                {QString::fromUtf8(code), QString::fromUtf8(name), QStringLiteral("初一(1)班"),
                 QString::fromUtf8(card), pupils});
        ReadersForm readers;
        readers.show();
        whenModal<ImportFileDialog>([](ImportFileDialog* d) {
            d->LstFormats->setCurrentRow(1);
            d->EditFileName->setText(dataFile(QStringLiteral("roster.xlsx")));
            whenModal<ImportTableDialog>([](ImportTableDialog* t) { t->BtnOK->click(); });
            d->BtnOK->click();
        });
        bool ran = false;
        whenImportWindowReady([&](ImportForm* form) {
            ran = true;
            QVERIFY(form->ActionRoster->isVisible());
            // The roster panel stays hidden until ActionRoster is triggered.
            QVERIFY(!form->Roster->isVisible());
            form->ActionRoster->trigger();
            QVERIFY(form->Roster->isVisible());
            QCOMPARE(form->Roster->CboKey->currentText(), QStringLiteral("读者编码"));
            QVERIFY(!form->model()->row(0).import); // the title row
            const QStringList labels{QStringLiteral("读者编码"), QStringLiteral("读者姓名"),
                                     QStringLiteral("性别"),     QStringLiteral("所在部门"),
                                     QStringLiteral("读者类别"), QStringLiteral("证卡编码"),
                                     QStringLiteral("出生日期")};
            prompts->clear();
            // Nothing assigned yet: the preview says what it lacks.
            QTest::mouseClick(form->Roster->BtnPreview, Qt::LeftButton);
            // A preview before any assignment names the first field it lacks, here the default
            // key.
            QCOMPARE(prompts->lastText(), QStringLiteral("请指定读者编码列。"));
            for (int col = 0; col < labels.size(); ++col)
                QVERIFY2(assignByMenu(*form, col, labels[col]), qPrintable(labels[col]));
            // The identity number as the key: its column is not assigned.
            form->Roster->CboKey->setFocus();
            // Two steps down in the key list reach the identity number, a key whose column is not
            // among the labels assigned above.
            QTest::keyClick(form->Roster->CboKey, Qt::Key_Down);
            QTest::keyClick(form->Roster->CboKey, Qt::Key_Down);
            QCOMPARE(form->Roster->CboKey->currentText(), QStringLiteral("身份证号"));
            QTest::mouseClick(form->Roster->BtnPreview, Qt::LeftButton);
            QCOMPARE(prompts->lastText(), QStringLiteral("请指定身份证号列。"));
            // Home returns to the first key, 读者编码.
            QTest::keyClick(form->Roster->CboKey, Qt::Key_Home);
            prompts->clear();
            // The classes typed, Enter previews.
            typeText(form->Roster->EditClasses, QStringLiteral("初一(1)班"));
            // Enter in the class field starts the preview, like the preview button.
            QTest::keyClick(form->Roster->EditClasses, Qt::Key_Return);
            const QStringList lines = form->Roster->MemoLines->toPlainText().split(QLatin1Char('\n'));
            // The first memo line holds the totals; S009 counts as not in the roster because its
            // class was listed.
            QCOMPARE(lines.value(0), QStringLiteral("名册预览：新增：4　更新：1　不在名册：1　错误：3"));
            QVERIFY(lines.contains(
                QStringLiteral("第 2 行 更新：S001 张三 初二(1)班：出生日期 （空） → 2011-03-05；"
                               "所在部门 初一(1)班 → 初二(1)班")));
            QVERIFY(lines.contains(QStringLiteral("不在名册：S009 吴十 初一(1)班")));
            QVERIFY(lines.contains(
                QStringLiteral("第 7 行 错误：S005 钱七 初一(1)班：无效的读者类别，系统中不存在。")));
            // Refused rows say why in the grid, as an import leaves them.
            QCOMPARE(form->model()->cellText(6, 0), QStringLiteral("S005"));
            QCOMPARE(form->model()->row(6).state, ImportRecordState::Error);
            QCOMPARE(form->model()->stateLine(6), QStringLiteral("无效的读者类别，系统中不存在。"));
            QCOMPARE(form->model()->row(1).state, ImportRecordState::Normal);
            // A preview writes nothing: still the two readers inserted above.
            QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Readers_tab")), 2);
            // Cancelled at the question: nothing written; then applied.
            prompts->confirmAnswers.enqueue(false);
            QTest::mouseClick(form->Roster->BtnApply, Qt::LeftButton);
            QCOMPARE(prompts->lastText(),
                     QStringLiteral("将新增 4 名、更新 1 名读者（3 行有错误，不写入）。确定吗？"));
            QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Readers_tab")), 2);
            // No answer is queued for this confirmation.
            QTest::mouseClick(form->Roster->BtnApply, Qt::LeftButton);
            QVERIFY(form->Roster->outcome().applied);
            QVERIFY(form->Roster->MemoLines->toPlainText().startsWith(QStringLiteral("已应用名册：新增：4")));
            // Two readers before plus four added gives six; refused rows keep their Error state.
            QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Readers_tab")), 6);
            QCOMPARE(form->model()->row(1).state, ImportRecordState::Success);
            QCOMPARE(form->model()->row(6).state, ImportRecordState::Error);
            QCOMPARE(db->connection()
                         .scalar(QStringLiteral("SELECT DeptName FROM Readers_tab WHERE ReaderCode = 'S001'"))
                         .toString(),
                     QStringLiteral("初二(1)班"));
            QCOMPARE(errorsShown(*prompts), QStringList());
            form->ActionExit->trigger();
        });
        QVERIFY(readers.ReadersImportExcel->isEnabled());
        readers.ReadersImportExcel->trigger();
        QVERIFY(ran);
    }

    void readersFromGbkTextLastRowFirst()
    {
        ImportForm form;
        form.setTarget(ImportTarget::Create(ImportTargetKind::Readers));
        QCOMPARE(form.windowTitle(), QStringLiteral("读者信息导入工具"));
        QVERIFY(!form.OpenMARC->isVisible());
        QVERIFY(form.loadSource(ImportSourceKind::Excel, dataFile(QStringLiteral("readers-gbk.csv"))));
        ImportGridModel& model = *form.model();
        // Seven rows in the model, the first holding the header cell 姓名.
        QCOMPARE(model.dataRowCount(), 7);
        QCOMPARE(model.cellText(0, 0), QStringLiteral("姓名"));
        QVERIFY(!model.row(0).import);
        // Columns 0 to 5 map to these reader fields, in order.
        const QStringList fields{QStringLiteral("ReaderName"),     QStringLiteral("ReaderCode"),
                                 QStringLiteral("ReaderCateName"), QStringLiteral("Sex"),
                                 QStringLiteral("BirthDate"),      QStringLiteral("CorpName")};
        for (int c = 0; c < fields.size(); ++c)
            form.assignColumn(c, fields[c]);
        whenModal<DuplicateFieldsDialog>([](DuplicateFieldsDialog* d) { d->accept(); });
        form.runImport();
        // Two successes, one duplicate (the repeated R0001) and three errors, each error row shown
        // below.
        QCOMPARE(prompts->lastText(),
                 QStringLiteral("导入完成，以下为导入结果统计：\r\n\r\n成功：2\r\n重复：1\r\n错误：3\r\n"));
        // The sheet's last row came first: its R0001 was written, the earlier one is the duplicate.
        QCOMPARE(model.dataRowCount(), 5);
        QCOMPARE(model.cellText(1, 0), QStringLiteral("张三"));
        // Rows run from the sheet's last row upward, so the earlier R0001 row is the one refused
        // as duplicate.
        QCOMPARE(model.row(1).state, ImportRecordState::Duplicate);
        QCOMPARE(model.cellText(2, 0), QStringLiteral("王五"));
        QCOMPARE(model.index(2, ImportGridModel::ColState).data().toString(),
                 QStringLiteral("无效的性别：“未知”不是有效的逻辑值。"));
        QCOMPARE(model.index(3, ImportGridModel::ColState).data().toString(),
                 QStringLiteral("无效的读者类别，系统中不存在。"));
        QCOMPARE(model.index(4, ImportGridModel::ColState).data().toString(),
                 QStringLiteral("读者姓名不能为空。"));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Readers_tab")), 2);
        QCOMPARE(db->connection()
                     .scalar(QStringLiteral("SELECT CorpName FROM Readers_tab WHERE ReaderCode = 'R0001'"))
                     .toString(),
                 QString()); // from the sheet's last row, which has no work place
    }

    // One very wide line (a title row of 20,000 columns) and many short ones: the rows stay
    // as short as they were read, the window shows the rest of them empty, and the import
    // writes what a padded grid would.
    void wideLineLeavesShortRowsShort()
    {
        constexpr int kColumns = 20000;
        constexpr int kRows = 1000;
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("wide.csv"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QByteArray title = "名称,出版地";
        // The title row holds 名称, 出版地, 列2 to 列19998 and ISBN, which makes 2 + 19997 + 1 = 20000
        // cells.
        for (int c = 2; c < kColumns - 1; ++c)
            title += ",列" + QByteArray::number(c);
        title += ",ISBN\n";
        out.write(title);
        for (int r = 0; r < kRows; ++r)
            out.write("宽表出版社" + QByteArray::number(r) + ",城市" + QByteArray::number(r) + "\n");
        out.close();

        ImportForm form;
        form.setTarget(ImportTarget::Create(ImportTargetKind::Publishers));
        form.show();
        QVERIFY(form.loadSource(ImportSourceKind::Excel, file));
        ImportGridModel& model = *form.model();
        QCOMPARE(model.dataColumnCount(), kColumns);
        QCOMPARE(model.dataRowCount(), kRows + 1);
        qsizetype cells = 0;
        for (int r = 0; r < model.dataRowCount(); ++r)
            cells += model.row(r).values.size();
        // Cells stored: 20000 for the title row plus 2 × 1000 for the data rows, which is 22000.
        QCOMPARE(cells, qsizetype(kColumns + 2 * kRows)); // not (kRows + 1) × kColumns
        // A cell past a short row's end reads back as empty.
        QCOMPARE(model.index(kRows, ImportGridModel::FixedColumns + kColumns - 1).data().toString(),
                 QString());
        QCOMPARE(model.cellText(0, kColumns - 1), QStringLiteral("ISBN"));
        // A value typed far to the right of a short row widens that row only.
        model.setCellText(kRows, kColumns - 1, QStringLiteral("978-7-02"));
        // The last row grows to all 20000 cells, and its neighbour stays at 2.
        QCOMPARE(model.row(kRows).values.size(), qsizetype(kColumns));
        QCOMPARE(model.row(kRows - 1).values.size(), qsizetype(2));

        form.assignColumn(0, QStringLiteral("PublisherName"));
        form.assignColumn(1, QStringLiteral("PublisherPlace"));
        form.assignColumn(kColumns - 1, QStringLiteral("PublisherISBN"));
        whenModal<DuplicateFieldsDialog>([](DuplicateFieldsDialog* d) { d->accept(); });
        form.runImport();
        // 1000 successes: the title row starts unticked, so each data row goes in.
        QCOMPARE(prompts->lastText(),
                 QStringLiteral("导入完成，以下为导入结果统计：\r\n\r\n成功：%1\r\n重复：0\r\n错误：0\r\n")
                     .arg(kRows));
        // 999 publishers have no ISBN; only the one edited above (宽表出版社999, the last data row) has
        // one.
        QCOMPARE(
            count(QStringLiteral("SELECT COUNT(*) FROM Publishers_tab WHERE PublisherName LIKE '宽表出版社%' "
                                 "AND PublisherPlace LIKE '城市%' AND COALESCE(PublisherISBN, '') = ''")),
            kRows - 1);
        QCOMPARE(
            db->connection()
                .scalar(QStringLiteral("SELECT PublisherISBN FROM Publishers_tab WHERE PublisherName = '%1'")
                            .arg(QStringLiteral("宽表出版社%1").arg(kRows - 1)))
                .toString(),
            QStringLiteral("978-7-02"));
    }

    void accessFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("opens");
        QTest::newRow("Access 97") << QStringLiteral("access/V1997-test.mdb") << true;
        QTest::newRow("Access 2007") << QStringLiteral("access/V2007-test.accdb") << true;
        // The password-protected file must fail to open.
        QTest::newRow("password") << QStringLiteral("access/password-V2003_with-password.mdb") << false;
    }

    void accessFiles()
    {
        QFETCH(QString, file);
        QFETCH(bool, opens);
        ImportForm form;
        form.setTarget(ImportTarget::Create(ImportTargetKind::Publishers));
        QCOMPARE(form.loadSource(ImportSourceKind::Access, dataFile(file)), opens);
        QCOMPARE(form.isSourceOpen(), opens);
        if (!opens) {
            // The failure shows an error prompt that mentions the password, and leaves the form
            // enabled.
            QCOMPARE(prompts->shown.last().icon, Prompts::Icon::Error);
            QVERIFY2(prompts->lastText().contains(QStringLiteral("密码")), qPrintable(prompts->lastText()));
            QVERIFY(form.isEnabled());
            return;
        }
        // Database tables show their column names under the fields, and no row is taken for titles.
        ImportGridModel& model = *form.model();
        // Database tables keep their source column names: the header shows <不导入> and the first
        // source name on two lines.
        QVERIFY(model.showsSourceNames());
        QVERIFY(model.dataColumnCount() > 0);
        QCOMPARE(model.headerData(ImportGridModel::FixedColumns, Qt::Horizontal).toString(),
                 QStringLiteral("<不导入>\n") + model.sourceNames().first());
        // No row of a table is taken as a title row, so row 0 is ticked.
        QVERIFY(model.row(0).import);
    }

    void closeSourceKeepsTheTarget()
    {
        ImportForm form;
        form.setTarget(ImportTarget::Create(ImportTargetKind::Books));
        QVERIFY(form.OpenMARC->isVisible() || !form.isVisible());
        QVERIFY(form.loadSource(ImportSourceKind::Excel, dataFile(QStringLiteral("window/catalogue.xlsx"))));
        // With a source open, closing it is enabled.
        QVERIFY(form.ActionCloseSource->isEnabled());
        form.ActionCloseSource->trigger();
        QVERIFY(!form.isSourceOpen());
        // Closing the source keeps the target and leaves the model with no rows at all, not one
        // empty row.
        QVERIFY(form.target());
        QCOMPARE(form.model()->rowCount(), 0);
        form.runImport();
        // With no source, runImport stops at the no-data prompt.
        QCOMPARE(prompts->lastText(), QStringLiteral("当前无数据，导入前请先打开一个数据源。"));
    }
};

// QTEST_MAIN supplies main() with a QApplication for the widgets; the .moc include is needed
// because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestImportForm)
#include "tst_importform.moc"
