/*
 * Tests the operator side of the program: the function window opener with its rights tags and log
 * rows, the login window, the users window with its editor and rights editor, the password windows
 * and the lock screen, the parameters window and the log list. Each test gets a new database, an
 * empty config and scripted prompts. Helpers add users with digested passwords, grant rights by
 * FunKey and log in. Modal windows run their own event loop, so whenShown polls the top-level
 * widgets from a timer and acts once the window is visible. cleanup stops any leftover watchers
 * before the next test begins.
 */
#include "admin/Login.h"
#include "admin/PasswordDigest.h"
#include "admin/Rights.h"
#include "admin/ui/FunctionWindowOpener.h"
#include "admin/ui/LoginForm.h"
#include "admin/ui/ParForm.h"
#include "admin/ui/PasswordForms.h"
#include "admin/ui/RightsTags.h"
#include "admin/ui/UserAccForm.h"
#include "admin/ui/UserEditForm.h"
#include "admin/ui/UserForm.h"
#include "admin/ui/UserLogForm.h"
#include "app/screenshots/SampleWindows.h"
#include "app/screenshots/ScreenshotSamples.h"
#include "core/ConfigManager.h"
#include "core/DbUtils.h"
#include "core/SharedDatasets.h"
#include "core/UserInfo.h"
#include "core/ui/DataGrid.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TableDatasets.h"
#include "tests/support/TestDatabase.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

using namespace dedizo;

namespace {

// Runs `f` on the first visible top-level window of type T as soon as it is
// shown (modal windows run their own loop, so this polls from a timer).
// Watchers still waiting when a test ends must not act in the next one.
QList<QPointer<QTimer>>& watchers()
{
    // A function-local static, so every whenShown call shares one list; QPointer lets stopWatchers
    // skip timers that have already deleted themselves.
    static QList<QPointer<QTimer>> list;
    return list;
}

void stopWatchers()
{
    // deleteLater is used rather than delete, so a timer whose slot is running is not destroyed
    // under it; pointers already nulled are skipped.
    for (const QPointer<QTimer>& t : std::as_const(watchers()))
        if (t)
            t->deleteLater();
    watchers().clear();
}

// seen, when given, is set only if a matching window appeared before the deadline, so a test can
// tell that f never ran.
template <typename T> void whenShown(std::function<void(T*)> f, bool* seen = nullptr)
{
    // The timer has no parent. It is freed by itself when it finds the window or passes its
    // deadline, or else by stopWatchers.
    auto* timer = new QTimer;
    watchers().append(timer);
    // Polls every 5 ms for up to 5000 ms.
    timer->setInterval(5);
    // Shared so every copy of the lambda sees one deadline. It starts counting when whenShown is
    // called, not when the timer first fires.
    auto deadline = std::make_shared<QDeadlineTimer>(5000);
    QObject::connect(timer, &QTimer::timeout, [timer, f, seen, deadline] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            // Only a visible window counts, so a window that is built but not yet shown is picked
            // up on a later tick.
            if (T* t = qobject_cast<T*>(w); t && t->isVisible()) {
                // The timer stops before f runs, because f may close this window or open another
                // modal loop; the timer must not fire again into the same window.
                timer->stop();
                timer->deleteLater();
                if (seen)
                    *seen = true;
                f(t);
                return;
            }
        }
        // When the deadline passes, f never runs and seen stays false.
        if (deadline->hasExpired()) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

// A function window with one action and one button of each rights tag.
class TaggedWindow : public QDialog
{
    Q_OBJECT
public:
    explicit TaggedWindow(const QString& caption, QWidget* parent = nullptr) : QDialog(parent)
    {
        setWindowTitle(caption);
        // Each tagged item is shown or enabled only as far as the user's rights allow. actPlain
        // has no tag, so it stays on whatever the rights are and serves as the control.
        actOperate = new QAction(QStringLiteral("新增"), this);
        setActionTag(actOperate, TagOperate);
        actPrint = new QAction(QStringLiteral("导出"), this);
        setActionTag(actPrint, TagPrint);
        actPlain = new QAction(QStringLiteral("刷新"), this);
        btnOperate = new QPushButton(QStringLiteral("删除"), this);
        setActionTag(btnOperate, TagOperate);
        btnPrint = new QPushButton(QStringLiteral("打印"), this);
        setActionTag(btnPrint, TagPrint);
        // BooksAdd is tagged operate and counts its triggers, so the Add parameter test can see
        // whether opening the window fired it.
        booksAdd = new QAction(QStringLiteral("新增(&A)"), this);
        booksAdd->setObjectName(QStringLiteral("BooksAdd"));
        setActionTag(booksAdd, TagOperate);
        connect(booksAdd, &QAction::triggered, this, [this] { ++addCount; });
    }
    // Q_INVOKABLE makes these callable through the meta-object system; the parameters test expects
    // the Loan and Return parameters to reach them.
    Q_INVOKABLE void SetBusinessTypeLoan() { businessType = QStringLiteral("Loan"); }
    Q_INVOKABLE void SetBusinessTypeReturn() { businessType = QStringLiteral("Return"); }

    QAction* actOperate;
    QAction* actPrint;
    QAction* actPlain;
    QAction* booksAdd;
    QPushButton* btnOperate;
    QPushButton* btnPrint;
    int addCount = 0;
    QString businessType;
};

} // namespace

class TestOperatorWindows : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDatabase> m_db;
    std::unique_ptr<ConfigManager> m_config;
    std::unique_ptr<test::ScriptedPrompts> m_prompts;

    Connection& c() { return m_db->connection(); }
    int count(const QString& sql) { return c().scalar(sql).toInt(); }

