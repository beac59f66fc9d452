/*
 * Opens a registered function window under the current user's rights for its key, applies the
 * caller's parameter to it, runs it modally and writes an operation-log entry when it opens and
 * when it closes. installOperatorHooks passes OpenFunctionWindowWithRights to
 * setOpenFunctionWindowHandler and registers the user, log and parameter windows under keys 52, 53
 * and 54. Rights are applied before the parameter, so a parameter cannot trigger an action the
 * rights have disabled.
 */
#include "admin/ui/FunctionWindowOpener.h"

#include "admin/OperationLog.h"
#include "admin/Rights.h"
#include "admin/ui/ParForm.h"
#include "admin/ui/RightsTags.h"
#include "admin/ui/UserForm.h"
#include "admin/ui/UserLogForm.h"
#include "core/ui/WidgetPrompts.h"

#include <QAction>
#include <QDialog>
#include <QMetaObject>
#include <memory>

namespace dedizo {

namespace {

// The member a parameter asks for, by name.
QString parameterMember(const QString& parameter)
{
    // Only these four parameters map to a member; any other, including an empty one, gives an
    // empty name, and the window opens without one. For example, "Loan" gives
    // "SetBusinessTypeLoan".
    if (parameter == QLatin1String("Add"))
        return QStringLiteral("BooksAdd");
    if (parameter == QLatin1String("Loan"))
        return QStringLiteral("SetBusinessTypeLoan");
    if (parameter == QLatin1String("Return"))
        return QStringLiteral("SetBusinessTypeReturn");
    if (parameter == QLatin1String("Reloan"))
        return QStringLiteral("SetBusinessTypeReloan");
    return {};
}

void applyParameter(QDialog* dialog, const QString& parameter)
{
    const QString member = parameterMember(parameter);
    if (member.isEmpty())
        return;
    // An action with that object name wins over a method of that name. A disabled action is not
    // triggered, and the method is then not tried either.
    if (QAction* action = dialog->findChild<QAction*>(member)) {
        if (action->isEnabled())
            action->trigger();
        return;
    }
    // Calls the member through Qt's meta-object system; a dialog without such an invokable member
    // is left as it is.
    QMetaObject::invokeMethod(dialog, member.toLatin1().constData());
}

} // namespace

int OpenFunctionWindowWithRights(const FunctionWindow& window, const QString& parameter, QWidget* parent)
{
    if (!window.create)
        return QDialog::Rejected;
    // A key without a rights row opens with every action; a row decides otherwise.
    FunctionRights rights;
    // A negative key skips the lookup and keeps the default rights.
    if (window.key >= 0)
        rights = RightsForKey(window.key);
    if (rights.listed && !rights.open)
        return QDialog::Rejected; // silently: the user may not open it
    // The dialog is owned here and deleted when this function returns, after the closing log entry
    // has read its title.
    std::unique_ptr<QDialog> dialog(window.create(parent, parameter));
    if (!dialog)
        return QDialog::Rejected;
    if (rights.listed)
        applyRightsToWindow(dialog.get(), rights.operate, rights.print);
    applyParameter(dialog.get(), parameter);
    WriteOperationLog(dialog->windowTitle(), QStringLiteral("打开"));
    if (parent)
        parent->update();
    // The modal result goes back to the caller unchanged.
    const int result = execGivingBackKeyboard(*dialog);
    WriteOperationLog(dialog->windowTitle(), QStringLiteral("关闭"));
    return result;
}

void installOperatorHooks()
{
    setOpenFunctionWindowHandler(OpenFunctionWindowWithRights);
    FunctionWindows::add({52, QStringLiteral("TUserForm"), QStringLiteral("用户授权设置"),
                          [](QWidget* parent, const QString&) -> QDialog* { return new UserForm(parent); }});
    FunctionWindows::add(
        {53, QStringLiteral("TUserLogForm"), QStringLiteral("操作日志管理"),
         [](QWidget* parent, const QString&) -> QDialog* { return new UserLogForm(parent); }});
    FunctionWindows::add({54, QStringLiteral("TParForm"), QStringLiteral("系统参数设置"),
                          [](QWidget* parent, const QString&) -> QDialog* { return new ParForm(parent); }});
}

} // namespace dedizo
