/*
 * Builds the books maintenance window on a FatherForm over a books dataset. A splitter puts the
 * navigation tree left of the grid, with a quick search row above the grid. Toolbar actions and
 * two drop-down menus lead to the editor, the duplicate search, the copy list, MARC export,
 * merging, the batch generators and the import handlers kept through setToolHandler. Add and
 * modify both go through runEditor, which opens the editor on a separate dataset, then refreshes
 * the list and moves to the key posted last. The constructor reads the import handlers, so they
 * must be set before a form is built.
 */
#include "catalogue/books/ui/BooksForm.h"

#include "acquisition/marcexport/MarcExport.h"
#include "catalogue/books/BooksMaintenance.h"
#include "catalogue/books/DuplicateChecker.h"
#include "catalogue/books/ui/BookCopyListForm.h"
#include "catalogue/books/ui/BookPosSetupForm.h"
#include "catalogue/books/ui/BooksEditForm.h"
#include "catalogue/books/ui/DuplicateFieldsDialog.h"
#include "catalogue/generators/BatchGenerator.h"
#include "catalogue/generators/BookCodeGenerator.h"
#include "catalogue/generators/CopyGenerator.h"
#include "catalogue/generators/InputCodeGenerators.h"
#include "catalogue/generators/SQLGenerators.h"
#include "catalogue/refdata/ui/NavigationTreeWidget.h"
#include "core/DataModule.h"
#include "core/Dataset.h"
#include "core/DbUtils.h"
#include "core/ParManager.h"
#include "core/Prompts.h"
#include "core/QueryTexts.h"
#include "core/RecordDatasets.h"
#include "core/UserInfo.h"
#include "core/ui/ActionTags.h"
#include "core/ui/DataGrid.h"
#include "core/ui/FunctionWindows.h"
#include "core/ui/ToolHandlers.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSaveFile>
#include <QSplitter>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace dedizo {

void BooksForm::setToolHandler(Tool tool, std::function<void(QWidget*)> handler)
{
    // The handler is stored per Tool in a table shared by all forms. Only forms constructed after
    // this call see it; an existing form keeps the entry in the state its constructor gave it.
    ToolHandlers<Tool, std::function<void(QWidget*)>>::set(tool, std::move(handler));
}