    // Stores PasswordDigest of the given password. It returns MAX(UserID) as the new user's id,
    // which relies on ids growing.
    int addUser(const QString& code, const QString& password = QString())
    {
        c().execute(
            QStringLiteral("INSERT INTO Users_tab(UserCode, UserName, UserPwd, IsLock) VALUES (?, ?, ?, 0)"),
            {code, QString(code + QStringLiteral("名")), PasswordDigest(password)});
        return c().scalar(QStringLiteral("SELECT MAX(UserID) FROM Users_tab")).toInt();
    }
    // Inserts one UserAccredit_tab row per UserFun_tab row with that FunKey, so an unknown key
    // inserts nothing. Each flag is stored as 1 or 0.
    void grant(int userId, int funKey, bool open, bool operate, bool print)
    {
        c().execute(QStringLiteral("INSERT INTO UserAccredit_tab(UserID, FunID, IsOpen, IsOperate, IsPrint) "
                                   "SELECT ?, FunID, ?, ?, ? FROM UserFun_tab WHERE FunKey = ?"),
                    QVariantList{userId, open ? 1 : 0, operate ? 1 : 0, print ? 1 : 0, funKey});
    }
    // OpenAccTable loads the rights that the opener and the May* checks read, so a grant made
    // after login needs another OpenAccTable call, as the opener test does.
    void loginAs(const QString& code, const QString& password = QString())
    {
        QCOMPARE(TryLogin(code, password), LoginResult::LoggedIn);
        OpenAccTable();
    }
    // The whole file is replaced and read by a new ConfigManager, which becomes the instance the
    // windows use.
    void writeConfig(const QString& text)
    {
        QFile f(m_db->tempPath() + QStringLiteral("/Config.ini"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
        f.close();
        m_config = std::make_unique<ConfigManager>(f.fileName());
        ConfigManager::setInstance(m_config.get());
    }
    // One row per log entry in insertion order, with its fields joined by |.
    QStringList logRows()
    {
        QStringList rows;
        QSqlQuery q = c().select(QStringLiteral(
            "SELECT WinName, OperateContent, UserCode, ComputerName FROM UserLog_tab ORDER BY UserLogID"));
        while (q.next())
            rows << QStringLiteral("%1|%2|%3|%4")
                        .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                             q.value(3).toString());
        return rows;
    }
    // A registered window of the given key whose instances the test can see.
    FunctionWindow taggedWindow(int key, const QString& caption, TaggedWindow** made,
                                int* createCount = nullptr)
    {
        return FunctionWindow{key, QStringLiteral("TTaggedForm"), caption,
                              [=](QWidget* p, const QString&) -> QDialog* {
                                  if (createCount)
                                      ++*createCount;
                                  *made = new TaggedWindow(caption, p);
                                  return *made;
                              }};
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Installed once for the whole case, before any test opens a window.
        installOperatorHooks();
        registerOperatorSamples();
    }
    void init()
    {
        m_db = std::make_unique<test::TestDatabase>();
        // Each test starts from an empty config.
        writeConfig(QString());
        m_prompts = std::make_unique<test::ScriptedPrompts>();
        currentUser().clear();
    }
    void cleanup()
    {
        // Watchers are stopped first, so none can act on windows of the next test.
        stopWatchers();
        currentUser().clear();
        DM1().AccQuery.close();
        test::tables().UserQuery.close();
        m_prompts.reset();
        ConfigManager::setInstance(nullptr);
        m_config.reset();
        m_db.reset();
    }

    // --- the window opener ---

    // The opener itself: a key without a rights row opens with every action
    // (the main window refuses such keys before it gets here); a row with
    // IsOpen false refuses silently.
    void openerWithoutRightsRowOpensWithAllActions()
    {
        addUser(QStringLiteral("Admin"));
        const int li = addUser(QStringLiteral("li"));
        // li has rights only for key 41, so key 42 has no rights row at all.
        grant(li, 41, true, false, false);
        loginAs(QStringLiteral("li"));
        TaggedWindow* made = nullptr;
        int created = 0;
        const FunctionWindow w = taggedWindow(42, QStringLiteral("借阅记录统计"), &made, &created);
        // MayOpenFunction refuses key 42, yet the opener below still opens it with every action.
        QVERIFY(!MayOpenFunction(42));
        bool seen = false;
        bool allActions = false;
        whenShown<TaggedWindow>(
            [&](TaggedWindow* t) {
                allActions = t->actOperate->isVisible() && t->actOperate->isEnabled() &&
                             t->actPrint->isVisible() && t->actPrint->isEnabled() &&
                             !t->btnOperate->isHidden() && !t->btnPrint->isHidden();
                t->accept();
            },
            &seen);
        QCOMPARE(OpenFunctionWindow(w), int(QDialog::Accepted));
        QVERIFY(seen);
        QCOMPARE(created, 1);
        QVERIFY(allActions);
        QVERIFY(m_prompts->shown.isEmpty());
        // One row for opening and one for closing.
        QCOMPARE(logRows().size(), 2);
        // A row with IsOpen false refuses without a word.
        grant(li, 42, false, true, true);
        // The new grant takes effect only after the rights table is reloaded.
        OpenAccTable();
        // Rejected without calling the factory again, without a prompt, and without a log row.
        QCOMPARE(OpenFunctionWindow(w), int(QDialog::Rejected));
        QCOMPARE(created, 1);
        QVERIFY(m_prompts->shown.isEmpty());
        QCOMPARE(logRows().size(), 2);
    }

    void openerAppliesTags_data()
    {
        QTest::addColumn<bool>("operate");
        QTest::addColumn<bool>("print");
        QTest::newRow("all") << true << true;
        QTest::newRow("no operate") << false << true;
        QTest::newRow("no print") << true << false;
        QTest::newRow("open only") << false << false;
    }
    void openerAppliesTags()
    {
        QFETCH(bool, operate);
        QFETCH(bool, print);
        addUser(QStringLiteral("Admin"));
        const int li = addUser(QStringLiteral("li"));
        // The four rows cover each combination of the operate and print rights.
        grant(li, 32, true, operate, print);
        loginAs(QStringLiteral("li"));
        TaggedWindow* made = nullptr;
        bool seen = false;
        QMap<QString, bool> state;
        whenShown<TaggedWindow>(
            [&](TaggedWindow* t) {
                state[QStringLiteral("actOperate")] =
                    t->actOperate->isVisible() && t->actOperate->isEnabled();
                state[QStringLiteral("actPrint")] = t->actPrint->isVisible() && t->actPrint->isEnabled();
                state[QStringLiteral("actPlain")] = t->actPlain->isVisible() && t->actPlain->isEnabled();
                state[QStringLiteral("btnOperate")] =
                    !t->btnOperate->isHidden() && t->btnOperate->isEnabled();
                state[QStringLiteral("btnPrint")] = !t->btnPrint->isHidden() && t->btnPrint->isEnabled();
                // Rejecting ends the modal loop, so OpenFunctionWindow returns.
                t->reject();
            },
            &seen);
        OpenFunctionWindow(taggedWindow(32, QStringLiteral("借阅记录查询"), &made));
        QVERIFY(seen);
        QCOMPARE(state.value(QStringLiteral("actOperate")), operate);
        QCOMPARE(state.value(QStringLiteral("btnOperate")), operate);
        QCOMPARE(state.value(QStringLiteral("actPrint")), print);
        QCOMPARE(state.value(QStringLiteral("btnPrint")), print);
        // The untagged action stays on in every row.
        QCOMPARE(state.value(QStringLiteral("actPlain")), true);
    }

    void openAndCloseWriteTwoLogRows()
    {
        addUser(QStringLiteral("Admin"));
        const int li = addUser(QStringLiteral("li"));
        grant(li, 31, true, true, true);
        loginAs(QStringLiteral("li"));
        TaggedWindow* made = nullptr;
        whenShown<TaggedWindow>([](TaggedWindow* t) { t->accept(); });
        QCOMPARE(OpenFunctionWindow(taggedWindow(31, QStringLiteral("借书还书续借"), &made)),
                 int(QDialog::Accepted));
        // The log stores only the first 20 characters of the computer name.
        const QString computer = ComputerName().left(20);
        QCOMPARE(logRows(), (QStringList{QStringLiteral("借书还书续借|打开|li|") + computer,
                                         QStringLiteral("借书还书续借|关闭|li|") + computer}));
    }

    void closingEntryTakesCaptionAfterClosing()
    {
        addUser(QStringLiteral("Admin"));
        loginAs(QStringLiteral("Admin"));
        TaggedWindow* made = nullptr;
        whenShown<TaggedWindow>([](TaggedWindow* t) {
            // The title is changed before closing, and the closing row takes the title it has at
            // that moment.
            t->setWindowTitle(QStringLiteral("借阅记录查询-李"));
            t->reject();
        });
        OpenFunctionWindow(taggedWindow(32, QStringLiteral("借阅记录查询"), &made));
        const QStringList rows = logRows();
        QCOMPARE(rows.size(), 2);
        QVERIFY(rows[0].startsWith(QStringLiteral("借阅记录查询|打开|Admin|")));
        QVERIFY(rows[1].startsWith(QStringLiteral("借阅记录查询-李|关闭|Admin|")));
    }

    void parameters_data()
    {
        QTest::addColumn<QString>("parameter");
        QTest::addColumn<bool>("operate");
        QTest::addColumn<int>("adds");
        QTest::addColumn<QString>("businessType");
        // Add with the operate right fires BooksAdd once, and without that right it does not fire.
        // Loan and Return set the business type, and no parameter does neither.
        QTest::newRow("Add") << "Add" << true << 1 << QString();
        QTest::newRow("Add without operate") << "Add" << false << 0 << QString();
        QTest::newRow("Loan") << "Loan" << true << 0 << "Loan";
        QTest::newRow("Return") << "Return" << true << 0 << "Return";
        QTest::newRow("none") << QString() << true << 0 << QString();
    }
    void parameters()
    {
        QFETCH(QString, parameter);
        QFETCH(bool, operate);
        QFETCH(int, adds);
        QFETCH(QString, businessType);
        addUser(QStringLiteral("Admin"));
        const int li = addUser(QStringLiteral("li"));
        grant(li, 11, true, operate, true);
        loginAs(QStringLiteral("li"));
        TaggedWindow* made = nullptr;
        int addsWhenShown = -1;
        QString typeWhenShown;
        whenShown<TaggedWindow>([&](TaggedWindow* t) {
            addsWhenShown = t->addCount;
            typeWhenShown = t->businessType;
            t->reject();
        });
        OpenFunctionWindow(taggedWindow(11, QStringLiteral("书刊信息维护"), &made), parameter);
        // Both values are read at the moment the window is shown, so they show what the opener did
        // before showing it.
        QCOMPARE(addsWhenShown, adds);
        QCOMPARE(typeWhenShown, businessType);
    }

    void noKeyOpensWithAllActions()
    {
        addUser(QStringLiteral("Admin"));
        addUser(QStringLiteral("li")); // no rights rows at all
        loginAs(QStringLiteral("li"));
        TaggedWindow* made = nullptr;
        bool allOn = false;
        whenShown<TaggedWindow>([&](TaggedWindow* t) {
            allOn = t->actOperate->isEnabled() && t->actPrint->isEnabled();
            t->reject();
        });
        // Key -1 opens with all actions on, even though li has no rights rows.
        OpenFunctionWindow(taggedWindow(-1, QStringLiteral("用户信息维护"), &made));
        QVERIFY(allOn);
    }

    void usersWindowWithoutPrintRight()
    {
        addUser(QStringLiteral("Admin"));
        const int li = addUser(QStringLiteral("li"));
        // For the users window, key 52, a missing print right hides Export while Add stays
        // visible.
        grant(li, 52, true, true, false);
        loginAs(QStringLiteral("li"));
        bool exportShown = true, addShown = false;
        whenShown<UserForm>([&](UserForm* f) {
            exportShown = f->ActionExport->isVisible();
            addShown = f->ActionAdd->isVisible();
            f->reject();
        });
        QVERIFY(OpenFunctionByKey(52));
        QVERIFY(!exportShown);
        QVERIFY(addShown);
    }

    // --- login window ---

    void firstLoginOnEmptyDatabaseIsAutomatic()
    {
        bool shown = false;
        whenShown<LoginForm>([](LoginForm* f) { f->reject(); }, &shown);
        // On an empty database Login(true) logs in as Admin without showing the window and creates
        // exactly one user.
        QVERIFY(Login(true));
        QVERIFY(!shown);
        QCOMPARE(currentUser().UserCode, QStringLiteral("Admin"));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Users_tab")), 1);
    }

    void loginWindowShownWhenAutomaticLoginDoesNotApply()
    {
        // With a password set, the automatic login does not apply and the window must be answered.
        addUser(QStringLiteral("Admin"), QStringLiteral("pw"));
        bool shown = false;
        whenShown<LoginForm>(
            [](LoginForm* f) {
                f->EditPwd->setText(QStringLiteral("pw"));
                f->BtnLogin->click();
            },
            &shown);
        QVERIFY(Login(true));
        QVERIFY(shown);
        QCOMPARE(currentUser().UserCode, QStringLiteral("Admin"));
    }

    void reloginCancelledKeepsPreviousUser()
    {
        addUser(QStringLiteral("Admin"));
        addUser(QStringLiteral("li"));
        loginAs(QStringLiteral("li"));
        whenShown<LoginForm>([](LoginForm* f) {
            f->CboUserName->setEditText(QStringLiteral("Admin"));
            f->reject();
        });
        // Cancelling a new login returns false and keeps li logged in, even with another name
        // typed.
        QVERIFY(!Login(false));
        QCOMPARE(currentUser().UserCode, QStringLiteral("li"));
    }

    void loginMessages_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        // A code of one blank counts as empty. The other rows cover an unknown user, a locked user
        // and a wrong password, the last with a two-line message split by \r\n.
        QTest::newRow("empty code") << " "
                                    << "" << int(Prompts::Icon::Information)
                                    << QStringLiteral("请输入您的用户名称!") << "user";
        QTest::newRow("unknown") << "zhao"
                                 << "" << int(Prompts::Icon::Error) << QStringLiteral("您输入的用户名不存在!")
                                 << "user";
        QTest::newRow("locked") << "wang"
                                << "pw" << int(Prompts::Icon::Information)
                                << QStringLiteral("该用户已被管理员锁定，无法登录。") << "user";
        QTest::newRow("wrong password") << "li"
                                        << "bad" << int(Prompts::Icon::Error)
                                        << QStringLiteral("密码错误。\r\n提示：系统无初始密码（密码清空不填写"
                                                          "），直接点登录进入；如已修改密码，请正确输入。")
                                        << "password";
    }
    void loginMessages()
    {
        QFETCH(QString, code);
        QFETCH(QString, password);
        QFETCH(int, icon);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        addUser(QStringLiteral("Admin"));
        addUser(QStringLiteral("li"), QStringLiteral("pw"));
        const int wang = addUser(QStringLiteral("wang"), QStringLiteral("pw"));
        // wang is locked after the insert, because addUser always stores IsLock 0.
        c().execute(QStringLiteral("UPDATE Users_tab SET IsLock = 1 WHERE UserID = %1").arg(wang));
        LoginForm form;
        form.show();
        form.CboUserName->setEditText(code);
        form.EditPwd->setText(password);
        form.BtnLogin->click();
        QCOMPARE(m_prompts->shown.size(), 1);
        QCOMPARE(int(m_prompts->shown[0].icon), icon);
        QCOMPARE(m_prompts->shown[0].text, message);
        // The caption follows the icon: an error gets the error caption, and anything else gets
        // the information caption.
        QCOMPARE(m_prompts->shown[0].caption,
                 icon == int(Prompts::Icon::Error) ? QStringLiteral("错误") : QStringLiteral("信息"));
        QVERIFY(form.isVisible());
        QVERIFY(!currentUser().isLoggedIn());
        // After a wrong password the focus is in the password field with its text selected; in
        // every other case it is in the user field, either the combo or its line edit.
        if (focus == QLatin1String("password")) {
            QCOMPARE(form.focusWidget(), form.EditPwd);
            QCOMPARE(form.EditPwd->selectedText(), password);
        } else {
            QVERIFY(form.focusWidget() == form.CboUserName ||
                    form.focusWidget() == form.CboUserName->lineEdit());
        }
    }

