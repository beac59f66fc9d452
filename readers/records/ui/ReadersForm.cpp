/*
 * Builds the readers maintenance window on top of FatherForm, with a tree of reader groups above a
 * photo box on the left and the base grid on the right, plus the add, change and delete actions
 * and a management menu. Picking a tree node hands that node's stored condition to ApplyWhere.
 * Each change of the dataset's current row, and its closing, redraws the photo. The constructor
 * reads the import and card-printing handlers once, so setToolHandler must run before a form is
 * built for an entry to be enabled. Adding or changing a reader puts the shared dataset into
 * insert or edit state and then opens the editor window on it.
 */
#include "readers/records/ui/ReadersForm.h"

#include "catalogue/generators/BatchGenerator.h"
#include "catalogue/generators/InputCodeGenerators.h"
#include "core/Dataset.h"
#include "core/QueryTexts.h"
#include "core/RecordDatasets.h"
#include "core/ui/ActionTags.h"
#include "core/ui/DataGrid.h"
#include "core/ui/FunctionWindows.h"
#include "core/ui/ToolHandlers.h"
#include "readers/pictures/PicManager.h"
#include "readers/pictures/ui/PictureBox.h"
#include "readers/records/ui/CardStoreForm.h"
#include "readers/records/ui/ReaderBatchEditorForm.h"
#include "readers/records/ui/ReaderSyncForm.h"
#include "readers/records/ui/ReadersEditForm.h"

#include <QHash>
#include <QMenu>
#include <QSplitter>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace dedizo {

namespace {

// Item data role for a tree node's filter condition; roles from Qt::UserRole upward are free for
// application data, so Qt's own display roles are left alone.
constexpr int ConditionRole = Qt::UserRole + 1;

// Recursively copies node's children, depth first, under parent, each with its text in column 0
// and its condition under ConditionRole; parent itself is not created here, so the caller makes
// the root item.
void addNodes(QTreeWidgetItem* parent, const ReaderTreeNode& node)
{
    for (const ReaderTreeNode& child : node.children) {
        auto* item = new QTreeWidgetItem(parent, {child.text});
        item->setData(0, ConditionRole, child.condition);
        addNodes(item, child);
    }
}

// Opens a window of this list through the function-window routine (no key
// of its own: no rights row applies; the opening and closing are logged).
int openUnkeyed(const QString& className, const QString& caption, std::function<QDialog*(QWidget*)> create,
                QWidget* parent)
{
    FunctionWindow w;
    w.key = -1;
    w.className = className;
    w.caption = caption;
    // The window routine's factory also receives a string; these windows need only their parent,
    // so it is dropped.
    w.create = [create](QWidget* p, const QString&) { return create(p); };
    return OpenFunctionWindow(w, QString(), parent);
}

} // namespace

void ReadersForm::setToolHandler(Tool tool, std::function<void(FatherForm*)> handler)
{
    // Stores the handler in the table ToolHandlers keeps per Tool; forms built later pick it up,
    // while an open form keeps the copy its constructor captured.
    ToolHandlers<Tool, std::function<void(FatherForm*)>>::set(tool, std::move(handler));
}

