/*
 * Implements the base list window: it builds the menu bar, tool bar, grid and status bar, wires
 * the shared actions and keeps the record count in step with the dataset's signals. Every reopen
 * goes through refresh(), which closes the dataset, lets the grid start reading its totals ahead,
 * and opens the dataset again; ApplyWhere, Show all and the database query all lead there. The
 * multi-row delete runs in one transaction on the dataset's connection and asks the virtual
 * CanDeleteRecord about each row before DoDeleteRecord removes it. done() cancels a pending edit
 * and closes the dataset however the dialog ends.
 */
#include "core/ui/FatherForm.h"

#include "core/AppPaths.h"
#include "core/ConfigManager.h"
#include "core/Connection.h"
#include "core/DataModule.h"
#include "core/Dataset.h"
#include "core/ProgressService.h"
#include "core/Prompts.h"
#include "core/RecordChanges.h"
#include "core/SQLBuilder.h"
#include "core/ui/ActionTags.h"
#include "core/ui/DataGrid.h"
#include "core/ui/DesktopTools.h"
#include "core/ui/GridOutputForm.h"
#include "core/ui/QLDBFilterForm.h"
#include "core/ui/ToolBarMnemonics.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace dedizo {

namespace {
// One handler shared by every window; until the main window registers it, About does nothing.
std::function<void(QWidget*)>& aboutHandler()
{
    static std::function<void(QWidget*)> h;
    return h;
}

// Maps column types to the kinds the query dialog knows; any type not listed is treated as text.
FilterFieldType filterTypeOf(ColumnType t)
{
    switch (t) {
    case ColumnType::Key:
    case ColumnType::Int:
    case ColumnType::Small:
    case ColumnType::Money:
        return FilterFieldType::Number;
    case ColumnType::Bool:
        return FilterFieldType::Boolean;
    case ColumnType::DateTime:
        return FilterFieldType::Date;
    case ColumnType::Blob:
        return FilterFieldType::Blob;
    default:
        return FilterFieldType::Text;
    }
}
} // namespace

void FatherForm::setAboutHandler(std::function<void(QWidget*)> handler)
{
    aboutHandler() = std::move(handler);
}

FatherForm::FatherForm(Dataset* dataset, QWidget* parent)
    : QDialog(parent), m_dataset(dataset), m_grid(new DataGrid(dataset, this)), m_countLabel(new QLabel(this))
{
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    setSizeGripEnabled(true);
    resize(1000, 640);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    MnuMain = new QMenuBar(this);
    layout->setMenuBar(MnuMain);
    TBarMain = new QToolBar(this);
    TBarMain->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    enableToolBarMnemonics(TBarMain);
    layout->addWidget(TBarMain);
    layout->addWidget(m_grid, 1);
    SBarMain = new QStatusBar(this);
    SBarMain->addWidget(m_countLabel);
    layout->addWidget(SBarMain);
    // Multi-select without check boxes, so DeleteSelectedRecords can act on several rows.
    m_grid->setMultiSelect(true);
    createActions();

    connect(m_grid, &DataGrid::activatedRow, this, [this](int) { runEdit(); });
    // Every change that can alter the count or the current row rewrites the status text.
    for (auto signal : {&Dataset::opened, &Dataset::closed})
        connect(m_dataset, signal, this, &FatherForm::updateRecordCount);
    connect(m_dataset, &Dataset::rowInserted, this, &FatherForm::updateRecordCount);
    connect(m_dataset, &Dataset::rowRemoved, this, &FatherForm::updateRecordCount);
    connect(m_dataset, &Dataset::currentRowChanged, this, &FatherForm::updateRecordCount);
    updateRecordCount();
    announceSavedRecords(*m_dataset);
    followRecordChanges(*m_dataset);

    // Only the Help menu is hidden; its actions stay on the window through addAction, so their
    // shortcuts still work.
    if (QFileInfo::exists(AppPaths::configFile()) && ConfigManager(AppPaths::configFile()).isOEM())
        MnuHelp->menuAction()->setVisible(false);
}

