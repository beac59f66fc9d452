/*
 * Lists reader categories and lets the operator add, modify and delete them. It follows the same
 * pattern as the bylaw form: a dataset reopened on ReaderCateListSql, toolbar actions that append
 * or edit and then run a ReaderCateEditForm, and a cancel of anything left unsaved. Deleting also
 * refuses a category that ReaderCategoryInUse reports as in use.
 */
#include "circulation/categories/ui/ReaderCateForm.h"

#include "circulation/categories/ReaderCategories.h"
#include "core/Dataset.h"
#include "core/Prompts.h"
#include "core/RecordDatasets.h"
#include "core/ui/ActionTags.h"

#include <QAction>
#include <QLineEdit>

namespace dedizo {

ReaderCateForm::ReaderCateForm(QWidget* parent) : FatherForm(newDataset(setUpReaderCategories), parent)
{
    setWindowTitle(QStringLiteral("读者类别设置"));
    resize(820, 480);
    ReaderCateAdd = new QAction(QStringLiteral("新增(&A)"), this);
    ReaderCateMod = new QAction(QStringLiteral("修改(&M)"), this);
    ReaderCateDel = new QAction(QStringLiteral("删除(&D)"), this);
    for (QAction* a : {ReaderCateAdd, ReaderCateMod, ReaderCateDel}) {
        setActionTag(a, TagOperate);
        addToolAction(a);
    }
    setEditAction(ReaderCateMod);
    connect(ReaderCateAdd, &QAction::triggered, this, &ReaderCateForm::addCategory);
    connect(ReaderCateMod, &QAction::triggered, this, &ReaderCateForm::modifyCategory);
    connect(ReaderCateDel, &QAction::triggered, this, &ReaderCateForm::deleteCategory);

    Dataset* categories = GetDataSet();
    // Closed first so that the new SQL takes effect when the dataset is reopened.
    categories->close();
    categories->setSql(ReaderCateListSql());
    categories->open();
}

void ReaderCateForm::runEditor()
{
    Dataset* categories = GetDataSet();
    RecordEditForm::open(
        QStringLiteral("TReaderCateEditForm"), QStringLiteral("读者类别修改"),
        [categories](QWidget* p) { return new ReaderCateEditForm(categories, p); }, this);
    // A record still in append or edit state when open returns is cancelled, which discards the
    // unsaved input.
    if (categories->isEditing())
        categories->cancel();
}

void ReaderCateForm::addCategory()
{
    GetDataSet()->append();
    runEditor();
}

void ReaderCateForm::modifyCategory()
{
    Dataset* categories = GetDataSet();
    if (categories->isEmpty())
        return;
    categories->edit();
    runEditor();
}

void ReaderCateForm::deleteCategory()
{
    Dataset* categories = GetDataSet();
    if (categories->isEmpty())
        return;
    // The in-use check runs before the confirmation, so the operator is never asked to confirm a
    // delete that would be refused. The category is looked up by its ReaderCateID.
    if (ReaderCategoryInUse(categories->value(QStringLiteral("ReaderCateID")).toInt())) {
        ShowInfo(QStringLiteral("该读者类别正在使用中，不能删除。"));
        return;
    }
    if (Confirm(Caption::question(), QStringLiteral("确定要删除该读者类别吗？")))
        categories->remove();
}

ReaderCateEditForm::ReaderCateEditForm(Dataset* categories, QWidget* parent)
    : RecordEditForm(categories, QStringLiteral("读者类别修改"), parent)
{
    // The name is limited to 40 characters; the four limits below share one range of 0 to 32767.
    addTextEdit(QStringLiteral("ReaderCateName"), 40);
    // Small integers; a negative limit or period means nothing at the desk.
    for (const char* field : {"LimitBooksCount", "LimitDays", "ReLoanTimes", "ReLoanDays"})
        addNumberEdit(QLatin1String(field), 0, 32767);
    // The last day of its readers' cards, unless a reader has a date of its own.
    addTextEdit(QStringLiteral("ExpiryDate"), 10)->setPlaceholderText(QStringLiteral("不填则长期有效"));
}

} // namespace dedizo
