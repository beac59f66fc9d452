/*
 * Exercises the operator login, rights, password-change and operation-log functions against a
 * temporary database under Qt Test. TestOperatorsDb's init builds a fresh TestDatabase and a
 * ConfigManager kept in that database's temp folder, installs the config as the process-wide
 * instance and clears the shared current user; cleanup undoes these in reverse order. Helpers
 * insert users and rights rows directly with bound SQL, so each test sets up its state without the
 * code under test, then calls free functions such as TryLogin, ChangePassword and
 * WriteOperationLog and checks both their results and the rows they leave. Each data-driven test
 * pairs a _data slot with a slot that fetches the same columns.
 */
#include "admin/Login.h"
#include "admin/OperationLog.h"
#include "admin/PasswordDigest.h"
#include "admin/Rights.h"
#include "admin/UsersAdmin.h"
#include "core/ConfigManager.h"
#include "core/DatabaseError.h"
#include "core/DbUtils.h"
#include "core/SharedDatasets.h"
#include "core/UserInfo.h"
#include "tests/support/TableDatasets.h"
#include "tests/support/TestDatabase.h"

#include <QSqlQuery>
#include <QtTest>

using namespace dedizo;

// Registers LoginResult with Qt's meta-type system so login_data can declare it as a column and
// login can QFETCH it.
Q_DECLARE_METATYPE(dedizo::LoginResult)

// Logins, rights, password changes and the operation log on a database of
// the kind under test. Each test starts from a fresh database with the
// shipped functions and no users.
class TestOperatorsDb : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDatabase> m_db;
    std::unique_ptr<ConfigManager> m_config;

    // Valid only between init and cleanup, because cleanup resets m_db.
    Connection& c() { return m_db->connection(); }

    // Stores the digest of the password, so the default empty password gives an empty-password
    // digest, not a blank column. The new id is read back as MAX(UserID), which is correct only
    // while ids grow with each insert. The default name "用户" is what logTime expects in the log
    // row.
    int addUser(const QString& code, const QString& password = QString(), bool locked = false,
                const QString& name = QStringLiteral("用户"))
    {
        c().execute(
            QStringLiteral("INSERT INTO Users_tab(UserCode, UserName, UserPwd, IsLock) VALUES (?, ?, ?, ?)"),
            {code, name, PasswordDigest(password), locked ? 1 : 0});
        return c().scalar(QStringLiteral("SELECT MAX(UserID) FROM Users_tab")).toInt();
    }
    // Uses INSERT ... SELECT on UserFun_tab by FunKey, so a key with no function row inserts
    // nothing instead of failing. Flags are stored as 0 or 1.
    void grant(int userId, int funKey, bool open, bool operate, bool print)
    {
        c().execute(QStringLiteral("INSERT INTO UserAccredit_tab(UserID, FunID, IsOpen, IsOperate, IsPrint) "
                                   "SELECT ?, FunID, ?, ?, ? FROM UserFun_tab WHERE FunKey = ?"),
                    {userId, open ? 1 : 0, operate ? 1 : 0, print ? 1 : 0, funKey});
    }
    // After the login, OpenAccTable loads DM1().AccQuery, which the rights checks and recordCount
    // read. If the QCOMPARE fails, it returns only from this helper, so the caller keeps running
    // although the test is already marked failed.
    void loginAs(const QString& code, const QString& password = QString())
    {
        QCOMPARE(TryLogin(code, password), LoginResult::LoggedIn);
        OpenAccTable();
    }
    // Reads the first column of the first row as an int. That suits COUNT queries.
    int count(const QString& sql) { return c().scalar(sql).toInt(); }
    // Fields follow the column order of the SELECT in logRows.
    struct LogRow
    {
        QString date, time, win, op, code, name, memo, computer;
    };
    QList<LogRow> logRows()
    {
        QList<LogRow> rows;
        // Ordering by UserLogID returns rows in insertion order. Memo goes through the dialect's
        // quoteName so the column name is written as that database expects. The date is formatted
        // as yyyy/MM/dd to compare directly with the strings in logTime_data.
        QSqlQuery q =
            c().select(QStringLiteral("SELECT LogDate, LogTime, WinName, OperateContent, UserCode, UserName, "
                                      "%1, ComputerName FROM UserLog_tab ORDER BY UserLogID")
                           .arg(c().dialect().quoteName(QStringLiteral("Memo"))));
        while (q.next())
            rows.append({q.value(0).toDate().toString(QStringLiteral("yyyy/MM/dd")), q.value(1).toString(),
                         q.value(2).toString(), q.value(3).toString(), q.value(4).toString(),
                         q.value(5).toString(), q.value(6).toString(), q.value(7).toString()});
        return rows;
    }

