/*
 * Qt Test cases drive the lending service against a fresh test database built for each test
 * function. init creates the database and a fixture on its connection, resets the global current
 * user and pins the clock; cleanup tears them down in reverse. Each test seeds categories,
 * readers, titles and copies through the fixture, then calls lend, renew, giveBack or returnLoan.
 * It checks the returned LoanResult and the raw rows in LoanList_tab, Copies_tab and Books_tab.
 * Tests move m_now between calls to stand for later days, while overdue-day checks compare against
 * the real current date.
 */
#include "circulation/loans/LoanService.h"
#include "core/QueryTexts.h"
#include "core/UserInfo.h"
#include "readers/records/CardExpiry.h"
#include "tests/circulation/loans/LoanFixture.h"
#include "tests/support/TestDatabase.h"

#include <QSqlQuery>
#include <QtTest>

using namespace dedizo;

// The rules and writes of lending, renewing and returning, without a window.
class TestLoanService : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDatabase> m_db;
    // Built in init on the same connection as m_db and reset before it in cleanup.
    std::unique_ptr<test::LoanFixture> m_f;
    // The service's clock. Tests reassign it mid-test, and every later service call sees the new
    // value because the clock lambda reads it at call time.
    QDateTime m_now;
    // Valid only between init and cleanup, while m_db exists.
    Connection& c() { return m_db->connection(); }
    test::LoanFixture& f() { return *m_f; }
    // Returns a fresh service per call with operator code lib1. Tests that need another code or a
    // temporary date set it on their own copy.
    LoanService service()
    {
        // Captures this rather than a copy of m_now, so the returned copy of the service still
        // follows later changes to m_now.
        LoanService s(c(), [this] { return m_now; });
        s.setOperatorCode(QStringLiteral("lib1"));
        return s;
    }
    // Reads the first value of the query as a date, for single-row checks on LoanList_tab.
    QDate date(const QString& sql) { return f().value(sql).toDate(); }
    int loanRows() { return f().count(QStringLiteral("SELECT COUNT(*) FROM LoanList_tab")); }
    // BookState text of one copy, compared against the states the service writes on lend and
    // return.
    QString state(int copy)
    {
        return f()
            .value(QStringLiteral("SELECT BookState FROM Copies_tab WHERE CopyID = %1").arg(copy))
            .toString();
    }
    // LoanCount on the title goes up by one per loan and down by one per return, as
    // limitCountsOpenLoansOnly shows.
    int loanCount(int book)
    {
        return f().count(QStringLiteral("SELECT LoanCount FROM Books_tab WHERE BookID = %1").arg(book));
    }

