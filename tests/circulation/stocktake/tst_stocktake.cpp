/*
 * Drives stock-take sessions in-process through StockTakeSessions, StockTakeScanner and
 * LoanService on a fresh test database, then checks the rows written, copy states and the report
 * from readStockTakeReport. Each test seeds copies through the fixture and starts a session, which
 * freezes its expected set at that moment. It then feeds scans to a scanner bound to the session
 * id and inspects verdicts, answer lines and report categories. Time is steered through m_now.
 * Every clock lambda reads it at call time, so reassigning it between steps orders loans, session
 * start and scans without waiting.
 */
#include "circulation/loans/LoanService.h"
#include "circulation/stocktake/StockTakeReport.h"
#include "circulation/stocktake/StockTakeScanner.h"
#include "circulation/stocktake/StockTakeSessions.h"
#include "core/UserInfo.h"
#include "tests/circulation/stocktake/StockTakeFixture.h"
#include "tests/support/TestDatabase.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QtTest>

using namespace dedizo;

// Stock-taking sessions without a window: the answers to scans, loans
// during a session, shelf order, closing and re-opening.
class TestStockTake : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDatabase> m_db;
    std::unique_ptr<test::StockTakeFixture> m_f;
    // Test-controlled "now". Scanners and services built earlier still see later assignments,
    // because their clocks read this field on each call.
    QDateTime m_now;

    Connection& c() { return m_db->connection(); }
    test::StockTakeFixture& f() { return *m_f; }
    // The lambda captures this, so it must not outlive the test object. It returns m_now as it is
    // when called, not when created.
    StockTakeClock clock()
    {
        return [this] { return m_now; };
    }
    // A new StockTakeSessions object per call, sharing the connection and clock. Separate
    // temporaries therefore see the same stored sessions.
    StockTakeSessions sessions() { return StockTakeSessions(c(), clock()); }
    LoanService loans()
    {
        return LoanService(c(), [this] { return m_now; });
    }
    // Starts a session scoped to a single room, named from the room plus a fixed suffix;
    // closeAndReopen checks that name inside the lost memo.
    int startRoom(const QString& room)
    {
        StockTakeScope scope;
        scope.rooms = {room};
        return sessions().start(QStringLiteral("%1年度盘点").arg(room), scope);
    }
    // Sorted so that comparisons do not depend on the order in which the report lists a category's
    // lines.
    QStringList barcodes(const StockTakeReport& r, const QString& category)
    {
        QStringList out;
        for (const StockTakeLine& l : r.category(category).lines)
            out << l.barcode;
        out.sort();
        return out;
    }

