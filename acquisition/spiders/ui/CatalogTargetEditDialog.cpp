/*
 * Shows one CatalogTarget's fields in a form for editing. target() reads the fields back, trimmed
 * except for the password. save accepts only when checkCatalogTarget returns empty problem text,
 * and otherwise warns and focuses a field.
 */
#include "acquisition/spiders/ui/CatalogTargetEditDialog.h"

#include "acquisition/spiders/CatalogTargets.h"
#include "core/Prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace dedizo {

CatalogTargetEditDialog::CatalogTargetEditDialog(const CatalogTarget& target, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Z39.50/SRU 服务器"));
    EditName = new QLineEdit(target.name, this);
    EditAddress = new QLineEdit(target.address, this);
    EditAddress->setPlaceholderText(QStringLiteral("主机:端口/数据库 或 sru:http://主机:端口/路径"));
    EditAddress->setMinimumWidth(320);
    CboSyntax = new QComboBox(this);
    CboSyntax->addItems({QStringLiteral("CNMARC"), QStringLiteral("UNIMARC"), QStringLiteral("MARC21")});
    // An empty syntax shows as CNMARC. Upper-casing matches stored text such as "marc21" to the
    // "MARC21" item. Unmatched text leaves the first item current.
    CboSyntax->setCurrentText(target.syntax.isEmpty() ? QStringLiteral("CNMARC") : target.syntax.toUpper());
    CboCharset = new QComboBox(this);
    CboCharset->setEditable(true);
    // The combo is editable, and its first item is empty, meaning the charset is decided per
    // record; other charset names can be typed.
    CboCharset->addItems(
        {QString(), QStringLiteral("UTF-8"), QStringLiteral("GB2312"), QStringLiteral("MARC-8")});
    CboCharset->setCurrentText(target.charset);
    CboCharset->setToolTip(QStringLiteral("留空：逐条记录判断"));
    EditUser = new QLineEdit(target.user, this);
    EditPassword = new QLineEdit(target.password, this);
    EditPassword->setEchoMode(QLineEdit::Password);
    SpinTimeout = new QSpinBox(this);
    // A stored timeout outside 1–600 is clamped by setValue; for example, 0 shows as 1.
    SpinTimeout->setRange(1, 600);
    SpinTimeout->setSuffix(QStringLiteral(" 秒"));
    SpinTimeout->setValue(target.timeoutSeconds);
    ChkEnabled = new QCheckBox(QStringLiteral("在书目检索中使用(&E)"), this);
    ChkEnabled->setChecked(target.enabled);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("名称"), EditName);
    form->addRow(QStringLiteral("地址"), EditAddress);
    form->addRow(QStringLiteral("记录格式"), CboSyntax);
    form->addRow(QStringLiteral("字符集"), CboCharset);
    form->addRow(QStringLiteral("用户名"), EditUser);
    form->addRow(QStringLiteral("密码"), EditPassword);
    form->addRow(QStringLiteral("超时"), SpinTimeout);
    form->addRow(QString(), ChkEnabled);

    BtnSave = new QPushButton(QStringLiteral("保存(&S)"), this);
    BtnCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BtnSave);
    buttons->addWidget(BtnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    // Making Save the default sends Enter in any field through the check in save.
    BtnSave->setDefault(true);
    connect(BtnSave, &QPushButton::clicked, this, &CatalogTargetEditDialog::save);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

CatalogTarget CatalogTargetEditDialog::target() const
{
    CatalogTarget t;
    t.name = EditName->text().trimmed();
    t.address = EditAddress->text().trimmed();
    t.syntax = CboSyntax->currentText();
    t.charset = CboCharset->currentText().trimmed();
    t.user = EditUser->text().trimmed();
    // The password alone is not trimmed, so leading or trailing spaces stay in it.
    t.password = EditPassword->text();
    t.timeoutSeconds = SpinTimeout->value();
    t.enabled = ChkEnabled->isChecked();
    return t;
}

void CatalogTargetEditDialog::save()
{
    const QString problem = checkCatalogTarget(target());
    if (!problem.isEmpty()) {
        ShowWarning(problem);
        (problem.startsWith(QStringLiteral("名称")) ? EditName : EditAddress)->setFocus();
        return;
    }
    accept();
}

} // namespace dedizo
