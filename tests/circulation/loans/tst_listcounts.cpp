/*
 * Checks, for the loan, copy, title and reader lists, that a count built over the driving table
 * alone equals a COUNT(*) over the whole statement, and that a Dataset opened on the statement
 * reports and reads that many rows. Each test function starts from a new database filled by
 * addLoans, with the clock fixed at today() and the current user reset. Data rows combine the
 * operator's room, a user filter and a room chosen in the combo. Filters on columns outside the
 * driving table must yield no driving count. A last test opens the overdue window itself and
 * checks its count statement and row count.
 */
#include "circulation/loans/LoanRecords.h"
#include "circulation/loans/ui/LoanListForm.h"
#include "core/Dataset.h"
#include "core/DbUtils.h"
#include "core/DrivingTableCount.h"
#include "core/ProgressService.h"
#include "core/QueryTexts.h"
#include "core/SQLBuilder.h"
#include "core/UserInfo.h"
#include "tests/circulation/loans/LoanFixture.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TestDatabase.h"

#include <QComboBox>
#include <QtTest>

using namespace dedizo;

// The lists counted over their driving table alone count exactly the rows of
// the whole statement: with a user's filter, with the room of an operator
// bound to a book room, and with loans whose title, copy or reader is gone.
class TestListCounts : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDatabase> m_db;
    std::unique_ptr<test::ScriptedPrompts> m_prompts;
    // Created in init and reset in cleanup before m_db, since it works on the connection that m_db
    // owns.
    std::unique_ptr<test::LoanFixture> m_f;

    Connection& c() { return m_db->connection(); }
    test::LoanFixture& f() { return *m_f; }
    // init also sets this date as the clock override, so the due dates in addLoans and the lists'
    // date conditions fall on the same day; the literal '2024-03-06' in
    // overdueWindowCountsItsLoans must match it.
    static QDate today() { return QDate(2024, 3, 6); }

    // Two rooms, four readers (one without a category, one deleted), loans
    // open and returned, due and not, one whose title was deleted, one whose
    // copy was deleted.
    void addLoans()
    {
        const int cate = f().addCategory(QStringLiteral("学生"), 10, 30);
        QList<int> readers;
        // Readers R0 and R2 go to 一室 and R1 and R3 to 二室; R3 gets category 0, so it has no
        // category.
        for (int r = 0; r < 4; ++r)
            readers << f().addReader(QStringLiteral("读者%1").arg(r), r == 3 ? 0 : cate,
                                     QStringLiteral("R%1").arg(r),
                                     r % 2 ? QStringLiteral("二室") : QStringLiteral("一室"));
        inTransaction(c(), [&] {
            for (int t = 0; t < 6; ++t) {
                const int book = f().addTitle(QStringLiteral("书%1").arg(t));
                const int first = f().addCopy(book, QStringLiteral("A%1").arg(t));
                const int second = f().addCopy(book, QStringLiteral("B%1").arg(t), QStringLiteral("二室"));
                // Title t gets t % 3 + 1 loans, twelve in all. Loan k is due today + 3k − 4 days
                // (−4, −1, +2), goes to the B copy in 二室 when k is odd, and goes to reader (t + k)
                // % 4. Only k = 2 is returned, yesterday. For t = 2 this gives A2 to R2 due −4
                // open, B2 to R3 due −1 open, and A2 to R0 due +2 returned.
                for (int k = 0; k <= t % 3; ++k) {
                    const QDate due = today().addDays(k * 3 - 4);
                    f().addLoanRow(k % 2 ? second : first, readers[(t + k) % 4], due.addDays(-30), due,
                                   k == 2 ? today().addDays(-1) : QDate());
                }
            }
        });
        // A title deleted after its loans (its copies go first), a copy alone, a reader.
        c().execute(QStringLiteral(
            "DELETE FROM Copies_tab WHERE BookID IN (SELECT BookID FROM Books_tab WHERE BookName = '书2')"));
        // 书2's three loans are left without their title and without both copies.
        c().execute(QStringLiteral("DELETE FROM Books_tab WHERE BookName = '书2'"));
        // B5 carries 书5's loan k = 1, which loses only its copy.
        c().execute(QStringLiteral("DELETE FROM Copies_tab WHERE BookBarCode = 'B5'"));
        // R1 is reader index 1, so its loans on 书1 (k = 0), 书4 (k = 1) and 书5 (k = 0) lose their
        // reader.
        c().execute(QStringLiteral("DELETE FROM Readers_tab WHERE ReaderCode = 'R1'"));
    }

    // Adds the user's filter through SQLBuilder::Where and the room through
    // SQLBuilder::WhereAlways, both on the statement split into lines. An empty filter or room
    // adds nothing.
    static QString withWhere(const QString& select, const QString& filter, const QString& room)
    {
        QStringList lines = select.split(QLatin1Char('\n'));
        if (!filter.isEmpty())
            SQLBuilder::Where(lines, filter);
        if (!room.isEmpty())
            SQLBuilder::WhereAlways(lines, room);
        return lines.join(QLatin1Char('\n'));
    }
    static QString withoutOrder(const QString& select)
    {
        // Keeps the text before the first line starting with ORDER BY, or the whole statement when
        // there is none. Both the full count and drivingTableCount receive the statement in this
        // form.
        return select.section(QStringLiteral("\nORDER BY"), 0, 0);
    }

    int fullCount(const QString& select)
    {
        // Counts every row of the whole statement, joins included; this is the reference each
        // driving count must equal.
        return c()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM (") + withoutOrder(select) +
                    QStringLiteral(") AS n_"))
            .toInt();
    }