    void loginList_data()
    {
        QTest::addColumn<QString>("config");
        QTest::addColumn<int>("showList");
        QTest::addColumn<int>("items");
        QTest::addColumn<QString>("shown");
        // A remembered name is matched regardless of case and shown as stored. A name no longer in
        // the table falls back to Admin. With the list off the combo is empty, but a remembered
        // name is still shown.
        QTest::newRow("remembered, other case") << "[UI]\nLastUserName=LI\n" << 1 << 2 << "li";
        QTest::newRow("nothing remembered") << "" << 1 << 2 << "Admin";
        QTest::newRow("remembered user gone") << "[UI]\nLastUserName=old\n" << 1 << 2 << "Admin";
        QTest::newRow("no list offered") << "[UI]\nLastUserName=li\n" << 0 << 0 << "li";
    }
    void loginList()
    {
        QFETCH(QString, config);
        QFETCH(int, showList);
        QFETCH(int, items);
        QFETCH(QString, shown);
        writeConfig(config);
        addUser(QStringLiteral("Admin"));
        addUser(QStringLiteral("li"));
        // The Par_tab flag decides whether the combo lists the users.
        c().execute(QStringLiteral("UPDATE Par_tab SET IsShowUserListOnLogin = %1").arg(showList));
        LoginForm form;
        QCOMPARE(form.CboUserName->count(), items);
        QCOMPARE(form.userCodeText(), shown);
        // With a name already filled in, the window starts in the password field.
        QCOMPARE(form.focusWidget(), form.EditPwd);
        // Enter in the password field logs in.
        QTest::keyClick(form.EditPwd, Qt::Key_Return);
        QCOMPARE(form.result(), int(QDialog::Accepted));
        // The users here have empty passwords, so Enter with an empty field logs in as the user
        // the window showed.
        QCOMPARE(currentUser().UserCode, shown);
    }

