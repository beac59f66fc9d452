/*
 * Shows one user's function rights as a grid that a group tree narrows, over a rights dataset this
 * dialog owns. The constructor reads the user id from the users dataset's current row once, opens
 * the rights query for it, and creates missing rights rows when the query comes back empty. Rows
 * pass through three models: the dataset model, a proxy that makes the IsOpen, IsOperate and
 * IsPrint columns check boxes, and a filter on FunCate. Picking a tree item calls selectGroup.
 * done posts any pending edit before the dialog closes.
 */
#include "admin/ui/UserAccForm.h"

#include "admin/UsersAdmin.h"
#include "admin/ui/CheckColumnsProxy.h"
#include "core/Dataset.h"
#include "core/DatasetModel.h"
#include "core/DbUtils.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace dedizo {

UserAccForm::UserAccForm(const Dataset* usersList, QWidget* parent)
    : QDialog(parent), m_funs(std::make_unique<Dataset>())
{
    setWindowTitle(QStringLiteral("用户授权"));
    resize(640, 440);
    const Dataset& users = *usersList;
    // The id is read only here, so moving the users dataset later does not change whose rights are
    // shown.
    const int userId = users.value(QStringLiteral("UserID")).toInt();

    LblStatus =
        new QLabel(QStringLiteral("授权用户:") + users.text(QStringLiteral("UserCode")).trimmed() +
                       QLatin1Char('[') + users.text(QStringLiteral("UserName")).trimmed() + QLatin1Char(']'),
                   this);

    TreeGroups = new QTreeWidget(this);
    TreeGroups->setHeaderHidden(true);
    auto* root = new QTreeWidgetItem(TreeGroups, {QStringLiteral("全部功能")});
    // The root carries 0, which selectGroup treats as no filter.
    root->setData(0, Qt::UserRole, 0);
    const QStringList groups{QStringLiteral("书刊管理"), QStringLiteral("读者管理"),
                             QStringLiteral("借阅管理"), QStringLiteral("查询统计"),
                             QStringLiteral("系统维护")};
    // Children carry i + 1, so the groups get the FunCate values 1 to 5 in the order listed.
    for (int i = 0; i < groups.size(); ++i)
        (new QTreeWidgetItem(root, {groups[i]}))->setData(0, Qt::UserRole, i + 1);
    TreeGroups->expandAll();
    TreeGroups->setMaximumWidth(200);

    Dataset& funs = *m_funs;
    // The dataset is closed before its SQL is replaced, so the next open runs the new query.
    funs.close();
    funs.sql() = FunQuerySql(userId);
    funs.open();
    // With no rows for this user, rights rows are created and the query is reopened so that they
    // are loaded.
    if (funs.isEmpty()) {
        CreateMissingRights(userId);
        ReopenQuery(funs);
    }
    funs.fetchAll();

    m_model = new DatasetModel(&funs, this);
    m_model->setEditable(true);
    m_checks = new CheckColumnsProxy(this);
    m_checks->setSourceModel(m_model);
    QSet<int> checkColumns;
    for (const char* name : {"IsOpen", "IsOperate", "IsPrint"})
        checkColumns << funs.fieldIndex(QLatin1String(name));
    m_checks->setCheckColumns(checkColumns);
    m_filter = new QSortFilterProxyModel(this);
    m_filter->setSourceModel(m_checks);
    // The filter matches FunCate's edit-role value rather than its display text.
    m_filter->setFilterKeyColumn(funs.fieldIndex(QStringLiteral("FunCate")));
    m_filter->setFilterRole(Qt::EditRole);

    Grid = new QTableView(this);
    Grid->setModel(m_filter);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Cells never open as text editors, but the model stays editable so that check-box changes can
    // still be written back through the proxies.
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->verticalHeader()->hide();
    for (int i = 0; i < funs.fieldCount(); ++i) {
        const QString name = funs.field(i).name;
        // Only FunName and the three check columns stay visible.
        const bool shown = name == QLatin1String("FunName") || checkColumns.contains(i);
        Grid->setColumnHidden(i, !shown);
    }
    Grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    Grid->horizontalHeader()->setStretchLastSection(true);

    auto* split = new QSplitter(this);
    split->addWidget(TreeGroups);
    split->addWidget(Grid);
    split->setStretchFactor(1, 1);
    split->setSizes({170, 450});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(split, 1);
    layout->addWidget(LblStatus);

    connect(TreeGroups, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // A null current item, which is possible when the tree is cleared, is ignored.
        if (item)
            selectGroup(item->data(0, Qt::UserRole).toInt());
    });
    TreeGroups->setCurrentItem(root);
    // setCurrentItem emits currentItemChanged only if the current item changes, so the filter and
    // enabled state are set explicitly here.
    selectGroup(0);
}

UserAccForm::~UserAccForm()
{
    m_funs->close();
}

void UserAccForm::done(int result)
{
    Dataset& funs = *m_funs;
    // The pending edit is posted whatever the result, so check-box changes are kept even when the
    // dialog is rejected.
    if (funs.isEditing())
        funs.post();
    QDialog::done(result);
}

void UserAccForm::selectGroup(int funCate)
{
    // Zero or less clears the filter and shows every row; 3 becomes "^3$", which matches category
    // 3 but not 13.
    if (funCate <= 0)
        m_filter->setFilterRegularExpression(QString());
    else
        m_filter->setFilterRegularExpression(QStringLiteral("^%1$").arg(funCate));
    // A group with no functions leaves the grid disabled.
    Grid->setEnabled(m_filter->rowCount() > 0);
}

QAbstractItemModel* UserAccForm::gridModel() const
{
    return m_filter;
}

} // namespace dedizo
