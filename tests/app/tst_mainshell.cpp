/*
 * Tests the main window's shell: dispatching function keys from navigation items, ribbon buttons,
 * labels and `OpenFun`; rights; login and closing; the backup reminder; error handling; and the
 * small windows and helpers around them. Function windows are replaced by fakes registered in
 * `initTestCase`, which record their class and parameter in `g_opened` and accept themselves on
 * the next event-loop turn. Each test gets a new TestDatabase whose temporary directory becomes
 * the data directory, a ConfigManager on its configuration file installed as the instance, and
 * ScriptedPrompts that record every message shown. `start()` runs `startMainWindow` with
 * TestHooks, so the window is shown, logged in and counted before any assertion.
 */
#include "app/AboutForm.h"
#include "app/AppArt.h"
#include "app/Application.h"
#include "app/ApplicationFilter.h"
#include "app/BackupReminder.h"
#include "app/ExitForm.h"
#include "app/GuideForm.h"
#include "app/MainForm.h"
#include "app/OperatorHooks.h"
#include "app/ScreenshotMode.h"
#include "app/SessionControl.h"
#include "app/cli/InitDbCommand.h"
#include "app/screenshots/ScreenshotSamples.h"
#include "core/AppPaths.h"
#include "core/ConfigManager.h"
#include "core/DatabaseError.h"
#include "core/DbUtils.h"
#include "core/UserInfo.h"
#include "core/ui/DatabaseSettingsForm.h"
#include "core/ui/FunctionWindows.h"
#include "tests/app/TestHooks.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TestDatabase.h"

#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QIconEngine>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace dedizo;

namespace {

// What the fake function windows saw.
struct Opened
{
    // The class name the fake was registered under.
    QString className;
    // The parameter the dispatcher passed, such as Add, Loan or Return, or empty.
    QString parameter;
};
// Shared by every fake. `init` clears it, and tests compare its size and entries.
QList<Opened> g_opened;

// A function window that records its opening and closes itself once shown.
void registerFake(int key, const QString& className)
{
    // Registers into the global FunctionWindows table, so a registration lasts for the rest of the
    // run. The factory records the call and returns a dialog parented to the caller.
    FunctionWindows::add({key, className, className, [className](QWidget* parent, const QString& parameter) {
                              g_opened.append({className, parameter});
                              auto* d = new QDialog(parent);
                              // The accept fires once the dialog's own event loop runs, so a
                              // dispatcher that execs it returns without any input.
                              QTimer::singleShot(0, d, &QDialog::accept);
                              return d;
                          }});
}

// Answers the next modal window of type T from inside its event loop.
template <typename T> void answerModal(std::function<void(T*)> answer)
{
    // A zero-delay timer fires on the next event-loop turn. Armed just before the call that opens
    // the modal window, that turn happens inside the window's own loop.
    QTimer::singleShot(0, [answer] {
        T* w = qobject_cast<T*>(QApplication::activeModalWidget());
        // Fails the test if no modal window of that type is active when the timer fires.
        QVERIFY2(w, "the expected modal window is not shown");
        answer(w);
    });
}

// An icon theme's engine that draws every state alike, in colour.
class SameInEveryState final : public QIconEngine
{
public:
    // Stands for an icon theme that draws its disabled state in full colour, so the greying comes
    // from the program's code alone.
    explicit SameInEveryState(const QColor& colour) : m_colour(colour) {}
    // Mode and state are ignored, so every mode paints the same fill.
    void paint(QPainter* p, const QRect& rect, QIcon::Mode, QIcon::State) override
    {
        p->fillRect(rect, m_colour);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        QPixmap pm(size);
        pm.fill(m_colour);
        return pm;
    }
    // Qt copies engines when icons are copied, so the clone keeps the colour.
    QIconEngine* clone() const override { return new SameInEveryState(m_colour); }

private:
    QColor m_colour;
};

// Pixels of a picture with a clear colour (not grey).
int colouredPixels(const QImage& image)
{
    // A pixel counts when its HSV saturation is above 80 and its value above 60, on 0–255 scales.
    // Greys, white and near-black count zero. A 32×32 fill of QColor(0xd32f2f), with value 211 and
    // saturation about 198, counts 1024.
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).hsvSaturation() > 80 && image.pixelColor(x, y).value() > 60)
                ++n;
    return n;
}
int colouredPixels(QWidget* w)
{
    return colouredPixels(w->grab().toImage());
}

} // namespace

// The main window's dispatch, rights, closing, hooks and the small windows.
class TestMainShell : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDatabase> m_db;
    // Built in `init` on the configuration file inside the test's data directory, and installed as
    // the global instance.
    std::unique_ptr<ConfigManager> m_config;
    // Records each message the program shows, with its icon and text.
    std::unique_ptr<test::ScriptedPrompts> m_prompts;

    // Without an argument, a default TestHooks logs in as Admin. The window takes ownership of the
    // hooks, so callers may use their raw pointer only while the window lives.
    std::unique_ptr<MainForm> start(test::TestHooks* hooks = nullptr)
    {
        return test::startMainWindow(*m_config,
                                     std::unique_ptr<MainWindowHooks>(hooks ? hooks : new test::TestHooks));
    }

    void setExitConfirm(bool on)
    {
        // Writes the exit-confirmation flag into Par_tab before the window starts. With it on, the
        // exit button shows ExitForm, as the closing rows show.
        m_db->connection().execute(QStringLiteral("UPDATE Par_tab SET IsExitConfirm = %1").arg(on ? 1 : 0));
    }

