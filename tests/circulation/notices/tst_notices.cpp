/*
 * Tests overdue and reminder notices over NoticeFixture's school, each test on a fresh database.
 * overdue() builds a NoticeChoice for a number of days at the fixture's date, and read() turns it
 * into readers with their books through readNoticeLoans. reminderOf() looks up one barcode's
 * notice number, record() stores the chosen notices as sent, and document() combines the saved or
 * default text, the layout and the grouped readers into a NoticeDocument. Tests compare sorted
 * barcodes, page groupings, rows in NoticeSent_tab and NoticeText_tab, page HTML, and PDF text
 * from pdftotext.
 */
#include "circulation/notices/NoticeDocument.h"
#include "circulation/notices/NoticeLoans.h"
#include "tests/circulation/notices/NoticeFixture.h"
#include "tests/support/RequiredTools.h"
#include "tests/support/TestDatabase.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace dedizo;

namespace {

QString pdfText(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // The wait result is ignored; if pdftotext fails or hangs, the text comes back short or empty
    // and the word checks fail.
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

QStringList barcodes(const QList<NoticeReader>& readers)
{
    QStringList out;
    for (const NoticeReader& r : readers)
        for (const NoticeBook& b : r.books)
            out << b.barcode;
    // Sorting makes the comparison independent of reader and book order.
    out.sort();
    return out;
}

} // namespace

// Overdue notices over a school's loans on both kinds of database: which
// loans, pages per class and letters per reader, the count of notices sent,
// the library's texts and the PDF read back.
class TestNotices : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDatabase> m_db;
    std::unique_ptr<test::NoticeFixture> m_f;

    Connection& c() { return m_db->connection(); }
    // Only days and today are set, so kind keeps NoticeChoice's default; callers that want
    // reminders set kind afterwards.
    static NoticeChoice overdue(int days = 1)
    {
        NoticeChoice choice;
        choice.days = days;
        choice.today = test::NoticeFixture::today();
        return choice;
    }
    QList<NoticeReader> read(const NoticeChoice& choice) { return readNoticeLoans(c(), choice); }
    int reminderOf(const QString& barcode, const NoticeChoice& choice)
    {
        for (const NoticeReader& r : read(choice))
            for (const NoticeBook& b : r.books)
                if (b.barcode == barcode)
                    return b.reminder;
        // 0 means the barcode is not among the chosen loans. A chosen loan's first notice is
        // already 1.
        return 0;
    }
    void record(const NoticeChoice& choice)
    {
        // Every recorded send is stamped at 10:00 on the choice's day with the operator "lib1".
        recordNoticesSent(c(), choice.kind, read(choice), QDateTime(choice.today, QTime(10, 0)),
                          QStringLiteral("lib1"));
    }
    NoticeDocument document(const NoticeChoice& choice, NoticeLayout layout)
    {
        return NoticeDocument(choice.kind, layout,
                              NoticeTemplate::parse(noticeText(c(), choice.kind, layout), layout, nullptr),
                              groupNotices(read(choice), layout, noticeLibraryName(c()), choice.today));
    }

private Q_SLOTS:
    void init()
    {
        m_db = std::make_unique<test::TestDatabase>();
        m_f = std::make_unique<test::NoticeFixture>(c());
    }
    void cleanup()
    {
        m_f.reset();
        m_db.reset();
    }

