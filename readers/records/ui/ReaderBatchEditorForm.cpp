/*
 * Dialog for changing the readers of chosen departments all at once. fillDepartments loads
 * LoadDepartments() into a three-column model: a check box, the department name (read-only) and an
 * editable new name. execute gathers the chosen operations into a ReaderBatchEdit, reads the rows
 * back through departments() and hands both to RunReaderBatchEdit. It then reloads the table and
 * reports how many records were affected.
 */
#include "readers/records/ui/ReaderBatchEditorForm.h"

#include "core/Prompts.h"
#include "core/ui/ActionTags.h"
#include "readers/records/ui/ReaderCateCombo.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace dedizo {

ReaderBatchEditorForm::ReaderBatchEditorForm(QWidget* parent)
    : QDialog(parent), m_model(new QStandardItemModel(this))
{
    setWindowTitle(QStringLiteral("读者信息批量修改"));
    resize(620, 560);
    GridDepts = new QTableView(this);
    GridDepts->setModel(m_model);
    GridDepts->verticalHeader()->hide();
    GridDepts->horizontalHeader()->setStretchLastSection(true);
    // Any trigger opens an editor, but only the new-name column has editable items.
    GridDepts->setEditTriggers(QAbstractItemView::AllEditTriggers);

    auto* warning = new QLabel(QStringLiteral("注意：批量修改后无法撤消，建议执行前先备份数据库。"), this);
    warning->setStyleSheet(QStringLiteral("color: #c00000"));
    auto* group = new QGroupBox(QStringLiteral("对以上选中部门的读者信息执行以下操作："), this);
    ChkRenameDept = new QCheckBox(QStringLiteral("修改部门名称（修改为以上表格中的新部门名称）"), group);
    ChkClearCodes = new QCheckBox(QStringLiteral("清空读者编码\\证卡编码（现编码将会保存在备注）"), group);
    ChkChangeCate = new QCheckBox(QStringLiteral("修改读者类别为"), group);
    CboReaderCate = new ReaderCateCombo(group);
    // The combo is filled once, when the dialog is built.
    CboReaderCate->reload();
    auto* cateRow = new QHBoxLayout;
    cateRow->addWidget(ChkChangeCate);
    cateRow->addWidget(CboReaderCate, 1);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(ChkRenameDept);
    groupLayout->addWidget(ChkClearCodes);
    groupLayout->addLayout(cateRow);

    BtnExecute = new QPushButton(QStringLiteral("执行(&X)"), this);
    setActionTag(BtnExecute, TagOperate);
    auto* close = new QPushButton(QStringLiteral("关闭(&C)"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BtnExecute);
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("选择要批量修改的部门："), this));
    layout->addWidget(GridDepts, 1);
    layout->addWidget(warning);
    layout->addWidget(group);
    layout->addLayout(buttons);

    connect(BtnExecute, &QPushButton::clicked, this, &ReaderBatchEditorForm::execute);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    fillDepartments();
}

void ReaderBatchEditorForm::fillDepartments()
{
    // clear() also removes the header labels, so they are set again on every fill.
    m_model->clear();
    m_model->setHorizontalHeaderLabels(
        {QStringLiteral("选择"), QStringLiteral("部门名称"), QStringLiteral("新部门名称")});
    for (const DepartmentRow& d : LoadDepartments()) {
        auto* selected = new QStandardItem;
        selected->setCheckable(true);
        selected->setEditable(false);
        selected->setCheckState(d.Selected ? Qt::Checked : Qt::Unchecked);
        auto* name = new QStandardItem(d.DeptName);
        name->setEditable(false);
        auto* newName = new QStandardItem(d.DeptNameNew);
        m_model->appendRow({selected, name, newName});
    }
    // Widths are set after the rows exist, and the last column stretches to fill the rest.
    GridDepts->setColumnWidth(0, 60);
    GridDepts->setColumnWidth(1, 240);
}

// Reads the rows in model order; a new name is cut to 40 characters, so a longer typed name is
// used shortened.
QList<DepartmentRow> ReaderBatchEditorForm::departments() const
{
    QList<DepartmentRow> rows;
    for (int r = 0; r < m_model->rowCount(); ++r)
        rows.append({m_model->item(r, 0)->checkState() == Qt::Checked, m_model->item(r, 1)->text(),
                     m_model->item(r, 2)->text().left(40)});
    return rows;
}

void ReaderBatchEditorForm::execute()
{
    ReaderBatchEdit edit;
    edit.renameDepartments = ChkRenameDept->isChecked();
    edit.clearCodes = ChkClearCodes->isChecked();
    edit.changeCategory = ChkChangeCate->isChecked();
    // The category is read even when changing the category is not chosen.
    edit.readerCateId = CboReaderCate->categoryId();
    if (!edit.anyChosen()) {
        ShowInfo(QStringLiteral("请选择要执行的操作。"));
        return;
    }
    // A name still being typed is taken.
    if (GridDepts->currentIndex().isValid())
        GridDepts->setCurrentIndex(GridDepts->currentIndex().siblingAtColumn(0));
    // The following fillDepartments reloads from the database, dropping the check marks and typed
    // names.
    const int affected = RunReaderBatchEdit(departments(), edit);
    fillDepartments();
    ShowInfo(QStringLiteral("执行完成：%1 条记录受影响。").arg(affected));
}

} // namespace dedizo
