/*
 * Edits book categories as a class tree beside a grid over BookCate_tab. Selecting a class node
 * narrows the grid to the row with that BookCateID. Add, modify and delete work on the dataset
 * FatherForm holds, open a BookCateEditForm over it, and then copy the saved change into the tree
 * through NavigationTreeWidget's add, find, update and remove calls. An editor left in insert or
 * edit state is cancelled afterwards. Category codes are kept upper-case both while typing and
 * again on posting.
 */
#include "catalogue/refdata/ui/BookCateForm.h"

#include "catalogue/refdata/ClassTree.h"
#include "catalogue/refdata/ui/NavigationTreeWidget.h"
#include "core/Dataset.h"
#include "core/Prompts.h"
#include "core/RecordDatasets.h"
#include "core/SQLBuilder.h"
#include "core/ui/ActionTags.h"
#include "core/ui/DataGrid.h"

#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

namespace dedizo {

BookCateForm::BookCateForm(QWidget* parent) : FatherForm(newDataset(setUpBookCategories), parent)
{
    setWindowTitle(QStringLiteral("书刊类别设置"));
    resize(860, 560);

    TreeCate = new NavigationTreeWidget(this);
    grid()->view()->horizontalHeader()->setStretchLastSection(true);
    // The splitter takes the grid's old index in the outer layout, so widgets above and below keep
    // their order; stretch 1 lets it take the spare height.
    auto* outer = qobject_cast<QVBoxLayout*>(layout());
    const int at = outer->indexOf(grid());
    outer->removeWidget(grid());
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(TreeCate);
    splitter->addWidget(grid());
    splitter->setStretchFactor(1, 1);
    // The tree starts 300 wide and the grid 540, and stretch factor 1 on index 1 gives later width
    // changes to the grid.
    splitter->setSizes({300, 540});
    outer->insertWidget(at, splitter, 1);

    BookCateAdd = new QAction(QStringLiteral("新增(&A)"), this);
    BookCateMod = new QAction(QStringLiteral("修改(&M)"), this);
    BookCateDel = new QAction(QStringLiteral("删除(&D)"), this);
    for (QAction* a : {BookCateAdd, BookCateMod, BookCateDel}) {
        setActionTag(a, TagOperate);
        addToolAction(a);
    }
    setEditAction(BookCateMod);
    connect(BookCateAdd, &QAction::triggered, this, &BookCateForm::addClass);
    connect(BookCateMod, &QAction::triggered, this, &BookCateForm::modifyClass);
    connect(BookCateDel, &QAction::triggered, this, &BookCateForm::deleteClass);
    connect(TreeCate, &NavigationTreeWidget::nodeSelected, this, &BookCateForm::nodeSelected);

    GetDataSet()->setSql(SQLBuilder::SQL(QStringLiteral("SELECT * FROM BookCate_tab")));
    // Until a node is selected the grid is filtered to BookCateID 0.
    ApplyWhere(QStringLiteral("BookCateID = 0"));
    TreeCate->buildClassTree();
}

void BookCateForm::nodeSelected()
{
    const NavigationNode* node = TreeCate->currentNode();
    // Nodes without a class id leave the grid's filter as it was.
    if (!node || !node->classId)
        return;
    ApplyWhere(QStringLiteral("BookCateID = %1").arg(*node->classId));
}

void BookCateForm::addClass()
{
    // The parent of the new category is the tree's current item, not the grid row; with no class
    // node selected nothing is appended.
    QTreeWidgetItem* parentItem = TreeCate->currentItem();
    const NavigationNode* parentNode = NavigationTreeWidget::nodeOf(parentItem);
    if (!parentNode || !parentNode->classId) {
        ShowInfo(QStringLiteral("在添加之前请先选择父类别。"));
        return;
    }
    Dataset* classes = GetDataSet();
    classes->append();
    // The parent id is set before the editor opens, so it is posted with the row.
    classes->setValue(QStringLiteral("BookCateParentID"), *parentNode->classId);
    const int result = RecordEditForm::open(
        QStringLiteral("TBookCateEditForm"), QStringLiteral("书刊类别修改"),
        [classes](QWidget* p) { return new BookCateEditForm(classes, p); }, this);
    // On a save the editor is accepted and the row is no longer editing. The tree then gains a
    // child using the id the dataset holds after posting. Otherwise a row still in insert state is
    // cancelled, so no blank appended row stays behind.
    if (result == QDialog::Accepted && !classes->isEditing()) {
        QTreeWidgetItem* item = TreeCate->addClassChild(
            parentItem, classes->value(QStringLiteral("BookCateID")).toInt(),
            classes->text(QStringLiteral("BookCateCode")), classes->text(QStringLiteral("BookCateName")));
        // addClassChild returns null when parentItem carries no node, so only a real insertion
        // expands the parent.
        if (item)
            parentItem->setExpanded(true);
    } else if (classes->isEditing()) {
        classes->cancel();
    }
}

void BookCateForm::modifyClass()
{
    Dataset* classes = GetDataSet();
    if (!classes->isOpen() || classes->isEmpty())
        return;
    classes->edit();
    const int result = RecordEditForm::open(
        QStringLiteral("TBookCateEditForm"), QStringLiteral("书刊类别修改"),
        [classes](QWidget* p) { return new BookCateEditForm(classes, p); }, this);
    if (result == QDialog::Accepted && !classes->isEditing()) {
        // findClassItem tries the current item first and then searches the model by id.
        if (QTreeWidgetItem* item =
                TreeCate->findClassItem(classes->value(QStringLiteral("BookCateID")).toInt()))
            TreeCate->updateClassItem(item, classes->text(QStringLiteral("BookCateCode")),
                                      classes->text(QStringLiteral("BookCateName")));
    } else if (classes->isEditing()) {
        classes->cancel();
    }
}

void BookCateForm::deleteClass()
{
    Dataset* classes = GetDataSet();
    if (!classes->isOpen() || classes->isEmpty())
        return;
    const int id = classes->value(QStringLiteral("BookCateID")).toInt();
    // A class with children is refused, so neither the table nor the tree keeps subclasses whose
    // parent is gone.
    if (ClassHasSubclasses(id)) {
        ShowInfo(QStringLiteral("该类别已有子类不能删除，如要删除此类别请先删除其所有子类别。"));
        return;
    }
    if (!Confirm(QStringLiteral("确定要删除选中的记录吗？ ")))
        return;
    // The tree item is found by the id read before deletion, and it is dropped only after remove()
    // returns. If the delete throws, the tree is left as it was.
    QTreeWidgetItem* item = TreeCate->findClassItem(id);
    classes->remove();
    if (item)
        TreeCate->removeItem(item);
}

BookCateEditForm::BookCateEditForm(Dataset* classes, QWidget* parent)
    : RecordEditForm(classes, QStringLiteral("书刊类别修改"), parent)
{
    QLineEdit* code = addTextEdit(QStringLiteral("BookCateCode"), 20);
    // textEdited fires only for user edits, not for setText, so upper-casing here does not
    // re-trigger itself. The cursor is put back where it was.
    connect(code, &QLineEdit::textEdited, code, [code](const QString& text) {
        const QString upper = text.toUpper();
        if (upper != text) {
            const int pos = code->cursorPosition();
            code->setText(upper);
            code->setCursorPosition(pos);
        }
    });
    addTextEdit(QStringLiteral("BookCateName"), 100);
}

void BookCateEditForm::postRecord()
{
    Dataset* classes = dataset();
    const QString code = classes->text(QStringLiteral("BookCateCode"));
    // This covers codes that reached the field without textEdited, such as a value loaded from the
    // row.
    if (code != code.toUpper())
        classes->setValue(QStringLiteral("BookCateCode"), code.toUpper());
    classes->post();
}

} // namespace dedizo