    // A returned book is never chosen; a renewed one only once its new due date nears.
    void choosesTheLoans_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("days");
        QTest::addColumn<QStringList>("classes");
        QTest::addColumn<QString>("room");
        QTest::addColumn<bool>("teachersOnly");
        QTest::addColumn<QStringList>("expected");
        const int od = int(NoticeKind::Overdue);
        const int rm = int(NoticeKind::Reminder);
        // On 05-20 the overdue loans are B001 (10 days), B002 (2), B004 (19), B006 (1) and B008
        // (8). B003 is returned, B005 was renewed to 06-08, and B007 is due 05-22.
        QTest::newRow("overdue") << od << 1 << QStringList{} << "" << false
                                 << QStringList{"B001", "B002", "B004", "B006", "B008"};
        QTest::newRow("0 days is 1") << od << 0 << QStringList{} << "" << false
                                     << QStringList{"B001", "B002", "B004", "B006", "B008"};
        // 8 is inclusive: B008, exactly 8 days late, is included.
        QTest::newRow("at least 8 days")
            << od << 8 << QStringList{} << "" << false << QStringList{"B001", "B004", "B008"};
        // The most overdue loan is 19 days late, so nothing qualifies.
        QTest::newRow("at least 20 days") << od << 20 << QStringList{} << "" << false << QStringList{};
        QTest::newRow("one class") << od << 1 << QStringList{"一年级一班"} << "" << false
                                   << QStringList{"B001", "B002", "B004"};
        QTest::newRow("two classes") << od << 1 << QStringList{"一年级一班", "二年级二班"} << "" << false
                                     << QStringList{"B001", "B002", "B004", "B006"};
        QTest::newRow("a room") << od << 1 << QStringList{} << "二室" << false << QStringList{"B008"};
        QTest::newRow("a category") << od << 1 << QStringList{} << "" << true << QStringList{"B008"};
        // B007 is due in 2 days; B005's renewed date of 06-08 is 19 days away, so it appears only
        // in the 30-day row.
        QTest::newRow("due within 3 days") << rm << 3 << QStringList{} << "" << false << QStringList{"B007"};
        QTest::newRow("due within 30 days")
            << rm << 30 << QStringList{} << "" << false << QStringList{"B005", "B007"};
    }
    void choosesTheLoans()
    {
        QFETCH(int, kind);
        QFETCH(int, days);
        QFETCH(QStringList, classes);
        QFETCH(QString, room);
        QFETCH(bool, teachersOnly);
        QFETCH(QStringList, expected);
        NoticeChoice choice = overdue(days);
        choice.kind = NoticeKind(kind);
        choice.classes = classes;
        choice.room = room;
        if (teachersOnly)
            choice.categories = {m_f->teachers};
        QCOMPARE(barcodes(read(choice)), expected);
    }

    // One page per class with its pupils, readers without a class last; one letter per reader.
    void pagesPerClassAndLettersPerReader()
    {
        const QList<NoticeReader> readers = read(overdue());
        const QList<NoticeGroup> pages =
            groupNotices(readers, NoticeLayout::ByClass, QStringLiteral("馆"), test::NoticeFixture::today());
        QStringList layout;
        for (const NoticeGroup& g : pages) {
            QStringList names;
            for (const NoticeReader& r : g.readers)
                names << r.name + QString::number(r.books.size());
            layout << g.className + QLatin1Char(':') + names.join(QLatin1Char(','));
        }
        // Each entry is a class name, then names with their book counts; the group with an empty
        // class name comes last.
        QCOMPARE(layout, (QStringList{"二年级二班:王五1", "一年级一班:李四1,张三2", ":钱七1"}));
        const QList<NoticeGroup> letters =
            groupNotices(readers, NoticeLayout::ByReader, QStringLiteral("馆"), test::NoticeFixture::today());
        QCOMPARE(letters.size(), 4);
        for (const NoticeGroup& g : letters)
            QCOMPARE(g.readers.size(), 1);
        // 张三's books by due date, with the days overdue.
        const NoticeReader& zhang = letters[2].readers.first();
        QCOMPARE(zhang.name, QStringLiteral("张三"));
        QCOMPARE(zhang.books[0].barcode, QStringLiteral("B001"));
        QCOMPARE(zhang.books[0].daysOverdue, 10);
        QCOMPARE(zhang.books[1].daysOverdue, 2);
    }

    // Printing or previewing counts nothing; recording does, per kind and per due date.
    void reminderCountRisesOnlyWhenRecorded()
    {
        const NoticeChoice od = overdue();
        QCOMPARE(reminderOf(QStringLiteral("B001"), od), 1);
        // Building a document with one page per reader writes nothing, so the number is still 1
        // afterwards.
        QCOMPARE(document(od, NoticeLayout::ByReader).pageCount(), 4);
        QCOMPARE(reminderOf(QStringLiteral("B001"), od), 1);
        record(od);
        QCOMPARE(reminderOf(QStringLiteral("B001"), od), 2);
        // One row for each of the five overdue loans.
        QCOMPARE(m_f->count(QStringLiteral("SELECT COUNT(*) FROM NoticeSent_tab")), 5);
        NoticeChoice eightDays = overdue(8);
        // At 8 days, B001, B004 and B008 are recorded again but B002 is not. B001 now has SentNo
        // values 1 and 2, so its next notice is 3, while B002 stays at 2.
        record(eightDays);
        QCOMPARE(reminderOf(QStringLiteral("B001"), od), 3);
        QCOMPARE(reminderOf(QStringLiteral("B002"), od), 2);
        QCOMPARE(m_f->value(QStringLiteral("SELECT MAX(SentNo) FROM NoticeSent_tab WHERE LoanListID = %1")
                                .arg(m_f->loans[QStringLiteral("B001")]))
                     .toInt(),
                 2);
        // A reminder is another kind: its count is its own.
        NoticeChoice soon = overdue(30);
        soon.kind = NoticeKind::Reminder;
        QCOMPARE(reminderOf(QStringLiteral("B007"), soon), 1);
        // A renewal moves the due date: the count starts again when it is overdue once more.
        m_f->renew(m_f->loans[QStringLiteral("B001")], QDate(2024, 5, 15));
        QCOMPARE(reminderOf(QStringLiteral("B001"), od), 1);
        // Returned, a book is in no notice any more.
        m_f->giveBack(m_f->loans[QStringLiteral("B002")], test::NoticeFixture::today());
        QVERIFY(!barcodes(read(od)).contains(QStringLiteral("B002")));
    }

    // A book returned between printing and recording gets no record.
    void recordSkipsALoanReturnedMeanwhile()
    {
        const NoticeChoice od = overdue();
        const QList<NoticeReader> printed = read(od);
        m_f->giveBack(m_f->loans[QStringLiteral("B004")], test::NoticeFixture::today());
        // The printed list still holds B004, but only the 4 loans still out are recorded.
        QCOMPARE(recordNoticesSent(c(), NoticeKind::Overdue, printed, QDateTime(od.today, QTime(9, 0)),
                                   QStringLiteral("lib1")),
                 4);
        QCOMPARE(m_f->count(QStringLiteral("SELECT COUNT(*) FROM NoticeSent_tab WHERE LoanListID = %1")
                                .arg(m_f->loans[QStringLiteral("B004")])),
                 0);
    }

    // Each kind and layout keeps its own text; a text the program cannot fill is not kept.
    void textsAreKeptPerKind()
    {
        QCOMPARE(noticeText(c(), NoticeKind::Overdue, NoticeLayout::ByReader),
                 defaultNoticeText(NoticeKind::Overdue, NoticeLayout::ByReader));
        const QDateTime now(test::NoticeFixture::today(), QTime(8, 0));
        QString error;
        const QString mine = QStringLiteral("{读者姓名}：请还书。\n{#每本书}{书刊名称}\n{/每本书}");
        QVERIFY2(saveNoticeText(c(), NoticeKind::Overdue, NoticeLayout::ByReader, mine, now, "lib1", &error),
                 qPrintable(error));
        // Saving again for the same kind and layout replaces the text; the single NoticeText_tab
        // row counted below confirms it.
        QVERIFY(saveNoticeText(c(), NoticeKind::Overdue, NoticeLayout::ByReader, mine + QStringLiteral("!"),
                               now, "lib1", &error));
        QCOMPARE(noticeText(c(), NoticeKind::Overdue, NoticeLayout::ByReader), mine + QStringLiteral("!"));
        QCOMPARE(noticeText(c(), NoticeKind::Reminder, NoticeLayout::ByReader),
                 defaultNoticeText(NoticeKind::Reminder, NoticeLayout::ByReader));
        QCOMPARE(noticeText(c(), NoticeKind::Overdue, NoticeLayout::ByClass),
                 defaultNoticeText(NoticeKind::Overdue, NoticeLayout::ByClass));
        // {姓名} is not a placeholder the program fills, so saving fails, the error quotes it, and
        // no row is added.
        QVERIFY(!saveNoticeText(c(), NoticeKind::Reminder, NoticeLayout::ByClass, QStringLiteral("{姓名}"),
                                now, "lib1", &error));
        QVERIFY2(error.contains(QStringLiteral("{姓名}")), qPrintable(error));
        QCOMPARE(m_f->count(QStringLiteral("SELECT COUNT(*) FROM NoticeText_tab")), 1);
        // A text without placeholders is a text like any other.
        QVERIFY(saveNoticeText(c(), NoticeKind::Reminder, NoticeLayout::ByClass,
                               QStringLiteral("请按时还书。"), now, "lib1", &error));
        NoticeChoice soon = overdue(30);
        soon.kind = NoticeKind::Reminder;
        // Page 0 of the class reminders shows the saved text, while the class overdue notice still
        // uses its default.
        QVERIFY(document(soon, NoticeLayout::ByClass).pageHtml(0).contains(QStringLiteral("请按时还书。")));
        QVERIFY(
            !document(overdue(), NoticeLayout::ByClass).pageHtml(0).contains(QStringLiteral("请按时还书。")));
    }

    // The PDF gives back what was typed: class pages with their tables, letters one per page.
    void pdfReadsBackAsTyped_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QStringList>("words");
        // Three pages: 一年级一班, 二年级二班 and the page for readers without a class. "共 2 人 3 册" totals
        // the first of these.
        QTest::newRow("per class") << int(NoticeLayout::ByClass) << 3
                                   << QStringList{"逾期催还通知（一年级一班）",
                                                  "班主任",
                                                  "一年级一班 班主任老师",
                                                  "实验小学图书馆",
                                                  "张三",
                                                  "S001",
                                                  "西游记",
                                                  "B001",
                                                  "2024-05-10",
                                                  "第 1 次",
                                                  "三国演义",
                                                  "（未填班级）",
                                                  "论语",
                                                  "共 2 人 3 册"};
        QTest::newRow("per reader") << int(NoticeLayout::ByReader) << 4
                                    << QStringList{"催还通知",
                                                   "一年级一班 张三 同学",
                                                   "《西游记》 条码 B001",
                                                   "应还日期 2024年5月10日",
                                                   "已逾期 10 天（第 1 次催还）",
                                                   "《水浒传》",
                                                   "钱七",
                                                   "实验小学图书馆",
                                                   "2024年5月20日"};
    }
    void pdfReadsBackAsTyped()
    {
        DEDIZO_REQUIRE_TOOL(test::haveTools({QStringLiteral("pdftotext")}), "pdftotext (poppler-utils)");
        QFETCH(int, layout);
        QFETCH(int, pages);
        QFETCH(QStringList, words);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("notices.pdf"));
        QString error;
        QVERIFY2(document(overdue(), NoticeLayout(layout)).writePdf(path, &error), qPrintable(error));
        const QString text = pdfText(path);
        // The layout of a table may drop or add spaces between words; the words themselves are as typed.
        const QString packed = QString(text).remove(QRegularExpression(QStringLiteral("\\s")));
        for (const QString& word : words)
            QVERIFY2(packed.contains(QString(word).remove(QLatin1Char(' '))),
                     qPrintable(word + QStringLiteral(" not in:\n") + text));
        // 红楼梦 (B003) was returned, so it must not appear on any page.
        QVERIFY2(!text.contains(QStringLiteral("红楼梦")), "a returned book is in the notice");
        // pdftotext ends each page with a form feed, so the count equals the number of pages.
        QCOMPARE(text.count(QLatin1Char('\f')), pages);
    }
};

QTEST_MAIN(TestNotices)
#include "tst_notices.moc"
