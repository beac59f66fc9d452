/*
 * Default hooks that let the program run without the operators module. Login fills in the
 * administrator only when nobody is logged in. Every rights query grants everything, and log
 * entries are dropped. The lock-screen, password, backup and reader-sync actions open the
 * registered function window with the matching class name, and do nothing when no such window is
 * registered.
 */
#include "app/MainWindowHooks.h"

#include "app/FunctionTable.h"
#include "core/UserInfo.h"
#include "core/ui/FunctionWindows.h"

namespace dedizo {

namespace {

// Opens a registered window by class name, when the module that builds it is
// present; false when it is not.
bool openByClass(const QString& className, QWidget* parent)
{
    // A null lookup means no module registered that class, so the caller gets false rather than an
    // error.
    const FunctionWindow* w = FunctionWindows::byClassName(className);
    if (!w)
        return false;
    OpenFunctionWindow(*w, QString(), parent);
    return true;
}

} // namespace

bool MainWindowHooks::login(QWidget*, bool)
{
    UserInfo& user = currentUser();
    if (!user.isLoggedIn()) {
        user.UserCode = QStringLiteral("Admin");
        user.UserName = QStringLiteral("系统管理员");
    }
    return true;
}

FunctionRight MainWindowHooks::right(int) const
{
    // Found is true, so the row counts as present, and open, operate and print are all granted.
    return {true, true, true, true};
}

void MainWindowHooks::writeLog(const QString&, const QString&, const QString&)
{
}

void MainWindowHooks::lockScreen(QWidget* parent)
{
    openByClass(QStringLiteral("TLockScreenForm"), parent);
}

void MainWindowHooks::changePassword(QWidget* parent)
{
    openByClass(QStringLiteral("TChangePasswordForm"), parent);
}

bool MainWindowHooks::backup(QWidget* parent)
{
    return openByClass(backupWindowClassName(), parent);
}

void MainWindowHooks::readerSync(QWidget* parent)
{
    openByClass(QStringLiteral("TReaderSyncForm"), parent);
}

} // namespace dedizo
