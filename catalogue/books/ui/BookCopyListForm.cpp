/*
 * Shows copies joined with their titles in a read-only grid, beside a navigation tree and above a
 * barcode range filter, either for one title or for all copies. The constructor moves the base
 * form's grid into a splitter with the tree, connects the filters to ApplyWhere and adds delete
 * and print actions; the tree is filled on the first show. Deletion goes through the base form's
 * DeleteSelectedRecords with the copy checks from BooksMaintenance, and printing goes through one
 * handler shared by every instance.
 */
#include "catalogue/books/ui/BookCopyListForm.h"

#include "catalogue/books/BooksMaintenance.h"
#include "catalogue/refdata/ClassTree.h"
#include "catalogue/refdata/ui/NavigationTreeWidget.h"
#include "core/Dataset.h"
#include "core/QueryTexts.h"
#include "core/RecordDatasets.h"
#include "core/UserInfo.h"
#include "core/ui/ActionTags.h"
#include "core/ui/DataGrid.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace dedizo {

namespace {
std::function<void(QWidget*, int)>& printHandler()
{
    // A single handler for every instance of the form; it receives the form and the kind, 0 for
    // barcodes and 1 for book labels.
    static std::function<void(QWidget*, int)> handler;
    return handler;
}
} // namespace

void BookCopyListForm::setPrintHandler(std::function<void(QWidget*, int)> handler)
{
    printHandler() = std::move(handler);
}

BookCopyListForm::BookCopyListForm(QWidget* parent, const QString& bookId)
    : FatherForm(newDataset(setUpReadOnly), parent)
{
    setWindowTitle(QStringLiteral("书刊复本列表"));
    resize(1100, 640);
    setWindowState(windowState() | Qt::WindowMaximized);

    TreeNav = new NavigationTreeWidget(this);
    auto* outer = qobject_cast<QVBoxLayout*>(layout());
    // The grid is taken out of the base layout and its position remembered, so the splitter
    // holding the tree and the grid takes its place.
    const int at = outer->indexOf(grid());
    outer->removeWidget(grid());
    auto* right = new QWidget(this);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    auto* range = new QHBoxLayout;
    range->setContentsMargins(4, 4, 4, 4);
    range->addWidget(new QLabel(QStringLiteral("起始条码:"), right));
    EditBarCodeBegin = new QLineEdit(right);
    range->addWidget(EditBarCodeBegin);
    range->addWidget(new QLabel(QStringLiteral("结束条码:"), right));
    EditBarCodeEnd = new QLineEdit(right);
    range->addWidget(EditBarCodeEnd);
    BtnQuery = new QPushButton(QStringLiteral("查询"), right);
    BtnQuery->setAutoDefault(false);
    range->addWidget(BtnQuery);
    range->addStretch(1);
    rightLayout->addLayout(range);
    rightLayout->addWidget(grid(), 1);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(TreeNav);
    splitter->addWidget(right);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({240, 860});
    outer->insertWidget(at, splitter, 1);
    // Return in the start field moves on to the end field, and Return in the end field runs the
    // query, so a range can be entered from the keyboard alone.
    connect(EditBarCodeBegin, &QLineEdit::returnPressed, EditBarCodeEnd, qOverload<>(&QWidget::setFocus));
    connect(EditBarCodeEnd, &QLineEdit::returnPressed, this, &BookCopyListForm::queryRange);
    connect(BtnQuery, &QPushButton::clicked, this, &BookCopyListForm::queryRange);
    connect(TreeNav, &NavigationTreeWidget::nodeSelected, this,
            [this] { ApplyWhere(TreeNav->currentCondition()); });

    CopiesDel = new QAction(QStringLiteral("删除(&D)"), this);
    setActionTag(CopiesDel, TagOperate);
    addToolAction(CopiesDel);
    connect(CopiesDel, &QAction::triggered, this, [this] {
        DeleteSelectedRecords();
        // Refreshes with locate after the delete so that the rows removed vanish from the grid.
        ActionRefreshWithLocate->trigger();
    });
    PrintBarCode = new QAction(QStringLiteral("条码打印"), this);
    PrintBookLabel = new QAction(QStringLiteral("书标打印"), this);
    int kind = 0;
    for (QAction* a : {PrintBarCode, PrintBookLabel}) {
        setActionTag(a, TagPrint);
        addToolAction(a);
        // Enabled according to whether a handler is set when the form is built; the handler is
        // checked again on trigger because it may be cleared later.
        a->setEnabled(bool(printHandler()));
        connect(a, &QAction::triggered, this, [this, kind] {
            if (printHandler())
                printHandler()(this, kind);
        });
        ++kind;
    }
    m_printSeparator = TBarMain->insertSeparator(PrintBarCode);

    grid()->setMultiSelect(true, true);
    grid()->addFooter({QStringLiteral("Price"), QStringLiteral("BookPrice")}, QStringLiteral("%.2f"));
    Dataset* copies = GetDataSet();
    QString condition;
    // An empty or non-numeric id gives no condition and shows every copy; otherwise only that
    // title's copies are shown.
    if (bool ok = false; bookId.toLongLong(&ok), ok)
        condition = QStringLiteral("Copies_tab.BookID = ") + QString::number(bookId.toLongLong());
    copies->setSql(CopiesSelect());
    for (const auto& [field, label] :
         QList<QPair<const char*, const char*>>{{"BookBarCode", "书刊条码"},
                                                {"BookState", "书刊状态"},
                                                {"Copies_tab.RegDate", "复本登记日期"},
                                                {"Copies_tab.Operator", "复本操作员"},
                                                {"Books_tab.RegDate", "登记日期"},
                                                {"Books_tab.Operator", "操作员"}})
        copies->setFieldLabel(QString::fromLatin1(field), QString::fromUtf8(label));
    if (condition.isEmpty())
        ActionShowAll->trigger();
    else
        ApplyWhere(condition);
    // The join repeats BookID, RegDate and Operator; the aliased columns name whose they are.
    const QStringList hiddenNames{QStringLiteral("CopyID"),   QStringLiteral("Copies_tab.BookID"),
                                  QStringLiteral("BookID"),   QStringLiteral("RegDate"),
                                  QStringLiteral("Operator"), QStringLiteral("TotalCount"),
                                  QStringLiteral("LoanCount")};
    // Columns are hidden by name after the query has run, so the indexes match the fields the join
    // actually returned.
    for (int i = 0; i < copies->fieldCount(); ++i)
        if (hiddenNames.contains(copies->field(i).name, Qt::CaseInsensitive))
            grid()->view()->setColumnHidden(i, true);
}

