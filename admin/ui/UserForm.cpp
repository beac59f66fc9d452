/*
 * A list window of operators over a users dataset of its own, with five tool actions that each
 * carry the operate tag. Add and edit put the current row into insert or edit state, then open the
 * edit dialog through OpenFunctionWindow with key -1. openEditor cancels any edit still pending
 * when that dialog returns or throws. Delete, grant and reset act on the current row;
 * administrators are turned away from delete and grant, and delete and reset ask for confirmation
 * first. Reset writes the empty-password digest and posts it at once.
 */
#include "admin/ui/UserForm.h"

#include "admin/PasswordDigest.h"
#include "admin/UsersAdmin.h"
#include "admin/ui/RightsTags.h"
#include "admin/ui/UserAccForm.h"
#include "admin/ui/UserEditForm.h"
#include "core/Dataset.h"
#include "core/Prompts.h"
#include "core/RecordDatasets.h"
#include "core/SQLBuilder.h"
#include "core/UserInfo.h"
#include "core/ui/FunctionWindows.h"

#include <QAction>

namespace dedizo {

namespace {

QAction* userAction(FatherForm* form, const QString& name, const QString& text)
{
    auto* a = new QAction(text, form);
    a->setObjectName(name);
    setActionTag(a, TagOperate); // every action of the window changes data
    form->addToolAction(a);
    return a;
}

// Editors opened from the list: no rights row of their own.
int openUnderList(const QString& className, const QString& caption, std::function<QDialog*(QWidget*)> create,
                  QWidget* parent)
{
    // The key -1 and a factory that ignores the string argument let OpenFunctionWindow open the
    // editor like any other function window.
    FunctionWindow w{-1, className, caption,
                     [create](QWidget* p, const QString&) -> QDialog* { return create(p); }};
    return OpenFunctionWindow(w, QString(), parent);
}

} // namespace

UserForm::UserForm(QWidget* parent) : FatherForm(newDataset(setUpUsers), parent)
{
    setWindowTitle(QStringLiteral("用户授权设置"));
    setObjectName(QStringLiteral("UserForm"));

    ActionAdd = userAction(this, QStringLiteral("ActionAdd"), QStringLiteral("新增(&A)"));
    ActionEdit = userAction(this, QStringLiteral("ActionEdit"), QStringLiteral("修改(&M)"));
    ActionDelete = userAction(this, QStringLiteral("ActionDelete"), QStringLiteral("删除(&D)"));
    ActionGrant = userAction(this, QStringLiteral("ActionGrant"), QStringLiteral("授权(&E)"));
    ActionResetPwd = userAction(this, QStringLiteral("ActionResetPwd"), QStringLiteral("重置密码"));
    setEditAction(ActionEdit);

    Dataset& users = *GetDataSet();
    users.close();
    users.sql() = SQLBuilder::SQL(QStringLiteral("SELECT * FROM Users_tab")).split(QLatin1Char('\n'));
    // An empty condition opens the list without narrowing it.
    ApplyWhere(QString());

    connect(ActionAdd, &QAction::triggered, this, &UserForm::addUser);
    connect(ActionEdit, &QAction::triggered, this, &UserForm::editUser);
    connect(ActionDelete, &QAction::triggered, this, &UserForm::deleteUser);
    connect(ActionGrant, &QAction::triggered, this, &UserForm::grantRights);
    connect(ActionResetPwd, &QAction::triggered, this, &UserForm::resetPassword);
}

UserForm::~UserForm()
{
    GetDataSet()->close();
}

void UserForm::openEditor()
{
    Dataset& users = *GetDataSet();
    try {
        openUnderList(
            QStringLiteral("TUserEditForm"), QStringLiteral("用户信息维护"),
            [&users](QWidget* p) { return new UserEditForm(&users, p); }, this);
    } catch (...) {
        // If opening the editor throws, a pending insert or edit is cancelled before the exception
        // is rethrown, so the list is not left mid-edit.
        if (users.isEditing())
            users.cancel();
        throw;
    }
    // Whatever edit is still pending when the editor returns, for example after Cancel, is
    // discarded here.
    if (users.isEditing())
        users.cancel();
}

void UserForm::addUser()
{
    Dataset& users = *GetDataSet();
    users.append();
    // The new row gets the empty-password digest before the editor opens, because the editor has
    // no password field.
    users.setValue(QStringLiteral("UserPwd"), EmptyPasswordDigest());
    openEditor();
}

void UserForm::editUser()
{
    Dataset& users = *GetDataSet();
    // Every action that needs a current row does nothing on an empty list.
    if (users.isEmpty())
        return;
    users.edit();
    openEditor();
}

void UserForm::deleteUser()
{
    Dataset& users = *GetDataSet();
    if (users.isEmpty())
        return;
    // The administrator row cannot be deleted; the check runs before the confirmation.
    if (isAdministrator(users.text(QStringLiteral("UserCode")).trimmed())) {
        ShowInfo(Caption::info(), QStringLiteral("管理员帐户不能删除。"));
        return;
    }
    if (!Confirm(Caption::question(), QStringLiteral("确定要删除当前记录吗?")))
        return;
    // The user id goes to DeleteUserWithRights together with a callback that removes the current
    // row from the dataset.
    DeleteUserWithRights(users.value(QStringLiteral("UserID")).toInt(), [&users] { users.remove(); });
}

void UserForm::grantRights()
{
    Dataset& users = *GetDataSet();
    if (users.isEmpty())
        return;
    // The rights dialog is never opened for an administrator.
    if (isAdministrator(users.text(QStringLiteral("UserCode")).trimmed())) {
        prompts().message(Prompts::Icon::Information,
                          QStringLiteral("管理员帐户自动拥有所有权限，无需授权。"));
        return;
    }
    openUnderList(
        QStringLiteral("TUserAccForm"), QStringLiteral("用户授权"),
        [&users](QWidget* p) { return new UserAccForm(&users, p); }, this);
}

void UserForm::resetPassword()
{
    Dataset& users = *GetDataSet();
    if (users.isEmpty())
        return;
    const QString code = users.text(QStringLiteral("UserCode")).trimmed();
    // This confirmation uses the one-argument form of Confirm, with no caption.
    if (!Confirm(QStringLiteral("确定要重置用户 %1 的密码为空吗？").arg(code)))
        return;
    users.edit();
    users.setValue(QStringLiteral("UserPwd"), EmptyPasswordDigest());
    try {
        // If post fails, the edit is cancelled and the exception rethrown, so the success message
        // appears only after a post that succeeds.
        users.post();
    } catch (...) {
        users.cancel();
        throw;
    }
    prompts().message(Prompts::Icon::Information, QStringLiteral("密码重置成功！"));
}

} // namespace dedizo
