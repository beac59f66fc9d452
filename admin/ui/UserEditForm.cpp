/*
 * Edits the current row of the users dataset, which the caller has already put into insert or edit
 * state. The constructor fills the widgets from the row (mostly trimmed) and fills the title and
 * department pick lists from the data dictionary. save writes the widgets back and posts. When
 * post throws AbortSilently, the window stays open and focuses the field that the dataset names.
 * Cancel only rejects the dialog and never touches the dataset, so cancelling the edit is left to
 * the caller.
 */
#include "admin/ui/UserEditForm.h"

#include "catalogue/refdata/DataDictionary.h"
#include "core/Dataset.h"
#include "core/DbUtils.h"
#include "core/Prompts.h"
#include "core/UserInfo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace dedizo {

namespace {

// The pick list the data dictionary offers for a column ("BookRoom", "DeptName").
QStringList dictionaryItems(const QString& column)
{
    QStringList items;
    // DictionaryValues fills the list through its second argument.
    DictionaryValues(column, items);
    return items;
}

QComboBox* pickList(const QStringList& items, const QString& value, QWidget* parent)
{
    auto* c = new QComboBox(parent);
    // The combo is editable with NoInsert, so a typed value not in the list is saved as typed but
    // is not added to the items.
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->addItems(items);
    // The edit text is set after the items are added, so the stored value is what shows, even when
    // it is not one of the items.
    c->setEditText(value);
    return c;
}

} // namespace

UserEditForm::UserEditForm(Dataset* usersList, QWidget* parent) : RecordEditor(parent), m_users(usersList)
{
    setEnterFromWindow(true, true);
    setWindowTitle(QStringLiteral("用户信息维护"));
    Dataset& users = *m_users;
    // The mode is read once, here; the same check in save reads the dataset again.
    const bool inserting = users.state() == Dataset::State::Insert;

    EditUserCode = new QLineEdit(users.text(QStringLiteral("UserCode")).trimmed(), this);
    EditUserCode->setEnabled(inserting); // codes are fixed once created
    EditUserName = new QLineEdit(users.text(QStringLiteral("UserName")).trimmed(), this);
    CboTitle = pickList(dictionaryItems(QStringLiteral("BookRoom")),
                        users.text(QStringLiteral("Title")).trimmed(), this);
    CboDept = pickList(dictionaryItems(QStringLiteral("DeptName")),
                       users.text(QStringLiteral("Dept")).trimmed(), this);
    ChkIsLock = new QCheckBox(QStringLiteral("锁定 (锁定后的用户将无法登录)"), this);
    ChkIsLock->setChecked(users.value(QStringLiteral("IsLock")).toBool());
    // The lock box is disabled for the administrator code, and save then always writes false.
    ChkIsLock->setEnabled(!isAdministrator(EditUserCode->text()));
    // Memo is the only text kept untrimmed, both here and in save.
    EditMemo = new QLineEdit(users.text(QStringLiteral("Memo")), this);
    LblNote = new QLabel(
        QStringLiteral("对用户设定书室后，该用户将只能查看和管理该书室的书刊和读者；如留空，将不进行书室权限"
                       "控制，用户可查看全部信息。"),
        this);
    LblNote->setWordWrap(true);
    BtnSave = new QPushButton(QStringLiteral("保存(&S)"), this);
    BtnCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    // Neither button becomes the default when it has focus, so QDialog's default-button handling
    // does not send Enter to Save or Cancel.
    BtnSave->setAutoDefault(false);
    BtnCancel->setAutoDefault(false);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("登录代号"), EditUserCode);
    form->addRow(QStringLiteral("真实姓名"), EditUserName);
    form->addRow(QStringLiteral("书室"), CboTitle);
    form->addRow(QStringLiteral("部门"), CboDept);
    form->addRow(QString(), ChkIsLock);
    form->addRow(QStringLiteral("备注"), EditMemo);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnSave);
    buttons->addWidget(BtnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(LblNote);
    layout->addLayout(buttons);
    setMinimumWidth(420);

    connect(BtnSave, &QPushButton::clicked, this, &UserEditForm::save);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void UserEditForm::save()
{
    Dataset& users = *m_users;
    // When the dataset is not editing, nothing is written and the window stays open.
    if (!users.isEditing())
        return;
    // The code is written only for a new row, which matches the field being disabled when an
    // existing row is edited.
    if (users.state() == Dataset::State::Insert)
        users.setValue(QStringLiteral("UserCode"), EditUserCode->text().trimmed());
    users.setValue(QStringLiteral("UserName"), EditUserName->text().trimmed());
    users.setValue(QStringLiteral("Title"), CboTitle->currentText().trimmed());
    users.setValue(QStringLiteral("Dept"), CboDept->currentText().trimmed());
    // A disabled box (administrator) always stores false, so this form cannot lock that account.
    users.setValue(QStringLiteral("IsLock"), ChkIsLock->isEnabled() ? ChkIsLock->isChecked() : false);
    users.setValue(QStringLiteral("Memo"), EditMemo->text());
    try {
        // A rule that fails throws AbortSilently. Any other exception leaves save and propagates
        // to the caller.
        users.post();
    } catch (const AbortSilently&) {
        focusField(users.focusField());
        return;
    }
    // The dialog closes only after post returns.
    accept();
}

void UserEditForm::focusField(const QString& fieldName)
{
    // Names are compared case-insensitively; any other field name leaves the focus where it is.
    if (fieldName.compare(QLatin1String("UserCode"), Qt::CaseInsensitive) == 0)
        EditUserCode->setFocus();
    else if (fieldName.compare(QLatin1String("UserName"), Qt::CaseInsensitive) == 0)
        EditUserName->setFocus();
}

} // namespace dedizo