// The grid and every list action work on the dataset that newDataset builds with setUpBooks.
BooksForm::BooksForm(QWidget* parent) : FatherForm(newDataset(setUpBooks), parent)
{
    setWindowTitle(QStringLiteral("书刊信息维护"));
    resize(1100, 640);

    // Tree on the left of the grid, quick search above it.
    TreeNav = new NavigationTreeWidget(this);
    // The grid is taken out of the base layout at its own index, so the splitter that replaces it
    // takes the same slot.
    auto* outer = qobject_cast<QVBoxLayout*>(layout());
    const int at = outer->indexOf(grid());
    outer->removeWidget(grid());
    auto* right = new QWidget(this);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    auto* search = new QHBoxLayout;
    search->setContentsMargins(4, 4, 4, 4);
    search->addWidget(new QLabel(QStringLiteral("快速查询:"), right));
    CboSearchField = new QComboBox(right);
    for (const QuickSearchField& f : QuickSearchFields())
        CboSearchField->addItem(f.caption, f.column);
    CboSearchField->setCurrentText(DefaultQuickSearchCaption());
    search->addWidget(CboSearchField);
    EditSearch = new QLineEdit(right);
    search->addWidget(EditSearch, 1);
    BtnSearch = new QPushButton(QStringLiteral("查询"), right);
    // The search row takes Enter through returnPressed below, so the button is kept from acting as
    // a default button.
    BtnSearch->setAutoDefault(false);
    search->addWidget(BtnSearch);
    rightLayout->addLayout(search);
    rightLayout->addWidget(grid(), 1);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(TreeNav);
    splitter->addWidget(right);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({240, 860});
    outer->insertWidget(at, splitter, 1);
    connect(BtnSearch, &QPushButton::clicked, this, &BooksForm::quickSearch);
    connect(EditSearch, &QLineEdit::returnPressed, this, &BooksForm::quickSearch);
    // Choosing a tree node filters the list by that node's condition.
    connect(TreeNav, &NavigationTreeWidget::nodeSelected, this,
            [this] { ApplyWhere(TreeNav->currentCondition()); });

    BooksAdd = new QAction(QStringLiteral("新增(&A)"), this);
    BooksAdd->setObjectName(QStringLiteral("BooksAdd"));
    BooksMod = new QAction(QStringLiteral("修改(&M)"), this);
    BooksDel = new QAction(QStringLiteral("删除(&D)"), this);
    for (QAction* a : {BooksAdd, BooksMod, BooksDel}) {
        setActionTag(a, TagOperate);
        addToolAction(a);
    }
    setEditAction(BooksMod);
    connect(BooksAdd, &QAction::triggered, this, &BooksForm::addBook);
    connect(BooksMod, &QAction::triggered, this, &BooksForm::modifyBook);
    connect(BooksDel, &QAction::triggered, this, &FatherForm::DeleteSelectedRecords);

    MnuFind = new QMenu(this);
    ShowLentBooks = MnuFind->addAction(QStringLiteral("显示已借出的书刊信息"));
    FindDuplicates = MnuFind->addAction(QStringLiteral("查找重复的书刊信息..."));
    MnuFind->addSeparator();
    MnuFind->addAction(ActionShowDBFilter);
    TBarMain->removeAction(ActionShowDBFilter); // offered in the drop-down instead
    ActionFind = new QAction(QStringLiteral("查询(&F)"), this);
    ActionFind->setMenu(MnuFind);
    addToolAction(ActionFind);
    connect(ShowLentBooks, &QAction::triggered, this, [this] { ApplyWhere(LentBooksCondition()); });
    connect(FindDuplicates, &QAction::triggered, this, &BooksForm::findDuplicateBooks);

    ActionCopyList = new QAction(QStringLiteral("复本列表"), this);
    addToolAction(ActionCopyList);
    connect(ActionCopyList, &QAction::triggered, this, &BooksForm::openCopyList);

    MnuManageTools = new QMenu(this);
    ImportFromExcel = MnuManageTools->addAction(QStringLiteral("从 Excel 导入书刊信息..."));
    ImportFromAccess = MnuManageTools->addAction(QStringLiteral("从 Access 导入书刊信息..."));
    ImportFromOther = MnuManageTools->addAction(QStringLiteral("从其它数据源导入书刊信息..."));
    ImportFromMarc = MnuManageTools->addAction(QStringLiteral("从 MARC 导入书刊信息..."));
    ExportMarc = MnuManageTools->addAction(QStringLiteral("导出当前列表的 MARC 记录..."));
    setActionTag(ExportMarc, TagPrint);
    connect(ExportMarc, &QAction::triggered, this, &BooksForm::exportMarcRecords);
    MnuManageTools->addSeparator();
    MergeBooks = MnuManageTools->addAction(QStringLiteral("合并书刊信息"));
    MnuManageTools->addSeparator();
    GenInputCode = MnuManageTools->addAction(QStringLiteral("生成书刊名称输入码..."));
    GenCateName = MnuManageTools->addAction(QStringLiteral("根据分类号生成分类名称..."));
    GenPublishPlace = MnuManageTools->addAction(QStringLiteral("根据出版单位生成出版地..."));
    MnuManageTools->addSeparator();
    BookPosSetup = MnuManageTools->addAction(QStringLiteral("书刊架位设置"));
    const QList<QPair<QAction*, Tool>> imports{{ImportFromExcel, Tool::ImportExcel},
                                               {ImportFromAccess, Tool::ImportAccess},
                                               {ImportFromOther, Tool::ImportOther},
                                               {ImportFromMarc, Tool::ImportMarc}};
    // Each import entry is enabled only when a handler is installed. The MARC entry is also hidden
    // without one. After a handler runs, the list is refreshed in place so imported titles show
    // up.
    for (const auto& [action, tool] : imports) {
        setActionTag(action, TagOperate);
        const auto handler = ToolHandlers<Tool, std::function<void(QWidget*)>>::get(tool);
        action->setEnabled(bool(handler));
        if (tool == Tool::ImportMarc) // offered only where MARC records can be read
            action->setVisible(bool(handler));
        if (handler)
            connect(action, &QAction::triggered, this, [this, handler] {
                handler(this);
                ActionRefreshWithLocate->trigger();
            });
    }
    ActionTools = new QAction(QStringLiteral("管理工具"), this);
    ActionTools->setMenu(MnuManageTools);
    setActionTag(ActionTools, TagOperate);
    addToolAction(ActionTools);
    // These two actions have no triggered slot of their own, so their toolbar buttons open the
    // menu on the first click.
    for (QAction* a : {ActionFind, ActionTools})
        if (auto* button = qobject_cast<QToolButton*>(TBarMain->widgetForAction(a)))
            button->setPopupMode(QToolButton::InstantPopup);
    connect(MergeBooks, &QAction::triggered, this, &BooksForm::mergeBooks);
    connect(GenInputCode, &QAction::triggered, this, [] { BatchGenerator::Show<BookInputCodeGenerator>(); });
    connect(GenCateName, &QAction::triggered, this, [] { BatchGenerator::Show<BookCateNameGenerator>(); });
    connect(GenPublishPlace, &QAction::triggered, this,
            [] { BatchGenerator::Show<BookPublishPlaceGenerator>(); });
    connect(BookPosSetup, &QAction::triggered, this, [this] {
        BookPosSetupForm form(this);
        form.exec();
    });

    GenCopies = new QAction(QStringLiteral("复本批量生成"), this);
    GenCopies->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F2));
    GenBookCodes = new QAction(QStringLiteral("批量生成索书号"), this);
    GenBookCodes->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F5));
    // These actions are added to the window, not to the toolbar, so they are reached only through
    // their shortcuts.
    for (QAction* a : {GenCopies, GenBookCodes}) {
        setActionTag(a, TagOperate);
        addAction(a);
    }
    connect(GenCopies, &QAction::triggered, this, [] { BatchGenerator::Show<CopyGenerator>(); });
    connect(GenBookCodes, &QAction::triggered, this, [] { BatchGenerator::Show<BookCodeGenerator>(); });

    // mergeBooks reads several rows through selectedRows, so the grid must allow multiple
    // selection.
    grid()->setMultiSelect(true, true);
    if (ParManager(mainConnection()).IsMaxBookManager())
        setWindowState(windowState() | Qt::WindowMaximized);
    GetDataSet()->setSql(BooksSelectInRoom());
    // The sums of the whole library are read beside the list's count and
    // first rows, on a connection of their own, and shown when read.
    grid()->setFooterReadAhead(true);
    grid()->addFooter(
        {QStringLiteral("TotalCount"), QStringLiteral("LoanCount"), QStringLiteral("RemainCount")});
    // This runs after setSql and the footers are set, so the first load uses both.
    ActionShowAll->trigger();
    // Where book rooms are used, the library-wide count columns are hidden from the grid.
    if (HasBookRoom())
        for (const char* f : {"TotalCount", "LoanCount", "RemainCount"})
            grid()->setColumnVisible(QString::fromLatin1(f), false);
}