private Q_SLOTS:
    // Runs before every test function and every data row, so each case starts from an empty
    // database.
    void init()
    {
        m_db = std::make_unique<test::TestDatabase>();
        m_f = std::make_unique<test::LoanFixture>(c());
        // currentUser is global, so it is cleared here and in cleanup to keep one test's user from
        // leaking into the next.
        currentUser().clear();
        currentUser().UserCode = QStringLiteral("lib1");
        // Fixed base time 2024-01-31 14:05:09; the 30-day loans below fall due on 2024-03-01
        // because February 2024 has 29 days.
        m_now = QDateTime(QDate(2024, 1, 31), QTime(14, 5, 9));
    }
    void cleanup()
    {
        // The fixture was built on the database's connection, so it is released first.
        m_f.reset();
        m_db.reset();
        currentUser().clear();
    }

    // A reader without a category, or whose limit is NULL or 0, cannot borrow;
    // the refusal writes nothing.
    void emptyLimitRefuses_data()
    {
        // The no-category row passes category 0 to addReader instead of creating a category.
        QTest::addColumn<int>("limit"); // -1 NULL, -2 no category
        QTest::newRow("no category") << -2;
        QTest::newRow("NULL limit") << -1;
        QTest::newRow("zero limit") << 0;
    }
    void emptyLimitRefuses()
    {
        QFETCH(int, limit);
        // The renewal arguments 1 and 15 are the same in every row, so only the loan limit varies.
        const int cate = limit == -2 ? 0 : f().addCategory(QStringLiteral("学生"), limit, 30, 1, 15);
        const int reader = f().addReader(QStringLiteral("张三"), cate, QStringLiteral("C001"));
        const int book = f().addTitle(QStringLiteral("红楼梦"));
        const int copy = f().addCopy(book, QStringLiteral("B001"));
        // The copy starts lendable, so the refusal can only come from the reader's limit.
        const LoanResult r = service().lend(copy, reader);
        QCOMPARE(r.outcome, LoanResult::LimitReached);
        QCOMPARE(r.message, QStringLiteral("该读者借书数量已到限额。"));
        QCOMPARE(loanRows(), 0);
        QCOMPARE(state(copy), QStringLiteral("可借"));
        QCOMPARE(loanCount(book), 0);
    }

    // 2024/01/31 + 30 days is 2024/03/01; the time of day is the clock's and
    // the operator code is stored verbatim, quotes and all.
    void lendWritesLoanCopyAndTitle()
    {
        const int cate = f().addCategory(QStringLiteral("教师"), 2, 30);
        const int reader = f().addReader(QStringLiteral("李四"), cate, QStringLiteral("C002"));
        const int book = f().addTitle(QStringLiteral("水浒传"));
        const int copy = f().addCopy(book, QStringLiteral("B002"));
        LoanService s = service();
        // Overrides the lib1 code set in service(), with a single quote and a backslash in it, to
        // check that the text reaches the row unchanged.
        s.setOperatorCode(QStringLiteral("o'neil\\x"));
        const LoanResult r = s.lend(copy, reader);
        QVERIFY(r.ok());
        QVERIFY(r.loanListId > 0);
        QSqlQuery q =
            c().select(QStringLiteral("SELECT LoanDate, LoanTime, ShouldReturnDate, IsReturn, ReLoanTimes, "
                                      "LoanOperator, BookID FROM LoanList_tab"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toDate(), QDate(2024, 1, 31));
        // LoanTime keeps the clock's time of day as HH:mm:ss text.
        QCOMPARE(q.value(1).toString(), QStringLiteral("14:05:09"));
        QCOMPARE(q.value(2).toDate(), QDate(2024, 3, 1));
        QCOMPARE(q.value(3).toInt(), 0);
        QCOMPARE(q.value(4).toInt(), 0);
        QCOMPARE(q.value(5).toString(), QStringLiteral("o'neil\\x"));
        QCOMPARE(q.value(6).toInt(), book);
        QVERIFY(!q.next());
        QCOMPARE(state(copy), QStringLiteral("借出"));
        QCOMPARE(loanCount(book), 1);
    }

    // A copy lent to A cannot go to B; the state names why. A copy in any
    // other state than "可借" is refused the same way.
    void copyNotLendable_data()
    {
        QTest::addColumn<QString>("initialState");
        QTest::addColumn<bool>("lentToOther");
        QTest::addColumn<QString>("shownState");
        // Here the copy starts lendable and is lent to reader a first, so the state in the message
        // is the one that first loan wrote.
        QTest::newRow("lent to A") << QStringLiteral("可借") << true << QStringLiteral("借出");
        QTest::newRow("lost") << QStringLiteral("遗失") << false << QStringLiteral("遗失");
    }
    void copyNotLendable()
    {
        QFETCH(QString, initialState);
        QFETCH(bool, lentToOther);
        QFETCH(QString, shownState);
        const int cate = f().addCategory(QStringLiteral("学生"), 5, 30);
        const int a = f().addReader(QStringLiteral("甲"), cate, QStringLiteral("A1"));
        const int b = f().addReader(QStringLiteral("乙"), cate, QStringLiteral("B1"));
        const int book = f().addTitle(QStringLiteral("西游记"));
        const int copy = f().addCopy(book, QStringLiteral("B003"), QStringLiteral("一室"), initialState);
        // QVERIFY inside the if still ends the test on failure.
        if (lentToOther)
            QVERIFY(service().lend(copy, a).ok());
        // Taken after the optional first loan so that only the refused attempt is measured.
        const int rowsBefore = loanRows();
        const LoanResult r = service().lend(copy, b);
        QCOMPARE(r.outcome, LoanResult::NotLendable);
        QCOMPARE(r.message, QStringLiteral("该书刊为不可借状态，其当前状态为：%1。").arg(shownState));
        QCOMPARE(loanRows(), rowsBefore);
        QCOMPARE(loanCount(book), lentToOther ? 1 : 0);
        // findBorrower gives the holder of an open loan, or 0 when the copy is not out.
        QCOMPARE(service().findBorrower(copy), lentToOther ? a : 0);
    }

    // A limit of 2 counts only loans not yet returned. Counting: c1 and c2 lent makes 2 and c3 is
    // refused; returning c1 drops it to 1; c3 then goes out, leaving LoanCount at 2.
    void limitCountsOpenLoansOnly()
    {
        const int cate = f().addCategory(QStringLiteral("学生"), 2, 30);
        const int reader = f().addReader(QStringLiteral("丙"), cate, QStringLiteral("C3"));
        const int book = f().addTitle(QStringLiteral("三国演义"));
        const int c1 = f().addCopy(book, QStringLiteral("X1"));
        const int c2 = f().addCopy(book, QStringLiteral("X2"));
        const int c3 = f().addCopy(book, QStringLiteral("X3"));
        LoanService s = service();
        QVERIFY(s.lend(c1, reader).ok());
        QVERIFY(s.lend(c2, reader).ok());
        // The refusal leaves the third copy's state untouched.
        QCOMPARE(s.lend(c3, reader).outcome, LoanResult::LimitReached);
        QCOMPARE(state(c3), QStringLiteral("可借"));
        QVERIFY(s.giveBack(c1, reader).ok());
        QVERIFY(s.lend(c3, reader).ok());
        QCOMPARE(loanCount(book), 2);
    }

    // A temporary date dates the loan; the time of day stays the clock's and
    // the overdue days still count from the database's own today.
    void temporaryDateDatesTheLoan()
    {
        const int cate = f().addCategory(QStringLiteral("学生"), 5, 10);
        const int reader = f().addReader(QStringLiteral("丁"), cate, QStringLiteral("C4"));
        const int copy = f().addCopy(f().addTitle(QStringLiteral("围城")), QStringLiteral("W1"));
        LoanService s = service();
        s.setTemporaryDate(QDate(2024, 5, 1));
        // businessDate pairs the temporary date with the clock's time of day.
        QCOMPARE(s.businessDate(), QDateTime(QDate(2024, 5, 1), QTime(14, 5, 9)));
        QVERIFY(s.lend(copy, reader).ok());
        QCOMPARE(date(QStringLiteral("SELECT LoanDate FROM LoanList_tab")), QDate(2024, 5, 1));
        QCOMPARE(f().value(QStringLiteral("SELECT LoanTime FROM LoanList_tab")).toString(),
                 QStringLiteral("14:05:09"));
        QCOMPARE(date(QStringLiteral("SELECT ShouldReturnDate FROM LoanList_tab")), QDate(2024, 5, 11));
        // Swaps the outer SELECT * for the ExceedDays column so value() reads that column. This
        // relies on LoanListSelect's text starting with that exact wrapper; otherwise the replace
        // does nothing.
        const int exceed =
            f().value(LoanListSelect(QStringLiteral("ReaderID = %1").arg(reader), true, c().dialect())
                          .replace(QStringLiteral("SELECT * FROM ("),
                                   QStringLiteral("SELECT ExceedDays FROM (")))
                .toInt();
        // Due 2024-05-11, so the count is measured against the real today, not against m_now or
        // the temporary date.
        QCOMPARE(exceed, int(QDate(2024, 5, 11).daysTo(QDate::currentDate())));
    }

    // Renewal adds the renewal days to the due date whatever the day:
    // due 2024/03/01, renewed on 2024/03/20 by 15 days gives 2024/03/16.
    void renewAddsDaysToDueDate()
    {
        const int cate = f().addCategory(QStringLiteral("学生"), 5, 30, 1, 15);
        const int reader = f().addReader(QStringLiteral("戊"), cate, QStringLiteral("C5"));
        const int other = f().addReader(QStringLiteral("己"), cate, QStringLiteral("C6"));
        const int copy = f().addCopy(f().addTitle(QStringLiteral("家")), QStringLiteral("J1"));
        QVERIFY(service().lend(copy, reader).ok());
        QCOMPARE(date(QStringLiteral("SELECT ShouldReturnDate FROM LoanList_tab")), QDate(2024, 3, 1));
        // A reader who does not hold the copy cannot renew it, and gets NotBorrowed.
        QCOMPARE(service().renew(copy, other).outcome, LoanResult::NotBorrowed);
        // Renewing 19 days after the due date: 2024-03-01 + 15 days = 2024-03-16, which is already
        // before the renewal day. ReLoanDate, though, records 2024-03-20.
        m_now = QDateTime(QDate(2024, 3, 20), QTime(8, 0));
        const LoanResult r = service().renew(copy, reader);
        QVERIFY(r.ok());
        QSqlQuery q =
            c().select(QStringLiteral("SELECT ShouldReturnDate, ReLoanTimes, ReLoanDate FROM LoanList_tab"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toDate(), QDate(2024, 3, 16));
        QCOMPARE(q.value(1).toInt(), 1);
        QCOMPARE(q.value(2).toDate(), QDate(2024, 3, 20));
        // Releases the open result set before the service reads and writes the same table again.
        q.finish();
        // With a renewal allowance of 1 already used, a second renewal is refused and the due date
        // stays put.
        const LoanResult again = service().renew(copy, reader);
        QCOMPARE(again.outcome, LoanResult::RenewLimitReached);
        QCOMPARE(again.message, QStringLiteral("该读者可续借次数已到限额。"));
        QCOMPARE(date(QStringLiteral("SELECT ShouldReturnDate FROM LoanList_tab")), QDate(2024, 3, 16));
        QCOMPARE(state(copy), QStringLiteral("借出"));
    }

    // A card that expires while a book is out: no renewal and no new loan after its last day,
    // the return still taken; a new date for the card lends again.
    void expiredCardRenewsNothing()
    {
        // A renewal allowance of 3 keeps the renewal count from being the reason for the refusal
        // below.
        const int cate = f().addCategory(QStringLiteral("学生"), 5, 30, 3, 15);
        const int reader = f().addReader(QStringLiteral("辛"), cate, QStringLiteral("C8"));
        const int title = f().addTitle(QStringLiteral("秋"));
        const int copy = f().addCopy(title, QStringLiteral("Q1"));
        const int second = f().addCopy(title, QStringLiteral("Q2"));
        // setReaderCardExpiry returns the number of readers updated, here the one given.
        QVERIFY(setReaderCardExpiry(c(), {reader}, QDate(2024, 2, 10)) == 1);
        QVERIFY(service().lend(copy, reader).ok());
        // 2024-02-11 is the first day after the card's last valid day. The loan on 2024-01-31 fell
        // inside it.
        m_now = QDateTime(QDate(2024, 2, 11), QTime(9, 0));
        const QString text = QStringLiteral("该读者的借书证已过期（有效期至 2024-02-10），不能借书。");
        const LoanResult renewal = service().renew(copy, reader);
        QCOMPARE(renewal.outcome, LoanResult::CardExpired);
        QCOMPARE(renewal.message, text);
        // The refused renewal leaves the due date at 2024-01-31 + 30 = 2024-03-01.
        QCOMPARE(date(QStringLiteral("SELECT ShouldReturnDate FROM LoanList_tab")), QDate(2024, 3, 1));
        const LoanResult loan = service().lend(second, reader);
        QCOMPARE(loan.outcome, LoanResult::CardExpired);
        QCOMPARE(state(second), QStringLiteral("可借"));
        // A return is accepted even with the card expired.
        QVERIFY(service().giveBack(copy, reader).ok());
        // m_now is still 2024-02-11, so only the new expiry date makes the next loan pass.
        QVERIFY(setReaderCardExpiry(c(), {reader}, QDate(2025, 2, 10)) == 1);
        QVERIFY(service().lend(second, reader).ok());
    }

    // -1 asks the fixture for a NULL renewal allowance, as in emptyLimitRefuses.
    void renewLimitNullOrZero_data()
    {
        QTest::addColumn<int>("times");
        QTest::newRow("NULL") << -1;
        QTest::newRow("zero") << 0;
    }
    void renewLimitNullOrZero()
    {
        QFETCH(int, times);
        // The loan limit of 5 lets the loan through, so only the renewal allowance is under test.
        const int cate = f().addCategory(QStringLiteral("学生"), 5, 30, times, 15);
        const int reader = f().addReader(QStringLiteral("庚"), cate, QStringLiteral("C7"));
        const int copy = f().addCopy(f().addTitle(QStringLiteral("春")), QStringLiteral("K1"));
        QVERIFY(service().lend(copy, reader).ok());
        QCOMPARE(service().renew(copy, reader).outcome, LoanResult::RenewLimitReached);
        // ReLoanTimes stays 0 because the refused renewal writes nothing.
        QCOMPARE(f().count(QStringLiteral("SELECT ReLoanTimes FROM LoanList_tab")), 0);
    }

    // A return closes the loan once: the second return of the same loan is
    // refused and LoanCount never goes below the truth.
    void returnOnlyOnce()
    {
        const int cate = f().addCategory(QStringLiteral("学生"), 5, 30);
        const int reader = f().addReader(QStringLiteral("辛"), cate, QStringLiteral("C8"));
        const int book = f().addTitle(QStringLiteral("秋"));
        const int copy = f().addCopy(book, QStringLiteral("Q1"));
        QVERIFY(service().lend(copy, reader).ok());
        // The loan id is taken while the loan is open, so returnLoan can target it directly after
        // it closes.
        const int loan = service().findOpenLoan(copy, reader);
        // The return comes on 2024-02-10, well before the due date of 2024-03-01.
        m_now = QDateTime(QDate(2024, 2, 10), QTime(16, 30, 1));
        QVERIFY(service().giveBack(copy, reader).ok());
        QSqlQuery q =
            c().select(QStringLiteral("SELECT IsReturn, FactReturnDate, FactReturnTime, ReturnOperator "
                                      "FROM LoanList_tab"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 1);
        QCOMPARE(q.value(1).toDate(), QDate(2024, 2, 10));
        QCOMPARE(q.value(2).toString(), QStringLiteral("16:30:01"));
        QCOMPARE(q.value(3).toString(), QStringLiteral("lib1"));
        // Releases the result set before the further service calls below.
        q.finish();
        QCOMPARE(state(copy), QStringLiteral("可借"));
        QCOMPARE(loanCount(book), 0);
        const LoanResult second = service().giveBack(copy, reader);
        QCOMPARE(second.outcome, LoanResult::NotBorrowed);
        QCOMPARE(second.message, QStringLiteral("该读者未借阅该书刊。"));
        // Returning by id finds the closed row and reports AlreadyReturned. giveBack by copy and
        // reader found no open loan and reported NotBorrowed.
        QCOMPARE(service().returnLoan(loan).outcome, LoanResult::AlreadyReturned);
        QCOMPARE(loanCount(book), 0);
    }

    // Overdue days: due 2024/03/05 open shows 0 on the day and 3 three days
    // later; returned two days late it keeps 2. Counted from the database's today.
    void exceedDays()
    {
        const int cate = f().addCategory(QStringLiteral("学生"), 5, 30);
        const int reader = f().addReader(QStringLiteral("壬"), cate, QStringLiteral("C9"));
        const int book = f().addTitle(QStringLiteral("雷雨"));
        // The real date is used because ExceedDays is computed from the database's today, not from
        // m_now.
        const QDate today = QDate::currentDate();
        // addLoanRow writes loan rows directly, bypassing the service: copy, reader, loan date,
        // due date and, when given, the actual return date.
        const int dueToday =
            f().addLoanRow(f().addCopy(book, QStringLiteral("L1")), reader, today.addDays(-30), today);
        const int late3 = f().addLoanRow(f().addCopy(book, QStringLiteral("L2")), reader, today.addDays(-33),
                                         today.addDays(-3));
        const int returned = f().addLoanRow(f().addCopy(book, QStringLiteral("L3")), reader,
                                            QDate(2024, 2, 4), QDate(2024, 3, 5), QDate(2024, 3, 7));
        const int early =
            f().addLoanRow(f().addCopy(book, QStringLiteral("L4")), reader, today, today.addDays(2));
        // An empty filter lists every loan.
        QSqlQuery q = c().select(LoanListSelect({}, true, c().dialect()));
        QHash<int, int> exceed;
        while (q.next())
            exceed[q.value(QStringLiteral("LoanListID")).toInt()] =
                q.value(QStringLiteral("ExceedDays")).toInt();
        // -99 as the default makes a missing row fail distinctly from any expected count.
        QCOMPARE(exceed.value(dueToday, -99), 0);
        QCOMPARE(exceed.value(late3, -99), 3);
        QCOMPARE(exceed.value(returned, -99), 2);
        // Due two days from now gives -2; the count is not clamped at zero.
        QCOMPARE(exceed.value(early, -99), -2);
    }
};

// Runs the tests without a GUI application. The moc include is needed because the Q_OBJECT class
// is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestLoanService)
#include "tst_loanservice.moc"
