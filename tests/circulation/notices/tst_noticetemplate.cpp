/*
 * Checks NoticeTemplate parsing, rendering and refusal against two fixed notice groups: one class
 * page with two readers, and one letter built from it. Each data row is parsed for its layout and
 * must render to an exact string. Each bad text must fail both NoticeTemplate::check and
 * NoticeTemplate::parse, with an error message containing the given fragment. The default wordings
 * of every kind and layout are also parsed and rendered to show they fill in class, library, and
 * for letters the reader, title and due date.
 */
#include "circulation/notices/NoticeTemplate.h"

#include <QtTest>

using namespace dedizo;

namespace {

// 张三 with two overdue books and 李四 with one, of 一年级一班.
NoticeGroup classGroup()
{
    // The books' fields are id, title, barcode, room, due date, days overdue and notice count, as
    // the "loop on lines of its own" row shows when it renders 2024年5月10日, 10 days and count 2 for
    // the first book.
    NoticeGroup g;
    g.layout = NoticeLayout::ByClass;
    g.library = QStringLiteral("实验小学图书馆");
    g.today = QDate(2024, 5, 20);
    g.className = QStringLiteral("一年级一班");
    NoticeReader zhang{1, QStringLiteral("张三"), QStringLiteral("S001"), g.className, {}};
    zhang.books = {{11, QStringLiteral("西游记"), QStringLiteral("B001"), QStringLiteral("一室"),
                    QDate(2024, 5, 10), 10, 2},
                   {12, QStringLiteral("水浒传"), QStringLiteral("B002"), QStringLiteral("一室"),
                    QDate(2024, 5, 18), 2, 1}};
    NoticeReader li{2, QStringLiteral("李四"), QStringLiteral("S002"), g.className, {}};
    li.books = {{13, QStringLiteral("三国演义"), QStringLiteral("B004"), QStringLiteral("一室"),
                 QDate(2024, 5, 1), 19, 1}};
    g.readers = {zhang, li};
    return g;
}

// This letter keeps the class data but drops the second reader, so only the first reader's two
// books remain.
NoticeGroup letterGroup()
{
    NoticeGroup g = classGroup();
    g.layout = NoticeLayout::ByReader;
    g.readers.removeLast();
    return g;
}

} // namespace