void BooksForm::showEvent(QShowEvent* event)
{
    FatherForm::showEvent(event);
    // The flag makes the tree build only on the first show; later shows leave it as it is.
    if (!m_treeBuilt) {
        m_treeBuilt = true;
        TreeNav->build();
    }
}

void BooksForm::quickSearch()
{
    // The condition combines the chosen item's column with the typed text.
    ApplyWhere(QuickSearchCondition(CboSearchField->currentData().toString(), EditSearch->text()));
}

void BooksForm::runEditor(const QVariant& key)
{
    // The editor works on a dataset of its own: the title, or a new one.
    Dataset title;
    setUpBooks(title);
    // For a new title the condition "1 <> 1" matches no row. This opens an empty dataset that
    // append can start from.
    title.setSql(BooksSelect(key.isValid() ? QStringLiteral("BookID = ") + QString::number(key.toLongLong())
                                           : QStringLiteral("1 <> 1")));
    QVariant saved;
    // saved receives the key of each post. After the editor closes it is the last key saved, or
    // invalid if nothing was posted.
    connect(&title, &Dataset::posted, this, [&saved](const QVariant& k) { saved = k; });
    title.open();
    // A key whose row no longer exists also falls through to append, so the editor then starts a
    // new title.
    if (key.isValid() && !title.isEmpty())
        title.edit();
    else
        title.append();
    {
        FunctionWindow window;
        window.className = QStringLiteral("TBooksEditForm");
        window.caption = QStringLiteral("书刊信息修改");
        // The editor gets a pointer to the local title dataset, not the list's dataset.
        window.create = [&title](QWidget* p, const QString&) { return new BooksEditForm(&title, p); };
        OpenFunctionWindow(window, QString(), this);
    }
    // Whatever the editor left unsaved in insert or edit state is dropped here, before the local
    // dataset goes out of scope.
    if (title.isEditing())
        title.cancel();
    // The list comes back on the title saved last (a new one, or the one the
    // duplicate check moved to), else where it was.
    Dataset* books = GetDataSet();
    ActionRefreshWithLocate->trigger();
    // The refresh first keeps the list's own position; only a posted key moves the selection to
    // that title.
    if (saved.isValid() && books->locate(QStringLiteral("BookID"), saved))
        grid()->view()->selectRow(books->currentRow());
}

