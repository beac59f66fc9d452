/*
 * Tests the web catalogue's services against a fresh test database for each test: init builds a
 * TestDatabase and an OpacFixture on its connection, and cleanup releases them in reverse order.
 * Each test seeds titles, copies, readers and loan rows through the fixture, then queries
 * OpacCatalogue (with or without a TitleSearchIndex), ReaderAccount and LoanService. Time is fixed
 * by m_now and reaches every service through clock(), so a test moves the services' "now" by
 * changing m_now. Data-driven tests pair a _data method that lists rows with a test body that
 * reads each row through QFETCH.
 */
#include "admin/PasswordDigest.h"
#include "circulation/loans/LoanService.h"
#include "opac/OpacCatalogue.h"
#include "opac/ReaderAccount.h"
#include "opac/TitleSearchIndex.h"
#include "tests/opac/OpacFixture.h"
#include "tests/support/TestDatabase.h"

#include <QtTest>

using namespace dedizo;

// The web catalogue's services on a fresh database: what a search finds, a title's copies,
// the start page's lists, and a reader's login, loans and renewals.
class TestOpacService : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDatabase> m_db;
    // Built on m_db's connection, so it must be released before the database.
    std::unique_ptr<test::OpacFixture> m_f;
    // Fixed start time, 2024-03-15 10:00; the renewal test later moves it 60 days on.
    QDateTime m_now{QDate(2024, 3, 15), QTime(10, 0)};
    Connection& c() { return m_db->connection(); }
    LoanService::Clock clock()
    {
        // Captures this rather than a copy of m_now, so each call reads the current member and
        // later changes to m_now reach services already built.
        return [this] { return m_now; };
    }
    // Keeps the result order, so each comparison of names checks order as well as membership.
    QStringList names(const QList<TitleSummary>& titles)
    {
        QStringList out;
        for (const TitleSummary& t : titles)
            out << t.name;
        return out;
    }