private Q_SLOTS:
    // Fakes for the keys the dispatch rows expect, plus the copy-list class under key -1. Keys
    // left unregistered give the not-installed message.
    void initTestCase()
    {
        registerFake(11, QStringLiteral("TFakeBooksForm"));
        registerFake(31, QStringLiteral("TFakeDeskForm"));
        registerFake(41, QStringLiteral("TFakeExceedForm"));
        registerFake(42, QStringLiteral("TFakeStatForm"));
        registerFake(54, QStringLiteral("TFakeParForm"));
        registerFake(-1, copyListClassName());
    }
    void init()
    {
        // The record and the logged-in user are cleared first, so nothing carries over from the
        // previous test.
        g_opened.clear();
        currentUser().clear();
        m_db = std::make_unique<test::TestDatabase>();
        // The data directory is set before the ConfigManager is built on `AppPaths::configFile()`,
        // so the configuration file lives in the test's temporary directory.
        AppPaths::setDataDir(m_db->tempPath());
        m_config = std::make_unique<ConfigManager>(AppPaths::configFile());
        // Code that reads configuration through the instance sees this test's manager.
        ConfigManager::setInstance(m_config.get());
        m_prompts = std::make_unique<test::ScriptedPrompts>();
    }
    void cleanup()
    {
        // The shutdown runner is restored to its default first. The instance is cleared before the
        // manager it points to is destroyed, and the database goes last.
        SessionControl::setRunner({});
        m_prompts.reset();
        ConfigManager::setInstance(nullptr);
        m_config.reset();
        m_db.reset();
        currentUser().clear();
    }

    void mainWindowLayout()
    {
        auto main = start();
        // The default title, used while OEM mode is off and Par_tab names no system.
        QCOMPARE(main->windowTitle(), QStringLiteral("澄岭图书馆管理系统 2021"));
        QStringList tabs;
        for (int i = 0; i < main->RibbonMain->count(); ++i)
            tabs << main->RibbonMain->tabText(i);
        QCOMPARE(tabs, (QStringList{QStringLiteral("首页"), QStringLiteral("系统"), QStringLiteral("帮助")}));
        // Every one of these 15 keys must have a navigation item with a non-empty tooltip.
        const QList<int> keys{11, 12, 13, 21, 22, 23, 31, 32, 41, 42, 51, 52, 53, 54, 55};
        for (int key : keys) {
            QVERIFY2(main->navItem(key), qPrintable(QString::number(key)));
            QVERIFY(!main->navItem(key)->toolTip().isEmpty());
        }
        QCOMPARE(main->navItem(31)->text(), QStringLiteral("借书还书续借"));
        // The tooltip is compared exactly, trailing space included.
        QCOMPARE(main->navItem(31)->toolTip(), QStringLiteral("进行借书、还书、续借等操作 "));
        QCOMPARE(main->ribbonButton(QStringLiteral("BtnBooksAdd"))->toolTip(),
                 QStringLiteral("快速录入书刊信息"));
        QCOMPARE(main->GrpStat->toolTip(), QStringLiteral("双击刷新统计数据"));
        // The refresh timer runs every 120000 ms, that is two minutes, and is already running
        // after start.
        QCOMPARE(main->AppTimer->interval(), 120000);
        QVERIFY(main->AppTimer->isActive());
    }

    void openFunDispatch_data()
    {
        // Which way the row triggers the function; the part after the first colon is the key or
        // the object name.
        QTest::addColumn<QString>("how"); // "nav:<key>", "ribbon:<name>", "label:<name>", "key:<key>"
        QTest::addColumn<QString>("expectedClass");
        QTest::addColumn<QString>("expectedParameter");
        QTest::addColumn<QString>("message"); // what the user is told

        QTest::newRow("navigation item") << "nav:54"
                                         << "TFakeParForm"
                                         << ""
                                         << "";
        // The add button and the catalogue button open the same key 11, one with the Add parameter
        // and one with none.
        QTest::newRow("录入 adds") << "ribbon:BtnBooksAdd"
                                   << "TFakeBooksForm"
                                   << "Add"
                                   << "";
        QTest::newRow("书刊目录") << "ribbon:BtnBooks"
                                  << "TFakeBooksForm"
                                  << ""
                                  << "";
        // Lend, return and renew all open key 31, told apart by their parameter.
        QTest::newRow("借出") << "ribbon:BtnLoan"
                              << "TFakeDeskForm"
                              << "Loan"
                              << "";
        QTest::newRow("归还") << "ribbon:BtnReturn"
                              << "TFakeDeskForm"
                              << "Return"
                              << "";
        QTest::newRow("续借") << "ribbon:BtnReloan"
                              << "TFakeDeskForm"
                              << "Reloan"
                              << "";
        // The copy list is reached by the class registered under key -1.
        QTest::newRow("复本列表") << "ribbon:BtnCopyList"
                                  << "TBookCopyListForm"
                                  << ""
                                  << "";
        QTest::newRow("overdue label") << "label:LblExceedStat"
                                       << "TFakeExceedForm"
                                       << ""
                                       << "";
        // A key with a table entry but no registered window is announced with the not-installed
        // message, however it is reached.
        QTest::newRow("unregistered key 21") << "key:21"
                                             << ""
                                             << "" << QStringLiteral("该功能尚未安装。");
        QTest::newRow("unregistered via label") << "label:LblReaderStat"
                                                << ""
                                                << "" << QStringLiteral("该功能尚未安装。");
        QTest::newRow("unregistered navigation item") << "nav:32"
                                                      << ""
                                                      << "" << QStringLiteral("该功能尚未安装。");
        QTest::newRow("unregistered ribbon button") << "ribbon:BtnReaders"
                                                    << ""
                                                    << "" << QStringLiteral("该功能尚未安装。");
        // Key 0 and a key outside the table open nothing and show no message.
        QTest::newRow("key 0") << "key:0"
                               << ""
                               << ""
                               << "";
        QTest::newRow("key outside the table") << "key:77"
                                               << ""
                                               << ""
                                               << "";
    }
    void openFunDispatch()
    {
        QFETCH(QString, how);
        QFETCH(QString, expectedClass);
        QFETCH(QString, expectedParameter);
        QFETCH(QString, message);
        auto main = start();
        // `section(':', 1)` takes everything after the first colon.
        const QString kind = how.section(QLatin1Char(':'), 0, 0);
        const QString what = how.section(QLatin1Char(':'), 1);
        if (kind == QLatin1String("nav"))
            QTest::mouseClick(main->navItem(what.toInt()), Qt::LeftButton);
        else if (kind == QLatin1String("ribbon"))
            main->ribbonButton(what)->click();
        else if (kind == QLatin1String("label"))
            QTest::mouseClick(main->findChild<QLabel*>(what), Qt::LeftButton);
        else
            main->OpenFun(what.toInt());
        // With no class expected, no fake may have been opened at all.
        if (expectedClass.isEmpty()) {
            QVERIFY(g_opened.isEmpty());
        } else {
            QCOMPARE(g_opened.size(), 1);
            QCOMPARE(g_opened[0].className, expectedClass);
            QCOMPARE(g_opened[0].parameter, expectedParameter);
        }
        // An empty expected message also requires that nothing was shown.
        QCOMPARE(m_prompts->lastText(), message);
        // A fake window closing leaves the main window open.
        QVERIFY(main->isVisible());
    }

    // A non-administrator gets only the rights in the hooks' map. Any other key yields a
    // default-constructed FunctionRight from `QHash::value`.
    void rightsOfOtherUsers()
    {
        auto* hooks = new test::TestHooks(QStringLiteral("zhang"));
        // The comments here name the second flag as the open right: keys 11 and 54 have it, key 41
        // does not.
        hooks->rights[11] = {true, true, false, false}; // may open, may not operate
        hooks->rights[54] = {true, true, true, true};
        hooks->rights[41] = {true, false, true, true}; // row without the open right
        auto main = start(hooks);
        QVERIFY(main->navItem(11)->isEnabled());
        QVERIFY(main->navItem(54)->isEnabled());
        QVERIFY(!main->navItem(41)->isEnabled());
        QVERIFY(!main->navItem(42)->isEnabled()); // no row at all
        // The add button stays off although key 11 may be opened, while the catalogue button on
        // the same key is on.
        QVERIFY(!main->ribbonButton(QStringLiteral("BtnBooksAdd"))->isEnabled());
        QVERIFY(main->ribbonButton(QStringLiteral("BtnBooks"))->isEnabled());
        QVERIFY(!main->ribbonButton(QStringLiteral("BtnLoanStat"))->isEnabled());
        // The exit button carries tag 0, which is never disabled.
        QVERIFY(main->ribbonButton(QStringLiteral("BtnExit"))->isEnabled()); // tag 0: always
        // Keys without the open right open nothing through `OpenFun` either.
        main->OpenFun(42);
        main->OpenFun(41);
        QVERIFY(g_opened.isEmpty());
        main->OpenFun(54);
        QCOMPARE(g_opened.size(), 1);
        // The only log entry is the one written at login. Opening key 54 adds none.
        QCOMPARE(hooks->log, QStringList{QStringLiteral("进入系统/打开")});

        // The administrator (any letter case) has every function.
        auto* admin = new test::TestHooks(QStringLiteral("ADMIN"));
        main->setHooks(std::unique_ptr<MainWindowHooks>(admin));
        // A new login through the replaced hooks recomputes the enabled state, so key 42 becomes
        // available.
        QVERIFY(main->Login());
        QVERIFY(main->navItem(42)->isEnabled());
        QVERIFY(main->ribbonButton(QStringLiteral("BtnBooksAdd"))->isEnabled());
        main->OpenFun(42);
        QCOMPARE(g_opened.size(), 2);
    }

    // The program's own operator hooks on a new database log Admin in without a window, because
    // Admin has no password. Both log entries land in UserLog_tab.
    void operatorsModuleLogsInAndOut()
    {
        // A new database: the administrator without a password logs in without the login window.
        MainForm main(*m_config);
        main.setHooks(std::make_unique<OperatorHooks>());
        QSignalSpy loggedIn(&main, &MainForm::loggedIn);
        main.show();
        QVERIFY(loggedIn.wait(5000));
        QTRY_VERIFY(!main.isRefreshingInBackground());
        QCOMPARE(currentUser().UserCode, QStringLiteral("Admin"));
        QCOMPARE(main.LblCurrUser->text(), QStringLiteral("当前用户：Admin"));
        const QString entries = QStringLiteral("SELECT COUNT(*) FROM UserLog_tab WHERE WinName = '%1' AND "
                                               "OperateContent = '%2' AND UserCode = 'Admin'");
        QCOMPARE(QueryValue(entries.arg(QStringLiteral("进入系统"), QStringLiteral("打开"))),
                 QStringLiteral("1"));
        // Closing writes the exit entry and closes the connection, so the test reconnects before
        // reading it.
        main.close();
        QVERIFY(!main.isVisible());
        QString error;
        QVERIFY2(m_db->dataModule().connectTo(m_db->params(), &error), qPrintable(error));
        QCOMPARE(QueryValue(entries.arg(QStringLiteral("退出系统"), QStringLiteral("关闭"))),
                 QStringLiteral("1"));
    }

    // A cancelled re-login keeps the current user and the window, and adds no log entry beyond the
    // first login's.
    void cancelledReloginKeepsUser()
    {
        auto* hooks = new test::TestHooks(QStringLiteral("Admin"));
        auto main = start(hooks);
        hooks->loginAnswer = false;
        main->ribbonButton(QStringLiteral("BtnRelogin"))->click();
        QVERIFY(main->isVisible());
        QCOMPARE(currentUser().UserCode, QStringLiteral("Admin"));
        QCOMPARE(hooks->log.size(), 1);
    }

    // When the first login fails, the window closes on its own, hence QTRY. It writes no exit
    // entry, because nobody logged in.
    void failedFirstLoginEndsProgram()
    {
        auto* hooks = new test::TestHooks;
        hooks->loginAnswer = false;
        MainForm main(*m_config);
        main.setHooks(std::unique_ptr<MainWindowHooks>(hooks));
        main.show();
        QTRY_VERIFY(!main.isVisible());
        QVERIFY(hooks->log.isEmpty()); // no exit entry without a login
    }

    void closing_data()
    {
        QTest::addColumn<bool>("exitConfirm");
        QTest::addColumn<QString>("answer"); // "", "cancel", "exit", "poweroff"
        QTest::addColumn<bool>("closed");

        // The last row's shutdown is refused by the runner, yet the program still closes and
        // reports the error.
        QTest::newRow("no confirmation") << false << "" << true;
        QTest::newRow("confirm, cancel") << true << "cancel" << false;
        QTest::newRow("confirm, leave") << true << "exit" << true;
        QTest::newRow("confirm, power off fails") << true << "poweroff" << true;
    }
    void closing()
    {
        QFETCH(bool, exitConfirm);
        QFETCH(QString, answer);
        QFETCH(bool, closed);
        setExitConfirm(exitConfirm);
        QStringList commands;
        // The runner stands in for running commands. It records each command line and answers exit
        // code 1 with a refusal text, so no real shutdown happens.
        SessionControl::setRunner([&commands](const QString& program, const QStringList& args, QString* out) {
            commands << program + QLatin1Char(' ') + args.join(QLatin1Char(' '));
            *out = QStringLiteral("Access denied");
            return 1;
        });
        auto* hooks = new test::TestHooks;
        auto main = start(hooks);
        bool exitFormShown = false;
        if (!answer.isEmpty()) {
            // Armed before the exit click. It either cancels, or confirms with the exit or
            // power-off choice.
            answerModal<ExitForm>([&](ExitForm* f) {
                exitFormShown = true;
                QCOMPARE(f->windowTitle(), QStringLiteral("退出系统"));
                // Plain exit is the preselected choice.
                QVERIFY(f->RbExit->isChecked());
                if (answer == QLatin1String("cancel")) {
                    f->BtnCancel->click();
                    return;
                }
                if (answer == QLatin1String("poweroff"))
                    f->RbPowerOff->setChecked(true);
                f->BtnOK->click();
            });
        }
        main->ribbonButton(QStringLiteral("BtnExit"))->click();
        QCOMPARE(exitFormShown, !answer.isEmpty());
        // Closing, hiding, the exit log entry and the database disconnect all go together.
        QCOMPARE(!main->isVisible(), closed);
        QCOMPARE(hooks->log.contains(QStringLiteral("退出系统/关闭")), closed);
        QCOMPARE(m_db->dataModule().isConnected(), !closed);
        if (answer == QLatin1String("poweroff")) {
            // Power off tries `systemctl poweroff` first. The refusal shows as one error prompt
            // whose text starts with the failure prefix.
            QCOMPARE(commands.value(0), QStringLiteral("systemctl poweroff"));
            QCOMPARE(m_prompts->shown.size(), 1);
            QCOMPARE(m_prompts->shown[0].icon, Prompts::Icon::Error);
            QVERIFY(m_prompts->lastText().startsWith(QStringLiteral("关闭计算机失败：")));
        } else {
            QVERIFY(commands.isEmpty());
            QVERIFY(m_prompts->shown.isEmpty());
        }
    }

    void backupReminderCounter_data()
    {
        QTest::addColumn<bool>("reminder");
        // When -1, ReminderCount is not written, so the default count of 3 applies.
        QTest::addColumn<int>("reminderCount"); // -1: not written
        QTest::addColumn<int>("runningTimes");
        QTest::addColumn<bool>("installed"); // a backup window to open
        QTest::addColumn<bool>("due");
        QTest::addColumn<int>("storedRunningTimes");

        // With the reminder off, RunningTimes is not touched: 1 stays 1.
        QTest::newRow("reminder off") << false << 3 << 1 << true << false << 1;
        // The stored count goes up by one per call. With the default of 3, a run that brings it to
        // 3 is due, and a due run whose backup window opens resets it to 0.
        QTest::newRow("default 3, first run") << true << -1 << 0 << true << false << 1;
        QTest::newRow("default 3, third run") << true << -1 << 2 << true << true << 0;
        // Counts below 1 are treated as 1, so every run is due.
        QTest::newRow("count 0 acts as 1") << true << 0 << 0 << true << true << 0;
        QTest::newRow("negative acts as 1") << true << -5 << 0 << true << true << 0;
        QTest::newRow("count 5, below") << true << 5 << 3 << true << false << 4;
        // Counts above 99 are treated as 99: 98 becomes 99 and is due, while 97 becomes 98 and is
        // not.
        QTest::newRow("above 99 acts as 99") << true << 500 << 98 << true << true << 0;
        QTest::newRow("99 not yet") << true << 500 << 97 << true << false << 98;
        // Without a backup window the count is not spent: the next closing reminds again.
        QTest::newRow("due, nothing to open") << true << 3 << 2 << false << true << 3;
        QTest::newRow("still due, nothing to open") << true << 3 << 3 << false << true << 3;
    }
    void backupReminderCounter()
    {
        QFETCH(bool, reminder);
        QFETCH(int, reminderCount);
        QFETCH(int, runningTimes);
        QFETCH(bool, installed);
        QFETCH(bool, due);
        QFETCH(int, storedRunningTimes);
        const QString s = QStringLiteral("Backup");
        m_config->WriteBoolean(s, QStringLiteral("Reminder"), reminder);
        if (reminderCount != -1)
            m_config->WriteInteger(s, QStringLiteral("ReminderCount"), reminderCount);
        m_config->WriteInteger(s, QStringLiteral("RunningTimes"), runningTimes);
        // Counts how often the reminder calls the opener. The opener's return value says whether a
        // backup window exists.
        int opened = 0;
        QCOMPARE(runBackupReminder(*m_config,
                                   [&] {
                                       ++opened;
                                       return installed;
                                   }),
                 due);
        // The opener is called exactly once, and only when the reminder is due.
        QCOMPARE(opened, due ? 1 : 0);
        // The -100 default tells a missing value apart from every stored one.
        QCOMPARE(m_config->ReadInteger(s, QStringLiteral("RunningTimes"), -100), storedRunningTimes);
    }

    // With a count of 2, the closings run 1 to 4 give 0, 1, 1, 2 backups in all (run / 2). Every
    // second closing reaches the count, backs up through the hooks and resets the counter.
    void closingRunsBackupReminder()
    {
        m_config->WriteBoolean(QStringLiteral("Backup"), QStringLiteral("Reminder"), true);
        m_config->WriteInteger(QStringLiteral("Backup"), QStringLiteral("ReminderCount"), 2);
        int backups = 0;
        for (int run = 1; run <= 4; ++run) {
            QString error;
            // The previous closing closed the connection, so runs after the first reconnect first.
            if (run > 1) // the previous closing closed the connection
                QVERIFY2(m_db->dataModule().connectTo(m_db->params(), &error), qPrintable(error));
            auto* hooks = new test::TestHooks;
            auto main = start(hooks);
            main->close();
            QVERIFY(!main->isVisible());
            backups += hooks->backupCount;
            QCOMPARE(backups, run / 2);
        }
    }

    // The program's own hooks open the backup window by its class; the
    // ribbon button and the reminder say so when it is not installed.
    void backupWindowByClass()
    {
        // A count of 1 makes every closing due.
        m_config->WriteBoolean(QStringLiteral("Backup"), QStringLiteral("Reminder"), true);
        m_config->WriteInteger(QStringLiteral("Backup"), QStringLiteral("ReminderCount"), 1);
        {
            auto main = start();
            // The base MainWindowHooks replaces the test hooks after start. It looks the backup
            // window up by class name.
            main->setHooks(std::make_unique<MainWindowHooks>());
            main->ribbonButton(QStringLiteral("BtnBackup"))->click();
            QCOMPARE(m_prompts->lastText(), QStringLiteral("该功能尚未安装。"));
            m_prompts->clear();
            main->close();
            // With no backup window installed, closing shows no prompt. It stores RunningTimes as
            // the count, 1, so the next closing stays due.
            QVERIFY(m_prompts->shown.isEmpty()); // the reminder keeps quiet at closing
            QCOMPARE(m_config->ReadInteger(QStringLiteral("Backup"), QStringLiteral("RunningTimes"), -1), 1);
        }
        // The registration lasts for the rest of the run; backupWithoutTheRightSaysSo checks for
        // it before adding it again.
        registerFake(55, backupWindowClassName());
        QString error;
        QVERIFY2(m_db->dataModule().connectTo(m_db->params(), &error), qPrintable(error));
        auto main = start();
        main->setHooks(std::make_unique<MainWindowHooks>());
        main->ribbonButton(QStringLiteral("BtnBackup"))->click();
        QCOMPARE(g_opened.size(), 1);
        QCOMPARE(g_opened[0].className, QStringLiteral("TBackupDBForm"));
        main->close();
        // Closing opens the backup window a second time, through the reminder, and the counter
        // resets to 0.
        QCOMPARE(g_opened.size(), 2);
        QCOMPARE(m_config->ReadInteger(QStringLiteral("Backup"), QStringLiteral("RunningTimes"), -1), 0);
        QVERIFY(m_prompts->shown.isEmpty());
    }

    // 系统 → 客户端配置 opens the connection settings in the program; by keyboard the
    // workstation is set to PostgreSQL with the password from ~/.pgpass. A service chosen
    // without a name is refused with the window left open; Config.ini keeps no password.
    void clientConfigByKeyboard()
    {
        // A password is stored first, so the test can check that saving removes it from the file.
        m_config->WriteString(QStringLiteral("PostgreSQL"), QStringLiteral("Password"),
                              QStringLiteral("c2VjcmV0"));
        auto main = start();
        bool answered = false;
        answerModal<DatabaseSettingsForm>([this, &answered](DatabaseSettingsForm* form) {
            answered = true;
            QCOMPARE(form->windowTitle(), QStringLiteral("客户端配置"));
            // The form is activated so that focus and key clicks work within it.
            QApplication::setActiveWindow(form);
            QCOMPARE(QApplication::focusWidget(), form->CboKind);
            // The server field is off while the file database is selected.
            QVERIFY(!form->EditServer->isEnabled()); // the file database
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
            QCOMPARE(form->CboKind->currentText(), QStringLiteral("PostgreSQL"));
            QTest::keyClick(form, Qt::Key_S, Qt::AltModifier);
            QCOMPARE(QApplication::focusWidget(), form->EditServer);
            // The text is selected first, so typing replaces the current server instead of adding
            // to it.
            form->EditServer->selectAll();
            QTest::keyClicks(form->EditServer, QStringLiteral("db.school.lan"));
            QTest::keyClick(form, Qt::Key_W, Qt::AltModifier);
            QCOMPARE(QApplication::focusWidget(), form->CboPasswordFrom);
            // Two steps down reach the service-name source, which turns the service field on and
            // the server field off.
            QTest::keyClick(form->CboPasswordFrom, Qt::Key_Down);
            QTest::keyClick(form->CboPasswordFrom, Qt::Key_Down);
            QCOMPARE(form->CboPasswordFrom->currentText(), QStringLiteral("使用 PostgreSQL 服务名"));
            QVERIFY(form->EditService->isEnabled() && !form->EditServer->isEnabled());
            // Enter with an empty service name is refused with a prompt, and the window stays
            // open.
            QTest::keyClick(form->CboPasswordFrom, Qt::Key_Return); // a stray Enter: no name yet
            QCOMPARE(m_prompts->lastText(), QStringLiteral("请输入 PostgreSQL 服务名。"));
            QVERIFY(form->isVisible());
            // One step up reaches the .pgpass source: the password field turns off, the server
            // field on, and the hint names the file.
            QTest::keyClick(form->CboPasswordFrom, Qt::Key_Up);
            QCOMPARE(form->CboPasswordFrom->currentText(), QStringLiteral("从 ~/.pgpass 读取"));
            QVERIFY(!form->EditPassword->isEnabled() && form->EditServer->isEnabled());
            QVERIFY(form->LblHint->text().contains(QStringLiteral("~/.pgpass")));
            QTest::keyClick(form->CboPasswordFrom, Qt::Key_Return);
        });
        main->ribbonButton(QStringLiteral("BtnClientConfig"))->click();
        QVERIFY(answered);
        QCOMPARE(m_prompts->lastText(), QStringLiteral("客户端配置已保存，重新启动本程序后生效。"));
        // A new manager reads the file back, so the check covers what reached the disk.
        ConfigManager written(AppPaths::configFile());
        const DatabaseSettings s = DatabaseSettings::read(written);
        QCOMPARE(s.kind, DbKind::PostgreSql);
        QCOMPARE(s.server, QStringLiteral("db.school.lan"));
        QCOMPARE(s.passwordSource, PgPasswordSource::PgPass);
        // The "none" default coming back means the password key is gone from the file.
        QCOMPARE(written.ReadString(QStringLiteral("PostgreSQL"), QStringLiteral("Password"),
                                    QStringLiteral("none")),
                 QStringLiteral("none"));
        // The saved file has no read or write bits for group or others.
        QCOMPARE(QFile(AppPaths::configFile()).permissions() &
                     (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                      QFileDevice::WriteOther),
                 QFileDevice::Permissions());
        main->close();
    }

    // 系统 → 备份与恢复 for an operator without the right to the backup window's key.
    void backupWithoutTheRightSaysSo()
    {
        // Registers the backup window only if an earlier test has not already done so.
        if (!FunctionWindows::byClassName(backupWindowClassName()))
            registerFake(55, backupWindowClassName());
        // zhang has no right to the backup key, so the button refuses with a message and never
        // calls the hooks' backup.
        auto* hooks = new test::TestHooks(QStringLiteral("zhang"));
        auto main = start(hooks);
        main->ribbonButton(QStringLiteral("BtnBackup"))->click();
        QCOMPARE(hooks->backupCount, 0);
        QCOMPARE(m_prompts->shown.size(), 1);
        QVERIFY2(m_prompts->lastText().contains(QStringLiteral("您没有使用")) &&
                     m_prompts->lastText().contains(QStringLiteral("功能的权限")),
                 qPrintable(m_prompts->lastText()));
        // With the right the window opens.
        m_prompts->clear();
        // With the right added, the same button calls the hooks' backup and shows nothing.
        hooks->rights.insert(55, {true, true, true, true});
        main->ribbonButton(QStringLiteral("BtnBackup"))->click();
        QCOMPARE(hooks->backupCount, 1);
        QVERIFY(m_prompts->shown.isEmpty());
        main->closeWithoutQuery();
    }

    // The main window says so while the administrator has no password, until one is set.
    void securityNoticeStaysUntilDealtWith()
    {
        auto* hooks = new test::TestHooks;
        // The label shows whatever text the hooks' securityNotice returns.
        hooks->notice = QStringLiteral("注意：管理员 Admin 的密码为空");
        auto main = start(hooks);
        auto* label = main->findChild<QLabel*>(QStringLiteral("LblSecurityNotice"));
        QVERIFY(label);
        QVERIFY(label->isVisible());
        QCOMPARE(label->text(), hooks->notice);
        // Cleared before the password change, because the label is hidden once the notice comes
        // back empty after changePassword.
        hooks->notice.clear(); // the password is set
        main->ribbonButton(QStringLiteral("BtnChangePassword"))->click();
        QCOMPARE(hooks->passwordChanges, 1);
        QVERIFY(!label->isVisible());
        main->closeWithoutQuery();
    }

    void errorHandlerKeepsRunning_data()
    {
        // 0 throws DatabaseError, 1 throws std::runtime_error, and 2 throws AbortSilently, which
        // must show nothing.
        QTest::addColumn<int>("kind"); // 0 database error, 1 std exception, 2 abandon silently
        QTest::addColumn<QString>("shown");
        QTest::newRow("database error") << 0 << QStringLiteral("no such table: Nowhere_tab");
        QTest::newRow("other error") << 1 << QStringLiteral("出错了");
        QTest::newRow("abandon silently") << 2 << QString();
    }
    void errorHandlerKeepsRunning()
    {
        QFETCH(int, kind);
        QFETCH(QString, shown);
        auto main = start();
        QPushButton button(QStringLiteral("按钮"));
        // The exception leaves a slot of a button outside the main window. The Application built
        // in main turns it into an error prompt carrying the exception's text.
        connect(&button, &QPushButton::clicked, &button, [kind] {
            if (kind == 0)
                throw DatabaseError(QStringLiteral("no such table: Nowhere_tab"), QStringLiteral("SELECT 1"));
            if (kind == 1)
                throw std::runtime_error("出错了");
            throw AbortSilently();
        });
        button.show();
        QTest::mouseClick(&button, Qt::LeftButton);
        if (shown.isEmpty()) {
            QVERIFY(m_prompts->shown.isEmpty());
        } else {
            QCOMPARE(m_prompts->shown.size(), 1);
            QCOMPARE(m_prompts->shown[0].icon, Prompts::Icon::Error);
            QCOMPARE(m_prompts->lastText(), shown);
        }
        // The program goes on: later events are handled as usual.
        bool later = false;
        // A later zero-delay timer still runs, so the event loop survived the exception.
        QTimer::singleShot(0, [&later] { later = true; });
        QTRY_VERIFY(later);
        QVERIFY(main->isVisible());

        // The same from a timer slot.
        m_prompts->clear();
        // A DatabaseError from a timer slot with the main window as context reaches the same
        // prompt.
        QTimer::singleShot(0, main.get(), [] { throw DatabaseError(QStringLiteral("连接已断开")); });
        QTRY_COMPARE(m_prompts->lastText(), QStringLiteral("连接已断开"));
    }

    void timerErrorStopsTimer()
    {
        auto main = start();
        // The window is made active, and the test waits for that, before the timer is triggered.
        main->activateWindow();
        QTRY_VERIFY(main->isActiveWindow());
        QVERIFY(main->AppTimer->isActive());
        // The view is dropped before the table it reads, so the next refresh fails on the missing
        // table.
        m_db->connection().execute(QStringLiteral("DROP VIEW LoanList_view"));
        m_db->connection().execute(QStringLiteral("DROP TABLE LoanList_tab"));
        // A 1 ms interval makes the refresh run at once. The failure shows an error, stops the
        // timer, and leaves the window open.
        main->AppTimer->start(1);
        QTRY_VERIFY(!m_prompts->shown.isEmpty());
        QCOMPARE(m_prompts->shown[0].icon, Prompts::Icon::Error);
        QVERIFY(!main->AppTimer->isActive());
        QVERIFY(main->isVisible());
    }

    void f9LocksScreen()
    {
        auto* hooks = new test::TestHooks;
        auto main = start(hooks);
        // F9 pressed on a navigation item still locks, so the key is handled window-wide.
        QTest::keyClick(main->navItem(11), Qt::Key_F9);
        QCOMPARE(hooks->lockCount, 1);
        main->ribbonButton(QStringLiteral("BtnLockScreen"))->click();
        QCOMPARE(hooks->lockCount, 2);
        // Another function key does not lock.
        QTest::keyClick(main->navItem(11), Qt::Key_F8);
        QCOMPARE(hooks->lockCount, 2);
        // Nobody logged in: nothing to lock, the key is still consumed.
        currentUser().clear();
        // With nobody logged in, F9 locks nothing.
        QTest::keyClick(main->navItem(11), Qt::Key_F9);
        QCOMPARE(hooks->lockCount, 2);
    }

    void navBarToggle()
    {
        auto main = start();
        QVERIFY(main->isNavBarVisible());
        QToolButton* toggle = main->ribbonButton(QStringLiteral("BtnMainNavBar"));
        QVERIFY(toggle->isChecked());
        // The close button hides the bar, unchecks the ribbon toggle and stores false. The read's
        // default of true makes sure false was really written.
        main->BtnCloseNavBar->click();
        QVERIFY(!main->isNavBarVisible());
        QVERIFY(!toggle->isChecked());
        QCOMPARE(m_config->ReadBoolean(QStringLiteral("UI"), QStringLiteral("MainNavBar"), true), false);
        toggle->click();
        QVERIFY(main->isNavBarVisible());
        QCOMPARE(m_config->ReadBoolean(QStringLiteral("UI"), QStringLiteral("MainNavBar"), false), true);
        // The next start takes the stored state.
        m_config->WriteBoolean(QStringLiteral("UI"), QStringLiteral("MainNavBar"), false);
        // A new window takes the stored state at construction, before it is shown or logged in.
        MainForm second(*m_config);
        QVERIFY(!second.isNavBarVisible());
    }

    // Disabled navigation items and ribbon buttons get a grey picture of
    // their own, whatever the icon theme draws for the disabled state.
    void disabledIconsAreGrey()
    {
        const QIcon themed(new SameInEveryState(QColor(0xd32f2f)));
        // The themed engine's disabled picture is coloured, so any greying must come from
        // greyWhenDisabled.
        QVERIFY(colouredPixels(themed.pixmap(32, QIcon::Disabled).toImage()) > 0);
        // Adds grey disabled pictures at 16 and 32 pixels. The normal state keeps the theme's
        // colour: 32 × 32 = 1024 coloured pixels.
        const QIcon icon = AppArt::greyWhenDisabled(themed, {16, 32});
        QCOMPARE(colouredPixels(icon.pixmap(32, QIcon::Disabled).toImage()), 0);
        QCOMPARE(colouredPixels(icon.pixmap(16, QIcon::Disabled).toImage()), 0);
        QCOMPARE(colouredPixels(icon.pixmap(32, QIcon::Normal).toImage()), 32 * 32);

        // zhang may open only key 54, so both the navigation item and the ribbon button for key 41
        // are disabled.
        auto* hooks = new test::TestHooks(QStringLiteral("zhang"));
        hooks->rights[54] = {true, true, true, true};
        auto main = start(hooks);
        for (QToolButton* b : {main->navItem(41), main->ribbonButton(QStringLiteral("BtnExceed"))}) {
            QVERIFY(!b->isEnabled());
            const QImage normal = b->icon().pixmap(b->iconSize(), QIcon::Normal).toImage();
            const QImage disabled = b->icon().pixmap(b->iconSize(), QIcon::Disabled).toImage();
            // The disabled picture is exactly `AppArt::greyed` of the normal one at the button's
            // icon size.
            QCOMPARE(disabled, AppArt::greyed(QPixmap::fromImage(normal)).toImage());
        }
    }

    void oemMode()
    {
        m_config->WriteBoolean(QStringLiteral("OEM"), QStringLiteral("IsOEM"), true);
        m_config->WriteString(QStringLiteral("OEM"), QStringLiteral("CorpName"), QStringLiteral("某某科技"));
        m_config->WriteString(QStringLiteral("OEM"), QStringLiteral("Phone"), QStringLiteral("010-12345678"));
        // A new manager on the same file shows that the OEM values reached the file.
        ConfigManager oem(AppPaths::configFile());
        MainForm main(oem);
        // In OEM mode the title drops the product name. The company and phone come from the OEM
        // section.
        QCOMPARE(main.windowTitle(), QStringLiteral("图书馆管理系统"));
        QCOMPARE(main.LblCorpName->text(), QStringLiteral("某某科技"));
        QCOMPARE(main.LblPhone->text(), QStringLiteral("010-12345678"));
        // With no web address configured, the link label is hidden.
        QVERIFY(main.LblOfficialWeb->isHidden()); // no address configured
        main.showGuide();
        // The guide hides its logo in OEM mode.
        QVERIFY(main.guideForm()->ImgLogo->isHidden());
        main.closeWithoutQuery();

        const AboutInfo about = AboutInfo::current();
        QVERIFY(about.oem);
        // The About information also switches to OEM, with a support line that names the
        // configured company.
        QCOMPARE(about.supportLine, QStringLiteral("技术支持：某某科技"));
    }

    void systemNameFromParameters()
    {
        // Par_tab's SystemName overrides the title when the window is constructed.
        m_db->connection().execute(QStringLiteral("UPDATE Par_tab SET SystemName = '第一中学图书馆'"));
        MainForm main(*m_config);
        QCOMPARE(main.windowTitle(), QStringLiteral("第一中学图书馆"));
    }

    void guideIsReused()
    {
        auto main = start();
        // No guide exists before it is first asked for.
        QVERIFY(!main->guideForm());
        main->ribbonButton(QStringLiteral("BtnGuide"))->click();
        GuideForm* guide = main->guideForm();
        QVERIFY(guide);
        QVERIFY(guide->isVisible());
        // The guide is modeless and stays on top.
        QVERIFY(!guide->isModal());
        QVERIFY(guide->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(!guide->ImgLogo->isHidden());
        guide->close();
        main->showGuide();
        // After closing, showGuide reuses the same window instead of building a new one.
        QCOMPARE(main->guideForm(), guide);
        // Each of the guide's section titles appears in its text.
        for (const QString& title : GuideForm::sectionTitles())
            QVERIFY(guide->findChild<QWidget*>(QStringLiteral("TxtGuide"))
                        ->property("plainText")
                        .toString()
                        .contains(title));
        QCOMPARE(GuideForm::sectionTitles().size(), 5);
    }

    void aboutWindow()
    {
        // The version ends with the date as yymmdd: 2024-03-05 gives 240305.
        QCOMPARE(AboutInfo::versionWithDate(QDate(2024, 3, 5)), QStringLiteral("5.21.1.513.240305"));
        // A name of blanks only counts as unset and shows the placeholder.
        m_db->connection().execute(QStringLiteral("UPDATE Par_tab SET CorpName = '   '"));
        const AboutInfo info = AboutInfo::current();
        QCOMPARE(info.corpName, QStringLiteral("<使用单位名称未设置>"));
        AboutForm about(info);
        QCOMPARE(about.windowTitle(), QStringLiteral("关于"));
        QCOMPARE(about.LblName->text(), QStringLiteral("软件名称：澄岭图书馆管理系统 2021"));
        QVERIFY(about.LblVersion->text().startsWith(QStringLiteral("软件版本：5.21.1.513.")));
        // Whatever today's date, the version text has the same length as with a six-digit date.
        QCOMPARE(about.LblVersion->text().size(), QStringLiteral("软件版本：5.21.1.513.240305").size());
        QCOMPARE(about.BtnClose->text(), QStringLiteral("关闭退出(&C)"));
        QCOMPARE(about.BtnSysInfo->text(), QStringLiteral("系统信息(&S)"));

        auto main = start();
        // Armed before the click, because the About window opens modally.
        answerModal<AboutForm>([](AboutForm* f) { f->BtnClose->click(); });
        main->ribbonButton(QStringLiteral("BtnAbout"))->click();
    }

    void screenshotModeWritesEveryWindow()
    {
        bool filled = false;
        // A window that is no function window, registered for its picture.
        addScreenshotWindow(QStringLiteral("TFakeEditorForm"), [](QWidget* p) { return new QDialog(p); });
        // The sample filler for the parameters fake is called with the window it made, which is a
        // QDialog.
        addScreenshotSample(QStringLiteral("TFakeParForm"),
                            [&filled](QWidget* w) { filled = qobject_cast<QDialog*>(w) != nullptr; });
        auto main = start();
        QTemporaryDir out;
        ScreenshotMode mode(out.path());
        // 0 from run means success. The failure list is checked empty just below.
        QCOMPARE(mode.run(*main), 0);
        QVERIFY(filled);
        QVERIFY(mode.failures().isEmpty());
        QStringList expected{QStringLiteral("TMainForm"),      QStringLiteral("TAboutForm"),
                             QStringLiteral("TGuideForm"),     QStringLiteral("ProgressForm"),
                             QStringLiteral("QLDBFilterForm"), QStringLiteral("GridOutputForm"),
                             QStringLiteral("TExitForm"),      QStringLiteral("TDatabaseSettingsForm")};
        // The first 8 names are the program's own laid-out windows. Only those get the size check,
        // while the fakes are empty dialogs.
        const int ownWindows = expected.size();
        // Every registered function window and every screenshot window must have its own PNG, the
        // fakes included.
        for (const FunctionWindow& w : FunctionWindows::all())
            expected << w.className;
        for (const ScreenshotWindow& w : screenshotWindows())
            expected << w.className;
        QVERIFY(expected.contains(QStringLiteral("TFakeEditorForm")));
        for (int i = 0; i < expected.size(); ++i) {
            const QImage image(out.filePath(expected[i] + QStringLiteral(".png")));
            QVERIFY2(!image.isNull(), qPrintable(expected[i]));
            if (i < ownWindows) // laid out windows, not the empty fakes
                QVERIFY2(image.width() > 200 && image.height() > 80, qPrintable(expected[i]));
        }
        // The fake windows were opened for their pictures, not through the dispatcher.
        QCOMPARE(main->isVisible(), true);
    }

    // A file database that cannot take writes stops the start with a clear message.
    void readOnlyFileDatabase_data()
    {
        QTest::addColumn<bool>("fileExists");
        QTest::addColumn<bool>("fileWritable");
        QTest::addColumn<bool>("folderWritable");
        QTest::addColumn<QString>("says"); // empty: no problem
        QTest::newRow("writable") << true << true << true << QString();
        QTest::newRow("new file, writable folder") << false << false << true << QString();
        QTest::newRow("read-only file") << true << false << true << QStringLiteral("DedIzo.DB 是只读的");
        QTest::newRow("read-only folder") << true << true << false << QStringLiteral("所在的文件夹");
        QTest::newRow("new file, read-only folder")
            << false << false << false << QStringLiteral("所在的文件夹");
    }
    void readOnlyFileDatabase()
    {
        QFETCH(bool, fileExists);
        QFETCH(bool, fileWritable);
        QFETCH(bool, folderWritable);
        QFETCH(QString, says);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("DedIzo.DB"));
        if (fileExists) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const QString problem = fileDatabaseWriteProblem(
            path, [&](const QString& p) { return QFileInfo(p).isDir() ? folderWritable : fileWritable; });
        if (says.isEmpty())
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
        else
            QVERIFY2(problem.contains(says), qPrintable(problem));
        // A usable place passes the real check and the database is created there.
        QString error;
        // The temporary directory is writable, so the real check finds no problem.
        QVERIFY2(fileDatabaseWriteProblem(path).isEmpty(), qPrintable(path));
        if (!fileExists) {
            // The argument is the folder path with a trailing separator. The database file is
            // created there when missing.
            QVERIFY2(ensureFileDatabase(dir.path() + QLatin1Char('/'), &error), qPrintable(error));
            QVERIFY(QFileInfo::exists(path));
        }
    }

    // The configuration taken over from a read-only program folder is named in the status bar.
    void statusBarNamesTheConfigurationOrigin()
    {
        QTemporaryDir root;
        const QString program = root.filePath(QStringLiteral("program"));
        QDir().mkpath(program);
        // An empty Config.ini in the program folder, for the data directory to take over.
        QFile config(program + QStringLiteral("/Config.ini"));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.close();
        // With the second argument false, the status bar names the program folder as the
        // configuration's origin.
        AppPaths::resolveDataDir(program, false, root.filePath(QStringLiteral("user")));
        {
            auto main = start();
            const QString text = main->findChild<QLabel*>(QStringLiteral("LblDatabase"))->text();
            QVERIFY2(text.startsWith(QStringLiteral("数据库：")), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("配置取自 ") + QDir::toNativeSeparators(program)),
                     qPrintable(text));
        }
        // With the second argument true, the origin note is absent.
        AppPaths::resolveDataDir(program, true, root.filePath(QStringLiteral("user")));
        auto main = start();
        QVERIFY(!main->findChild<QLabel*>(QStringLiteral("LblDatabase"))
                     ->text()
                     .contains(QStringLiteral("配置取自")));
    }

    void hintTexts_data()
    {
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("html");
        QTest::newRow("plain") << QStringLiteral("双击刷新统计数据") << QStringLiteral("双击刷新统计数据");
        // A full-width colon followed by CR LF makes the part before it a bold title. The
        // remaining lines are joined with `<br>`.
        QTest::newRow("titled") << QStringLiteral("录入：\r\n快速录入书刊信息")
                                << QStringLiteral("<b>录入</b><br>快速录入书刊信息");
        // Markup characters in both the title and the text are escaped.
        QTest::newRow("titled, markup escaped") << QStringLiteral("<a>：\r\n1 < 2\r\n第二行")
                                                << QStringLiteral("<b>&lt;a&gt;</b><br>1 &lt; 2<br>第二行");
        // A colon with no line break after it leaves the hint as plain text.
        QTest::newRow("colon without line break")
            << QStringLiteral("读者：张三") << QStringLiteral("读者：张三");
    }
    void hintTexts()
    {
        QFETCH(QString, hint);
        QFETCH(QString, html);
        QCOMPARE(hintHtml(hint), html);
    }

    void sessionControl_data()
    {
        QTest::addColumn<int>("systemctlCode");
        QTest::addColumn<int>("busCode");
        QTest::addColumn<bool>("accepted");
        // systemctl succeeding is enough. A non-zero code falls back to the logind Reboot call
        // over D-Bus, and when both refuse, the request fails.
        QTest::newRow("systemctl") << 0 << 1 << true;
        QTest::newRow("D-Bus fallback") << -1 << 0 << true;
        QTest::newRow("both refuse") << 1 << 1 << false;
    }
    void sessionControl()
    {
        QFETCH(int, systemctlCode);
        QFETCH(int, busCode);
        QFETCH(bool, accepted);
        QStringList calls;
        // Answers with the systemctl code for systemctl and the bus code for any other program,
        // always with a refusal text.
        SessionControl::setRunner([&](const QString& program, const QStringList& args, QString* out) {
            calls << program + QLatin1Char(' ') + args.join(QLatin1Char(' '));
            *out = QStringLiteral("refused");
            return program == QLatin1String("systemctl") ? systemctlCode : busCode;
        });
        QString error;
        QCOMPARE(SessionControl::request(SessionControl::Action::Reboot, &error), accepted);
        QCOMPARE(calls.value(0), QStringLiteral("systemctl reboot"));
        // The fallback is tried only after systemctl fails.
        if (systemctlCode != 0)
            QVERIFY(calls.value(1).contains(QStringLiteral("org.freedesktop.login1.Manager.Reboot")));
        QCOMPARE(error.isEmpty(), accepted);
        if (!accepted)
            QCOMPARE(error, QStringLiteral("重新启动计算机失败：refused"));
    }
};

int main(int argc, char** argv)
{
    // The program's own Application is built here instead of by QTEST_MAIN, so the tests run under
    // its error handling.
    Application app(argc, argv);
    TestMainShell t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_mainshell.moc"
