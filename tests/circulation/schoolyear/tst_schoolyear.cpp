/*
 * Exercises the school-year tools directly against a fresh test database. PromotionPlan proposes
 * class moves from the readers' class names. Promotion applies a plan, records it and undoes the
 * latest one. Leavers lists open loans and cleared readers, and recategorises or deletes them. The
 * paper writers produce PDFs and a workbook, which are read back as text. Each test gets its own
 * database and SchoolYearFixture from init(), along with a pupils' category, a fixed clock and an
 * operator code; cleanup() drops them in reverse order.
 */
#include "circulation/schoolyear/LeaverDocuments.h"
#include "circulation/schoolyear/Leavers.h"
#include "circulation/schoolyear/Promotion.h"
#include "core/UserInfo.h"
#include "readers/records/CardExpiry.h"
#include "tests/circulation/schoolyear/SchoolYearFixture.h"
#include "tests/support/TestDatabase.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace dedizo;

// The school year without a window: the plan proposed from the readers'
// classes, applied and undone as a whole, the leavers with and without
// loans, and their papers read back as text.
class TestSchoolYear : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDatabase> m_db;
    std::unique_ptr<test::SchoolYearFixture> m_f;
    QDateTime m_now;
    // Category id made in init(); every pupil class below is placed in it, so tests can see
    // whether a reader's category changed.
    int m_pupils = 0; // category 学生

    Connection& c() { return m_db->connection(); }
    test::SchoolYearFixture& f() { return *m_f; }
    // A new Promotion on each call; the lambda captures this, so the time it records follows
    // m_now, even if a test changes m_now later.
    Promotion promotion()
    {
        return Promotion(c(), [this] { return m_now; });
    }
    // A school of every family of class names.
    void addSchool()
    {
        // Name, pupil count, category and a prefix; as the leavers test shows, prefix D yields
        // readers D1号, D2号… with cards D001, D002…
        f().addClass(QStringLiteral("初一(1)班"), 3, m_pupils, QStringLiteral("A"));
        // Full-width parentheses, which the proposal must carry into 初二（2）班.
        f().addClass(QStringLiteral("初一（2）班"), 2, m_pupils, QStringLiteral("B"));
        f().addClass(QStringLiteral("初二(1)班"), 2, m_pupils, QStringLiteral("C"));
        f().addClass(QStringLiteral("初三(1)班"), 2, m_pupils, QStringLiteral("D"));
        f().addClass(QStringLiteral("三年级2班"), 1, m_pupils, QStringLiteral("E"));
        f().addClass(QStringLiteral("2023级5班"), 1, m_pupils, QStringLiteral("F"));
        // The fifth argument puts the grade in the unit, so the plan moves the unit 高一 to 高二 and
        // leaves the class name 1班 alone.
        f().addClass(QStringLiteral("1班"), 2, m_pupils, QStringLiteral("G"), QStringLiteral("高一"));
        // Category 0 rather than m_pupils; the plan still lists this class with 不变 and one reader.
        f().addClass(QStringLiteral("语文组"), 1, 0, QStringLiteral("T"));
    }