FatherForm::FatherForm(std::unique_ptr<Dataset> dataset, QWidget* parent) : FatherForm(dataset.get(), parent)
{
    // A child made after the grid: deleted after it.
    dataset.release()->setParent(this);
}

FatherForm::~FatherForm() = default;

void FatherForm::createActions()
{
    // Each action is added to the window itself, so its shortcut works even when it is on no menu
    // or tool bar; the tag carries the action's rights.
    auto make = [this](const QString& text, const QKeySequence& shortcut = {}, int tag = TagNone) {
        auto* a = new QAction(text, this);
        if (!shortcut.isEmpty())
            a->setShortcut(shortcut);
        setActionTag(a, tag);
        addAction(a);
        return a;
    };
    SystemExit = make(QStringLiteral("关闭(&C)"), QKeySequence(Qt::ALT | Qt::Key_F4));
    ToolsCalc = make(QStringLiteral("计算器(&C)"), QKeySequence(Qt::CTRL | Qt::Key_F11));
    ToolsNote = make(QStringLiteral("记事本(&N)"), QKeySequence(Qt::CTRL | Qt::Key_F12));
    HelpBook = make(QStringLiteral("用户手册"), QKeySequence(Qt::Key_F1));
    HelpURL = make(QStringLiteral("公司网站(&W)"), QKeySequence(Qt::CTRL | Qt::Key_W));
    HelpAbout = make(QStringLiteral("关于(&A)..."), QKeySequence(Qt::CTRL | Qt::Key_A));
    ActionPrint = make(QStringLiteral("打印(&P)"), {}, TagPrint);
    ActionExport = make(QStringLiteral("导出(&E)"), {}, TagPrint);
    ActionCustomColumns = make(QStringLiteral("自定义列"));
    ActionShowAll = make(QStringLiteral("显示全部"));
    ActionRefresh = make(QStringLiteral("刷新(&R)"));
    // Refresh with locate, the column filter and Show SQL are on no menu or tool bar here; they
    // can be reached by their shortcuts (Ctrl+Shift+F1 for Show SQL) or once a derived window
    // places them.
    ActionRefreshWithLocate = make(QStringLiteral("刷新(&R)"));
    ActionShowFilter = make(QStringLiteral("查询(&F)"));
    ActionShowDBFilter = make(QStringLiteral("查询(&F)"));
    ActionShowSQL = make(QString(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F1));

    MnuSystem = MnuMain->addMenu(QStringLiteral("系统(&S)"));
    MnuSystem->addAction(SystemExit);
    MnuTools = MnuMain->addMenu(QStringLiteral("工具(&T)"));
    MnuTools->addAction(ToolsCalc);
    MnuTools->addAction(ToolsNote);
    MnuHelp = MnuMain->addMenu(QStringLiteral("帮助(&H)"));
    MnuHelp->addAction(HelpBook);
    MnuHelp->addAction(HelpURL);
    MnuHelp->addSeparator();
    MnuHelp->addAction(HelpAbout);

    for (QAction* a : {ActionRefresh, ActionShowDBFilter, ActionShowAll, ActionExport, ActionPrint,
                       ActionCustomColumns, SystemExit})
        TBarMain->addAction(a);
    // addToolAction inserts in front of this action, so a derived window's actions come before the
    // base ones.
    m_firstBaseToolAction = ActionRefresh;

    // Close rejects the dialog, so done() still cancels any edit and closes the dataset.
    connect(SystemExit, &QAction::triggered, this, &QDialog::reject);
    connect(ToolsCalc, &QAction::triggered, this, [] { runCalculator(); });
    connect(ToolsNote, &QAction::triggered, this, [] { runTextEditor(); });
    connect(HelpBook, &QAction::triggered, this, [] { ShowHelp(); });
    connect(HelpURL, &QAction::triggered, this, [] { openSupplierSite(); });
    connect(HelpAbout, &QAction::triggered, this, [this] {
        if (aboutHandler())
            aboutHandler()(this);
    });
    connect(ActionExport, &QAction::triggered, this,
            [this] { GridOutputForm::exportView(m_grid->view(), this); });
    connect(ActionCustomColumns, &QAction::triggered, m_grid, &DataGrid::showColumnChooser);
    // An empty condition removes only the user condition; the fixed one stays.
    connect(ActionShowAll, &QAction::triggered, this, [this] { ApplyWhere(QString()); });
    connect(ActionRefresh, &QAction::triggered, this, &FatherForm::refresh);
    connect(ActionRefreshWithLocate, &QAction::triggered, this, &FatherForm::refreshWithLocate);
    connect(ActionShowFilter, &QAction::triggered, this, &FatherForm::showColumnFilter);
    connect(ActionShowDBFilter, &QAction::triggered, this, &FatherForm::showDBFilter);
    connect(ActionShowSQL, &QAction::triggered, this, [this] { ShowInfo(m_dataset->sqlText()); });
}