private Q_SLOTS:
    // Qt calls this before each test function and each data row, so every row starts on an empty
    // database with the same user and the same start time, which info.started is compared with.
    void init()
    {
        m_db = std::make_unique<test::TestDatabase>();
        m_f = std::make_unique<test::StockTakeFixture>(c());
        currentUser().clear();
        currentUser().UserCode = QStringLiteral("lib1");
        m_now = QDateTime(QDate(2024, 5, 6), QTime(9, 0, 0));
    }
    void cleanup()
    {
        // The fixture was built on the database's connection, so it is released before the
        // database.
        m_f.reset();
        m_db.reset();
        currentUser().clear();
    }

    // The expected set is frozen at the start: the copies in scope, not lost
    // or withdrawn; a copy added later is not expected.
    void startFreezesTheScope_data()
    {
        // The columns follow the StockTakeScope fields in the same order as the brace initializer
        // passed to start below.
        QTest::addColumn<QStringList>("rooms");
        QTest::addColumn<QStringList>("positions");
        QTest::addColumn<QString>("classFrom");
        QTest::addColumn<QString>("classTo");
        QTest::addColumn<QStringList>("states");
        QTest::addColumn<bool>("includeLost");
        QTest::addColumn<QStringList>("expected");
        // Only room 一室 is given. A5 and A6 drop out because of their states, B1 and B2 because of
        // their room.
        QTest::newRow("room") << QStringList{"一室"} << QStringList{} << ""
                              << "" << QStringList{} << false << QStringList{"A1", "A2", "A3", "A4"};
        QTest::newRow("room and shelf") << QStringList{"一室"} << QStringList{"A02"} << ""
                                        << "" << QStringList{} << false << QStringList{"A3", "A4"};
        // I200–I299 takes I247.5/1, I299.5/2 (a subdivision of I299) and B1's I200/1 across rooms.
        // I210/5 and I211/6 are in range but excluded by state, and I300/1 is past the end.
        QTest::newRow("class range, subdivisions included")
            << QStringList{} << QStringList{} << "I200"
            << "I299" << QStringList{} << false << QStringList{"A1", "A2", "B1"};
        // includeLost brings in both A5 (遗失) and A6 (注销).
        QTest::newRow("lost ones asked for")
            << QStringList{"一室"} << QStringList{} << ""
            << "" << QStringList{} << true << QStringList{"A1", "A2", "A3", "A4", "A5", "A6"};
        // An explicit state list selects A5 in state 遗失 even though includeLost is false.
        QTest::newRow("states") << QStringList{} << QStringList{} << ""
                                << "" << QStringList{"借出", "遗失"} << false << QStringList{"A4", "A5"};
    }
    void startFreezesTheScope()
    {
        QFETCH(QStringList, rooms);
        QFETCH(QStringList, positions);
        QFETCH(QString, classFrom);
        QFETCH(QString, classTo);
        QFETCH(QStringList, states);
        QFETCH(bool, includeLost);
        QFETCH(QStringList, expected);
        // Eight copies that vary room, shelf, call number and state, so each row selects a
        // different subset.
        f().addBook("A1", "一室", "A01", "I247.5/1");
        f().addBook("A2", "一室", "A01", "I299.5/2");
        f().addBook("A3", "一室", "A02", "K825/3");
        f().addBook("A4", "一室", "A02", "K826/4", "借出");
        f().addBook("A5", "一室", "A03", "I210/5", "遗失");
        f().addBook("A6", "一室", "A03", "I211/6", "注销");
        f().addBook("B1", "二室", "B01", "I200/1");
        f().addBook("B2", "二室", "B01", "I300/1");
        const int id = sessions().start(QStringLiteral("盘点"),
                                        {rooms, positions, classFrom, classTo, states, includeLost});
        // A7 fits the room and class filters of several rows. Its absence from every result shows
        // the item set is fixed at start.
        f().addBook("A7", "一室", "A01", "I247.5/7");
        // The frozen set is read straight from StockTakeItem_tab, independent of the report code.
        QSqlQuery q =
            c().select(QStringLiteral("SELECT c.BookBarCode FROM StockTakeItem_tab i JOIN Copies_tab c ON "
                                      "c.CopyID = i.CopyID WHERE i.TakeID = ? ORDER BY c.BookBarCode"),
                       QVariantList{id});
        QStringList got;
        while (q.next())
            got << q.value(0).toString();
        QCOMPARE(got, expected);
        const StockTakeInfo info = sessions().load(id);
        QCOMPARE(info.expected, expected.size());
        QCOMPARE(info.scope.rooms, rooms);
        QCOMPARE(info.scope.positions, positions);
        QCOMPARE(info.scope.classFrom, classFrom);
        // The expectation is includeLost only when no state list is given. In every row here that
        // equals includeLost.
        QCOMPARE(info.scope.includeLost, includeLost && states.isEmpty());
        QVERIFY(info.isOpen());
        QCOMPARE(info.started, m_now);
    }

    // Every answer, in the order a librarian scans one shelf of room 一室
    // (scope: 一室, class I); each row is one scan.
    void everyAnswer()
    {
        f().addBook("A1", "一室", "A01", "I247.5/1");
        f().addBook("A2", "一室", "A02", "I247.5/2");
        f().addBook("A3", "一室", "A01", "I247.5/3", "借出");
        f().addBook("A4", "一室", "A01", "I247.5/4", "遗失");
        f().addBook("A5", "一室", "A01", "I247.5/5", "注销");
        f().addBook("A6", "一室", "A01", "K825/6");
        f().addBook("B1", "二室", "B01", "I210/1");
        StockTakeScope scope;
        scope.rooms = {QStringLiteral("一室")};
        scope.classFrom = QStringLiteral("I");
        scope.classTo = QStringLiteral("I999");
        const int id = sessions().start(QStringLiteral("一室"), scope);
        StockTakeScanner s(c(), id, clock());
        // The case list scans "shelf:" in lower case and "a2" / "x-404". These show that the
        // prefix and barcodes are matched regardless of case.
        s.setShelfPrefix(QStringLiteral("SHELF:"));
        struct Case
        {
            const char* scanned;
            ScanVerdict verdict;
            const char* shown; // part of the answer's line
        };
        // The first A1 comes before any shelf label, so there is no shelf to disagree with. a2 is
        // read at A01 but belongs on A02. B1 is a known copy from another room, which counts as
        // wrong place rather than out of scope. The second A1 repeats the first verdict. X-404 is
        // unknown but still stored, so x-404 is a duplicate of it.
        const Case cases[] = {
            {"A1", ScanVerdict::OnShelf, "在架  A1《书A1》I247.5/1"}, // before any shelf label
            {"shelf:一室/A01", ScanVerdict::ShelfSet, "当前书架：一室/A01"},
            {"", ScanVerdict::Ignored, ""}, // a stray Enter
            {"a2", ScanVerdict::WrongPlace, "位置错误  A2《书A2》I247.5/2  应在 一室/A02"},
            {"A3", ScanVerdict::OnLoan, "已借出  A3"},
            {"A4", ScanVerdict::LostFound, "已遗失/已注销  A4《书A4》I247.5/4  状态：遗失"},
            {"A5", ScanVerdict::LostFound, "状态：注销"},
            {"A6", ScanVerdict::OutOfScope, "不在本次盘点范围  A6"},
            {"B1", ScanVerdict::WrongPlace, "应在 二室/B01"},
            {"A1", ScanVerdict::Duplicate, "重复扫描  A1《书A1》I247.5/1  首次扫描：在架"},
            {"X-404", ScanVerdict::Unknown, "未知条码  X-404"},
            {"x-404", ScanVerdict::Duplicate, "重复扫描"},
        };
        for (const Case& k : cases) {
            const ScanAnswer a = s.scan(QString::fromUtf8(k.scanned));
            QVERIFY2(a.verdict == k.verdict, k.scanned);
            // shown is only a substring, so each case pins just the part of the answer line that
            // matters to it.
            QVERIFY2(a.line().contains(QString::fromUtf8(k.shown)), qPrintable(a.line()));
        }
        // The label stays current through all later book scans.
        QCOMPARE(s.currentShelf().text(), QStringLiteral("一室/A01"));
        // One row per barcode; the duplicates added none.
        QCOMPARE(
            f().count(QStringLiteral("SELECT COUNT(*) FROM StockTakeScan_tab WHERE TakeID = %1").arg(id)), 8);
        const StockTakeReport r = readStockTakeReport(c(), id);
        QCOMPARE(barcodes(r, "位置错误"), (QStringList{"A2", "B1"}));
        // Both wrong-place lines carry this note, because A2 and B1 were both read while A01 was
        // current.
        QCOMPARE(r.category("位置错误").lines.first().note, QStringLiteral("在 一室/A01 扫到"));
        QCOMPARE(barcodes(r, "未知条码"), QStringList{"X-404"});
        QCOMPARE(barcodes(r, "找到的遗失/注销"), (QStringList{"A4", "A5"}));
        QCOMPARE(barcodes(r, "已借出但在架"), QStringList{"A3"});
        QCOMPARE(barcodes(r, "不在本次盘点范围"), QStringList{"A6"});
        // Nothing is missing: misplaced A2 and on-loan A3 both count as seen.
        QCOMPARE(barcodes(r, "缺失"), QStringList{});
        // expected and seen count only the frozen set, while scanned counts every stored barcode,
        // including out-of-scope and unknown ones.
        QCOMPARE(r.all.expected, 3); // A1, A2, A3
        QCOMPARE(r.all.seen, 3);
        QCOMPARE(r.scanned, 8);
    }

    // The two offers: a copy marked on loan is returned at the desk's rules,
    // a found lost copy becomes lendable; the scan row notes each.
    void offersOfTheAnswers()
    {
        const int cate = f().addCategory(QStringLiteral("学生"), 5, 30);
        const int reader = f().addReader(QStringLiteral("张三"), cate, QStringLiteral("C001"));
        const int lent = f().addBook("A1", "一室", "A01", "I1/1");
        const int lost = f().addBook("A2", "一室", "A01", "I1/2", "遗失");
        // The loan is made before the session starts, so A1 is on loan in the frozen set.
        QVERIFY(loans().lend(lent, reader).ok());
        const int id = startRoom(QStringLiteral("一室"));
        StockTakeScanner s(c(), id, clock());
        QCOMPARE(s.scan("A1").verdict, ScanVerdict::OnLoan);
        // A second returnCopy reports NotBorrowed because the first already closed the open loan.
        QVERIFY(s.returnCopy(lent).ok());
        QCOMPARE(f().state(lent), QStringLiteral("可借"));
        QCOMPARE(f().count("SELECT COUNT(*) FROM LoanList_tab WHERE IsReturn = 0"), 0);
        QCOMPARE(s.returnCopy(lent).outcome, LoanResult::NotBorrowed);
        QCOMPARE(s.scan("A2").verdict, ScanVerdict::LostFound);
        // The second call fails because the copy is no longer lost after the first.
        QVERIFY(s.makeAvailable(lost));
        QVERIFY(!s.makeAvailable(lost));
        QCOMPARE(f().state(lost), QStringLiteral("可借"));
        const StockTakeReport r = readStockTakeReport(c(), id);
        // Each offer that was taken is recorded as a note on the copy's scan, and the report shows
        // it.
        QCOMPARE(r.category("已借出但在架").lines.first().note, QStringLiteral("已归还"));
        QCOMPARE(r.category("找到的遗失/注销").lines.first().note, QStringLiteral("状态：遗失；已改为可借"));
    }

    // Loans during the session give no false result: a copy seen and lent
    // afterwards, one returned after the start (scanned or not), one lent
    // before anybody reached it, and a collector's scan of a copy lent after
    // the collector read it.
    void loansDuringTheSession()
    {
        const int cate = f().addCategory(QStringLiteral("学生"), 9, 30);
        const int reader = f().addReader(QStringLiteral("张三"), cate, QStringLiteral("C001"));
        const int seenThenLent = f().addBook("L1", "一室", "A01", "I1/1");
        const int returnedScanned = f().addBook("L2", "一室", "A01", "I1/2");
        const int returnedUnscanned = f().addBook("L3", "一室", "A01", "I1/3");
        const int lentUnscanned = f().addBook("L4", "一室", "A01", "I1/4");
        const int collected = f().addBook("L5", "一室", "A01", "I1/5");
        const int missing = f().addBook("L6", "一室", "A01", "I1/6");
        // L2 and L3 are lent days before the session, so both are on loan when it starts at 09:00.
        m_now = QDateTime(QDate(2024, 5, 1), QTime(10, 0));
        QVERIFY(loans().lend(returnedScanned, reader).ok());
        QVERIFY(loans().lend(returnedUnscanned, reader).ok());
        m_now = QDateTime(QDate(2024, 5, 6), QTime(9, 0));
        const int id = startRoom(QStringLiteral("一室"));
        StockTakeScanner s(c(), id, clock());

        // At 09:10 L1 is scanned and then lent, L2 and L3 come back, and L4 is lent before anyone
        // scanned it.
        m_now = m_now.addSecs(600);
        QCOMPARE(s.scan("L1").verdict, ScanVerdict::OnShelf);
        QVERIFY(loans().lend(seenThenLent, reader).ok());
        QVERIFY(loans().giveBack(returnedScanned, reader).ok());
        QVERIFY(loans().giveBack(returnedUnscanned, reader).ok());
        QVERIFY(loans().lend(lentUnscanned, reader).ok());
        m_now = m_now.addSecs(600);
        // At 09:20 L2, returned after the start, is scanned on the shelf.
        QCOMPARE(s.scan("L2").verdict, ScanVerdict::OnShelf);
        // The collector read L5 at 09:05; it was lent at 09:30; the file is loaded at 10:00.
        m_now = QDateTime(QDate(2024, 5, 6), QTime(9, 30));
        QVERIFY(loans().lend(collected, reader).ok());
        m_now = QDateTime(QDate(2024, 5, 6), QTime(10, 0));
        // The explicit read time 09:05 precedes L5's 09:30 loan, so the scan is judged against the
        // state at 09:05 and is OnShelf, not OnLoan.
        QCOMPARE(s.scan("L5", QDateTime(QDate(2024, 5, 6), QTime(9, 5))).verdict, ScanVerdict::OnShelf);

        const StockTakeReport r = readStockTakeReport(c(), id);
        // Only L6 was neither scanned nor touched by a loan, so it alone is missing. L3 and L4
        // fall under on loan instead.
        QCOMPARE(barcodes(r, "缺失"), QStringList{"L6"});
        QCOMPARE(barcodes(r, "借出"), (QStringList{"L3", "L4"}));
        for (const StockTakeLine& l : r.category("借出").lines)
            QCOMPARE(l.note, l.barcode == "L3" ? QStringLiteral("盘点开始后归还，未扫描") : QString());
        // seen 3 = L1, L2, L5.
        QCOMPARE(r.all.seen, 3);
        QCOMPARE(r.all.missing, 1);
        QCOMPARE(r.all.onLoan, 2);
        // Closing marks only the one really missing.
        QCOMPARE(sessions().close(id, true), 1);
        // Copies that are lent or returned keep their states; only the missing one is set to 遗失.
        QCOMPARE(f().state(missing), QStringLiteral("遗失"));
        QCOMPARE(f().state(returnedUnscanned), QStringLiteral("可借"));
        QCOMPARE(f().state(seenThenLent), QStringLiteral("借出"));
    }

    // Shelf order: the fewest copies out of place (a longest increasing run
    // of call numbers in scan order); one misplaced book is the only one named.
    void shelfOrderNamesTheMisplacedBookOnly()
    {
        // Barcodes are zero-padded (S01..S12) but the call numbers are not (I247.5/1..12). As
        // plain text /10 would sort before /2 and more than one book would be named, so this
        // expects the trailing numbers compared as numbers.
        for (int n = 1; n <= 12; ++n)
            f().addBook(QStringLiteral("S%1").arg(n, 2, 10, QLatin1Char('0')), "一室", "A01",
                        QStringLiteral("I247.5/%1").arg(n));
        f().addBook("T1", "一室", "A02", "K1/2");
        f().addBook("T2", "一室", "A02", "K1/1");
        const int id = startRoom(QStringLiteral("一室"));
        StockTakeScanner s(c(), id, clock());
        s.setShelfPrefix(QStringLiteral("SHELF:"));
        // S09 stands between S02 and S03.
        for (const char* code : {"SHELF:一室/A01", "S01", "S02", "S09", "S03", "S04", "S05", "S06", "S07",
                                 "S08", "S10", "S11", "S12", "SHELF:一室/A02", "T1", "T2"})
            QVERIFY(s.scan(QString::fromUtf8(code)).verdict != ScanVerdict::Duplicate);
        const StockTakeReport r = readStockTakeReport(c(), id);
        const StockTakeCategory& order = r.category("排架乱序");
        QCOMPARE(order.lines.size(), 2);
        QCOMPARE(order.lines[0].barcode, QStringLiteral("S09"));
        // The position is counted within the shelf in scan order: S09 was the third book read
        // after the A01 label.
        QCOMPARE(order.lines[0].note, QStringLiteral("一室/A01 第 3 本"));
        // K1/2 is read before K1/1. Either one can be dropped to leave an increasing run, so both
        // are accepted.
        QVERIFY(order.lines[1].barcode == "T1" || order.lines[1].barcode == "T2");
    }

    // Closing with and without marking the missing copies lost; the detail
    // stays; re-opening gives the marked copies their states back unless
    // they changed since.
    void closeAndReopen_data()
    {
        QTest::addColumn<bool>("markLost");
        QTest::newRow("marking lost") << true;
        QTest::newRow("without marking") << false;
    }
    void closeAndReopen()
    {
        QFETCH(bool, markLost);
        // C1 is scanned, C2–C4 stay unscanned (C3 starts damaged), and D1 lies outside the room
        // scope.
        const int seen = f().addBook("C1", "一室", "A01", "I1/1");
        const int missing = f().addBook("C2", "一室", "A01", "I1/2");
        const int damaged = f().addBook("C3", "一室", "A01", "I1/3", "破损");
        const int foundLater = f().addBook("C4", "一室", "A01", "I1/4");
        const int other = f().addBook("D1", "二室", "B01", "I1/5");
        const int id = startRoom(QStringLiteral("一室"));
        StockTakeScanner s(c(), id, clock());
        QCOMPARE(s.scan("C1").verdict, ScanVerdict::OnShelf);
        // Marking lost returns 3 for C2, C3 and C4.
        QCOMPARE(sessions().close(id, markLost), markLost ? 3 : 0);
        const StockTakeInfo closed = sessions().load(id);
        QCOMPARE(closed.state, StockTakeInfo::closedState());
        QCOMPARE(closed.markedLost, markLost);
        QCOMPARE(closed.closed, m_now);
        const QString lost = QStringLiteral("遗失");
        QCOMPARE(f().state(seen), QStringLiteral("可借"));
        QCOMPARE(f().state(missing), markLost ? lost : QStringLiteral("可借"));
        QCOMPARE(f().state(damaged), markLost ? lost : QStringLiteral("破损"));
        QCOMPARE(f().state(other), QStringLiteral("可借"));
        if (markLost)
            QCOMPARE(
                f().value(QStringLiteral("SELECT Memo FROM StockTakeItem_tab WHERE CopyID = %1").arg(missing))
                    .toString(),
                QStringLiteral("盘点“一室年度盘点”（第 %1 号）未找到，标记遗失").arg(id));
        // The detail stays after closing; no more scans.
        StockTakeReport r = readStockTakeReport(c(), id);
        QCOMPARE(barcodes(r, "缺失"), (QStringList{"C2", "C3", "C4"}));
        // A closed session refuses both scans and a second close.
        QVERIFY_THROWS_EXCEPTION(StockTakeError, s.scan("C2"));
        QVERIFY_THROWS_EXCEPTION(StockTakeError, sessions().close(id, markLost));
        // C4 turns up meanwhile and is made lendable at the desk.
        c().execute(QStringLiteral("UPDATE Copies_tab SET BookState = '可借' WHERE CopyID = ?"),
                    {foundLater});

        // Only C2 and C3 still hold the state the close gave them, so only they are restored: 2 in
        // the marking row, 0 in the other.
        QCOMPARE(sessions().reopen(id), markLost ? 2 : 0);
        QVERIFY(sessions().load(id).isOpen());
        QCOMPARE(f().state(missing), QStringLiteral("可借"));
        // C3 gets back the state it had before marking, not a default.
        QCOMPARE(f().state(damaged), QStringLiteral("破损"));
        QCOMPARE(f().state(foundLater), QStringLiteral("可借"));
        QCOMPARE(f().count(QStringLiteral("SELECT COUNT(*) FROM StockTakeItem_tab WHERE MarkedLost <> 0")),
                 0);
        // A new scanner is needed because the session was reopened; C2 can now be seen.
        QCOMPARE(StockTakeScanner(c(), id, clock()).scan("C2").verdict, ScanVerdict::OnShelf);
        QVERIFY_THROWS_EXCEPTION(StockTakeError, sessions().reopen(id));
    }

    // Several sessions may be open at once, one per room; a scan goes to its own.
    void sessionsOfTwoRoomsAtOnce()
    {
        f().addBook("A1", "一室", "A01", "I1/1");
        f().addBook("B1", "二室", "B01", "I1/2");
        const int one = startRoom(QStringLiteral("一室"));
        const int two = startRoom(QStringLiteral("二室"));
        // The session started later is listed first.
        QCOMPARE(sessions().list(true).size(), 2);
        QCOMPARE(sessions().list(true).first().id, two);
        QCOMPARE(StockTakeScanner(c(), one, clock()).scan("A1").verdict, ScanVerdict::OnShelf);
        // In room two's session, A1 is a known copy from another room, so it is wrong place even
        // with no shelf label set.
        QCOMPARE(StockTakeScanner(c(), two, clock()).scan("A1").verdict, ScanVerdict::WrongPlace);
        QCOMPARE(StockTakeScanner(c(), two, clock()).scan("B1").verdict, ScanVerdict::OnShelf);
        QCOMPARE(readStockTakeReport(c(), one).all.seen, 1);
        QCOMPARE(readStockTakeReport(c(), two).all.seen, 1);
        QVERIFY_THROWS_EXCEPTION(StockTakeError, sessions().load(999));
        // A whitespace-only name is rejected.
        QVERIFY_THROWS_EXCEPTION(StockTakeError, sessions().start(QStringLiteral("  "), {}));
    }

    // The totals per room, shelf and class, and the three text forms.
    void reportTotalsAndForms()
    {
        f().addBook("A1", "一室", "A01", "I1/1");
        f().addBook("A2", "一室", "A02", "K1/2");
        f().addBook("B1", "二室", "B01", "I1/3");
        // An empty scope takes every room. The name's comma and quotes are there to exercise
        // escaping in the CSV and JSON forms.
        const int id = sessions().start(QStringLiteral("全馆, \"春季\""), {});
        StockTakeScanner s(c(), id, clock());
        s.scan("A1");
        const StockTakeReport r = readStockTakeReport(c(), id);
        QCOMPARE(r.byRoom.size(), 2);
        QCOMPARE(r.byRoom[0].group, QStringLiteral("一室"));
        QCOMPARE(r.byRoom[0].expected, 2);
        QCOMPARE(r.byRoom[0].seen, 1);
        QCOMPARE(r.byRoom[0].missing, 1);
        QCOMPARE(r.byShelf.size(), 3);
        QCOMPARE(r.byShelf[0].group, QStringLiteral("一室/A01"));
        QCOMPARE(r.byClass.size(), 2);
        QCOMPARE(r.byClass[0].group, QStringLiteral("I"));
        QCOMPARE(r.byClass[0].expected, 2);
        const QString text = stockTakeReportText(r);
        // The text form has a heading with the count, then one tab-separated line per copy, ending
        // in an empty note field.
        QVERIFY2(text.contains(QStringLiteral("缺失（2）\nA2\t书A2\tK1/2\t一室\tA02\t\n")), qPrintable(text));
        const QString csv = stockTakeReportCsv(r);
        QVERIFY2(csv.startsWith(QStringLiteral("类别,条码,书刊名称,索书号,所在书室,书刊架位,说明\n缺失,A2,")),
                 qPrintable(csv));
        QVERIFY2(csv.contains(QStringLiteral("按书室合计,一室,2,1,1,0\n")), qPrintable(csv));
        const QJsonObject json = QJsonDocument::fromJson(stockTakeReportJson(r).toUtf8()).object();
        QCOMPARE(json["session"].toObject()["name"].toString(), QStringLiteral("全馆, \"春季\""));
        QCOMPARE(json["counts"].toObject()["missing"].toInt(), 2);
        // The first category is missing, holding A2 and B1.
        QCOMPARE(json["categories"].toArray()[0].toObject()["copies"].toArray().size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestStockTake)
#include "tst_stocktake.moc"
