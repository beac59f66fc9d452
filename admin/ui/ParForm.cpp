/*
 * Edits the single Par_tab settings row through a Dataset the dialog owns. The constructor opens
 * the query, puts the first row into edit mode and fills the widgets from it. save copies the
 * widgets back, posts the row and closes the dialog. The destructor closes the dataset, so nothing
 * is written unless save ran. When the table is empty, no row is in edit mode, and both the save
 * button and save itself do nothing.
 */
#include "admin/ui/ParForm.h"

#include "admin/ui/RightsTags.h"
#include "core/ConfigManager.h"
#include "core/Dataset.h"
#include "core/RecordDatasets.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace dedizo {

namespace {
// The box is checked by the value's toBool, so a null field shows unchecked.
QCheckBox* check(const QString& text, const QVariant& value, QWidget* parent)
{
    auto* c = new QCheckBox(text, parent);
    c->setChecked(value.toBool());
    return c;
}
} // namespace

ParForm::ParForm(QWidget* parent) : QDialog(parent), m_par(newDataset(setUpParameters))
{
    setWindowTitle(QStringLiteral("系统参数设置"));
    Dataset& par = *m_par;
    // Closing first lets the new SQL take effect whatever state the dataset was left in.
    par.close();
    par.setSql(QStringLiteral("SELECT * FROM Par_tab"));
    par.open();
    if (!par.isEmpty()) {
        par.first();
        par.edit();
        // A null name becomes an empty string in the edited row. Under OEM, save skips this field,
        // and posting then writes the empty string rather than null.
        if (par.value(QStringLiteral("SystemName")).isNull())
            par.setValue(QStringLiteral("SystemName"), QString());
    }

    EditSystemName = new QLineEdit(par.text(QStringLiteral("SystemName")), this);
    // Disabling the field under OEM is also what makes save skip SystemName.
    EditSystemName->setEnabled(!ConfigManager::instance().isOEM());
    EditCorpName = new QLineEdit(par.text(QStringLiteral("CorpName")), this);
    ChkIsExitConfirm =
        check(QStringLiteral("退出系统时显示确认对话框"), par.value(QStringLiteral("IsExitConfirm")), this);
    ChkIsShowUserListOnLogin = check(QStringLiteral("在登录界面显示用户列表"),
                                     par.value(QStringLiteral("IsShowUserListOnLogin")), this);
    ChkIsMaxBookManager = check(QStringLiteral("书刊信息维护窗口打开时最大化"),
                                par.value(QStringLiteral("IsMaxBookManager")), this);
    BtnSave = new QPushButton(QStringLiteral("保存(&S)"), this);
    BtnCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    BtnSave->setAutoDefault(false);
    BtnCancel->setAutoDefault(false);
    setActionTag(BtnSave, TagOperate);
    // Save is usable only when a row was put into edit mode, so an empty Par_tab cannot be saved.
    BtnSave->setEnabled(par.isEditing());

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("系统名称"), EditSystemName);
    form->addRow(QStringLiteral("使用单位"), EditCorpName);
    form->addRow(QString(), ChkIsExitConfirm);
    form->addRow(QString(), ChkIsShowUserListOnLogin);
    form->addRow(QString(), ChkIsMaxBookManager);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnSave);
    buttons->addWidget(BtnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setMinimumWidth(420);

    connect(BtnSave, &QPushButton::clicked, this, &ParForm::save);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

ParForm::~ParForm()
{
    m_par->close(); // discards what was not saved
}

void ParForm::save()
{
    Dataset& par = *m_par;
    // Checked again because save is public and can be called while the button is disabled.
    if (!par.isEditing())
        return;
    if (EditSystemName->isEnabled())
        par.setValue(QStringLiteral("SystemName"), EditSystemName->text());
    par.setValue(QStringLiteral("CorpName"), EditCorpName->text());
    par.setValue(QStringLiteral("IsExitConfirm"), ChkIsExitConfirm->isChecked());
    par.setValue(QStringLiteral("IsShowUserListOnLogin"), ChkIsShowUserListOnLogin->isChecked());
    par.setValue(QStringLiteral("IsMaxBookManager"), ChkIsMaxBookManager->isChecked());
    // The row is posted before the dialog closes; the destructor's close then has nothing left to
    // discard.
    par.post();
    accept();
}

} // namespace dedizo