void FatherForm::addToolAction(QAction* action)
{
    // Avoids adding an action the window already holds, such as one made by createActions.
    if (!actions().contains(action))
        addAction(action);
    TBarMain->insertAction(m_firstBaseToolAction, action);
}

QString FatherForm::recordCountText() const
{
    // A closed dataset shows 0 rather than asking it for a count.
    return QStringLiteral("共有记录：%1 条").arg(m_dataset->isOpen() ? m_dataset->recordCount() : 0);
}

void FatherForm::updateRecordCount()
{
    m_countLabel->setText(recordCountText());
}

void FatherForm::runEdit()
{
    // Double click or Enter does nothing unless an edit action is set, enabled and visible and the
    // dataset is open with rows.
    if (m_actionEdit && m_actionEdit->isEnabled() && m_actionEdit->isVisible() && m_dataset->isOpen() &&
        !m_dataset->isEmpty())
        m_actionEdit->trigger();
}

void FatherForm::ApplyWhere(const QString& condition)
{
    // The column filters are cleared without a reopen, so the single reopen in refresh() shows
    // only the new condition.
    m_grid->clearFilter();
    SQLBuilder::Where(m_dataset->sql(), condition.trimmed());
    refresh();
}

void FatherForm::refresh()
{
    // The wait cursor is restored on both paths; an exception is passed on after the cursor is
    // restored.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        m_dataset->close();
        // Must come between close and open, so the grid sees the statement as it will be opened
        // and can start the totals beside the first rows.
        m_grid->readFooterAhead();
        m_dataset->open();
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
}

void FatherForm::refreshWithLocate()
{
    // The current row's first-column value is remembered so the same row can be found and selected
    // again after the reopen; if that row is gone, nothing is selected.
    QVariant first;
    if (m_dataset->isOpen() && !m_dataset->isEmpty() && m_dataset->currentRow() >= 0)
        first = m_dataset->value(m_dataset->currentRow(), 0);
    refresh();
    if (first.isValid() && m_dataset->fieldCount() > 0) {
        if (m_dataset->locate(m_dataset->field(0).name, first))
            m_grid->view()->selectRow(m_dataset->currentRow());
    }
}

void FatherForm::showDBFilter()
{
    QLDBFilterDialog& dialog = QLDBFilterDialog::shared();
    QList<FilterField> fields;
    QStringList names;
    for (int i = 0; i < m_dataset->fieldCount(); ++i) {
        const DatasetField& f = m_dataset->field(i);
        // Fields without an SQL name cannot appear in a condition and are skipped.
        if (f.sqlName.isEmpty())
            continue;
        // Conditions name a column two joined tables share by its qualified name.
        fields.append({f.sqlName, f.label.isEmpty() ? f.name : f.label, filterTypeOf(f.type)});
        // Hidden and dotted fields can still be used in conditions but are left out of the default
        // field list, which is joined with ';'.
        if (!f.hidden && !f.name.contains(QLatin1Char('.')))
            names << f.sqlName;
    }
    dialog.setDataSetFields(fields);
    // The dialog is shared between windows, so the previous window's conditions are cleared first.
    dialog.clearConditions();
    dialog.setFilterFields(names.join(QLatin1Char(';')));
    if (dialog.Execute(this))
        ApplyWhere(dialog.GetFilter());
}