// The library's wording of notices: placeholders, the loop over the books,
// and the clear refusal of what the program does not know.
class TestNoticeTemplate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rendersTheLibrarysText_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        const int byReader = int(NoticeLayout::ByReader);
        const int byClass = int(NoticeLayout::ByClass);
        QTest::newRow("no placeholder") << byReader << "请尽快还书。\n谢谢！"
                                        << "请尽快还书。\n谢谢！";
        QTest::newRow("empty text") << byClass << ""
                                    << "";
        // The reader-level {催还次数} renders as 2 when the reader's books carry counts 2 and 1. {册数}
        // counts the reader's books, and {今天} renders as 2024年5月20日.
        QTest::newRow("reader fields in a letter")
            << byReader << "{班级}{读者姓名}（{证卡编码}）第 {催还次数} 次，共 {册数} 册，{馆名} {今天}"
            << "一年级一班张三（S001）第 2 次，共 2 册，实验小学图书馆 2024年5月20日";
        // When the loop tags stand on lines of their own, their line breaks are dropped: the books
        // follow 书目： with no blank line, and 完 follows the last book directly.
        QTest::newRow("loop on lines of its own")
            << byReader
            << "书目：\n{#每本书}\n《{书刊名称}》{书刊条码} {所在书室} 应还 {应还日期} 逾期 {逾期天数} 天 第 "
               "{催还次数} 次\n{/每本书}\n完"
            << "书目：\n《西游记》B001 一室 应还 2024年5月10日 逾期 10 天 第 2 次\n"
               "《水浒传》B002 一室 应还 2024年5月18日 逾期 2 天 第 1 次\n完";
        // Inside a line the body repeats as written, so the separator follows the last book too.
        QTest::newRow("loop within a line") << byReader << "{#每本书}{书刊名称}、{/每本书}"
                                            << "西游记、水浒传、";
        // On a class page the loop runs over all readers' books in order, and reader fields inside
        // it take each book's own reader.
        QTest::newRow("class page loop names each book's reader")
            << byClass << "{班级}：{#每本书}{读者姓名}《{书刊名称}》；{/每本书}"
            << "一年级一班：张三《西游记》；张三《水浒传》；李四《三国演义》；";
        QTest::newRow("spaces inside the braces") << byReader << "{ 读者姓名 }"
                                                  << "张三";
        // An unmatched brace is not an error; it is copied out unchanged.
        QTest::newRow("a brace without its pair stays text") << byReader << "左 {\n右 }"
                                                             << "左 {\n右 }";
    }
    void rendersTheLibrarysText()
    {
        QFETCH(int, layout);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QString error;
        const NoticeTemplate t = NoticeTemplate::parse(text, NoticeLayout(layout), &error);
        // A valid parse must leave the error text empty as well.
        QVERIFY2(t.isValid(), qPrintable(error));
        QVERIFY(error.isEmpty());
        // The layout picks the group: class pages render classGroup(), letters render
        // letterGroup().
        QCOMPARE(t.render(NoticeLayout(layout) == NoticeLayout::ByClass ? classGroup() : letterGroup()),
                 expected);
    }

    void refusesWithAClearMessage_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        const int byReader = int(NoticeLayout::ByReader);
        const int byClass = int(NoticeLayout::ByClass);
        QTest::newRow("unknown placeholder")
            << byReader << "{读者姓名}同学：请于{还书日期}前归还。"
            << "通知文字中有不认识的占位符 {还书日期}。可以使用的占位符：{读者姓名}、{班级}、{书刊名称}";
        QTest::newRow("unknown inside the loop") << byClass << "{#每本书}{书名}{/每本书}"
                                                 << "通知文字中有不认识的占位符 {书名}。";
        QTest::newRow("empty braces") << byReader << "{}"
                                      << "通知文字中有不认识的占位符 {}。";
        QTest::newRow("book field outside the loop")
            << byReader << "《{书刊名称}》已逾期"
            << "占位符 {书刊名称} 要写在 {#每本书} 与 {/每本书} 之间";
        QTest::newRow("reader field on a class page")
            << byClass << "{读者姓名}同学"
            << "按班级的通知里，占位符 {读者姓名} 要写在 {#每本书} 与 {/每本书} 之间";
        QTest::newRow("loop not closed") << byReader << "{#每本书}{书刊名称}"
                                         << "通知文字中的 {#每本书} 没有对应的 {/每本书}。";
        // The first problem in text order is reported: here it is the book field outside a loop,
        // not the unmatched loop end.
        QTest::newRow("loop end alone") << byReader << "{书刊名称}{/每本书}"
                                        << "占位符 {书刊名称} 要写在";
        QTest::newRow("stray loop end") << byReader << "谢谢{/每本书}"
                                        << "通知文字中的 {/每本书} 前面没有 {#每本书}。";
        QTest::newRow("loop in a loop") << byReader << "{#每本书}{#每本书}{/每本书}{/每本书}"
                                        << "通知文字中 {#每本书} 之内不能再有 {#每本书}。";
    }
    void refusesWithAClearMessage()
    {
        QFETCH(int, layout);
        QFETCH(QString, text);
        QFETCH(QString, message);
        QString error;
        QVERIFY(!NoticeTemplate::check(text, NoticeLayout(layout), &error));
        QVERIFY2(error.startsWith(message) || error.contains(message), qPrintable(error));
        // Parsing without an error pointer must fail the same way, giving an invalid template.
        QVERIFY(!NoticeTemplate::parse(text, NoticeLayout(layout), nullptr).isValid());
    }

    // Every default wording is accepted for its layout and names what a reader needs.
    void defaultTextsAreValid()
    {
        // All four combinations of kind and layout are covered.
        for (NoticeKind kind : {NoticeKind::Overdue, NoticeKind::Reminder})
            for (NoticeLayout layout : {NoticeLayout::ByClass, NoticeLayout::ByReader}) {
                QString error;
                const NoticeTemplate t =
                    NoticeTemplate::parse(defaultNoticeText(kind, layout), layout, &error);
                QVERIFY2(t.isValid(), qPrintable(noticeTextKey(kind, layout) + error));
                const QString text = t.render(layout == NoticeLayout::ByClass ? classGroup() : letterGroup());
                QVERIFY2(text.contains(QStringLiteral("一年级一班")) &&
                             text.contains(QStringLiteral("实验小学图书馆")),
                         qPrintable(text));
                // Only letters name one reader, so only they are checked for the reader, the title
                // and the due date.
                if (layout == NoticeLayout::ByReader)
                    QVERIFY2(text.contains(QStringLiteral("张三")) &&
                                 text.contains(QStringLiteral("《西游记》")) &&
                                 text.contains(QStringLiteral("2024年5月10日")),
                             qPrintable(text));
            }
        QVERIFY(defaultNoticeText(NoticeKind::Overdue, NoticeLayout::ByReader)
                    .contains(QStringLiteral("第 {催还次数} 次催还")));
    }
};

QTEST_GUILESS_MAIN(TestNoticeTemplate)
#include "tst_noticetemplate.moc"
