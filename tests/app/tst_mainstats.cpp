/*
 * Checks the main window's three statistics labels (copies and titles, readers, overdue copies and
 * readers) against rows written straight into a fresh test database. The labels are checked after
 * the window starts, and again after a recount by refreshStatistics or by a double click on the
 * statistics box. init builds a new database, config and scripted prompts for each test, and
 * cleanup drops them in reverse order. Both steps clear the current user. The overdue label
 * switches between MainForm::statColor and MainForm::overdueColor, so tests compare both its text
 * and its palette colour.
 */
#include "app/Application.h"
#include "app/MainForm.h"
#include "app/SampleData.h"
#include "app/Statistics.h"
#include "core/AppPaths.h"
#include "core/ConfigManager.h"
#include "core/DbUtils.h"
#include "core/UserInfo.h"
#include "tests/app/TestHooks.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TestDatabase.h"

#include <QGroupBox>
#include <QLabel>
#include <QStatusBar>
#include <QtTest>

using namespace dedizo;

// The statistics of the main window, counted in the background after the
// login and on the main connection for the timer and the double click.
class TestMainStats : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDatabase> m_db;
    // Set as the ConfigManager instance in init and unset in cleanup before it is destroyed, so
    // the global pointer never outlives it.
    std::unique_ptr<ConfigManager> m_config;
    // Made last in init and reset first in cleanup; tests read its shown list to see which
    // messages the window put up.
    std::unique_ptr<test::ScriptedPrompts> m_prompts;

    // Shows the main window and waits for the login and the background count.
    std::unique_ptr<MainForm> start(std::unique_ptr<MainWindowHooks> hooks = {})
    {
        // An empty hooks pointer is passed on as is; bookRoomUserSeesOwnRoom passes TestHooks to
        // start as a user tied to one room.
        return test::startMainWindow(*m_config, std::move(hooks));
    }

    // Reads the WindowText role of the label's palette, which the tests compare against
    // MainForm::statColor and MainForm::overdueColor.
    static QColor textColor(const QLabel* l) { return l->palette().color(QPalette::WindowText); }

