/*
 * Lets the user tick, from a list of candidate field names, those whose equality marks two records
 * as duplicates. The constructor lists only the candidates the dataset has, shown by display label
 * with the field name kept in Qt::UserRole. Execute runs the dialog modally and, on acceptance,
 * replaces chosen with checkedFields.
 */
#include "catalogue/books/ui/DuplicateFieldsDialog.h"

#include "core/Dataset.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace dedizo {

DuplicateFieldsDialog::DuplicateFieldsDialog(const Dataset* dataset, const QStringList& candidates,
                                             const QStringList& chosen, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("重复记录"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("重复记录判定条件设置"), this);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    layout->addWidget(title);
    layout->addWidget(
        new QLabel(QStringLiteral("如以下选中的数据项都相同，则视为重复，重复记录将会被合并："), this));
    LstFields = new QListWidget(this);
    for (const QString& name : candidates) {
        if (!dataset->hasField(name))
            continue;
        auto* item = new QListWidgetItem(dataset->displayLabel(name), LstFields);
        item->setData(Qt::UserRole, name);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Matching against chosen ignores case, but checkedFields returns the candidate's
        // spelling. A chosen name that is not an offered candidate is dropped once the dialog is
        // accepted.
        item->setCheckState(chosen.contains(name, Qt::CaseInsensitive) ? Qt::Checked : Qt::Unchecked);
    }
    layout->addWidget(LstFields, 1);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("确定(&O)"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消(&C)"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(360, 440);
}

QStringList DuplicateFieldsDialog::checkedFields() const
{
    QStringList fields;
    for (int i = 0; i < LstFields->count(); ++i)
        if (LstFields->item(i)->checkState() == Qt::Checked)
            fields << LstFields->item(i)->data(Qt::UserRole).toString();
    return fields;
}

bool DuplicateFieldsDialog::Execute(const Dataset* dataset, const QStringList& candidates,
                                    QStringList& chosen, QWidget* parent)
{
    DuplicateFieldsDialog dialog(dataset, candidates, chosen, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    chosen = dialog.checkedFields();
    return true;
}

} // namespace dedizo
