/*
 * Tests the stock-taking helpers that need no database: call-number comparison, the positions
 * flagged as out of order, shelf label parsing and writing, collector file parsing, and
 * StockTakeScope's matching, description and list round trip. Most cases are table-driven and
 * compared with an expected result.
 */
#include "circulation/stocktake/CollectorFile.h"
#include "circulation/stocktake/ShelfLabel.h"
#include "circulation/stocktake/ShelfOrder.h"
#include "circulation/stocktake/StockTakeScope.h"

#include <QtTest>

using namespace dedizo;

// The pure parts of the stock-taking: call-number order, the fewest copies
// out of order, shelf labels, a collector's lines and the scope's tests.
class TestShelfOrder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void callNumberOrder_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("order");
        // The book number is compared by value, so 9 comes before 12.
        QTest::newRow("book number by value") << "I247.5/9"
                                              << "I247.5/12" << -1;
        // The class part is compared as text, so .57 sorts before .6.
        QTest::newRow("class as text: .57 before .6") << "I247.57/1"
                                                      << "I247.6/1" << -1;
        QTest::newRow("shorter class first") << "I24/99"
                                             << "I247/1" << -1;
        QTest::newRow("letter case ignored") << "i247/1"
                                             << "I247/1" << 0;
        QTest::newRow("leading zeros") << "I247/007"
                                       << "I247/7" << 0;
        // An extra volume part sorts after the same call number without it.
        QTest::newRow("volume after the number") << "I247/7/2"
                                                 << "I247/7" << 1;
        QTest::newRow("no book number first") << "I247"
                                              << "I247/1" << -1;
    }
    void callNumberOrder()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        QCOMPARE(compareCallNumbers(a, b), order);
        // Checked both ways, so swapping the arguments must flip the sign.
        QCOMPARE(compareCallNumbers(b, a), -order);
    }

    void outOfOrder_data()
    {
        QTest::addColumn<QStringList>("shelf");
        QTest::addColumn<QList<int>>("flagged");
        // Equal neighbours A/2, A/2 count as in order.
        QTest::newRow("in order") << QStringList{"A/1", "A/2", "A/2", "A/3"} << QList<int>{};
        // Flagging only A/9 at index 2 leaves the rest ascending, the fewest copies to move.
        QTest::newRow("one book far ahead")
            << QStringList{"A/1", "A/2", "A/9", "A/3", "A/4", "A/5"} << QList<int>{2};
        QTest::newRow("one book far behind")
            << QStringList{"A/2", "A/3", "A/4", "A/5", "A/1"} << QList<int>{4};
        QTest::newRow("first book belongs at the end")
            << QStringList{"A/9", "A/1", "A/2", "A/3", "A/4"} << QList<int>{0};
        // Only one of A/3 and A/2 is flagged: index 1.
        QTest::newRow("two swapped neighbours flag one")
            << QStringList{"A/1", "A/3", "A/2", "A/4"} << QList<int>{1};
        // Empty call numbers are skipped and never flagged.
        QTest::newRow("without call number not judged")
            << QStringList{"A/1", "", "A/2", "", "A/3"} << QList<int>{};
        // Reversed, two of three must move, and the last is kept.
        QTest::newRow("reversed shelf") << QStringList{"A/3", "A/2", "A/1"} << QList<int>{0, 1};
        QTest::newRow("empty") << QStringList{} << QList<int>{};
    }
    void outOfOrder()
    {
        QFETCH(QStringList, shelf);
        QFETCH(QList<int>, flagged);
        QCOMPARE(outOfOrderPositions(shelf), flagged);
    }

    // A long shelf: the misplaced books and only they, whatever the length.
    void outOfOrderOnALongShelf()
    {
        QStringList shelf;
        for (int i = 1; i <= 5000; ++i)
            shelf << QStringLiteral("I247/%1").arg(i);
        // QList::move takes the item at 4000, I247/4001, to index 10; the items in between shift
        // up by one.
        shelf.move(4000, 10); // I247/4001 put near the start
        // After the first move index 20 holds I247/20, which goes to index 4990.
        shelf.move(20, 4990); // I247/20 put near the end
        const QList<int> flagged = outOfOrderPositions(shelf);
        // Exactly two are flagged, in shelf order.
        QCOMPARE(flagged.size(), 2);
        QCOMPARE(shelf[flagged[0]], QStringLiteral("I247/4001"));
        QCOMPARE(shelf[flagged[1]], QStringLiteral("I247/20"));
    }

    void shelfLabels_data()
    {
        QTest::addColumn<QString>("scanned");
        QTest::addColumn<bool>("isLabel");
        QTest::addColumn<QString>("room");
        QTest::addColumn<QString>("position");
        QTest::newRow("room and shelf") << "SHELF:第一书室/A03" << true << "第一书室"
                                        << "A03";
        // The prefix matches in any case, and blanks around the prefix, room and position are
        // trimmed.
        QTest::newRow("any case, blanks") << "  shelf: 第一书室 / A03 " << true << "第一书室"
                                          << "A03";
        QTest::newRow("room alone") << "SHELF:第一书室" << true << "第一书室"
                                    << "";
        // The split is at the last slash, so the room keeps its own slash.
        QTest::newRow("slash in the room name") << "SHELF:东楼/二层/A1" << true << "东楼/二层"
                                                << "A1";
        // An empty room means no label.
        QTest::newRow("no room") << "SHELF:/A03" << false << ""
                                 << "";
        QTest::newRow("a barcode") << "B000123" << false << ""
                                   << "";
    }
    void shelfLabels()
    {
        QFETCH(QString, scanned);
        QFETCH(bool, isLabel);
        QFETCH(QString, room);
        QFETCH(QString, position);
        const auto shelf = ShelfLabel::parse(scanned, QStringLiteral("SHELF:"));
        QCOMPARE(shelf.has_value(), isLabel);
        if (!shelf)
            return;
        QCOMPARE(shelf->room, room);
        QCOMPARE(shelf->position, position);
        // Writing the label with another prefix and parsing it back gives the same label.
        QVERIFY(ShelfLabel::parse(ShelfLabel::text(*shelf, QStringLiteral("架:")), QStringLiteral("架:")) ==
                shelf);
    }

    void collectorLines()
    {
        const QByteArray file = "\xEF\xBB\xBF"
                                "SHELF:一室/A01\r\n"
                                "B0001\r\n"
                                "\r\n"
                                "B0002,2024-05-06 09:05:00\r\n"
                                "2024/05/06\t09:06:30\tB0003\r\n"
                                "20240506091500\r\n"
                                "B0004;20240506091600\r\n";
        // The blank line is dropped, so seven lines give six.
        const QList<CollectorLine> lines = parseCollectorText(file);
        QCOMPARE(lines.size(), 6);
        QCOMPARE(lines[0].code, QStringLiteral("SHELF:一室/A01"));
        QVERIFY(!lines[0].at.isValid());
        QCOMPARE(lines[1].lineNumber, 2);
        QCOMPARE(lines[2].code, QStringLiteral("B0002"));
        QCOMPARE(lines[2].at, QDateTime(QDate(2024, 5, 6), QTime(9, 5)));
        // Tab-separated date and time come first, with the code last.
        QCOMPARE(lines[3].code, QStringLiteral("B0003"));
        QCOMPARE(lines[3].at, QDateTime(QDate(2024, 5, 6), QTime(9, 6, 30)));
        QCOMPARE(lines[4].code, QStringLiteral("20240506091500")); // a lone field is a code
        QVERIFY(!lines[4].at.isValid());
        // A semicolon separates the code from a compact timestamp.
        QCOMPARE(lines[5].at, QDateTime(QDate(2024, 5, 6), QTime(9, 16)));
        // GB18030 from an older collector.
        const QList<CollectorLine> gbk = parseCollectorText(QByteArray("SHELF:\xD2\xBB\xCA\xD2/A01\n"));
        // Reads back as the same text as lines[0].
        QCOMPARE(gbk.first().code, QStringLiteral("SHELF:一室/A01"));
    }

    void scopeTestsOfOneCopy()
    {
        StockTakeScope scope;
        scope.rooms = {QStringLiteral("一室")};
        scope.classFrom = QStringLiteral("I200");
        scope.classTo = QStringLiteral("I299");
        // Only the room is checked against rooms; the position is unrestricted here.
        QVERIFY(scope.locationMatches(QStringLiteral("一室"), QStringLiteral("A01")));
        QVERIFY(!scope.locationMatches(QStringLiteral("二室"), QStringLiteral("A01")));
        // I299.5 falls inside I200–I299, so the upper bound covers its extensions.
        QVERIFY(scope.otherPartsMatch(QStringLiteral("I299.5"), QStringLiteral("可借")));
        // Lower case matches, and 借出 is counted.
        QVERIFY(scope.otherPartsMatch(QStringLiteral("i200"), QStringLiteral("借出")));
        QVERIFY(!scope.otherPartsMatch(QStringLiteral("I300"), QStringLiteral("可借")));
        // I1 sorts before I200, so it is out of range.
        QVERIFY(!scope.otherPartsMatch(QStringLiteral("I1"), QStringLiteral("可借")));
        // 遗失 is excluded until includeLost is set.
        QVERIFY(!scope.otherPartsMatch(QStringLiteral("I250"), QStringLiteral("遗失")));
        scope.includeLost = true;
        QVERIFY(scope.otherPartsMatch(QStringLiteral("I250"), QStringLiteral("遗失")));
        QCOMPARE(scope.describe(), QStringLiteral("书室：一室；分类号：I200–I299；含遗失、注销"));
        // joinList then splitList trims the items and drops the empty one.
        QCOMPARE(StockTakeScope::splitList(StockTakeScope::joinList({" 一室", "", "二室 "})),
                 (QStringList{"一室", "二室"}));
    }
};

QTEST_GUILESS_MAIN(TestShelfOrder)
#include "tst_shelforder.moc"