private Q_SLOTS:
    void init()
    {
        // Cleared before anything else so that no user left over from an earlier test shows up in
        // LblCurrUser.
        currentUser().clear();
        m_db = std::make_unique<test::TestDatabase>();
        // The data folder must point into the test database's temp path before
        // AppPaths::configFile is asked for the config file on the next line.
        AppPaths::setDataDir(m_db->tempPath());
        m_config = std::make_unique<ConfigManager>(AppPaths::configFile());
        ConfigManager::setInstance(m_config.get());
        m_prompts = std::make_unique<test::ScriptedPrompts>();
    }
    void cleanup()
    {
        m_prompts.reset();
        // Unset before m_config is freed so the global instance never points at a destroyed
        // object.
        ConfigManager::setInstance(nullptr);
        m_config.reset();
        m_db.reset();
        currentUser().clear();
    }

    // On an empty database every count is zero, and the overdue label keeps the same colour as the
    // book label. The user shown is Admin, and no prompt is expected.
    void newDatabaseShowsZeroTotals()
    {
        auto main = start();
        QCOMPARE(main->LblBookStat->text(), QStringLiteral("书刊总计：0 册 0 种"));
        QCOMPARE(main->LblReaderStat->text(), QStringLiteral("读者总计：0 人"));
        QCOMPARE(main->LblExceedStat->text(), QStringLiteral("逾期总计：0 册 0 人"));
        QCOMPARE(textColor(main->LblExceedStat), MainForm::statColor());
        QCOMPARE(textColor(main->LblExceedStat), textColor(main->LblBookStat));
        QCOMPARE(main->LblCurrUser->text(), QStringLiteral("当前用户：Admin"));
        QCOMPARE(main->LblVersion->text(), QStringLiteral("软件版本：v2021 (5.21.1.513)"));
        QVERIFY(m_prompts->shown.isEmpty());
    }

    // Each row lists due dates as day offsets from the server's date, one copy and loan per
    // offset, each loan lent 30 days before it is due. A loan due today counts as overdue (offset
    // 0 gives 1 册 1 人 in yellow); a loan due tomorrow does not.
    void overdueLoans_data()
    {
        QTest::addColumn<QList<int>>("dueOffsets"); // days from today, one loan each
        QTest::addColumn<bool>("returnFirst");      // the first loan is returned
        QTest::addColumn<QString>("exceedText");
        QTest::addColumn<bool>("yellow");

        QTest::newRow("due yesterday")
            << QList<int>{-1} << false << QStringLiteral("逾期总计：1 册 1 人") << true;
        QTest::newRow("due today counts")
            << QList<int>{0} << false << QStringLiteral("逾期总计：1 册 1 人") << true;
        QTest::newRow("due tomorrow")
            << QList<int>{1} << false << QStringLiteral("逾期总计：0 册 0 人") << false;
        QTest::newRow("returned late loan")
            << QList<int>{-5} << true << QStringLiteral("逾期总计：0 册 0 人") << false;
        QTest::newRow("two copies, one reader")
            << QList<int>{-3, -7} << false << QStringLiteral("逾期总计：2 册 1 人") << true;
    }
    void overdueLoans()
    {
        QFETCH(QList<int>, dueOffsets);
        QFETCH(bool, returnFirst);
        QFETCH(QString, exceedText);
        QFETCH(bool, yellow);

        Connection& c = m_db->connection();
        // The offsets are counted from ServerNow's date, the same day the window's counts are
        // compared with in these tests.
        const QDate today = ServerNow().date();
        const int reader = SampleData::addReader(c, QStringLiteral("张明"), QStringLiteral("R1"));
        const int book = SampleData::addBook(c, QStringLiteral("红楼梦"), QStringLiteral("曹雪芹"), {}, {});
        int n = 0;
        for (int offset : dueOffsets) {
            // Each offset gets its own copy B1, B2, … of one book, so the book label reads N
            // copies of 1 title; for {-3, -7} that is 2 册 1 种, and both overdue copies belong to
            // one reader, giving 2 册 1 人.
            const int copy = SampleData::addCopy(c, book, QStringLiteral("B%1").arg(++n), {});
            const int loan =
                SampleData::addLoan(c, copy, reader, today.addDays(offset - 30), today.addDays(offset));
            // Only the first loan is marked as returned; for {-5} the only late loan then drops
            // out, giving 0 册 0 人 in the ordinary colour.
            if (returnFirst && n == 1)
                c.execute(
                    QStringLiteral("UPDATE LoanList_tab SET IsReturn = 1 WHERE LoanListID = %1").arg(loan));
        }

        auto main = start();
        QCOMPARE(main->LblExceedStat->text(), exceedText);
        // yellow selects overdueColor; otherwise the label must carry statColor.
        QCOMPARE(textColor(main->LblExceedStat), yellow ? MainForm::overdueColor() : MainForm::statColor());
        QCOMPARE(main->LblBookStat->text(), QStringLiteral("书刊总计：%1 册 1 种").arg(dueOffsets.size()));
        QCOMPARE(main->LblReaderStat->text(), QStringLiteral("读者总计：1 人"));

        // The refresh on the main connection (timer, double click) agrees with the background count.
        main->LblExceedStat->clear();
        // The label was cleared just before this call, so matching text proves that this recount
        // wrote it.
        main->refreshStatistics();
        QCOMPARE(main->LblExceedStat->text(), exceedText);
        QCOMPARE(textColor(main->LblExceedStat), yellow ? MainForm::overdueColor() : MainForm::statColor());
    }

    // Loans added after the window has started appear only after a recount. The first recount is a
    // double click on GrpStat, and the second is refreshStatistics after the loan is returned. The
    // colour follows each recount.
    void overdueColourFollowsRefresh()
    {
        Connection& c = m_db->connection();
        const QDate today = ServerNow().date();
        auto main = start();
        QCOMPARE(textColor(main->LblExceedStat), MainForm::statColor());

        const int reader = SampleData::addReader(c, QStringLiteral("李华"), QStringLiteral("R2"));
        const int copy = SampleData::addCopy(
            c, SampleData::addBook(c, QStringLiteral("三国演义"), QStringLiteral("罗贯中"), {}, {}),
            QStringLiteral("C1"), {});
        // Due 10 days ago, so the next recount must find 1 overdue copy held by 1 reader.
        const int loan = SampleData::addLoan(c, copy, reader, today.addDays(-40), today.addDays(-10));
        // A double click on the statistics box recounts.
        QTest::mouseDClick(main->GrpStat, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QCOMPARE(main->LblExceedStat->text(), QStringLiteral("逾期总计：1 册 1 人"));
        QCOMPARE(textColor(main->LblExceedStat), MainForm::overdueColor());

        c.execute(QStringLiteral("UPDATE LoanList_tab SET IsReturn = 1 WHERE LoanListID = %1").arg(loan));
        main->refreshStatistics();
        QCOMPARE(main->LblExceedStat->text(), QStringLiteral("逾期总计：0 册 0 人"));
        QCOMPARE(textColor(main->LblExceedStat), MainForm::statColor());
    }

    // A user tied to room 二室 sees only that room's copies and readers. Of the three copies only A1
    // lies in 二室, and of the two overdue loans only r1's does, so every label reads one.
    void bookRoomUserSeesOwnRoom()
    {
        Connection& c = m_db->connection();
        const QDate today = ServerNow().date();
        const int b1 = SampleData::addBook(c, QStringLiteral("红楼梦"), {}, {}, {});
        const int b2 = SampleData::addBook(c, QStringLiteral("水浒传"), {}, {}, {});
        const int inRoom = SampleData::addCopy(c, b1, QStringLiteral("A1"), QStringLiteral("二室"));
        SampleData::addCopy(c, b1, QStringLiteral("A2"), QStringLiteral("一室"));
        const int other = SampleData::addCopy(c, b2, QStringLiteral("A3"), QStringLiteral("一室"));
        const int r1 =
            SampleData::addReader(c, QStringLiteral("甲"), QStringLiteral("R1"), QStringLiteral("二室"));
        const int r2 =
            SampleData::addReader(c, QStringLiteral("乙"), QStringLiteral("R2"), QStringLiteral("一室"));
        SampleData::addLoan(c, inRoom, r1, today.addDays(-30), today.addDays(-2));
        SampleData::addLoan(c, other, r2, today.addDays(-30), today.addDays(-2));

        // TestHooks starts the window as zhang with room 二室, which the current-user label shows as
        // "zhang - 二室".
        auto main = start(std::make_unique<test::TestHooks>(QStringLiteral("zhang"), QStringLiteral("二室")));
        QCOMPARE(main->LblCurrUser->text(), QStringLiteral("当前用户：zhang - 二室"));
        QCOMPARE(main->LblBookStat->text(), QStringLiteral("书刊总计：1 册 1 种"));
        QCOMPARE(main->LblReaderStat->text(), QStringLiteral("读者总计：1 人"));
        QCOMPARE(main->LblExceedStat->text(), QStringLiteral("逾期总计：1 册 1 人"));
    }

    void roomLiteralIsQuoted()
    {
        // A room name with a quote must not break the statements.
        const StatisticsQueries q = StatisticsQueries::build(
            m_db->connection().dialect(), QStringLiteral("O'Hara 室"), QDateTime::currentDateTime());
        // Reading the counts runs the built statements against the test database; no copies are
        // stored, so the copy count is 0.
        const StatisticsCounts counts = StatisticsCounts::read(m_db->connection(), q);
        QCOMPARE(counts.copies, 0);
        // The quote inside the room name is doubled, so O'Hara becomes 'O''Hara 室' inside the
        // literal.
        QVERIFY(q.copies.endsWith(QStringLiteral(" WHERE BookRoom = 'O''Hara 室'")));
    }

    // The status bar label LblDatabase starts with the type and name of the database in use. For a
    // non-Access database it also contains " - @"; for Access it does not.
    void statusBarNamesTheDatabase()
    {
        auto main = start();
        auto* label = main->StaBarMain->findChild<QLabel*>(QStringLiteral("LblDatabase"));
        QVERIFY(label);
        const CurrentDBInfo& info = m_db->dataModule().dbInfo();
        QVERIFY(label->text().startsWith(
            QStringLiteral("数据库：%1 - %2").arg(info.currentDBType, info.currentDBName)));
        QCOMPARE(label->text().contains(QStringLiteral(" - @")), !info.currentDBIsAccess);
    }
};

int main(int argc, char** argv)
{
    // The Application object is built before the test object and kept alive while QTest::qExec
    // runs every slot with the same arguments.
    Application app(argc, argv);
    TestMainStats t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_mainstats.moc"