ReadersForm::ReadersForm(QWidget* parent) : FatherForm(newDataset(setUpReaders), parent)
{
    setWindowTitle(QStringLiteral("读者信息维护"));
    resize(1100, 660);

    TVReaders = new QTreeWidget(this);
    TVReaders->setHeaderHidden(true);
    // The base layout is taken to be a vertical box holding the grid; the grid is lifted out at
    // its index and the splitter goes back in at that same index with stretch 1, so widgets above
    // and below the grid keep their places.
    auto* outer = qobject_cast<QVBoxLayout*>(layout());
    const int at = outer->indexOf(grid());
    outer->removeWidget(grid());
    ImgPhoto = new PictureBox(this);
    ImgPhoto->setMinimumHeight(180);
    auto* left = new QSplitter(Qt::Vertical, this);
    left->addWidget(TVReaders);
    left->addWidget(ImgPhoto);
    left->setStretchFactor(0, 1);
    // Starting heights in pixels; stretch factor 1 on the tree gives it any extra height ahead of
    // the photo.
    left->setSizes({400, 200});
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(left);
    splitter->addWidget(grid());
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({220, 880});
    outer->insertWidget(at, splitter, 1);

    ReadersAdd = new QAction(QStringLiteral("新增(&A)"), this);
    ReadersMod = new QAction(QStringLiteral("修改(&M)"), this);
    ReadersDel = new QAction(QStringLiteral("删除(&D)"), this);
    for (QAction* a : {ReadersAdd, ReadersMod, ReadersDel}) {
        setActionTag(a, TagOperate);
        addToolAction(a);
    }
    setEditAction(ReadersMod);
    connect(ReadersAdd, &QAction::triggered, this, &ReadersForm::addReader);
    connect(ReadersMod, &QAction::triggered, this, &ReadersForm::modifyReader);
    connect(ReadersDel, &QAction::triggered, this, &ReadersForm::deleteReaders);

    MnuManage = new QMenu(this);
    ReadersImportExcel = MnuManage->addAction(QStringLiteral("从 Excel 导入读者信息..."));
    ReadersImportAccess = MnuManage->addAction(QStringLiteral("从 Access 导入读者信息..."));
    ReadersImportOther = MnuManage->addAction(QStringLiteral("从其它数据源导入读者信息..."));
    MnuManage->addSeparator();
    ReadersGenInputCode = MnuManage->addAction(QStringLiteral("生成读者姓名输入码..."));
    MnuManage->addSeparator();
    ReaderSync = MnuManage->addAction(QStringLiteral("读者信息同步"));
    MnuManage->addSeparator();
    ReaderBatchEditor = MnuManage->addAction(QStringLiteral("读者信息批量修改"));
    for (QAction* a : {ReadersImportExcel, ReadersImportAccess, ReadersImportOther, ReaderSync})
        setActionTag(a, TagOperate);

    ReaderCardPrinting = new QAction(QStringLiteral("证卡打印"), this);
    setActionTag(ReaderCardPrinting, TagPrint);
    const QList<QPair<QAction*, Tool>> tools{{ReadersImportExcel, Tool::ImportExcel},
                                             {ReadersImportAccess, Tool::ImportAccess},
                                             {ReadersImportOther, Tool::ImportOther},
                                             {ReaderCardPrinting, Tool::CardPrinting}};
    // Each entry is enabled only when its handler exists; triggering calls the handler with this
    // form, then refreshes the list keeping the current row, except for card printing.
    for (const auto& [action, tool] : tools) {
        const auto handler = ToolHandlers<Tool, std::function<void(FatherForm*)>>::get(tool);
        action->setEnabled(bool(handler));
        if (handler)
            connect(action, &QAction::triggered, this, [this, handler, tool = tool] {
                handler(this);
                if (tool != Tool::CardPrinting)
                    ActionRefreshWithLocate->trigger();
            });
    }
    // The generator asks first and reopens the list itself.
    connect(ReadersGenInputCode, &QAction::triggered, this,
            [] { BatchGenerator::Show<ReaderInputCodeGenerator>(); });
    connect(ReaderSync, &QAction::triggered, this, [this] {
        // Shown modally without a log entry; the list reads the readers again afterwards.
        ReaderSyncForm form(this);
        form.exec();
        reopenReaders();
    });
    // The batch editor opens through openUnkeyed, and the readers are read again once that call
    // returns.
    connect(ReaderBatchEditor, &QAction::triggered, this, [this] {
        openUnkeyed(
            QStringLiteral("TReaderBatchEditorForm"), QStringLiteral("读者信息批量修改"),
            [](QWidget* p) { return new ReaderBatchEditorForm(p); }, this);
        reopenReaders();
    });

    ReadersManage = new QAction(QStringLiteral("管理工具"), this);
    setActionTag(ReadersManage, TagOperate);
    ReadersManage->setMenu(MnuManage);
    addToolAction(ReadersManage);
    // The button Qt made for ReadersManage opens its menu at once on a click; ReadersManage has no
    // triggered slot of its own.
    if (auto* button = qobject_cast<QToolButton*>(TBarMain->widgetForAction(ReadersManage)))
        button->setPopupMode(QToolButton::InstantPopup);
    addToolAction(ReaderCardPrinting);

    // A text-less action added to the form itself rather than to the toolbar, so only its
    // Ctrl+Shift+F8 shortcut reaches it while this window is active.
    CardStore = new QAction(this);
    CardStore->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F8));
    addAction(CardStore);
    connect(CardStore, &QAction::triggered, this, [this] {
        openUnkeyed(
            QStringLiteral("TCardStoreForm"), QStringLiteral("卡库管理"),
            [](QWidget* p) { return new CardStoreForm(p); }, this);
    });

    connect(TVReaders, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { nodeSelected(item); });

    // The photo follows the current row and is cleared when the dataset closes, for example inside
    // reopenReaders.
    connect(GetDataSet(), &Dataset::currentRowChanged, this, &ReadersForm::showPhoto);
    connect(GetDataSet(), &Dataset::closed, this, &ReadersForm::showPhoto);

    // The SQL is set before ShowAll opens the list; buildTree then selects the root with signals
    // blocked, so the list starts unfiltered.
    GetDataSet()->setSql(ReadersSelect());
    ActionShowAll->trigger();
    buildTree();
}