private Q_SLOTS:
    void init()
    {
        m_db = std::make_unique<test::TestDatabase>();
        m_f = std::make_unique<test::SchoolYearFixture>(c());
        // currentUser() is process-wide; clearing it here and in cleanup keeps one test's operator
        // out of the next, and lib1 is what promotions record.
        currentUser().clear();
        currentUser().UserCode = QStringLiteral("lib1");
        // Fixed clock, so a promotion's recorded time can be compared exactly.
        m_now = QDateTime(QDate(2025, 7, 10), QTime(15, 30, 0));
        m_pupils = f().addCategory(QStringLiteral("学生"), 3, 30);
    }
    void cleanup()
    {
        // The fixture was built on m_db's connection, so it is dropped first.
        m_f.reset();
        m_db.reset();
        currentUser().clear();
    }

    // Each class once with its pupils: moving up by grade, then graduating,
    // then the ones that stay; a grade written in the unit moves the unit.
    void planIsProposedFromTheClassNames()
    {
        addSchool();
        const PromotionPlan plan = PromotionPlan::propose(c());
        // Moving classes come first, then graduations, then unchanged classes, each group in the
        // order shown.
        QCOMPARE(plan.previewLines(), (QStringList{
                                          "三年级2班 → 四年级2班：1 人",
                                          "初一(1)班 → 初二(1)班：3 人",
                                          "初一（2）班 → 初二（2）班：2 人",
                                          "初二(1)班 → 初三(1)班：2 人",
                                          "高一（工作单位） → 高二：2 人",
                                          "初三(1)班 → 毕业：2 人",
                                          "2023级5班 → 不变：1 人",
                                          "语文组 → 不变：1 人",
                                      }));
        // 10 = 1 + 3 + 2 + 2 + 2, the five moving lines; graduates and unchanged classes are not
        // counted.
        QCOMPARE(plan.pupilsMoving(), 10);
        QCOMPARE(plan.pupilsGraduating(), 2);
    }

    // A class moving into one that moves on itself is moved once; the
    // edited line goes where it was edited to; the graduates change category.
    void promotionMovesEveryClassOnceAndIsUndoneAsAWhole()
    {
        addSchool();
        // Each addPupil adds one reader to a class of addSchool, giving 初一(1)班 4, 初二(1)班 3, 初三(1)班
        // 3, 1班 3, 2023级5班 2 and 初一（2）班 3.
        const int firstA = f().addPupil(QStringLiteral("甲"), QStringLiteral("初一(1)班"), m_pupils, "A900");
        const int secondC = f().addPupil(QStringLiteral("乙"), QStringLiteral("初二(1)班"), m_pupils, "C900");
        const int leaver = f().addPupil(QStringLiteral("丙"), QStringLiteral("初三(1)班"), m_pupils, "D900");
        const int unit = f().addPupil(QStringLiteral("丁"), QStringLiteral("1班"), m_pupils, "G900",
                                      QStringLiteral("高一"));
        const int cohort = f().addPupil(QStringLiteral("戊"), QStringLiteral("2023级5班"), m_pupils, "F900");
        const int edited =
            f().addPupil(QStringLiteral("己"), QStringLiteral("初一（2）班"), m_pupils, "B900");
        // categoryNamed returns the id of the graduates' category, creating it if it is missing.
        const int graduates = Leavers(c()).categoryNamed(QStringLiteral("毕业生"));
        PromotionPlan plan = PromotionPlan::propose(c());
        // setTo returns true for a class in the plan; the edited target replaces the proposed
        // 初二（2）班.
        QVERIFY(plan.setTo(QStringLiteral("初一（2）班"), QStringLiteral("初二（5）班")));
        PromotionOptions options;
        options.graduateCategoryId = graduates;
        // apply returns the id of the recorded promotion, positive when something moved.
        const int id = promotion().apply(plan, options);
        QVERIFY(id > 0);
        QCOMPARE(f().classOf(firstA), QStringLiteral("初二(1)班"));
        QCOMPARE(f().classOf(secondC), QStringLiteral("初三(1)班"));
        // Moving up leaves the category alone; only graduates receive graduateCategoryId.
        QCOMPARE(f().categoryOf(secondC), m_pupils);
        // Graduates keep their class name; only their category changes.
        QCOMPARE(f().classOf(leaver), QStringLiteral("初三(1)班"));
        QCOMPARE(f().categoryOf(leaver), graduates);
        QCOMPARE(f().unitOf(unit), QStringLiteral("高二"));
        QCOMPARE(f().classOf(unit), QStringLiteral("1班"));
        QCOMPARE(f().classOf(cohort), QStringLiteral("2023级5班"));
        QCOMPARE(f().classOf(edited), QStringLiteral("初二（5）班"));
        // 4 = the three original 初一(1)班 pupils plus firstA; the former 初二(1)班 pupils left in the
        // same apply and were not moved twice.
        QCOMPARE(f().count(QStringLiteral("SELECT COUNT(*) FROM Readers_tab WHERE DeptName = '初二(1)班'")),
                 4);
        // 6 = three arrivals from 初二(1)班 plus the three graduates who keep the name.
        QCOMPARE(f().count(QStringLiteral("SELECT COUNT(*) FROM Readers_tab WHERE DeptName = '初三(1)班'")),
                 6);
        const PromotionInfo info = promotion().latest();
        QCOMPARE(info.id, id);
        // 17 recorded: 初一(1)班 4, 初一（2）班 3, 初二(1)班 3, 1班 3, 初三(1)班 3 and 三年级2班 1; 2023级5班 and 语文组
        // stay, so they are not recorded.
        QCOMPARE(info.readers, 4 + 3 + 3 + 3 + 3 + 1);
        // The leavers are known by the record though 初三(1)班 has new pupils.
        const QList<int> leavers = promotion().readersOf(id, true);
        QCOMPARE(leavers.size(), 3);
        QVERIFY(leavers.contains(leaver));
        QVERIFY(!leavers.contains(secondC));
        QCOMPARE(info.at, m_now);
        QCOMPARE(info.operatorCode, QStringLiteral("lib1"));

        // undoLatest returns how many readers were put back, equal to the recorded count.
        QCOMPARE(promotion().undoLatest(), info.readers);
        QCOMPARE(f().classOf(firstA), QStringLiteral("初一(1)班"));
        QCOMPARE(f().classOf(secondC), QStringLiteral("初二(1)班"));
        QCOMPARE(f().classOf(leaver), QStringLiteral("初三(1)班"));
        // Undo restores the category as well as the class.
        QCOMPARE(f().categoryOf(leaver), m_pupils);
        QCOMPARE(f().unitOf(unit), QStringLiteral("高一"));
        QCOMPARE(f().classOf(edited), QStringLiteral("初一（2）班"));
        // Back to 3, the original graduates only.
        QCOMPARE(f().count(QStringLiteral("SELECT COUNT(*) FROM Readers_tab WHERE DeptName = '初三(1)班'")),
                 3);
        QVERIFY(promotion().latest().undone);
        // Once only.
        QVERIFY_THROWS_EXCEPTION(PromotionError, promotion().undoLatest());
    }

    // Only the latest promotion is undone; nothing to undo before the first.
    void onlyTheLatestPromotionIsUndone()
    {
        // Nothing is recorded yet, so undo throws.
        QVERIFY_THROWS_EXCEPTION(PromotionError, promotion().undoLatest());
        const QList<int> pupils = f().addClass(QStringLiteral("一年级1班"), 2, m_pupils, QStringLiteral("A"));
        PromotionPlan first = PromotionPlan::propose(c());
        // Default options: no graduate category.
        QVERIFY(promotion().apply(first) > 0);
        PromotionPlan second = PromotionPlan::propose(c());
        // The second proposal starts from the classes the first one produced.
        QCOMPARE(second.previewLines(), QStringList{"二年级1班 → 三年级1班：2 人"});
        QVERIFY(promotion().apply(second) > 0);
        QCOMPARE(f().classOf(pupils[0]), QStringLiteral("三年级1班"));
        // Only the second promotion is undone, so readers return to 二年级1班, not 一年级1班.
        QCOMPARE(promotion().undoLatest(), 2);
        QCOMPARE(f().classOf(pupils[0]), QStringLiteral("二年级1班"));
        // The latest promotion is already undone and the earlier one cannot be reached, so this
        // throws and the classes stay.
        QVERIFY_THROWS_EXCEPTION(PromotionError, promotion().undoLatest());
        QCOMPARE(f().classOf(pupils[1]), QStringLiteral("二年级1班"));
    }

    // A plan that changes nothing records no promotion; a failing one changes nothing.
    void planWithoutChangesRecordsNothing()
    {
        f().addClass(QStringLiteral("2023级5班"), 2, m_pupils, QStringLiteral("F"));
        const QList<int> graduating =
            f().addClass(QStringLiteral("高三1班"), 1, m_pupils, QStringLiteral("H"));
        PromotionPlan plan = PromotionPlan::propose(c());
        // 2023级5班 stays and 高三1班 would graduate, but without graduateCategoryId graduates are left
        // as they are; nothing moves, so apply returns 0 and writes no Promotion_tab row.
        QCOMPARE(promotion().apply(plan), 0); // graduates without a category stay as they are
        QCOMPARE(f().count(QStringLiteral("SELECT COUNT(*) FROM Promotion_tab")), 0);
        QCOMPARE(f().classOf(graduating[0]), QStringLiteral("高三1班"));
        // A new class name longer than the column: refused, nothing moved.
        QVERIFY(plan.setTo(QStringLiteral("2023级5班"), QString(41, QChar(u'班'))));
        // The failing apply changes nothing: there is still no promotion row and both readers
        // remain in 2023级5班.
        QVERIFY_THROWS_EXCEPTION(std::exception, promotion().apply(plan));
        QCOMPARE(f().count(QStringLiteral("SELECT COUNT(*) FROM Promotion_tab")), 0);
        QCOMPARE(f().count(QStringLiteral("SELECT COUNT(*) FROM Readers_tab WHERE DeptName = '2023级5班'")),
                 2);
    }

    // The promotion's readers get their cards' new expiry date; other readers keep theirs.
    void intakeExpiryIsSetOnThePromotedCards()
    {
        const QList<int> pupils = f().addClass(QStringLiteral("一年级1班"), 2, m_pupils, QStringLiteral("A"));
        const QList<int> others = f().addClass(QStringLiteral("2023级5班"), 1, m_pupils, QStringLiteral("B"));
        PromotionPlan plan = PromotionPlan::propose(c());
        const int id = promotion().apply(plan);
        // Without the second argument, readersOf returns every reader of the promotion, here the
        // two pupils in addClass order; the 2023级5班 reader stayed and is absent.
        QCOMPARE(promotion().readersOf(id), pupils);
        // Returns the number of readers whose card expiry was set.
        QCOMPARE(Promotion::setIntakeExpiry(c(), promotion().readersOf(id), QDate(2027, 8, 31)), 2);
        for (int reader : pupils)
            QCOMPARE(readerCardExpiry(c(), reader), QDate(2027, 8, 31));
        // A reader outside the promotion has no expiry, read back as an invalid QDate.
        QVERIFY(!readerCardExpiry(c(), others.first()).isValid());
    }

    // A plan file edits the proposal line by line; an unknown class is refused.
    void planFileEditsTheProposal_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("lines");
        // UTF-8 byte order mark, header row, CRLF and a blank line; the full-width 初三（1）班 matches
        // the reader's 初三(1)班, and mapping it onto itself turns its line into 不变.
        QTest::newRow("header and edits")
            << QByteArray("\xEF\xBB\xBF旧班级,新班级\r\n初一(1)班,初二(9)班\r\n\r\n初三（1）班,初三(1)班\r\n")
            << "" << QStringList{"初一(1)班 → 初二(9)班：1 人", "初三(1)班 → 不变：1 人"};
        // Tab separator, quoted old class and 毕业 as the target; the untouched 初三(1)班 keeps its
        // proposed graduation.
        QTest::newRow("tabs, quotes, graduation")
            << QByteArray("\"初一(1)班\"\t毕业\n") << ""
            << QStringList{"初一(1)班 → 毕业：1 人", "初三(1)班 → 毕业：1 人"};
        // The message names the line of the unknown class, counted from 1.
        QTest::newRow("unknown class") << QByteArray("初一(1)班,初二(1)班\n初四(1)班,初五(1)班\n")
                                       << "第 2 行：没有读者在班级“初四(1)班”。" << QStringList{};
        // A row with one cell is refused with its line number.
        QTest::newRow("one cell") << QByteArray("初一(1)班\n") << "第 1 行：应为“旧班级,新班级”。"
                                  << QStringList{};
    }

    void planFileEditsTheProposal()
    {
        QFETCH(QByteArray, csv);
        QFETCH(QString, error);
        QFETCH(QStringList, lines);
        // Two readers, so the proposal holds 初一(1)班 → 初二(1)班 and 初三(1)班 → 毕业 before the file edits
        // it.
        f().addPupil(QStringLiteral("甲"), QStringLiteral("初一(1)班"), m_pupils, "A1");
        f().addPupil(QStringLiteral("乙"), QStringLiteral("初三(1)班"), m_pupils, "D1");
        PromotionPlan plan = PromotionPlan::propose(c());
        QString problem;
        // applyCsv returns true and leaves problem empty on success; on failure problem holds the
        // message.
        QCOMPARE(plan.applyCsv(csv, &problem), error.isEmpty());
        QCOMPARE(problem, error);
        // The preview is compared only when the file was accepted.
        if (error.isEmpty())
            QCOMPARE(plan.previewLines(), lines);
    }

    // Leavers with open loans are listed with their loans and never
    // deleted; the others are cleared, deleted with their history or moved.
    void leaversWithAndWithoutLoans()
    {
        const QList<int> d1 = f().addClass(QStringLiteral("初三(1)班"), 3, m_pupils, QStringLiteral("D"));
        const QList<int> d2 = f().addClass(QStringLiteral("初三(2)班"), 2, m_pupils, QStringLiteral("E"));
        const QList<int> stay = f().addClass(QStringLiteral("初二(1)班"), 1, m_pupils, QStringLiteral("C"));
        // The date given here reads back as the loan's due date.
        f().lend(d1[0], QStringLiteral("红岩"), QStringLiteral("T001"), QDate(2025, 6, 20));
        f().lend(d1[0], QStringLiteral("骆驼祥子"), QStringLiteral("T002"), QDate(2025, 6, 1));
        f().lend(d2[1], QStringLiteral("朝花夕拾"), QStringLiteral("T003"), QDate(2025, 7, 1));
        f().lend(stay[0], QStringLiteral("呐喊"), QStringLiteral("T004"), QDate(2025, 7, 1));
        // A returned loan leaves no open loan.
        const int copy = f().addCopy(f().addTitle(QStringLiteral("边城")), QStringLiteral("T005"));
        // D2号's only loan has a return date, so D2号 counts as cleared while still having a history
        // row.
        f().addLoanRow(copy, d1[1], QDate(2025, 3, 1), QDate(2025, 4, 1), QDate(2025, 3, 20));

        Leavers leavers(c());
        LeaverSelection graduating;
        graduating.classes = QStringList{QStringLiteral("初三(1)班"), QStringLiteral("初三(2)班")};
        // Three open loans: two of D1号 and one of E2号; stay[0]'s loan is outside the classes, and
        // D2号's was returned.
        const QList<LeaverLoan> loans = leavers.openLoans(graduating);
        QCOMPARE(loans.size(), 3);
        QCOMPARE(loans[0].className, QStringLiteral("初三(1)班"));
        QCOMPARE(loans[0].readerName, QStringLiteral("D1号"));
        QCOMPARE(loans[0].cardId, QStringLiteral("D001"));
        // 骆驼祥子 comes first though lent after 红岩; it has the earlier due date.
        QCOMPARE(loans[0].title, QStringLiteral("骆驼祥子"));
        QCOMPARE(loans[0].barcode, QStringLiteral("T002"));
        QCOMPARE(loans[0].due, QDate(2025, 6, 1));
        // E2号's loan comes after both loans of 初三(1)班.
        QCOMPARE(loans[2].title, QStringLiteral("朝花夕拾"));
        QStringList cleared;
        for (const ClearedLeaver& l : leavers.cleared(graduating))
            cleared << l.className + QLatin1Char('/') + l.readerName;
        // Cleared means no open loan: D2号, D3号 and E1号; D1号 and E2号 are left out.
        QCOMPARE(cleared, (QStringList{"初三(1)班/D2号", "初三(1)班/D3号", "初三(2)班/E1号"}));

        // Chosen readers: one with a loan, one without.
        LeaverSelection chosen;
        // readerIds picks readers whatever their class; stay[0] has a loan and d1[2] has none.
        chosen.readerIds = {stay[0], d1[2]};
        QCOMPARE(leavers.openLoans(chosen).size(), 1);
        QCOMPARE(leavers.cleared(chosen).size(), 1);

        bool made = false;
        // made reports whether this call created the category.
        const int graduates = leavers.categoryNamed(QStringLiteral("毕业生"), &made);
        QVERIFY(made);
        // The new category lends 0 books.
        QCOMPARE(
            f().count(QStringLiteral("SELECT LimitBooksCount FROM ReaderCate_tab WHERE ReaderCateID = %1")
                          .arg(graduates)),
            0);
        // A second call finds the category by name and returns the same id.
        QCOMPARE(leavers.categoryNamed(QStringLiteral("毕业生"), &made), graduates);
        QVERIFY(!made);
        // All 5 readers of both classes move, loans or not; stay[0] in 初二(1)班 is untouched.
        QCOMPARE(leavers.moveToCategory(graduating, graduates), 5);
        QCOMPARE(f().categoryOf(d2[0]), graduates);
        QCOMPARE(f().categoryOf(stay[0]), m_pupils);

        // Only the 3 cleared readers go; D1号 and E2号 remain.
        QCOMPARE(leavers.deleteCleared(graduating), 3);
        QCOMPARE(f().count(QStringLiteral("SELECT COUNT(*) FROM Readers_tab WHERE DeptName LIKE '初三%'")),
                 2);
        QCOMPARE(f().count(QStringLiteral("SELECT COUNT(*) FROM Readers_tab WHERE ReaderID = %1").arg(d1[0])),
                 1);
        // D2号's returned-loan row went with the reader.
        QCOMPARE(
            f().count(QStringLiteral("SELECT COUNT(*) FROM LoanList_tab WHERE ReaderID = %1").arg(d1[1])), 0);
        // 4 = the three leavers' open loans plus stay[0]'s.
        QCOMPARE(f().count(QStringLiteral("SELECT COUNT(*) FROM LoanList_tab")), 4);
        QCOMPARE(leavers.openLoans(graduating).size(), 3);
    }

    // The papers read back as typed: the loans per class (PDF and
    // workbook), and a slip for each leaver without loans only.
    void leaverPapersReadBackAsTyped()
    {
        // Skips the test when pdftotext is missing; pdfText depends on it.
        DEDIZO_REQUIRE_TOOL(test::haveTools({QStringLiteral("pdftotext")}), "pdftotext (poppler-utils)");
        // Prefix 张 gives 张1号… with cards 张001…; only 张1号 borrows in this class.
        const QList<int> d1 = f().addClass(QStringLiteral("初三(1)班"), 6, m_pupils, QStringLiteral("张"));
        const QList<int> d2 = f().addClass(QStringLiteral("初三（2）班"), 1, m_pupils, QStringLiteral("李"));
        f().lend(d1[0], QStringLiteral("钢铁是怎样炼成的"), QStringLiteral("T001"), QDate(2025, 6, 20));
        f().lend(d2[0], QStringLiteral("海底两万里"), QStringLiteral("T002"), QDate(2025, 6, 21));
        LeaverSelection selection;
        selection.classes = QStringList{QStringLiteral("初三(1)班"), QStringLiteral("初三（2）班")};
        Leavers leavers(c());
        // The library name and date that the papers print.
        const LeaverPapers papers{QStringLiteral("实验中学图书馆"), QDate(2025, 7, 10)};
        QTemporaryDir dir;
        QString error;
        const QString loansPdf = dir.filePath(QStringLiteral("loans.pdf"));
        // Each writer returns false and fills error on failure.
        QVERIFY2(writeLeaverLoansPdf(leavers.openLoans(selection), papers, loansPdf, &error),
                 qPrintable(error));
        const QString loans = test::pdfText(loansPdf);
        for (const char* text :
             {"实验中学图书馆 离校学生未还图书", "班级：初三(1)班", "班级：初三（2）班", "张1号", "张001",
              "钢铁是怎样炼成的", "T001", "2025-06-20", "海底两万里", "未还：1 人，1 册"})
            QVERIFY2(loans.contains(QString::fromUtf8(text)),
                     qPrintable(QString::fromUtf8(text) + "\n" + loans));
        // 张2号 has no loan, so the loans list leaves him out.
        QVERIFY(!loans.contains(QStringLiteral("张2号")));
        // Each class on its own page.
        QCOMPARE(loans.count(QChar(u'\f')), 2);

        const QString slipsPdf = dir.filePath(QStringLiteral("slips.pdf"));
        QVERIFY2(writeClearanceSlipsPdf(leavers.cleared(selection), papers, slipsPdf, &error),
                 qPrintable(error));
        const QString slips = test::pdfText(slipsPdf);
        // Five slips, 张2号 to 张6号; each carries the title, the loan note, the library name and the
        // long-form date once.
        QCOMPARE(slips.count(QStringLiteral("离校证明")), 5);
        QCOMPARE(slips.count(QStringLiteral("借阅情况：无未还图书")), 5);
        QCOMPARE(slips.count(QStringLiteral("实验中学图书馆")), 5);
        QCOMPARE(slips.count(QStringLiteral("2025年7月10日")), 5);
        for (int i = 2; i <= 6; ++i)
            QVERIFY2(slips.contains(QStringLiteral("姓名：张%1号").arg(i)), qPrintable(slips));
        QVERIFY(slips.contains(QStringLiteral("证卡编码：张006")));
        QVERIFY(slips.contains(QStringLiteral("班级：初三(1)班")));
        // Those with loans get none: 张1号 and the whole of 初三（2）班. Four to a page: two pages.
        QVERIFY(!slips.contains(QStringLiteral("张1号")));
        QVERIFY(!slips.contains(QStringLiteral("李1号")));
        QCOMPARE(slips.count(QChar(u'\f')), 2);

        // The workbook check needs openpyxl in the system Python and is skipped without it.
        DEDIZO_REQUIRE_TOOL(test::pythonHasModule(QStringLiteral("openpyxl")), "python3-openpyxl");
        const QString book = dir.filePath(QStringLiteral("loans.xlsx"));
        QVERIFY2(writeLeaverLoansXlsx(leavers.openLoans(selection), book, &error), qPrintable(error));
        QProcess read;
        // The script prints each row of the first sheet joined by |, with empty cells as empty
        // text.
        read.start(
            test::systemPython(),
            {QStringLiteral("-c"),
             QStringLiteral("import openpyxl, sys\n"
                            "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                            "for row in ws.iter_rows(values_only=True): print('|'.join(str(v or '') for v "
                            "in row))"),
             book});
        QVERIFY(read.waitForFinished(30000));
        const QStringList rows =
            QString::fromUtf8(read.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The header plus the two open loans.
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0], QStringLiteral("班级|学生姓名|证卡编码|书刊名称|书刊条码|应还日期"));
        // Compared with startsWith, so any text after the due date is not checked.
        QVERIFY2(rows[1].startsWith(QStringLiteral("初三(1)班|张1号|张001|钢铁是怎样炼成的|T001|2025-06-20")),
                 qPrintable(rows[1]));
    }
};

QTEST_MAIN(TestSchoolYear)
#include "tst_schoolyear.moc"