void BooksForm::addBook()
{
    runEditor(QVariant());
}

void BooksForm::modifyBook()
{
    Dataset* books = GetDataSet();
    // With no open list or no current row there is nothing to modify.
    if (!books->isOpen() || books->isEmpty())
        return;
    runEditor(books->value(QStringLiteral("BookID")));
}

bool BooksForm::CanDeleteRecord(int key)
{
    return CanDeleteBook(key);
}

void BooksForm::DoDeleteRecord(int key)
{
    // The title's dependants are removed before the base class deletes the title row itself.
    DeleteBookDependants(key);
    FatherForm::DoDeleteRecord(key);
}

void BooksForm::openCopyList()
{
    // The copies of the current title.
    Dataset* books = GetDataSet();
    QString title;
    // Without a current title, or with a null BookID, the copy list is opened with an empty
    // argument.
    if (books->isOpen() && books->currentRow() >= 0 && !books->value(QStringLiteral("BookID")).isNull())
        title = QString::number(books->value(QStringLiteral("BookID")).toLongLong());
    // If no window is registered under this class name, nothing opens.
    if (const FunctionWindow* w = FunctionWindows::byClassName(QStringLiteral("TBookCopyListForm")))
        OpenFunctionWindow(*w, title, this);
}

void BooksForm::exportMarcRecords()
{
    const QString file = prompts().saveFileName(
        QStringLiteral("导出 MARC 记录"),
        QStringLiteral(
            "CNMARC ISO 2709 (*.iso);;MARC 21 ISO 2709 (*.mrc);;MARCXML (*.xml);;文本格式 (*.txt)"),
        QStringLiteral("书目.iso"));
    if (file.isEmpty())
        return;
    Dataset* books = GetDataSet();
    // The request is derived from the chosen file name; the keys of the titles are added below.
    MarcExportRequest request = marcExportRequestForFile(file);
    const int key = books->fieldIndex(QStringLiteral("BookID"));
    // Only the BookID column is passed in; each row's key is appended in the list's order and the
    // callback returns true for every row.
    books->forEachRow(
        [&](const QVector<QVariant>& values) {
            request.titleKeys << values.at(key).toLongLong();
            return true;
        },
        {key});
    if (request.titleKeys.isEmpty()) {
        ShowInfo(Caption::info(), QStringLiteral("当前列表中没有书目，未导出。"));
        return;
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit. A failed or
    // thrown export therefore leaves any existing file as it was.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) {
        ShowError(QStringLiteral("无法写入文件：%1").arg(file));
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    MarcExportOutcome outcome;
    try {
        outcome = exportMarc(books->connection(), request, out);
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    if (!out.commit()) {
        ShowError(QStringLiteral("无法写入文件：%1").arg(file));
        return;
    }
    QString text = QStringLiteral("已导出 %1 条书目记录（%2 册）到 %3。")
                       .arg(outcome.records)
                       .arg(outcome.copies)
                       .arg(file);
    // Warnings are appended one per line under the summary.
    if (!outcome.warnings.isEmpty())
        text += QStringLiteral("\n") + outcome.warnings.join(QLatin1Char('\n'));
    ShowInfo(Caption::info(), text);
}

void BooksForm::findDuplicateBooks()
{
    Dataset* books = GetDataSet();
    QStringList chosen;
    const QStringList candidates = BookFieldList();
    // Execute returning false means the dialog was cancelled, so nothing is searched.
    if (!DuplicateFieldsDialog::Execute(books, candidates, chosen, this))
        return;
    if (chosen.isEmpty()) {
        ShowInfo(QStringLiteral("请设置重复记录判定条件。"));
        return;
    }
    // The window is disabled and the wait cursor shown for the search. Both are undone on the
    // exception path as well as at the end.
    setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QList<int> found;
    try {
        // The filter is cleared before FindDuplicateBooks runs on the books dataset.
        ApplyWhere(QString());
        found = FindDuplicateBooks(*books, chosen);
    } catch (...) {
        QApplication::restoreOverrideCursor();
        setEnabled(true);
        throw;
    }
    QStringList ids;
    for (int id : std::as_const(found))
        ids << QString::number(id);
    QList<DataGrid::SortColumn> order;
    for (const QString& f : std::as_const(chosen))
        order.append({f, Qt::AscendingOrder});
    // Sorting by the chosen fields puts duplicates next to each other. When nothing is found the
    // sort is cleared.
    grid()->setSortColumns(found.isEmpty() ? QList<DataGrid::SortColumn>{} : order);
    // For found ids 12 and 40 the filter is "BookID IN (12, 40)". With none found, "1<>1" empties
    // the list.
    ApplyWhere(found.isEmpty()
                   ? QStringLiteral("1<>1")
                   : QStringLiteral("BookID IN (") + ids.join(QStringLiteral(", ")) + QLatin1Char(')'));
    QApplication::restoreOverrideCursor();
    setEnabled(true);
    // The count is the filtered list's record count.
    ShowInfo(QStringLiteral("共查找到重复书刊信息：%1 条。").arg(books->recordCount()));
}

void BooksForm::mergeBooks()
{
    const QList<int> rows = grid()->selectedRows();
    if (rows.size() < 2) {
        ShowInfo(QStringLiteral(
            "必须选择两条或两条以上记录，才能进行书刊信息合并操作。在行头处拖动鼠标或按住 Ctrl "
            "或 Shift 键并点击行头处可选择多条记录。"));
        return;
    }
    // The count shown is the whole selection, which may include the current title.
    if (!Confirm(QStringLiteral("您选择了 %1 条书刊信息，确定要将其合并至当前记录吗？").arg(rows.size())))
        return;
    Dataset* books = GetDataSet();
    // The target is the current row, whether or not it is among the selected rows. Example:
    // selected ids 5, 8 and 9 with current id 8 give others {5, 9}.
    const int target = books->value(QStringLiteral("BookID")).toInt();
    const int idColumn = books->fieldIndex(QStringLiteral("BookID"));
    QList<int> others;
    for (int row : rows) {
        const int id = books->value(row, idColumn).toInt();
        if (id != target)
            others << id;
    }
    // Grid repaints are off while merging; restore turns them back on and resets the cursor on
    // both the normal and the exception path.
    grid()->view()->setUpdatesEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restore = [this] {
        QApplication::restoreOverrideCursor();
        grid()->view()->setUpdatesEnabled(true);
    };
    try {
        dedizo::MergeBooks(target, others);
        grid()->view()->clearSelection();
        // After the merge the query is reopened and the list moves back to the target title.
        ReopenQuery(*books);
        books->locate(QStringLiteral("BookID"), target);
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

} // namespace dedizo
