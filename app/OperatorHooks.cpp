/*
 * Connects the main window's hooks to the operators module, with each override forwarding to that
 * module's own login, rights, operation-log, lock-screen or password function. The screenshot
 * variant first tries the administrator with an empty password, and otherwise falls back to the
 * default administrator session without a users row.
 */
#include "app/OperatorHooks.h"

#include "admin/Login.h"
#include "admin/OperationLog.h"
#include "admin/Rights.h"
#include "admin/ui/LoginForm.h"
#include "admin/ui/PasswordForms.h"
#include "app/AppArt.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

namespace dedizo {

bool OperatorHooks::login(QWidget* parent, bool firstShow)
{
    return Login(firstShow, parent);
}

void OperatorHooks::loadRights()
{
    OpenAccTable();
}

FunctionRight OperatorHooks::right(int key) const
{
    const FunctionRights r = RightsForKey(key);
    // The fields are copied in FunctionRight's declaration order, so the module's listed flag
    // becomes found, followed by open, operate and print.
    return {r.listed, r.open, r.operate, r.print};
}

void OperatorHooks::writeLog(const QString& windowName, const QString& operation, const QString& memo)
{
    WriteOperationLog(windowName, operation, memo);
}

void OperatorHooks::lockScreen(QWidget* parent)
{
    // The lock screen shows the main window's pictures.
    const QScreen* screen = QApplication::primaryScreen();
    // The screen size, or 1024×768 when there is no primary screen, sizes the generated background
    // picture; the window title feeds the generated word picture.
    const QSize size = screen ? screen->size() : QSize(1024, 768);
    const QString title = parent ? parent->window()->windowTitle() : QString();
    ShowLockScreen(AppArt::fromWorkingFolder(QStringLiteral("Main.bmp"), AppArt::mainBackground(size)),
                   AppArt::fromWorkingFolder(QStringLiteral("MainWord.png"), AppArt::mainWord(title)),
                   parent);
}

void OperatorHooks::changePassword(QWidget* parent)
{
    ShowModPwdForm(parent);
}

QString OperatorHooks::securityNotice() const
{
    // An empty string means there is no notice; the warning text is returned only while the
    // administrator's password is empty.
    if (!AdministratorPasswordIsEmpty())
        return {};
    return QStringLiteral("注意：管理员 Admin 的密码为空，任何人都能以管理员身份进入本系统。"
                          "请以 Admin 登录后点此（或“修改密码”）设置密码。");
}

bool ScreenshotHooks::login(QWidget* parent, bool firstShow)
{
    LoginUserCodes();
    // Loading the user codes comes first. When "Admin" has a password of its own, this attempt
    // fails, and the base login keeps the run going as "Admin".
    if (TryLogin(QStringLiteral("Admin"), QString()) == LoginResult::LoggedIn)
        return true;
    return MainWindowHooks::login(parent, firstShow);
}

} // namespace dedizo