private Q_SLOTS:
    void init()
    {
        // Runs before every test function and row, so no test sees another's rows.
        m_db = std::make_unique<test::TestDatabase>();
        m_f = std::make_unique<test::OpacFixture>(c());
    }
    void cleanup()
    {
        // The fixture is built on the database's connection, so it goes first.
        m_f.reset();
        m_db.reset();
    }

    void searchFindsByEveryField_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("found");
        QTest::addColumn<bool>("computedCode"); // found by the code the search index computes
        // Expected lists are compared in the order the search returns them.
        const QStringList dream{QStringLiteral("红楼梦")};
        const QStringList kingdoms{QStringLiteral("三国演义")};
        QTest::newRow("title words") << QStringLiteral("红楼") << dream << false;
        QTest::newRow("author") << QStringLiteral("曹雪芹") << dream << false;
        // Two titles share the publisher; the list fixes their result order as 水浒传 before 红楼梦.
        QTest::newRow("publisher") << QStringLiteral("人民文学")
                                   << QStringList{QStringLiteral("水浒传"), QStringLiteral("红楼梦")}
                                   << false;
        QTest::newRow("subject") << QStringLiteral("古典小说") << dream << false;
        QTest::newRow("ISBN-13 as stored") << QStringLiteral("978-7-02-000220-7") << dream << false;
        QTest::newRow("ISBN-13 without hyphens") << QStringLiteral("9787020002207") << dream << false;
        // The title is stored with an ISBN-13, yet its ISBN-10 form finds it.
        QTest::newRow("ISBN-10 of a title stored as ISBN-13")
            << QStringLiteral("7-02-000894-X") << kingdoms << false;
        QTest::newRow("ISBN-10 without hyphens") << QStringLiteral("702000894X") << kingdoms << false;
        QTest::newRow("barcode") << QStringLiteral("B0003") << kingdoms << false;
        QTest::newRow("barcode of another case") << QStringLiteral("b0001") << dream << false;
        QTest::newRow("call number") << QStringLiteral("I242.4/C") << dream << false;
        QTest::newRow("class number")
            << QStringLiteral("I242.3") << QStringList{QStringLiteral("水浒传"), QStringLiteral("三国演义")}
            << false;
        QTest::newRow("stored input code") << QStringLiteral("hlm") << dream << false;
        // Marked true because only the index computes this code; the database-alone pass must find
        // nothing.
        QTest::newRow("computed input code") << QStringLiteral("SGYY") << kingdoms << true;
        QTest::newRow("computed input code, part") << QStringLiteral("gy") << kingdoms << true;
        QTest::newRow("two words, both held") << QStringLiteral("红楼 曹雪芹") << dream << false;
        QTest::newRow("full-width blank")
            << QStringLiteral("罗贯中　水浒") << QStringList{QStringLiteral("水浒传")} << false;
        QTest::newRow("two words, one missing") << QStringLiteral("红楼 罗贯中") << QStringList{} << false;
        // These inputs must be matched as literal text, so they find no title.
        QTest::newRow("quote and comment") << QStringLiteral("' OR 1=1 --") << QStringList{} << false;
        QTest::newRow("wildcards only") << QStringLiteral("%% __") << QStringList{} << false;
        // The markup is a title's literal name and is found as ordinary text.
        QTest::newRow("markup as text")
            << QStringLiteral("<script>")
            << QStringList{QStringLiteral("<script>alert(\"x\")</script> & 'Tom' <b>粗体</b>")} << false;
    }
    // The same words find the same titles through the search index and in the database alone
    // (which knows no computed input codes).
    void searchFindsByEveryField()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, found);
        QFETCH(bool, computedCode);
        m_f->addSample(m_now.date());
        TitleSearchIndex index;
        // Built after the sample is added; the index only knows titles present at a rebuild or
        // refresh.
        index.rebuild(c());
        OpacQuery q;
        q.text = text;
        // Two passes: first through the index, then with nullptr, where the catalogue searches the
        // database alone.
        for (const TitleSearchIndex* through :
             std::initializer_list<const TitleSearchIndex*>{&index, nullptr}) {
            OpacCatalogue catalogue(c(), through);
            const SearchResult r = catalogue.search(q);
            // For example, the "SGYY" row expects 三国演义 through the index but an empty list on the
            // nullptr pass.
            const QStringList expected = computedCode && !through ? QStringList{} : found;
            QCOMPARE(names(r.titles), expected);
            // Every expected list fits on one page, so total equals the number of names.
            QCOMPARE(r.total, expected.size());
        }
    }

    // Codes are computed only for titles without one; titles added later are read by a
    // refresh, changed ones by a rebuild.
    void searchIndexFollowsTheTitles()
    {
        const test::OpacFixture::Sample s = m_f->addSample(m_now.date());
        TitleSearchIndex index;
        index.rebuild(c());
        QCOMPARE(index.matching(QStringLiteral("sgyy")), std::vector<int>{s.kingdoms});
        QCOMPARE(index.matching(QStringLiteral("I242")), (std::vector<int>{s.dream, s.kingdoms, s.marsh}));
        // Class numbers match only by their beginning, so a middle fragment finds nothing.
        QCOMPARE(index.matching(QStringLiteral("242")),
                 std::vector<int>{}); // a class number by its beginning
        const int later = m_f->addTitle(test::OpacFixture::Title{QStringLiteral("西游记")});
        // A title added after the rebuild is unknown to the index until refresh.
        QCOMPARE(index.matching(QStringLiteral("XYJ")), std::vector<int>{});
        index.refresh(c());
        QCOMPARE(index.matching(QStringLiteral("XYJ")), std::vector<int>{later});
        // Both titles' codes contain Y, and each id appears once.
        QCOMPARE(index.matching(QStringLiteral("Y")).size(), size_t(2)); // 三国演义, 西游记: each once
        // A renamed title keeps its id; the rebuild below makes the index read the new name.
        c().execute(QStringLiteral("UPDATE Books_tab SET BookName = '西游记后传' WHERE BookID = ?"), {later});
        index.rebuild(c());
        QCOMPARE(index.matching(QStringLiteral("后传")), std::vector<int>{later});
    }

    void filtersCountsAndPages_data()
    {
        QTest::addColumn<bool>("withIndex");
        QTest::newRow("search index") << true;
        QTest::newRow("database alone") << false;
    }
    void filtersCountsAndPages()
    {
        // 45 titles of class O1 and type 中文图书; the first ten carry the date 2019-05, the rest
        // 2022.
        for (int i = 0; i < 45; ++i)
            m_f->addTitle(
                test::OpacFixture::Title{QStringLiteral("数学练习 %1").arg(i),
                                         QStringLiteral("王老师"),
                                         {},
                                         {},
                                         {},
                                         QStringLiteral("O1"),
                                         {},
                                         QStringLiteral("中文图书"),
                                         i < 10 ? QStringLiteral("2019-05") : QStringLiteral("2022")});
        // The 46th match for 数学, the only journal and the only title with a copy in 阅览室.
        const int journal = m_f->addTitle(test::OpacFixture::Title{
            QStringLiteral("数学月刊"), {}, {}, {}, {}, QStringLiteral("O1"), {}, QStringLiteral("期刊")});
        m_f->addCopy(journal, QStringLiteral("J1"), QStringLiteral("阅览室"));
        TitleSearchIndex index;
        index.rebuild(c());
        QFETCH(bool, withIndex);
        OpacCatalogue catalogue(c(), withIndex ? &index : nullptr);
        OpacQuery q;
        q.text = QStringLiteral("数学");
        SearchResult r = catalogue.search(q);
        QCOMPARE(r.total, 46);
        // The totals fix the page size: 46 titles on 3 pages with 6 on the last gives 20 + 20 + 6,
        // so kPageSize is 20.
        QCOMPARE(r.pageCount, 3);
        QCOMPARE(r.titles.size(), OpacQuery::kPageSize);
        q.page = 3;
        QCOMPARE(catalogue.search(q).titles.size(), 6);
        // The result reports the clamped page, 3.
        q.page = 99; // past the end: the last page
        r = catalogue.search(q);
        QCOMPARE(r.page, 3);
        q.page = 1;
        q.bookType = QStringLiteral("期刊");
        QCOMPARE(names(catalogue.search(q).titles), QStringList{QStringLiteral("数学月刊")});
        q.bookType.clear();
        // The year matches the start of the stored date, so "2019" finds the ten "2019-05" titles.
        q.year = QStringLiteral("2019");
        QCOMPARE(catalogue.search(q).total, 10);
        q.year.clear();
        q.room = QStringLiteral("阅览室");
        QCOMPARE(names(catalogue.search(q).titles), QStringList{QStringLiteral("数学月刊")});
        q.room.clear();
        // Class codes match by prefix, so "O" finds all 46 titles of class O1.
        q.classCode = QStringLiteral("O");
        q.text.clear(); // a filter alone searches too
        QCOMPARE(catalogue.search(q).total, 46);
    }

    // A title's page shows each copy's state as the desk left it, with the due date of a loan.
    void titleShowsCopyStatesAfterALoan()
    {
        const test::OpacFixture::Sample s = m_f->addSample(m_now.date());
        // The later checks show what these give: a 30-day loan, one renewal, 15 days added per
        // renewal.
        const int cate = m_f->addCategory(QStringLiteral("学生"), 5, 30, 1, 15);
        const int reader = m_f->addReader(QStringLiteral("李四"), cate, QStringLiteral("R001"));
        // The second copy is marked lost straight in the table, outside the desk service.
        c().execute(QStringLiteral("UPDATE Copies_tab SET BookState = '遗失' WHERE CopyID = ?"),
                    {s.dreamCopy2});
        LoanService desk(c(), clock());
        desk.setOperatorCode(QStringLiteral("lib1"));
        // The desk lends the first copy; its state becomes 借出 with a due date 30 days ahead.
        QVERIFY(desk.lend(s.dreamCopy1, reader).ok());
        OpacCatalogue catalogue(c());
        const std::optional<TitleDetails> t = catalogue.title(s.dream);
        QVERIFY(t);
        QCOMPARE(t->copies.size(), 2);
        QCOMPARE(t->copies[0].barcode, QStringLiteral("B0001"));
        QCOMPARE(t->copies[0].state, QStringLiteral("借出"));
        QCOMPARE(t->copies[0].due, m_now.date().addDays(30));
        QCOMPARE(t->copies[0].callNumber, QStringLiteral("I242.4/C12"));
        QCOMPARE(t->copies[1].state, QStringLiteral("遗失"));
        QCOMPARE(t->copies[1].room, QStringLiteral("二室"));
        QCOMPARE(t->summary.copies, 2);
        // One copy is out and the other lost, so none is on the shelf.
        QCOMPARE(t->summary.onShelf, 0);
        const std::optional<TitleDetails> k = catalogue.title(s.kingdoms);
        // The related lists leave out the title being shown.
        QCOMPARE(names(k->byAuthor), QStringList{QStringLiteral("水浒传")});
        QCOMPARE(names(k->sameClass), QStringList{QStringLiteral("水浒传")});
        // An id with no title gives an empty optional.
        QVERIFY(!catalogue.title(999999));
    }

    void newArrivalsAndPopular()
    {
        const test::OpacFixture::Sample s = m_f->addSample(m_now.date());
        OpacCatalogue catalogue(c());
        // Registered in the last 30 days, newest first; 三国演义 is 60 days old, 水浒传 has no date.
        QCOMPARE(names(catalogue.newArrivals(m_now.date(), 10)),
                 (QStringList{QStringLiteral("<script>alert(\"x\")</script> & 'Tom' <b>粗体</b>"),
                              QStringLiteral("红楼梦")}));
        const int cate = m_f->addCategory(QStringLiteral("学生"), 5, 30);
        const int reader = m_f->addReader(QStringLiteral("李四"), cate, QStringLiteral("R001"));
        const QDate d = m_now.date();
        // Three finished loans of 三国演义 within the last two weeks rank it first.
        for (int i = 0; i < 3; ++i)
            m_f->addLoanRow(s.kingdomsCopy, reader, d.addDays(-10 - i), d, d.addDays(-5));
        // An open loan two days old is 红楼梦's only recent one; the two rows 200 days old are not
        // counted.
        m_f->addLoanRow(s.dreamCopy1, reader, d.addDays(-2), d.addDays(28));
        m_f->addLoanRow(s.dreamCopy1, reader, d.addDays(-200), d.addDays(-170), d.addDays(-180)); // too old
        m_f->addLoanRow(s.dreamCopy2, reader, d.addDays(-200), d.addDays(-170), d.addDays(-180));
        QCOMPARE(names(catalogue.popular(d, 10)),
                 (QStringList{QStringLiteral("三国演义"), QStringLiteral("红楼梦")}));
        // The limit cuts the ranking to its first entry.
        QCOMPARE(names(catalogue.popular(d, 1)), QStringList{QStringLiteral("三国演义")});
    }

    void loginByRule_data()
    {
        QTest::addColumn<int>("rule");
        QTest::addColumn<QString>("stored"); // the reader's own password, empty: none
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("in");
        // The rule is passed through the data table as an int and cast back in the test.
        const int none = int(DefaultPasswordRule::None), birth = int(DefaultPasswordRule::BirthDate),
                  id = int(DefaultPasswordRule::IdentityNumber);
        QTest::newRow("no rule, no password") << none << QString() << QStringLiteral("20080506") << false;
        QTest::newRow("birth date") << birth << QString() << QStringLiteral("20080506") << true;
        QTest::newRow("birth date, wrong") << birth << QString() << QStringLiteral("20080507") << false;
        // The stored number ends in "06123X"; the lower-case x typed still matches.
        QTest::newRow("identity number, last six") << id << QString() << QStringLiteral("06123x") << true;
        QTest::newRow("identity number, birth date typed")
            << id << QString() << QStringLiteral("20080506") << false;
        QTest::newRow("own password")
            << none << QStringLiteral("geheim99") << QStringLiteral("geheim99") << true;
        // An own password is compared case for case.
        QTest::newRow("own password, case")
            << none << QStringLiteral("geheim99") << QStringLiteral("GEHEIM99") << false;
        // Once a reader has an own password, the default rule no longer applies.
        QTest::newRow("own password beats the rule")
            << birth << QStringLiteral("geheim99") << QStringLiteral("20080506") << false;
        QTest::newRow("empty typed") << birth << QString() << QString() << false;
    }
    void loginByRule()
    {
        QFETCH(int, rule);
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(bool, in);
        const int reader = m_f->addReader(QStringLiteral("王五"), 0, QStringLiteral("C100"));
        c().execute(
            QStringLiteral(
                "UPDATE Readers_tab SET BirthDate = ?, IDCard = ?, ReaderPwd = ? WHERE ReaderID = ?"),
            {c().dialect().dateValue(QDate(2008, 5, 6)), QStringLiteral("11010120080506123X"),
             stored.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(PasswordDigest(stored)),
             reader});
        ReaderAccount account(c(), DefaultPasswordRule(rule), clock());
        // logIn returns the reader's id on success and 0 on failure.
        QCOMPARE(account.logIn(QStringLiteral("C100"), typed), in ? reader : 0);
        // An unknown card number fails whatever is typed.
        QCOMPARE(account.logIn(QStringLiteral("C101"), typed), 0);
    }

    // A card number that two readers hold names nobody.
    void sharedCardLogsNobodyIn()
    {
        m_f->addReader(QStringLiteral("甲"), 0, QStringLiteral("C7"));
        m_f->addReader(QStringLiteral("乙"), 0, QStringLiteral("C7"));
        // No WHERE clause, so both readers get the same identity number.
        c().execute(QStringLiteral("UPDATE Readers_tab SET IDCard = '110101200805061234'"));
        ReaderAccount account(c(), DefaultPasswordRule::IdentityNumber, clock());
        // The typed digits fit both readers, and the login still fails.
        QCOMPARE(account.logIn(QStringLiteral("C7"), QStringLiteral("061234")), 0);
    }

    // Renewal goes through the desk's service: its rules and its messages; a copy another
    // reader has out is not renewed.
    void renewalFollowsTheDeskRules()
    {
        const test::OpacFixture::Sample s = m_f->addSample(m_now.date());
        const int cate = m_f->addCategory(QStringLiteral("学生"), 5, 30, 1, 15);
        const int reader = m_f->addReader(QStringLiteral("李四"), cate, QStringLiteral("R001"));
        const int other = m_f->addReader(QStringLiteral("赵六"), cate, QStringLiteral("R002"));
        LoanService desk(c(), clock());
        desk.setOperatorCode(QStringLiteral("lib1"));
        QVERIFY(desk.lend(s.dreamCopy1, reader).ok());
        // The second reader holds the 三国演义 copy, which the first reader later tries to renew.
        QVERIFY(desk.lend(s.kingdomsCopy, other).ok());
        ReaderAccount account(c(), DefaultPasswordRule::None, clock());
        QList<ReaderLoan> open = account.openLoans(reader);
        QCOMPARE(open.size(), 1);
        QCOMPARE(open[0].due, m_now.date().addDays(30));
        // One renewal adds 15 days to the 30-day due date: 30 + 15 = 45.
        QVERIFY(account.renew(reader, s.dreamCopy1).ok());
        open = account.openLoans(reader);
        QCOMPARE(open[0].due, m_now.date().addDays(45));
        QCOMPARE(open[0].renewed, 1);
        // The category allows one renewal, so the second is refused with the desk's own text.
        const LoanResult again = account.renew(reader, s.dreamCopy1);
        QCOMPARE(again.outcome, LoanResult::RenewLimitReached);
        QCOMPARE(again.message, LoanService::renewLimitText());
        // A copy out to someone else is reported as not borrowed and leaves the other reader's
        // renewals at 0.
        const LoanResult foreign = account.renew(reader, s.kingdomsCopy);
        QCOMPARE(foreign.outcome, LoanResult::NotBorrowed);
        QCOMPARE(account.openLoans(other)[0].renewed, 0);
        // Overdue marks and the history.
        m_now = m_now.addDays(60);
        // Day 60 is past the due date of day 45; today() comes from the moved clock.
        QVERIFY(account.openLoans(reader)[0].overdue(account.today()));
        QVERIFY(desk.giveBack(s.dreamCopy1, reader).ok());
        QCOMPARE(account.openLoans(reader).size(), 0);
        const QList<ReaderLoan> history = account.history(reader);
        QCOMPARE(history.size(), 1);
        QCOMPARE(history[0].title, QStringLiteral("红楼梦"));
        // The return is stamped with the moved time, so the history shows day 60.
        QCOMPARE(history[0].returned, m_now.date());
    }

    void ownPasswordIsASlowDigest()
    {
        const int reader = m_f->addReader(QStringLiteral("王五"), 0, QStringLiteral("C100"));
        c().execute(QStringLiteral("UPDATE Readers_tab SET IDCard = '110101200805061234' WHERE ReaderID = ?"),
                    {reader});
        ReaderAccount account(c(), DefaultPasswordRule::IdentityNumber, clock());
        // A wrong old password returns a message; an empty string means the change went through.
        QCOMPARE(account.changePassword(reader, QStringLiteral("000000"), QStringLiteral("neues-pw")),
                 QStringLiteral("原密码不正确。"));
        // "short" is refused with a non-empty message.
        QVERIFY(!account.changePassword(reader, QStringLiteral("061234"), QStringLiteral("short")).isEmpty());
        QCOMPARE(account.changePassword(reader, QStringLiteral("061234"), QStringLiteral("neues-pw")),
                 QString());
        const QString stored =
            c().scalar(QStringLiteral("SELECT ReaderPwd FROM Readers_tab WHERE ReaderID = %1").arg(reader))
                .toString();
        // The stored value is an Argon2id encoded hash, not the password itself.
        QVERIFY2(stored.startsWith(QLatin1String("$argon2id$")), qPrintable(stored));
        QCOMPARE(account.logIn(QStringLiteral("C100"), QStringLiteral("neues-pw")), reader);
        // After the change, the identity-number default no longer logs the reader in.
        QCOMPARE(account.logIn(QStringLiteral("C100"), QStringLiteral("061234")), 0);
        QVERIFY(account.reader(reader).ownPassword);
    }
};

// Builds a non-GUI application and runs each private slot, calling init before and cleanup after
// every test and data row.
QTEST_GUILESS_MAIN(TestOpacService)
#include "tst_opac_service.moc"
