#pragma once

#include "app/MainForm.h"
#include "app/MainWindowHooks.h"
#include "core/UserInfo.h"

#include <QHash>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>

#include <memory>

namespace dedizo::test {

// Hooks that log in a chosen user with chosen rights and record what the
// main window asks of them.
class TestHooks : public MainWindowHooks
{
public:
    explicit TestHooks(const QString& userCode = QStringLiteral("Admin"), const QString& bookRoom = QString())
        : m_userCode(userCode), m_bookRoom(bookRoom)
    {
    }

    QHash<int, FunctionRight> rights;
    QStringList log;
    int lockCount = 0;
    int backupCount = 0;
    bool backupInstalled = true; // what backup() answers
    bool loginAnswer = true;
    QString notice; // what securityNotice() answers
    int passwordChanges = 0;

    bool login(QWidget*, bool) override
    {
        if (!loginAnswer)
            return false;
        UserInfo& u = currentUser();
        u.clear();
        u.UserCode = m_userCode;
        u.BookRoom = m_bookRoom;
        return true;
    }
    FunctionRight right(int key) const override { return rights.value(key); }
    void writeLog(const QString& windowName, const QString& operation, const QString&) override
    {
        log << windowName + QLatin1Char('/') + operation;
    }
    void lockScreen(QWidget*) override { ++lockCount; }
    void changePassword(QWidget*) override { ++passwordChanges; }
    QString securityNotice() const override { return notice; }
    bool backup(QWidget*) override
    {
        ++backupCount;
        return backupInstalled;
    }

private:
    QString m_userCode;
    QString m_bookRoom;
};

// A main window shown, logged in and with its first statistics counted (not
// given the keyboard: for tests that press its buttons themselves); `hooks`
// replace the default ones when given.
inline std::unique_ptr<MainForm> startMainWindow(ConfigManager& config,
                                                 std::unique_ptr<MainWindowHooks> hooks = {})
{
    auto main = std::make_unique<MainForm>(config);
    if (hooks)
        main->setHooks(std::move(hooks));
    QSignalSpy loggedIn(main.get(), &MainForm::loggedIn);
    main->show();
    if (!loggedIn.wait(5000))
        qFatal("no login");
    if (!QTest::qWaitFor([&] { return !main->isRefreshingInBackground(); }, 10000))
        qFatal("the background count did not finish");
    return main;
}

} // namespace dedizo::test
