/*
 * Maintains dictionary items in Items_tab, with a list of dictionary categories beside the grid. A
 * list row's index is the category number: choosing row n reopens the dataset with ItemCate = n as
 * its fixed condition. New items get that number. Add and modify put the dataset into insert or
 * edit state, runEditor opens an ItemEditForm, and any edit the editor leaves open is cancelled.
 * Items are saved through SaveDictionaryItem rather than a plain post.
 */
#include "catalogue/refdata/ui/DataDictForm.h"

#include "catalogue/refdata/DataDictionary.h"
#include "core/Dataset.h"
#include "core/Prompts.h"
#include "core/RecordDatasets.h"
#include "core/SQLBuilder.h"
#include "core/ui/ActionTags.h"
#include "core/ui/DataGrid.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

namespace dedizo {

DataDictForm::DataDictForm(QWidget* parent) : FatherForm(newDataset(setUpDataItems), parent)
{
    setWindowTitle(QStringLiteral("数据字典维护"));
    resize(760, 520);

    auto* left = new QWidget(this);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(4, 4, 0, 4);
    leftLayout->addWidget(new QLabel(QStringLiteral("字典类别"), left));
    LstCategories = new QListWidget(left);
    // Rows follow dataDictCates() order, and a row's index is what ItemCate stores, so that order
    // must match the stored numbers.
    for (const DataDictCate& cate : dataDictCates())
        LstCategories->addItem(cate.Title);
    leftLayout->addWidget(LstCategories);

    auto* outer = qobject_cast<QVBoxLayout*>(layout());
    const int at = outer->indexOf(grid());
    outer->removeWidget(grid());
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(left);
    splitter->addWidget(grid());
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({170, 560});
    outer->insertWidget(at, splitter, 1);

    ItemsAdd = new QAction(QStringLiteral("新增(&A)"), this);
    ItemsMod = new QAction(QStringLiteral("修改(&M)"), this);
    ItemsDel = new QAction(QStringLiteral("删除(&D)"), this);
    for (QAction* a : {ItemsAdd, ItemsMod, ItemsDel}) {
        setActionTag(a, TagOperate);
        addToolAction(a);
    }
    setEditAction(ItemsMod);
    connect(ItemsAdd, &QAction::triggered, this, &DataDictForm::addItem);
    connect(ItemsMod, &QAction::triggered, this, &DataDictForm::modifyItem);
    connect(ItemsDel, &QAction::triggered, this, &DataDictForm::deleteItem);
    connect(LstCategories, &QListWidget::currentRowChanged, this, &DataDictForm::openItems);

    // The list starts with no current row, so setting row 0 fires currentRowChanged and openItems
    // loads the first category. With no categories nothing is selected and the grid is never given
    // its query.
    LstCategories->setCurrentRow(0);
}

int DataDictForm::currentCategory() const
{
    return LstCategories->currentRow();
}

void DataDictForm::selectCategory(int itemCate)
{
    // This goes through the same signal, so it also reloads the items.
    LstCategories->setCurrentRow(itemCate);
}

void DataDictForm::openItems()
{
    Dataset* items = GetDataSet();
    const int cate = currentCategory();
    // The category is the fixed condition, so the list's own filters keep to it.
    items->setSql(SQLBuilder::SQL(QStringLiteral("SELECT * FROM Items_tab"), QString(),
                                  QStringLiteral("ItemCode"),
                                  cate >= 0 ? QStringLiteral("ItemCate = %1").arg(cate) : QString()));
    // An empty filter drops any condition left from the previous category.
    ApplyWhere(QString());
}

void DataDictForm::runEditor()
{
    Dataset* items = GetDataSet();
    RecordEditForm::open(
        QStringLiteral("TItemEditForm"), QStringLiteral("项目修改"),
        [items](QWidget* p) { return new ItemEditForm(items, p); }, this);
    // Closing with cancel leaves the row in insert or edit state; cancelling it discards an
    // unsaved append, including one started by "save and add new".
    if (items->isEditing())
        items->cancel();
}

void DataDictForm::addItem()
{
    const int cate = currentCategory();
    if (cate < 0) {
        // Without a category a new item could not get its ItemCate, so nothing is appended.
        ShowInfo(Caption::info(), QStringLiteral("请先选择字典类别，再执行该功能。"));
        return;
    }
    Dataset* items = GetDataSet();
    items->append();
    items->setValue(QStringLiteral("ItemCate"), cate);
    runEditor();
}

void DataDictForm::modifyItem()
{
    Dataset* items = GetDataSet();
    if (!items->isOpen() || items->isEmpty())
        return;
    items->edit();
    runEditor();
}

void DataDictForm::deleteItem()
{
    Dataset* items = GetDataSet();
    if (!items->isOpen() || items->isEmpty())
        return;
    if (Confirm(Caption::question(), QStringLiteral("确定要删除此条记录吗?")))
        items->remove();
}

ItemEditForm::ItemEditForm(Dataset* items, QWidget* parent)
    : RecordEditForm(items, QStringLiteral("项目修改"), parent)
{
    // ItemCode accepts only whole numbers from -32768 to 32767, and empty stores no value.
    addNumberEdit(QStringLiteral("ItemCode"), -32768, 32767);
    addTextEdit(QStringLiteral("ItemName"), 40);
}

void ItemEditForm::postRecord()
{
    // Posting goes through SaveDictionaryItem instead of the base editor's plain post.
    SaveDictionaryItem(*dataset());
}

} // namespace dedizo
