/*
 * Lets the user choose what to import: one table from the list passed in, or an SQL text, picked
 * with two radio buttons. The constructor builds the widgets, preselects the first table and wires
 * the toggle, a double click and OK to updateEnabled and confirm(). confirm() accepts only when
 * the chosen mode has a value, so callers then read usesSql(), tableName() or sqlText().
 */
#include "import/ui/ImportTableDialog.h"

#include "core/Prompts.h"
#include "core/ui/DialogButtons.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace dedizo {

ImportTableDialog::ImportTableDialog(const QStringList& tables, const QString& sql, bool sqlAllowed,
                                     QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("选择数据表"));
    auto* layout = new QVBoxLayout(this);
    RbTable = new QRadioButton(QStringLiteral("导入下面选中的表的数据"), this);
    RbTable->setChecked(true);
    LstTables = new QListWidget(this);
    LstTables->addItems(tables);
    // Preselecting row 0 lets OK pass at once. With an empty list tableName() stays empty and
    // confirm() refuses.
    if (!tables.isEmpty())
        LstTables->setCurrentRow(0);
    RbSQL = new QRadioButton(QStringLiteral("用 SQL 语句指定要导入的数据"), this);
    // When SQL is not allowed the memo still shows `sql`, but it stays disabled because RbTable
    // starts checked.
    RbSQL->setEnabled(sqlAllowed);
    MemoSQL = new QPlainTextEdit(sql, this);
    MemoSQL->setMaximumHeight(90);
    layout->addWidget(RbTable);
    layout->addWidget(LstTables, 1);
    layout->addWidget(RbSQL);
    layout->addWidget(MemoSQL);
    layout->addLayout(okCancelRow(this, BtnOK, BtnCancel));
    // Radio buttons with the same parent are auto-exclusive, so RbTable toggles on every switch
    // and this one connection is enough.
    connect(RbTable, &QRadioButton::toggled, this, &ImportTableDialog::updateEnabled);
    connect(LstTables, &QListWidget::itemDoubleClicked, this, &ImportTableDialog::confirm);
    connect(BtnOK, &QPushButton::clicked, this, &ImportTableDialog::confirm);
    // Applies the initial table mode before any toggle, which disables the memo.
    updateEnabled();
    LstTables->setFocus();
    resize(420, 400);
}

bool ImportTableDialog::usesSql() const
{
    return RbSQL->isChecked();
}

QString ImportTableDialog::tableName() const
{
    const QListWidgetItem* item = LstTables->currentItem();
    return item ? item->text() : QString();
}

QString ImportTableDialog::sqlText() const
{
    // Trimmed, so a memo holding only spaces counts as empty in confirm().
    return MemoSQL->toPlainText().trimmed();
}

void ImportTableDialog::confirm()
{
    if (!usesSql() && tableName().isEmpty()) {
        ShowInfo(QStringLiteral("请选择要导入的表。"));
        return;
    }
    if (usesSql() && sqlText().isEmpty()) {
        ShowInfo(QStringLiteral("请输入 SQL 语句。"));
        return;
    }
    accept();
}

void ImportTableDialog::updateEnabled()
{
    LstTables->setEnabled(RbTable->isChecked());
    MemoSQL->setEnabled(RbSQL->isChecked());
}

} // namespace dedizo