    // --- users window ---

    void addUserThroughEditor()
    {
        addUser(QStringLiteral("Admin"));
        loginAs(QStringLiteral("Admin"));
        UserForm users;
        // First attempt without a name: the rule's message, the editor stays.
        whenShown<UserEditForm>([this](UserEditForm* e) {
            QVERIFY(e->EditUserCode->isEnabled());
            e->EditUserCode->setText(QStringLiteral("li"));
            e->BtnSave->click();
            QVERIFY(e->isVisible());
            QCOMPARE(m_prompts->lastText(), QStringLiteral("真实姓名不能为空。"));
            e->EditUserName->setText(QStringLiteral("李"));
            e->ChkIsLock->setChecked(true);
            e->BtnSave->click();
        });
        users.ActionAdd->trigger();
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Users_tab")), 2);
        // A user added in the editor gets the empty-password digest.
        QVERIFY(PasswordMatches(
            QString(), QueryValue(QStringLiteral("SELECT UserPwd FROM Users_tab WHERE UserCode = 'li'"))));
        QCOMPARE(QueryValue(QStringLiteral("SELECT IsLock FROM Users_tab WHERE UserCode = 'li'")),
                 QStringLiteral("1"));
        QVERIFY(!users.GetDataSet()->isEditing());
        // A cancelled editor leaves nothing behind.
        whenShown<UserEditForm>([](UserEditForm* e) {
            e->EditUserCode->setText(QStringLiteral("zhang"));
            e->BtnCancel->click();
        });
        users.ActionAdd->trigger();
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Users_tab")), 2);
        QVERIFY(!users.GetDataSet()->isEditing());
        // The cancelled add leaves the dataset at its 2 rows and out of edit mode.
        QCOMPARE(users.GetDataSet()->recordCount(), 2);
    }