private Q_SLOTS:
    void init()
    {
        // The database comes first because the config file path lives in its temp folder.
        m_db = std::make_unique<test::TestDatabase>();
        m_config = std::make_unique<ConfigManager>(m_db->tempPath() + QStringLiteral("/Config.ini"));
        // Code that remembers the last user reads this instance, so each test gets its own
        // Config.ini.
        ConfigManager::setInstance(m_config.get());
        // currentUser is global state that outlives a test, so it is cleared before each one.
        currentUser().clear();
    }
    void cleanup()
    {
        // A null QDateTime removes the fixed clock that logTime sets.
        setClockOverride(QDateTime());
        currentUser().clear();
        // The rights query is closed while the connection it reads from still exists.
        DM1().AccQuery.close();
        // The instance pointer is cleared before the ConfigManager it points to is destroyed.
        ConfigManager::setInstance(nullptr);
        m_config.reset();
        m_db.reset();
    }

    void emptyDatabaseGetsAdminWithEmptyPassword()
    {
        // With no users, LoginUserCodes creates one user, Admin, named 管理员, with an empty-password
        // digest.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Users_tab")), 0);
        const QStringList codes = LoginUserCodes();
        QCOMPARE(codes, QStringList{QStringLiteral("Admin")});
        QCOMPARE(QueryValue(QStringLiteral("SELECT UserName FROM Users_tab WHERE UserCode = 'Admin'")),
                 QStringLiteral("管理员"));
        QVERIFY(PasswordMatches(
            QString(), QueryValue(QStringLiteral("SELECT UserPwd FROM Users_tab WHERE UserCode = 'Admin'"))));
        // Listed again, it is not created twice.
        QCOMPARE(LoginUserCodes(), codes);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Users_tab")), 1);
        // The automatic first login applies to exactly this state.
        QVERIFY(AutoLoginApplies(codes, PreselectedUserCode(codes, LastUserName()), QString()));
        QCOMPARE(TryLogin(QStringLiteral("Admin"), QString()), LoginResult::LoggedIn);
    }

    void adminInOtherCaseIsNotCreatedAgain()
    {
        // Admin matching is case-insensitive here: an existing ADMIN stops another Admin from
        // being added.
        addUser(QStringLiteral("ADMIN"));
        QCOMPARE(LoginUserCodes(), QStringList{QStringLiteral("ADMIN")});
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Users_tab")), 1);
    }

    void autoLogin_data()
    {
        QTest::addColumn<QStringList>("extraUsers");
        QTest::addColumn<QString>("adminPassword");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("applies");
        // Only the first row applies. Each other row changes one condition: a second user, a set
        // password, a differently cased name in the box, or a typed password.
        QTest::newRow("only admin, empty password")
            << QStringList() << QString() << "Admin" << QString() << true;
        QTest::newRow("second user") << QStringList{"li"} << QString() << "Admin" << QString() << false;
        QTest::newRow("admin has a password") << QStringList() << "pw"
                                              << "Admin" << QString() << false;
        QTest::newRow("box shows other case") << QStringList() << QString() << "admin" << QString() << false;
        QTest::newRow("password typed") << QStringList() << QString() << "Admin"
                                        << "x" << false;
    }
    void autoLogin()
    {
        QFETCH(QStringList, extraUsers);
        QFETCH(QString, adminPassword);
        QFETCH(QString, shown);
        QFETCH(QString, typed);
        QFETCH(bool, applies);
        // Admin is inserted explicitly so it can carry a password. Any extra users have empty
        // passwords.
        addUser(QStringLiteral("Admin"), adminPassword);
        for (const QString& u : extraUsers)
            addUser(u);
        QCOMPARE(AutoLoginApplies(LoginUserCodes(), shown, typed), applies);
    }

    void login_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("password");
        QTest::addColumn<LoginResult>("result");
        QTest::newRow("right") << "li"
                               << "pw" << LoginResult::LoggedIn;
        // A code of spaces counts as empty. loginFillsUserInfo shows that codes are trimmed.
        QTest::newRow("blank code") << "   "
                                    << "pw" << LoginResult::EmptyCode;
        QTest::newRow("unknown") << "nobody"
                                 << "pw" << LoginResult::NoSuchUser;
        QTest::newRow("wrong password") << "li"
                                        << "PW" << LoginResult::WrongPassword;
        QTest::newRow("empty for a set password") << "li"
                                                  << "" << LoginResult::WrongPassword;
        // A locked user gets Locked whether the password is right or wrong.
        QTest::newRow("locked, right password") << "wang"
                                                << "pw" << LoginResult::Locked;
        QTest::newRow("locked, wrong password") << "wang"
                                                << "bad" << LoginResult::Locked;
        // The apostrophe shows that the code reaches the query as a bound value.
        QTest::newRow("quote in code") << "o'neil"
                                       << "pw" << LoginResult::LoggedIn;
    }
    void login()
    {
        QFETCH(QString, code);
        QFETCH(QString, password);
        QFETCH(LoginResult, result);
        addUser(QStringLiteral("Admin"));
        addUser(QStringLiteral("li"), QStringLiteral("pw"));
        addUser(QStringLiteral("wang"), QStringLiteral("pw"), true);
        addUser(QStringLiteral("o'neil"), QStringLiteral("pw"));
        // A user already logged in stays when the attempt fails.
        QCOMPARE(TryLogin(QStringLiteral("Admin"), QString()), LoginResult::LoggedIn);
        QCOMPARE(TryLogin(code, password), result);
        // On failure, both the current user and the remembered last name must still be Admin. On
        // success, both become the new code.
        const QString expected = result == LoginResult::LoggedIn ? code : QStringLiteral("Admin");
        QCOMPARE(currentUser().UserCode, expected);
        QCOMPARE(LastUserName(), expected);
        // Every result except LoggedIn must have a message to show.
        QVERIFY(!LoginMessage(result).isEmpty() || result == LoginResult::LoggedIn);
    }

    // An operator's old unsalted digest still lets them in, and is replaced by
    // the slow salted one at that login; a wrong password changes nothing.
    void oldDigestIsRenewedAtTheNextLogin()
    {
        const QString old = LegacyPasswordDigest(QStringLiteral("秘密1"));
        c().execute(
            QStringLiteral("INSERT INTO Users_tab(UserCode, UserName, UserPwd) VALUES ('qian', '钱', ?)"),
            {old});
        auto stored = [this] {
            return c()
                .scalar(QStringLiteral("SELECT UserPwd FROM Users_tab WHERE UserCode = 'qian'"))
                .toString();
        };
        // A wrong password is tried first to show that it leaves the old digest untouched.
        QCOMPARE(TryLogin(QStringLiteral("qian"), QStringLiteral("秘密2")), LoginResult::WrongPassword);
        QCOMPARE(stored(), old);
        QCOMPARE(TryLogin(QStringLiteral("qian"), QStringLiteral("秘密1")), LoginResult::LoggedIn);
        const QString renewed = stored();
        // The renewed digest is an Argon2id string, as its prefix shows.
        QVERIFY2(renewed.startsWith(QStringLiteral("$argon2id$")), qPrintable(renewed));
        // The in-memory user record carries the new digest too, not the old one.
        QCOMPARE(currentUser().UserPwd, renewed);
        // Cleared so the next TryLogin starts with nobody logged in.
        currentUser().clear();
        QCOMPARE(TryLogin(QStringLiteral("qian"), QStringLiteral("秘密1")), LoginResult::LoggedIn);
        // A second login with the salted digest must not rewrite it.
        QCOMPARE(stored(), renewed); // renewed once
        QCOMPARE(TryLogin(QStringLiteral("qian"), QStringLiteral("秘密")), LoginResult::WrongPassword);
        currentUser().clear();
    }

    void emptyAdministratorPasswordIsNoticed()
    {
        // This call only creates the Admin user with its empty password.
        LoginUserCodes();
        QVERIFY(AdministratorPasswordIsEmpty());
        // An old database's empty digest counts the same.
        c().execute(QStringLiteral("UPDATE Users_tab SET UserPwd = ? WHERE UserCode = 'Admin'"),
                    {LegacyPasswordDigest(QString())});
        QVERIFY(AdministratorPasswordIsEmpty());
        QCOMPARE(TryLogin(QStringLiteral("Admin"), QString()), LoginResult::LoggedIn);
        // Old password empty, new "pw" entered twice, so the change is accepted and the
        // administrator password is no longer empty.
        QCOMPARE(ChangePassword(QString(), QStringLiteral("pw"), QStringLiteral("pw")),
                 ChangePasswordResult::Changed);
        QVERIFY(!AdministratorPasswordIsEmpty());
        currentUser().clear();
    }

    void loginFillsUserInfo()
    {
        c().execute(QStringLiteral("INSERT INTO Users_tab(UserCode, UserName, UserPwd, Title, Dept) VALUES "
                                   "('zhao', '赵', ?, '一室', '采编部')"),
                    {PasswordDigest(QStringLiteral("1"))});
        // The padded code " zhao " is trimmed before lookup, and the stored code comes back
        // without spaces.
        QCOMPARE(TryLogin(QStringLiteral(" zhao "), QStringLiteral("1")), LoginResult::LoggedIn);
        const UserInfo& u = currentUser();
        QCOMPARE(u.UserCode, QStringLiteral("zhao"));
        QCOMPARE(u.UserName, QStringLiteral("赵"));
        // The Title column fills UserInfo.BookRoom.
        QCOMPARE(u.BookRoom, QStringLiteral("一室"));
        QCOMPARE(u.Dept, QStringLiteral("采编部"));
        QVERIFY(PasswordMatches(QStringLiteral("1"), u.UserPwd));
        QVERIFY(u.UserID > 0);
        // A successful login writes the code to the UI/LastUserName key of the config file.
        QCOMPARE(m_config->ReadString(QStringLiteral("UI"), QStringLiteral("LastUserName"), QString()),
                 QStringLiteral("zhao"));
    }

    void preselection_data()
    {
        QTest::addColumn<QString>("remembered");
        QTest::addColumn<QString>("shown");
        // The remembered name is matched case-insensitively but returned in the list's own
        // spelling, so "LI" gives "li". A name not in the list falls back to "Admin".
        QTest::newRow("exact") << "li"
                               << "li";
        QTest::newRow("other case") << "LI"
                                    << "li";
        QTest::newRow("gone") << "old"
                              << "Admin";
    }
    void preselection()
    {
        QFETCH(QString, remembered);
        QFETCH(QString, shown);
        QCOMPARE(PreselectedUserCode({QStringLiteral("Admin"), QStringLiteral("li")}, remembered), shown);
    }

    void rights_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("operate");
        QTest::addColumn<bool>("print");
        // The user "li" holds: 11 open only; 32 open and operate; 21 closed; nothing for 42.
        QTest::newRow("11 open, no operate") << 11 << true << false << false;
        QTest::newRow("32 no print") << 32 << true << true << false;
        QTest::newRow("21 not open") << 21 << false << false << false;
        QTest::newRow("42 no row") << 42 << false << false << false;
        QTest::newRow("unknown key") << 99 << false << false << false;
    }
    void rights()
    {
        QFETCH(int, key);
        QFETCH(bool, open);
        QFETCH(bool, operate);
        QFETCH(bool, print);
        addUser(QStringLiteral("Admin"));
        const int li = addUser(QStringLiteral("li"));
        grant(li, 11, true, false, false);
        grant(li, 32, true, true, false);
        // Function 21 has operate and print set but is not open. The rows below expect all three
        // to be false, so a closed function grants nothing.
        grant(li, 21, false, true, true);
        loginAs(QStringLiteral("li"));
        QCOMPARE(MayOpenFunction(key), open);
        QCOMPARE(MayOperateFunction(key), operate);
        QCOMPARE(MayPrintFunction(key), print);
        // The rights query lists exactly the user's rows.
        QCOMPARE(DM1().AccQuery.recordCount(), 3);
    }

    void administratorHasEveryRight_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("as created") << "Admin";
        QTest::newRow("capitals") << "ADMIN";
        QTest::newRow("lower case") << "admin";
    }
    void administratorHasEveryRight()
    {
        QFETCH(QString, code);
        // The code is created in the row's casing. Each casing is recognised as the administrator.
        const int id = addUser(code);
        grant(id, 42, false, false, false); // stray rows never restrict the administrator
        loginAs(code);
        Dataset& acc = DM1().AccQuery;
        // For the administrator the rights query lists one row per function, regardless of
        // UserAccredit_tab.
        QCOMPARE(acc.recordCount(), count(QStringLiteral("SELECT COUNT(*) FROM UserFun_tab")));
        for (int key : {11, 21, 31, 42, 52, 55}) {
            QVERIFY(MayOpenFunction(key));
            QVERIFY(MayOperateFunction(key));
            QVERIFY(MayPrintFunction(key));
        }
        acc.first();
        // The first row shows the administrator's rows are open, which overrides the stray
        // all-false row for key 42.
        QVERIFY(acc.value(QStringLiteral("IsOpen")).toBool());
    }

    void nobodyLoggedInHasNoRights()
    {
        // With currentUser cleared by init, every check is false and no function is listed.
        QVERIFY(!MayOpenFunction(11));
        QVERIFY(!RightsForKey(52).listed);
    }

    void missingRightsRowsAreCreated()
    {
        const int li = addUser(QStringLiteral("li"));
        const int other = addUser(QStringLiteral("zhang"));
        grant(other, 11, true, true, true);
        // li starts with no rights rows. Another user already has a row for key 11.
        CreateMissingRights(li);
        const int functions = count(QStringLiteral("SELECT COUNT(*) FROM UserFun_tab"));
        // Eighteen functions are present in a fresh database.
        QCOMPARE(functions, 18);
        const QString where = QStringLiteral(" FROM UserAccredit_tab WHERE UserID=%1").arg(li);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*)") + where), functions);
        // New rows are closed but have operate and print set. All 18 match each filter.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*)") + where + QStringLiteral(" AND IsOpen = 0")),
                 functions);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*)") + where +
                       QStringLiteral(" AND IsOperate = 1 AND IsPrint = 1")),
                 functions);
        // Again: replaced, not doubled; another user's rows untouched.
        CreateMissingRights(li);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*)") + where), functions);
        // zhang still has only the single row granted above.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM UserAccredit_tab WHERE UserID=%1").arg(other)),
                 1);
        // The rights editor's query then lists them all.
        OpenQuery(test::tables().FunQuery, FunQuerySql(li).join(QLatin1Char('\n')));
        QCOMPARE(test::tables().FunQuery.recordCount(), functions);
        test::tables().FunQuery.close();
    }

    void deleteUserRemovesRightsInOneTransaction()
    {
        const int li = addUser(QStringLiteral("li"));
        CreateMissingRights(li);
        // A failing user delete rolls the rights delete back.
        try {
            // The callback stands for the user-row delete. Its exception must undo the rights
            // delete already done in the same transaction.
            DeleteUserWithRights(li, [] { throw DatabaseError(QStringLiteral("boom")); });
            QFAIL("no error raised");
        } catch (const DatabaseError& e) {
            // The error reaching the caller carries a fixed message, not the callback's "boom".
            QCOMPARE(e.message(), QStringLiteral("更新数据库时出错,请重试!"));
        }
        // All 18 rights rows are back, so the rights delete was rolled back.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM UserAccredit_tab WHERE UserID=%1").arg(li)), 18);
        DeleteUserWithRights(
            li, [&] { c().execute(QStringLiteral("DELETE FROM Users_tab WHERE UserID=%1").arg(li)); });
        // On success both the rights rows and the user row are gone.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM UserAccredit_tab WHERE UserID=%1").arg(li)), 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Users_tab")), 0);
    }

    void resetPasswordLetsUserInWithEmptyField()
    {
        const int li = addUser(QStringLiteral("li"), QStringLiteral("old"));
        // With a set password, an empty field is rejected before the reset.
        QCOMPARE(TryLogin(QStringLiteral("li"), QString()), LoginResult::WrongPassword);
        // Writing EmptyPasswordDigest into UserPwd is the reset. Afterwards an empty field logs
        // in.
        c().execute(QStringLiteral("UPDATE Users_tab SET UserPwd = ? WHERE UserID = ?"),
                    {EmptyPasswordDigest(), li});
        QCOMPARE(TryLogin(QStringLiteral("li"), QString()), LoginResult::LoggedIn);
    }

    void changePassword_data()
    {
        QTest::addColumn<QString>("oldPwd");
        QTest::addColumn<QString>("newPwd");
        QTest::addColumn<QString>("repeated");
        // The result column is an int, so the enum is cast on both sides of the comparison.
        QTest::addColumn<int>("result");
        QTest::newRow("changed") << "old"
                                 << "new"
                                 << "new" << int(ChangePasswordResult::Changed);
        QTest::newRow("to empty") << "old"
                                  << ""
                                  << "" << int(ChangePasswordResult::Changed);
        QTest::newRow("wrong old") << "OLD"
                                   << "new"
                                   << "new" << int(ChangePasswordResult::WrongOldPassword);
        QTest::newRow("mismatch") << "old"
                                  << "new"
                                  << "New" << int(ChangePasswordResult::Mismatch);
    }
    void changePassword()
    {
        QFETCH(QString, oldPwd);
        QFETCH(QString, newPwd);
        QFETCH(QString, repeated);
        QFETCH(int, result);
        addUser(QStringLiteral("li"), QStringLiteral("old"));
        // Before any login, every change attempt reports NotLoggedIn.
        QCOMPARE(ChangePassword(oldPwd, newPwd, repeated), ChangePasswordResult::NotLoggedIn);
        QCOMPARE(TryLogin(QStringLiteral("li"), QStringLiteral("old")), LoginResult::LoggedIn);
        QCOMPARE(int(ChangePassword(oldPwd, newPwd, repeated)), result);
        const bool changed = result == int(ChangePasswordResult::Changed);
        const QString expected = changed ? newPwd : QStringLiteral("old");
        // The in-memory digest matches the new password after a change and the old one otherwise.
        QVERIFY(PasswordMatches(expected, currentUser().UserPwd));
        // Whatever digest is held is already in the current scheme, so it needs no renewal.
        QVERIFY(!PasswordNeedsRenewal(currentUser().UserPwd));
        currentUser().clear();
        // Logging in again with the expected password confirms the database holds the same digest.
        QCOMPARE(TryLogin(QStringLiteral("li"), expected), LoginResult::LoggedIn);
    }

    void logBeforeLogin()
    {
        WriteOperationLog(QStringLiteral("进入系统"), QStringLiteral("打开"));
        const QList<LogRow> rows = logRows();
        QCOMPARE(rows.size(), 1);
        // With no user, both code and name are logged as "<未登录>".
        QCOMPARE(rows[0].code, QStringLiteral("<未登录>"));
        QCOMPARE(rows[0].name, QStringLiteral("<未登录>"));
        // The computer name is cut to its first 20 characters.
        QCOMPARE(rows[0].computer, ComputerName().left(20));
        QCOMPARE(rows[0].memo, QString());
        // The memo the system leaves out is empty text, found by "备注 等于 (空)".
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM UserLog_tab WHERE %1 = ''")
                           .arg(c().dialect().quoteName(QStringLiteral("Memo")))),
                 1);
        // The omitted memo is stored as empty text, never NULL, so an equality search on the empty
        // string finds it.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM UserLog_tab WHERE %1 IS NULL")
                           .arg(c().dialect().quoteName(QStringLiteral("Memo")))),
                 0);
    }

    void logTime_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::newRow("afternoon") << QDateTime(QDate(2024, 3, 5), QTime(14, 5, 9)) << "2024/03/05"
                                   << "14:05:09";
        QTest::newRow("morning") << QDateTime(QDate(2024, 11, 30), QTime(9, 15, 2)) << "2024/11/30"
                                 << "09:15:02";
        QTest::newRow("midnight") << QDateTime(QDate(2025, 1, 1), QTime(0, 0, 0)) << "2025/01/01"
                                  << "00:00:00";
    }
    void logTime()
    {
        QFETCH(QDateTime, now);
        QFETCH(QString, date);
        QFETCH(QString, time);
        // The fixed clock makes the logged date and time predictable. The midnight row shows zero
        // padding, "00:00:00".
        setClockOverride(now);
        // A lower-case "admin" with an empty password logs in. The row records the default name
        // "用户".
        addUser(QStringLiteral("admin"));
        QCOMPARE(TryLogin(QStringLiteral("admin"), QString()), LoginResult::LoggedIn);
        WriteOperationLog(QStringLiteral("借书还书续借"), QStringLiteral("打开"));
        const QList<LogRow> rows = logRows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].date, date);
        QCOMPARE(rows[0].time, time);
        QCOMPARE(rows[0].win, QStringLiteral("借书还书续借"));
        QCOMPARE(rows[0].op, QStringLiteral("打开"));
        QCOMPARE(rows[0].code, QStringLiteral("admin"));
        QCOMPARE(rows[0].name, QStringLiteral("用户"));
    }

    void logValuesAreBoundAndFitted()
    {
        addUser(QStringLiteral("o'neil"), QString(), false, QStringLiteral("O'Neil"));
        QCOMPARE(TryLogin(QStringLiteral("o'neil"), QString()), LoginResult::LoggedIn);
        // This title has 18 characters, so left(16) keeps everything up to "八" and drops "九十".
        const QString longTitle = QStringLiteral("读者'信息维护之一二三四五六七八九十");
        // The memo holds quote, bracket and comment text. It must come back unchanged, which shows
        // the values are bound and not pasted into SQL.
        WriteOperationLog(longTitle, QStringLiteral("打开"), QStringLiteral("memo with ' and \"); --"));
        const QList<LogRow> rows = logRows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].win, longTitle.left(16));
        QCOMPARE(rows[0].code, QStringLiteral("o'neil"));
        QCOMPARE(rows[0].name, QStringLiteral("O'Neil"));
        QCOMPARE(rows[0].memo, QStringLiteral("memo with ' and \"); --"));
    }

    // The log row is not part of the caller's transaction: rolling the
    // caller's work back keeps it.
    void logSurvivesCallersRollback()
    {
        c().beginTransaction();
        c().execute(QStringLiteral("INSERT INTO Users_tab(UserCode, UserName) VALUES ('tmp', 'tmp')"));
        // The log row is written while the caller's transaction is open.
        WriteOperationLog(QStringLiteral("进入系统"), QStringLiteral("打开"));
        c().rollback();
        QCOMPARE(logRows().size(), 1);
        // The rollback removed the tmp user but not the log row.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Users_tab")), 0);

        // And beside a transaction that commits: both its work and the row stay.
        c().beginTransaction();
        c().execute(QStringLiteral("INSERT INTO Users_tab(UserCode, UserName) VALUES ('tmp', 'tmp')"));
        WriteOperationLog(QStringLiteral("进入系统"), QStringLiteral("关闭"));
        c().commit();
        QCOMPARE(logRows().size(), 2);
        // After the commit, the tmp user and both log rows remain.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Users_tab")), 1);
    }
};

// Runs the tests with a QCoreApplication and no GUI. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestOperatorsDb)
#include "tst_operators_db.moc"