void ReadersForm::buildTree()
{
    // Without the blocker, clear and setCurrentItem would emit currentItemChanged and reapply a
    // filter in the middle of the rebuild.
    const QSignalBlocker block(TVReaders);
    TVReaders->clear();
    const ReaderTreeNode root = BuildReaderTree();
    auto* rootItem = new QTreeWidgetItem(TVReaders, {root.text});
    addNodes(rootItem, root);
    rootItem->setExpanded(true);
    TVReaders->setCurrentItem(rootItem);
}

void ReadersForm::nodeSelected(QTreeWidgetItem* item)
{
    // Both a null item and the root, which buildTree never gives a condition, yield an empty
    // string, i.e. no node filter.
    ApplyWhere(item ? item->data(0, ConditionRole).toString() : QString());
}

void ReadersForm::showPhoto()
{
    Dataset* readers = GetDataSet();
    // A photo is shown only for a browsed current row of an open, non-empty list; in insert or
    // edit state the box gets an empty image.
    const bool onRow = readers->isOpen() && readers->currentRow() >= 0 && !readers->isEmpty() &&
                       readers->state() == Dataset::State::Browse;
    ImgPhoto->setImage(onRow ? PicManager::storedPicture(QStringLiteral("Reader"),
                                                         readers->value(QStringLiteral("ReaderID")).toInt())
                             : QImage());
}

void ReadersForm::reopenReaders()
{
    // Closing and reopening runs the reader query again, so rows changed by another window are
    // read afresh.
    GetDataSet()->close();
    GetDataSet()->open();
}

// The editor works on the shared dataset row that addReader or modifyReader has just put into
// insert or edit state. Once the window returns, whatever it left unposted is cancelled, so the
// grid never stays in edit state.
void ReadersForm::runEditor()
{
    Dataset* readers = GetDataSet();
    openUnkeyed(
        QStringLiteral("TReadersEditForm"), QStringLiteral("读者信息修改"),
        [readers](QWidget* p) { return new ReadersEditForm(readers, p); }, this);
    if (readers->isEditing())
        readers->cancel();
}

void ReadersForm::addReader()
{
    GetDataSet()->append();
    runEditor();
}

void ReadersForm::modifyReader()
{
    Dataset* readers = GetDataSet();
    // Nothing to edit on a closed or empty list; addReader makes no such check.
    if (!readers->isOpen() || readers->isEmpty())
        return;
    readers->edit();
    runEditor();
}

void ReadersForm::deleteReaders()
{
    // CanDeleteRecord and DoDeleteRecord below are the per-key hooks this form overrides; the list
    // is then refreshed, keeping the current row.
    DeleteSelectedRecords();
    ActionRefreshWithLocate->trigger();
}

bool ReadersForm::CanDeleteRecord(int key)
{
    // A reader with any open loan is refused.
    return !ReaderHasOpenLoans(key);
}

void ReadersForm::DoDeleteRecord(int key)
{
    // Rows depending on the reader go first, then the base class removes the reader row itself.
    DeleteReaderDependents(key);
    FatherForm::DoDeleteRecord(key);
}

} // namespace dedizo