private Q_SLOTS:
    void init()
    {
        m_db = std::make_unique<test::TestDatabase>();
        m_prompts = std::make_unique<test::ScriptedPrompts>();
        m_f = std::make_unique<test::LoanFixture>(c());
        // Cleared first so that no field from an earlier test leaks in; each data row of
        // drivingCountEqualsFullCount sets BookRoom itself.
        currentUser().clear();
        currentUser().UserCode = QStringLiteral("lib1");
        // The clock is pinned at today() 10:00, so the date conditions the lists build agree with
        // the dates addLoans wrote.
        setClockOverride(QDateTime(today(), QTime(10, 0)));
        addLoans();
    }
    void cleanup()
    {
        setClockOverride(QDateTime());
        // The fixture goes before the database whose connection it was given.
        m_f.reset();
        m_prompts.reset();
        m_db.reset();
        currentUser().clear();
    }

    // Rows marked false filter on ReaderName or BookName, which are not columns of the driving
    // table. For those rows no count over the driving table alone may be offered.
    void drivingCountEqualsFullCount_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("operatorRoom"); // the room the operator is bound to
        QTest::addColumn<QString>("filter");       // the user's filter
        QTest::addColumn<QString>("chosenRoom");   // the room picked in the list's combo
        QTest::addColumn<bool>("driving");         // counted over the driving table
        const QString none;
        const QString one = QStringLiteral("一室");
        const QString two = QStringLiteral("二室");
        // Matches operators whose code contains lib, such as lib1 set in init, on loans whose
        // ReLoanTimes is 0.
        const QString byOperator = QStringLiteral("LoanOperator LIKE '%lib%' AND ReLoanTimes = 0");
        QTest::newRow("overdue") << "overdue" << none << none << none << true;
        QTest::newRow("overdue, operator of 一室") << "overdue" << one << none << none << true;
        QTest::newRow("overdue, operator of 二室, filtered")
            << "overdue" << two << byOperator << none << true;
        QTest::newRow("overdue, 二室 chosen, filtered") << "overdue" << none << byOperator << two << true;
        // With an OR filter the counts agree only if the filter's two terms stay grouped apart
        // from the list's own conditions.
        QTest::newRow("overdue, filter A OR B")
            << "overdue" << one << QStringLiteral("ReaderID = 1 OR BookID = 3") << none << true;
        QTest::newRow("overdue, filter on the reader")
            << "overdue" << one << QStringLiteral("ReaderName = '读者0'") << none << false;
        QTest::newRow("due") << "due" << none << none << none << true;
        QTest::newRow("overdue only, 一室") << "late" << none << none << one << true;
        QTest::newRow("loans of the day") << "day" << none << none << none << true;
        QTest::newRow("every loan, operator of 二室") << "all" << two << none << none << true;
        QTest::newRow("copies, operator of 二室, filtered")
            << "copies" << two << QStringLiteral("BookState = '可借'") << none << true;
        QTest::newRow("copies, filter on the title")
            << "copies" << none << QStringLiteral("BookName = '书1'") << none << false;
        QTest::newRow("titles, operator of 二室") << "titles" << two << none << none << true;
        QTest::newRow("readers, operator of 一室")
            << "readers" << one << QStringLiteral("ReaderCateName = '学生'") << none << true;
    }
    void drivingCountEqualsFullCount()
    {
        QFETCH(QString, list);
        QFETCH(QString, operatorRoom);
        QFETCH(QString, filter);
        QFETCH(QString, chosenRoom);
        QFETCH(bool, driving);
        currentUser().BookRoom = operatorRoom;
        const SqlDialect& d = c().dialect();
        QString select;
        if (list == QLatin1String("overdue"))
            select = LoanListSelect(exceedCondition(ExceedCategory::All, today(), today(), d), false, d);
        else if (list == QLatin1String("due"))
            select = LoanListSelect(
                exceedCondition(ExceedCategory::Due, today().addDays(-1), today().addDays(6), d), false, d);
        else if (list == QLatin1String("late"))
            select = LoanListSelect(exceedCondition(ExceedCategory::Overdue, today(), today(), d), false, d);
        else if (list == QLatin1String("day"))
            select = LoanListSelect(dayCondition(today().addDays(-1), d), false, d);
        else if (list == QLatin1String("all"))
            select = LoanListSelect(QString(), false, d);
        else if (list == QLatin1String("copies"))
            select = CopiesSelect(QString(), d);
        else if (list == QLatin1String("titles"))
            select = BooksSelectInRoom(QString());
        else
            select = ReadersSelect(QString());
        // A room condition is added only when a room is picked in the combo; the operator's room
        // comes through currentUser().BookRoom, set above.
        const QString room = chosenRoom.isEmpty() ? QString() : loanRoomCondition({1, chosenRoom});
        select = withWhere(select, filter, room);

        const int expected = fullCount(select);
        // An empty result means the statement cannot be counted over its driving table alone.
        // Otherwise it is a count statement, which is run here and compared with the full count.
        const QString count = drivingTableCount(withoutOrder(select));
        QCOMPARE(!count.isEmpty(), driving);
        if (driving)
            QCOMPARE(c().scalar(count).toInt(), expected);

        // The list opened counts the same, by the driving table where it can.
        QStringList statements;
        // Records each statement the Dataset sends, so the test can show that opening it runs
        // exactly that count statement.
        c().setStatementObserver([&statements](const QString& s) { statements << s; });
        Dataset ds(&c());
        ds.setSql(select);
        ds.open();
        // Detached before statements goes out of scope, and before later queries could be
        // recorded.
        c().setStatementObserver({});
        QCOMPARE(ds.recordCount(), expected);
        if (driving)
            QVERIFY2(statements.contains(count), qPrintable(statements.join(QStringLiteral("\n---\n"))));
        int read = 0;
        // The walk must go on to the end for read to match, so read counts the rows actually
        // fetched against recordCount.
        ds.forEachRow([&read](const QVector<QVariant>&) {
            ++read;
            return true;
        });
        QCOMPARE(read, expected);
    }

    // The window of an operator bound to 一室 counts that room's open loans
    // due by today from the loans alone.
    void overdueWindowCountsItsLoans()
    {
        // Binding the operator to 一室 makes the window limit its loans to copies in that room.
        currentUser().BookRoom = QStringLiteral("一室");
        QStringList statements;
        c().setStatementObserver([&statements](const QString& s) { statements << s; });
        ExceedForm list;
        c().setStatementObserver({});
        // Opening the window must issue a count over LoanList_tab alone with a WHERE clause. It is
        // matched by prefix because its conditions are not fixed here.
        const QString expected = QStringLiteral("SELECT COUNT(*) FROM LoanList_tab\nWHERE ");
        QVERIFY2(std::any_of(statements.begin(), statements.end(),
                             [&](const QString& s) { return s.startsWith(expected); }),
                 qPrintable(statements.join(QStringLiteral("\n---\n"))));
        // A hand-written reference: open loans due by today() on copies in 一室. It must be above
        // zero, so that an empty list cannot pass the comparison.
        const int open =
            f().count(QStringLiteral("SELECT COUNT(*) FROM LoanList_tab WHERE IsReturn = 0 AND "
                                     "ShouldReturnDate <= '2024-03-06' AND CopyID "
                                     "IN (SELECT CopyID FROM Copies_tab WHERE BookRoom = '一室')"));
        QVERIFY(open > 0);
        QCOMPARE(list.GetDataSet()->recordCount(), open);
    }
};

QTEST_MAIN(TestListCounts)
#include "tst_listcounts.moc"