    void editorRules()
    {
        addUser(QStringLiteral("Admin"));
        addUser(QStringLiteral("li"));
        loginAs(QStringLiteral("Admin"));
        UserForm users;
        Dataset& ds = *users.GetDataSet();
        QVERIFY(ds.locate(QStringLiteral("UserCode"), QStringLiteral("Admin")));
        bool adminLockEnabled = true, adminCodeEnabled = true;
        whenShown<UserEditForm>([&](UserEditForm* e) {
            adminLockEnabled = e->ChkIsLock->isEnabled();
            adminCodeEnabled = e->EditUserCode->isEnabled();
            e->reject();
        });
        users.ActionEdit->trigger();
        // For Admin, both the lock box and the code field are disabled.
        QVERIFY(!adminLockEnabled);
        QVERIFY(!adminCodeEnabled);
        QVERIFY(ds.locate(QStringLiteral("UserCode"), QStringLiteral("li")));
        bool lockEnabled = false;
        whenShown<UserEditForm>([&](UserEditForm* e) {
            lockEnabled = e->ChkIsLock->isEnabled();
            e->EditUserName->setText(QStringLiteral("李四"));
            // Ctrl+Enter saves.
            QTest::keyClick(e->EditUserName, Qt::Key_Return, Qt::ControlModifier);
        });
        users.ActionEdit->trigger();
        QVERIFY(lockEnabled);
        QCOMPARE(QueryValue(QStringLiteral("SELECT UserName FROM Users_tab WHERE UserCode = 'li'")),
                 QStringLiteral("李四"));
    }

    void deleteAndResetMessages()
    {
        addUser(QStringLiteral("Admin"));
        const int li = addUser(QStringLiteral("li"), QStringLiteral("secret"));
        grant(li, 11, true, true, true);
        loginAs(QStringLiteral("Admin"));
        UserForm users;
        Dataset& ds = *users.GetDataSet();

        // Admin can be neither deleted nor granted rights, and neither attempt removes a user.
        QVERIFY(ds.locate(QStringLiteral("UserCode"), QStringLiteral("Admin")));
        users.ActionDelete->trigger();
        QCOMPARE(m_prompts->lastText(), QStringLiteral("管理员帐户不能删除。"));
        QCOMPARE(m_prompts->lastCaption(), QStringLiteral("信息"));
        users.ActionGrant->trigger();
        QCOMPARE(m_prompts->lastText(), QStringLiteral("管理员帐户自动拥有所有权限，无需授权。"));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Users_tab")), 2);

        QVERIFY(ds.locate(QStringLiteral("UserCode"), QStringLiteral("li")));
        // A declined reset keeps li's password, so an empty login still fails.
        m_prompts->confirmAnswers.enqueue(false);
        users.ActionResetPwd->trigger();
        QCOMPARE(m_prompts->lastText(), QStringLiteral("确定要重置用户 li 的密码为空吗？"));
        QCOMPARE(TryLogin(QStringLiteral("li"), QString()), LoginResult::WrongPassword);
        m_prompts->confirmAnswers.enqueue(true);
        users.ActionResetPwd->trigger();
        QCOMPARE(m_prompts->lastText(), QStringLiteral("密码重置成功！"));
        // TryLogin switches the current user to li, so Admin logs in again before the deletions.
        QCOMPARE(TryLogin(QStringLiteral("li"), QString()), LoginResult::LoggedIn);
        currentUser().clear();
        loginAs(QStringLiteral("Admin"));

        m_prompts->confirmAnswers.enqueue(false);
        users.ActionDelete->trigger();
        QCOMPARE(m_prompts->lastText(), QStringLiteral("确定要删除当前记录吗?"));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Users_tab")), 2);
        m_prompts->confirmAnswers.enqueue(true);
        users.ActionDelete->trigger();
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Users_tab")), 1);
        // Deleting li also removes the rights row granted to it.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM UserAccredit_tab")), 0);
    }