void BookCopyListForm::showEvent(QShowEvent* event)
{
    FatherForm::showEvent(event);
    // The tree is built only once, on the first show, not while the form is being constructed.
    if (m_treeBuilt)
        return;
    m_treeBuilt = true;
    // The separator is shown only while the barcode print action is visible.
    m_printSeparator->setVisible(PrintBarCode->isVisible());
    TreeNav->build();
    // The room node is added only when HasBookRoom() is false; the shelf node is always added.
    if (!HasBookRoom())
        AddDictionaryNode(TreeNav->model(), QStringLiteral("BookRoom"));
    AddDictionaryNode(TreeNav->model(), QStringLiteral("BookPos"));
    FillNavigationTree(TreeNav, TreeNav->model());
}

void BookCopyListForm::queryRange()
{
    const QString condition = BarcodeRangeCondition(EditBarCodeBegin->text(), EditBarCodeEnd->text());
    // With both fields blank the condition is empty and the current filter stays; focus returns to
    // the start field for the next range.
    if (!condition.isEmpty())
        ApplyWhere(condition);
    EditBarCodeBegin->setFocus();
}

bool BookCopyListForm::CanDeleteRecord(int key)
{
    // The key is the copy's CopyID; a copy with an outstanding loan cannot be deleted.
    return CanDeleteCopy(key);
}

void BookCopyListForm::DoDeleteRecord(int key)
{
    // Also lowers the title's TotalCount by one and deletes the copy's loan records.
    DeleteCopyRecord(key);
}

} // namespace dedizo