void FatherForm::showColumnFilter()
{
    // The grid's own filter: the value list of the current column's header.
    const QModelIndex current = m_grid->view()->currentIndex();
    // With no current cell, the first column's menu is offered.
    const int column = current.isValid() ? current.column() : 0;
    QHeaderView* header = m_grid->view()->horizontalHeader();
    // Emits the header's own context-menu signal at a point 4 pixels inside the section, so the
    // grid opens that column's value list as if it had been right-clicked there.
    Q_EMIT header->customContextMenuRequested(QPoint(header->sectionViewportPosition(column) + 4, 4));
}

int FatherForm::currentKey() const
{
    // The key is the first column read as an int; a value that is not a number gives 0, as does a
    // dataset with no fields.
    return m_dataset->fieldCount() > 0 ? m_dataset->value(m_dataset->currentRow(), 0).toInt() : 0;
}

bool FatherForm::CanDeleteRecord(int)
{
    return true;
}

void FatherForm::DoDeleteRecord(int)
{
    m_dataset->remove();
}

void FatherForm::DeleteSelectedRecords()
{
    const QList<int> rows = m_grid->selectedRows();
    // Nothing is asked or started when no row is selected.
    if (rows.isEmpty()) {
        ShowInfo(QStringLiteral("未选中任何记录。"));
        return;
    }
    if (!Confirm(QStringLiteral("即将删除 %1 条记录，确定吗？").arg(rows.size())))
        return;
    ProgressService& progress = progressService();
    progress.setTitle(QStringLiteral("正在删除记录..."));
    progress.setMax(int(rows.size()));
    progress.Start();
    m_grid->view()->setUpdatesEnabled(false);
    // Counts rows the derived window refused, to report after the loop.
    int refused = 0;
    Connection& connection = m_dataset->connection();
    try {
        inTransaction(connection, [&] {
            // Last row first, so the rows still to come keep their places.
            for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
                // A stop ends the loop normally, so inTransaction sees no error for the rows
                // already handled.
                if (progress.IsStoped())
                    break;
                // Makes the row current, because DoDeleteRecord works on the current row (the base
                // removes it).
                m_dataset->setCurrentRow(*it);
                const int key = currentKey();
                if (CanDeleteRecord(key))
                    DoDeleteRecord(key);
                else
                    ++refused;
                progress.StepIt();
            }
        });
    } catch (...) {
        // The grid is shown again and the progress closed before the reopen, so the user sees the
        // rows as the rolled-back database holds them.
        m_grid->view()->setUpdatesEnabled(true);
        if (progress.isShown())
            progress.stop();
        refresh(); // rows removed from the list before the rollback come back
        throw;
    }
    // The selected rows are gone, so the selection is cleared.
    m_grid->view()->clearSelection();
    m_grid->view()->setUpdatesEnabled(true);
    updateRecordCount();
    if (refused > 0)
        ShowInfo(QStringLiteral("%1 条记录因存在未归还借阅记录而无法删除。").arg(refused));
}

void FatherForm::showEvent(QShowEvent* event)
{
    // Hidden each time the window is shown.
    ActionPrint->setVisible(false);
    QDialog::showEvent(event);
}

void FatherForm::closeEvent(QCloseEvent* event)
{
    QDialog::closeEvent(event);
}

void FatherForm::done(int result)
{
    // A pending edit is dropped before closing, so unsaved changes are discarded whichever way the
    // dialog ends.
    if (m_dataset->isEditing())
        m_dataset->cancel();
    m_dataset->close();
    QDialog::done(result);
}

} // namespace dedizo