    // --- rights editor ---

    void rightsEditorForNewUser()
    {
        addUser(QStringLiteral("Admin"));
        const int li = addUser(QStringLiteral("li"));
        loginAs(QStringLiteral("Admin"));
        UserForm users;
        QVERIFY(users.GetDataSet()->locate(QStringLiteral("UserCode"), QStringLiteral("li")));
        UserAccForm acc(users.GetDataSet());
        // The status line shows the code and the name that addUser built from it.
        QCOMPARE(acc.LblStatus->text(), QStringLiteral("授权用户:li[li名]"));
        QAbstractItemModel* m = acc.gridModel();
        const Dataset& funs = acc.rights();
        const int nameCol = funs.fieldIndex(QStringLiteral("FunName"));
        const int openCol = funs.fieldIndex(QStringLiteral("IsOpen"));
        const int operateCol = funs.fieldIndex(QStringLiteral("IsOperate"));
        const int printCol = funs.fieldIndex(QStringLiteral("IsPrint"));
        // All 18 functions are listed for a new user. Open starts unchecked, while operate and
        // print start checked.
        QCOMPARE(m->rowCount(), 18);
        for (int r = 0; r < m->rowCount(); ++r) {
            QCOMPARE(m->index(r, openCol).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
            QCOMPARE(m->index(r, operateCol).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
            QCOMPARE(m->index(r, printCol).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        }
        QVERIFY(!(m->flags(m->index(0, nameCol)) & Qt::ItemIsEditable));
        QVERIFY(m->flags(m->index(0, openCol)) & Qt::ItemIsUserCheckable);

        // Group "系统维护" (FunCate 5), then tick "用户授权设置" open and untick its print.
        acc.TreeGroups->setCurrentItem(acc.TreeGroups->topLevelItem(0)->child(4));
        // The fifth group lists 5 of the 18 functions.
        QCOMPARE(m->rowCount(), 5);
        int row = -1;
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->index(r, nameCol).data().toString() == QStringLiteral("用户授权设置"))
                row = r;
        QVERIFY(row >= 0);
        // A tick writes straight to UserAccredit_tab, so the queries below run with no save step.
        QVERIFY(m->setData(m->index(row, openCol), Qt::Checked, Qt::CheckStateRole));
        QVERIFY(m->setData(m->index(row, printCol), Qt::Unchecked, Qt::CheckStateRole));
        const QString where =
            QStringLiteral(" FROM UserAccredit_tab a JOIN UserFun_tab f ON a.FunID = f.FunID "
                           "WHERE a.UserID = %1 AND f.FunKey = 52")
                .arg(li);
        QCOMPARE(count(QStringLiteral("SELECT a.IsOpen") + where), 1);
        QCOMPARE(count(QStringLiteral("SELECT a.IsOperate") + where), 1);
        QCOMPARE(count(QStringLiteral("SELECT a.IsPrint") + where), 0);
        // Only the one function just opened has IsOpen set.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM UserAccredit_tab WHERE IsOpen = 1")), 1);

        acc.TreeGroups->setCurrentItem(acc.TreeGroups->topLevelItem(0)->child(0));
        // The first group lists 4 functions, and selecting the root item lists all 18 again.
        QCOMPARE(m->rowCount(), 4);
        QVERIFY(acc.Grid->isEnabled());
        acc.TreeGroups->setCurrentItem(acc.TreeGroups->topLevelItem(0));
        QCOMPARE(m->rowCount(), 18);

        // Takes effect at the user's next login.
        currentUser().clear();
        loginAs(QStringLiteral("li"));
        // The rights take effect once li logs in and the table is loaded.
        QVERIFY(MayOpenFunction(52));
        QVERIFY(!MayPrintFunction(52));
        QVERIFY(!MayOpenFunction(11));
    }

    // --- passwords and the lock screen ---

    void passwordPrompt_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        // Matching is case-sensitive, and an empty entry is refused.
        QTest::newRow("right") << "pw" << true;
        QTest::newRow("wrong") << "PW" << false;
        QTest::newRow("empty") << "" << false;
    }
    void passwordPrompt()
    {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        addUser(QStringLiteral("li"), QStringLiteral("pw"));
        loginAs(QStringLiteral("li"), QStringLiteral("pw"));
        PwdInputForm form;
        // The prompt names the logged-in user's code.
        QCOMPARE(form.LblPrompt->text(), QStringLiteral("请输入 li 的密码："));
        form.show();
        form.EditPwd->setText(typed);
        QTest::keyClick(form.EditPwd, Qt::Key_Return);
        QCOMPARE(form.result() == QDialog::Accepted, accepted);
        if (!accepted) {
            QCOMPARE(m_prompts->lastText(), QStringLiteral("密码错误，请重新输入。"));
            QCOMPARE(m_prompts->lastCaption(), QStringLiteral("信息"));
            // After a wrong password the field is cleared and the window stays open.
            QVERIFY(form.EditPwd->text().isEmpty());
            QVERIFY(form.isVisible());
        }
    }

    void lockScreenNeedsTheRightPassword()
    {
        addUser(QStringLiteral("li"), QStringLiteral("pw"));
        loginAs(QStringLiteral("li"), QStringLiteral("pw"));
        LockScreenForm lock;
        QVERIFY(lock.isModal() || lock.windowModality() == Qt::ApplicationModal);
        int asked = 0;
        bool answer = false;
        lock.setPasswordPrompt([&](QWidget*) {
            ++asked;
            return answer;
        });
        lock.show();
        QTest::keyClick(&lock, Qt::Key_Escape);
        lock.close();
        QTest::mouseClick(lock.LblUnlock, Qt::LeftButton);
        // Escape, close() and a click on the unlock label each ask once, giving 3 asks, and the
        // screen stays locked.
        QCOMPARE(asked, 3);
        QVERIFY(lock.isVisible());
        QVERIFY(!lock.isUnlocked());
        answer = true;
        QTest::mouseClick(lock.LblUnlock, Qt::LeftButton);
        QVERIFY(lock.isUnlocked());
        QVERIFY(!lock.isVisible());
        // The right password unlocks, hides the window and accepts it.
        QCOMPARE(lock.result(), int(QDialog::Accepted));
    }

    // The unlock text stays on the screen over a screen-sized picture, and the
    // windows opened over the lock screen keep dark text on their light ground.
    void lockScreenIsReadable()
    {
        addUser(QStringLiteral("li"), QStringLiteral("pw"));
        loginAs(QStringLiteral("li"), QStringLiteral("pw"));
        const QSize screen(1024, 768);
        QPixmap picture(screen);
        picture.fill(QColor(0x30, 0x60, 0x90));
        QPixmap word(420, 90);
        word.fill(Qt::transparent);
        LockScreenForm lock(picture, word);
        lock.setPasswordPrompt([](QWidget*) { return false; });
        // The normal window state lets the resize to the 1024x768 picture take effect.
        lock.setWindowState(Qt::WindowNoState);
        lock.resize(screen);
        lock.show();
        QVERIFY(QTest::qWaitForWindowExposed(&lock));
        QCOMPARE(lock.size(), screen);
        // The label's rectangle is mapped into the lock screen's coordinates and must lie fully on
        // the screen.
        const QRect text(lock.LblUnlock->mapTo(&lock, QPoint(0, 0)), lock.LblUnlock->size());
        QVERIFY2(QRect(QPoint(0, 0), screen).contains(text), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                            .arg(text.x())
                                                                            .arg(text.y())
                                                                            .arg(text.width())
                                                                            .arg(text.height())));
        QVERIFY(lock.LblUnlock->isVisible());

        // Darkest pixel of a widget's picture: text drawn dark is below 100.
        auto darkest = [](QWidget* w) {
            // grab renders the widget off screen; each pixel's gray value is compared and the
            // lowest is kept.
            const QImage image = w->grab().toImage();
            int least = 255;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    least = qMin(least, qGray(image.pixel(x, y)));
            return least;
        };
        // The prompt and the message box are children of the lock screen, and each label's darkest
        // pixel must stay under 100.
        PwdInputForm prompt(&lock);
        prompt.show();
        QVERIFY(darkest(prompt.LblPrompt) < 100);
        QMessageBox box(QMessageBox::Information, QStringLiteral("信息"),
                        QStringLiteral("密码错误，请重新输入。"), QMessageBox::Ok, &prompt);
        box.show();
        // qt_msgbox_label is the object name QMessageBox gives its text label.
        QLabel* boxText = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        QVERIFY(boxText);
        QVERIFY(darkest(boxText) < 100);
        box.close();
        prompt.close();
        // A prompt that answers yes lets the final close() unlock the screen.
        lock.setPasswordPrompt([](QWidget*) { return true; });
        lock.close();
    }

    // The operators' windows that are no function windows have pictures in the
    // screenshot mode, named by class, and close without asking anything.
    void operatorWindowsHavePictures()
    {
        addUser(QStringLiteral("Admin"));
        addUser(QStringLiteral("li"), QStringLiteral("pw"));
        loginAs(QStringLiteral("Admin"));
        QStringList names;
        // Each window is built without a parent, shown, grabbed to a non-null picture, and closed.
        for (const ScreenshotWindow& w : screenshotWindows()) {
            names << w.className;
            std::unique_ptr<QWidget> window(w.create(nullptr));
            QVERIFY2(window, qPrintable(w.className));
            window->show();
            QVERIFY2(!window->grab().isNull(), qPrintable(w.className));
            // These two windows must show at least a label or an input field.
            if (w.className == QLatin1String("TUserAccForm") || w.className == QLatin1String("TUserEditForm"))
                QVERIFY2(window->findChild<QLabel*>() || window->findChild<QLineEdit*>(),
                         qPrintable(w.className));
            window->close();
            QVERIFY2(!window->isVisible(), qPrintable(w.className));
        }
        for (const char* name : {"TLoginForm", "TModPwdForm", "TPwdInputForm", "TUserEditForm",
                                 "TUserAccForm", "TLockScreenForm"})
            QVERIFY2(names.contains(QLatin1String(name)), name);
        QVERIFY(m_prompts->shown.isEmpty());
        // After closing, the editors' dataset is no longer open.
        QVERIFY(!test::tables().UserQuery.isOpen()); // the editors' row was given back
        // The rights window showed the operator, not the administrator.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM UserAccredit_tab WHERE UserID = "
                                      "(SELECT UserID FROM Users_tab WHERE UserCode = 'Admin')")),
                 0);
    }

    void lockScreenWithRealPrompt()
    {
        addUser(QStringLiteral("li"), QStringLiteral("pw"));
        loginAs(QStringLiteral("li"), QStringLiteral("pw"));
        LockScreenForm lock;
        lock.show();
        whenShown<PwdInputForm>([](PwdInputForm* p) {
            p->EditPwd->setText(QStringLiteral("wrong"));
            p->BtnOK->click();
            // A wrong password shows its message, then Cancel leaves the lock screen up.
            p->BtnCancel->click();
        });
        // close() asks for the password through the real prompt, which the watcher answers.
        lock.close();
        QVERIFY(lock.isVisible());
        QCOMPARE(m_prompts->lastText(), QStringLiteral("密码错误，请重新输入。"));
        QCOMPARE(m_prompts->lastCaption(), QStringLiteral("信息"));
        whenShown<PwdInputForm>([](PwdInputForm* p) {
            p->EditPwd->setText(QStringLiteral("pw"));
            p->BtnOK->click();
        });
        lock.close();
        // The right password lets close() hide the lock screen.
        QVERIFY(!lock.isVisible());
    }

    // Typed as a user does: Enter walks the three fields and saves from the last.
    void changePasswordByKeyboard()
    {
        addUser(QStringLiteral("li"), QStringLiteral("old"));
        loginAs(QStringLiteral("li"), QStringLiteral("old"));
        ModPwdForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.EditOldPwd->setFocus();
        QTest::keyClicks(form.EditOldPwd, QStringLiteral("old"));
        QTest::keyClick(form.EditOldPwd, Qt::Key_Return);
        // Enter moves the focus from field to field until the last one, where it saves.
        QCOMPARE(form.focusWidget(), form.EditNewPwd);
        QTest::keyClicks(form.EditNewPwd, QStringLiteral("new"));
        QTest::keyClick(form.EditNewPwd, Qt::Key_Return);
        QCOMPARE(form.focusWidget(), form.EditNewPwd2);
        QTest::keyClicks(form.EditNewPwd2, QStringLiteral("new"));
        QTest::keyClick(form.EditNewPwd2, Qt::Key_Return);
        QVERIFY(!form.isVisible());
        QCOMPARE(form.result(), int(QDialog::Accepted));
        // The in-memory user record holds the new digest at once.
        QVERIFY(PasswordMatches(QStringLiteral("new"), currentUser().UserPwd));
        QVERIFY(m_prompts->shown.isEmpty());
    }

    void changePasswordWindow()
    {
        {
            ModPwdForm notLoggedIn;
            // With no one logged in, the change button is disabled.
            QVERIFY(!notLoggedIn.BtnModify->isEnabled());
        }
        addUser(QStringLiteral("li"), QStringLiteral("old"));
        loginAs(QStringLiteral("li"), QStringLiteral("old"));
        ModPwdForm form;
        form.show();
        QCOMPARE(form.EditUserCode->text(), QStringLiteral("li"));
        form.EditOldPwd->setText(QStringLiteral("bad"));
        form.BtnModify->click();
        // A wrong old password is refused before the new fields are checked.
        QCOMPARE(m_prompts->lastText(), QStringLiteral("原密码错误,请重新输入!"));
        QCOMPARE(m_prompts->lastCaption(), QStringLiteral("错误"));
        QVERIFY(form.isVisible());
        form.EditOldPwd->setText(QStringLiteral("old"));
        form.EditNewPwd->setText(QStringLiteral("a"));
        form.EditNewPwd2->setText(QStringLiteral("b"));
        form.BtnModify->click();
        // New passwords that differ are refused, and the window stays open.
        QCOMPARE(m_prompts->lastText(), QStringLiteral("两次输入的新密码不相同!"));
        QCOMPARE(m_prompts->lastCaption(), QStringLiteral("错误"));
        QVERIFY(form.isVisible());
        form.EditNewPwd2->setText(QStringLiteral("a"));
        form.BtnModify->click();
        QVERIFY(!form.isVisible());
        QCOMPARE(form.result(), int(QDialog::Accepted));
        // A matching pair saves, closes the window, and updates the current user's digest.
        QVERIFY(PasswordMatches(QStringLiteral("a"), currentUser().UserPwd));
    }

    // --- parameters and the log list ---

    void parametersWindow_data()
    {
        QTest::addColumn<bool>("oem");
        QTest::newRow("plain") << false;
        QTest::newRow("OEM") << true;
    }
    void parametersWindow()
    {
        QFETCH(bool, oem);
        // The OEM setting disables editing of the system name.
        writeConfig(oem ? QStringLiteral("[OEM]\nIsOEM=1\n") : QString());
        // Starting point: SystemName is NULL and CorpName is 'old'.
        c().execute(QStringLiteral("UPDATE Par_tab SET SystemName = NULL, CorpName = 'old'"));
        {
            ParForm form;
            QCOMPARE(form.EditSystemName->isEnabled(), !oem);
            form.EditCorpName->setText(QStringLiteral("不保存"));
            // Cancel discards the edit, so CorpName stays 'old'.
            form.BtnCancel->click();
        }
        QCOMPARE(QueryValue(QStringLiteral("SELECT CorpName FROM Par_tab")), QStringLiteral("old"));
        {
            ParForm form;
            form.EditSystemName->setText(QStringLiteral("新名称"));
            form.EditCorpName->setText(QStringLiteral("城关小学"));
            form.ChkIsShowUserListOnLogin->setChecked(false);
            form.BtnSave->click();
            QCOMPARE(form.result(), int(QDialog::Accepted));
        }
        QCOMPARE(QueryValue(QStringLiteral("SELECT CorpName FROM Par_tab")), QStringLiteral("城关小学"));
        QCOMPARE(QueryValue(QStringLiteral("SELECT SystemName FROM Par_tab")),
                 oem ? QString() : QStringLiteral("新名称"));
        QCOMPARE(QueryValue(QStringLiteral("SELECT IsShowUserListOnLogin FROM Par_tab")),
                 QStringLiteral("0"));
    }

    void logWindowListsEntries()
    {
        addUser(QStringLiteral("Admin"));
        loginAs(QStringLiteral("Admin"));
        whenShown<UserLogForm>([](UserLogForm* f) { f->reject(); });
        // Opening and closing the log window through the opener writes two rows, which the second
        // instance lists.
        QVERIFY(OpenFunctionByKey(53));
        UserLogForm log;
        QAbstractItemModel* m = log.grid()->view()->model();
        QCOMPARE(m->rowCount(), 2);
        // The grid and its dataset are read-only.
        QVERIFY(!(m->flags(m->index(0, 3)) & Qt::ItemIsEditable));
        QVERIFY(log.GetDataSet()->isReadOnly());
        // applyCondition filters by the given condition, and an empty one shows every row again.
        log.applyCondition(QStringLiteral("OperateContent = '关闭'"));
        QCOMPARE(m->rowCount(), 1);
        log.applyCondition(QString());
        QCOMPARE(m->rowCount(), 2);
    }
};

// QTEST_MAIN creates the QApplication that the widgets need.
QTEST_MAIN(TestOperatorWindows)
#include "tst_operatorwindows.moc"
