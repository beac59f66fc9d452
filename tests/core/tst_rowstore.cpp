// The rows a dataset holds, without a database: placing runs of rows,
// looking them up by position, joining runs, dropping far rows and keeping
// the ones that must stay.
#include "core/PackedRow.h"
#include "core/RowStore.h"

#include <QtTest>

using namespace dedizo;

namespace {

// Rows whose one value is their position in the list.
QVector<DatasetRow> rows(int first, int count)
{
    QVector<DatasetRow> out;
    for (int i = 0; i < count; ++i)
        out.append(DatasetRow{PackedRow::pack({first + i}), {}, RowChange::None});
    return out;
}

// The value a held row carries, or -1 when the position holds none.
int held(const RowStore& store, int pos)
{
    const DatasetRow* r = store.at(pos);
    return r ? PackedRow::value(r->packed, 0).toInt() : -1;
}

// The runs held, as "first-last" pieces.
QString runs(const RowStore& store)
{
    QStringList out;
    for (const RowSegment& s : store.segments())
        out << QStringLiteral("%1-%2").arg(s.first).arg(s.end() - 1);
    return out.join(QLatin1Char(' '));
}

} // namespace

class TestRowStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void lookupAcrossRunsAndTail();
    void placedRunsJoin_data();
    void placedRunsJoin();
    void rowsHeldFirstWinWhereRunsOverlap();
    void removingARowMovesTheLaterRuns();
    void shorterCountDropsRowsBeyondIt();
    void evictionDropsFarRowsFirst();
    void evictionKeepsChangedAndCurrentRows();
    void gapLeavesOutRowsHeld_data();
    void gapLeavesOutRowsHeld();
    void filterShowsOnlyTheFilteredRows();
    void copyStaysAsItWasAfterDetach();
};

void TestRowStore::lookupAcrossRunsAndTail()
{
    RowStore store;
    store.setServerCount(100);
    store.place(0, rows(0, 10));
    store.place(50, rows(50, 10));
    store.tail().append(DatasetRow{PackedRow::pack({1000}), {}, RowChange::Inserted});

    QCOMPARE(store.count(), 101);
    QCOMPARE(held(store, 0), 0);
    QCOMPARE(held(store, 9), 9);
    QCOMPARE(held(store, 10), -1);
    QCOMPARE(held(store, 49), -1);
    QCOMPARE(held(store, 55), 55);
    QCOMPARE(held(store, 60), -1);
    QCOMPARE(held(store, 100), 1000); // the tail follows the database's rows
    QCOMPARE(held(store, 101), -1);
    QCOMPARE(held(store, -1), -1);
    QCOMPARE(store.heldServerRows(), 20);
    QCOMPARE(store.heldRows(), 21);
    QCOMPARE(store.firstRunEnd(), 10);
    QVERIFY(store.bytes() > 0);
}

void TestRowStore::placedRunsJoin_data()
{
    QTest::addColumn<QList<int>>("placements"); // first, count, first, count, ...
    QTest::addColumn<QString>("expected");
    QTest::newRow("apart") << QList<int>{0, 10, 20, 10} << "0-9 20-29";
    QTest::newRow("touching after") << QList<int>{0, 10, 10, 10} << "0-19";
    QTest::newRow("touching before") << QList<int>{10, 10, 0, 10} << "0-19";
    QTest::newRow("filling a gap") << QList<int>{0, 10, 20, 10, 10, 10} << "0-29";
    QTest::newRow("placed out of order") << QList<int>{40, 5, 0, 5, 20, 5} << "0-4 20-24 40-44";
}

void TestRowStore::placedRunsJoin()
{
    QFETCH(QList<int>, placements);
    QFETCH(QString, expected);
    RowStore store;
    store.setServerCount(100);
    for (int i = 0; i + 1 < placements.size(); i += 2)
        store.place(placements[i], rows(placements[i], placements[i + 1]));
    QCOMPARE(runs(store), expected);
    // Every row sits at its own position after joining.
    for (const RowSegment& s : store.segments())
        for (int pos = s.first; pos < s.end(); ++pos)
            QCOMPARE(held(store, pos), pos);
}

void TestRowStore::rowsHeldFirstWinWhereRunsOverlap()
{
    RowStore store;
    store.setServerCount(100);
    store.place(0, rows(0, 10));
    QVector<DatasetRow> later = rows(500, 10); // read after a correction, overlapping 5..9
    store.place(5, std::move(later));
    QCOMPARE(runs(store), QStringLiteral("0-14"));
    QCOMPARE(held(store, 9), 9);    // held first
    QCOMPARE(held(store, 10), 505); // only the new part of the later run
    QCOMPARE(held(store, 14), 509);
}

void TestRowStore::removingARowMovesTheLaterRuns()
{
    RowStore store;
    store.setServerCount(50);
    store.place(0, rows(0, 10));
    store.place(20, rows(20, 10));
    store.removeServerRow(5);
    QCOMPARE(store.serverCount(), 49);
    QCOMPARE(runs(store), QStringLiteral("0-8 19-28"));
    QCOMPARE(held(store, 5), 6);
    QCOMPARE(held(store, 19), 20);

    // A run placed between two others joins them; a row removed from it leaves one run.
    RowStore touching;
    touching.setServerCount(30);
    touching.place(0, rows(0, 10));
    touching.place(11, rows(11, 10));
    touching.place(10, rows(10, 1));
    touching.removeServerRow(10);
    QCOMPARE(runs(touching), QStringLiteral("0-19"));
}

void TestRowStore::shorterCountDropsRowsBeyondIt()
{
    RowStore store;
    store.setServerCount(100);
    store.place(0, rows(0, 10));
    store.place(40, rows(40, 20));
    store.place(80, rows(80, 10));
    store.tail().append(DatasetRow{PackedRow::pack({1000}), {}, RowChange::Inserted});
    store.setServerCount(45);
    QCOMPARE(runs(store), QStringLiteral("0-9 40-44"));
    QCOMPARE(held(store, 45), 1000); // the tail moves with the end
    store.setServerCount(200);
    QCOMPARE(runs(store), QStringLiteral("0-9 40-44"));
}

void TestRowStore::evictionDropsFarRowsFirst()
{
    RowStore store;
    store.setServerCount(1000);
    store.place(0, rows(0, 100));
    store.place(500, rows(500, 100));
    store.place(900, rows(900, 100));
    // Focus on the middle run: the far ends of the others go first, a page at a time.
    store.evict(550, -1, 10, 150);
    QVERIFY(store.heldServerRows() <= 150);
    QCOMPARE(held(store, 550), 550);
    QCOMPARE(held(store, 500), 500);
    QCOMPARE(held(store, 599), 599);
    QCOMPARE(held(store, 0), -1);
    QCOMPARE(held(store, 999), -1);
    // Nothing goes while the rows fit.
    const QString before = runs(store);
    store.evict(0, -1, 10, 1000);
    QCOMPARE(runs(store), before);
}

void TestRowStore::evictionKeepsChangedAndCurrentRows()
{
    RowStore store;
    store.setServerCount(1000);
    store.place(0, rows(0, 100));
    store.place(800, rows(800, 100));
    store.at(3)->change = RowChange::Modified; // an unsaved change
    store.at(7)->values = {QVariant(7)};       // being edited
    store.evict(850, 40, 10, 100);
    QVERIFY(store.heldServerRows() <= 100);
    QCOMPARE(held(store, 3), 3);
    QCOMPARE(held(store, 7), 7);
    QCOMPARE(held(store, 40), 40); // the current row
    QCOMPARE(held(store, 850), 850);
    QCOMPARE(held(store, 20), -1);
}

void TestRowStore::gapLeavesOutRowsHeld_data()
{
    QTest::addColumn<int>("pos");
    QTest::addColumn<int>("lo");
    QTest::addColumn<int>("hi");
    QTest::addColumn<int>("prevEnd");
    QTest::addColumn<int>("nextStart");
    // Held: 0-24 and 130-149 of 300 rows; pages of 100.
    QTest::newRow("after the first run") << 50 << 25 << 100 << 25 << 130;
    QTest::newRow("before a run") << 120 << 100 << 130 << 25 << 130;
    QTest::newRow("after a run") << 160 << 150 << 200 << 150 << 300;
    QTest::newRow("last page") << 250 << 200 << 300 << 150 << 300;
}

void TestRowStore::gapLeavesOutRowsHeld()
{
    QFETCH(int, pos);
    RowStore store;
    store.setServerCount(300);
    store.place(0, rows(0, 25));
    store.place(130, rows(130, 20));
    const RowStore::Gap gap = store.gapAround(pos, 100);
    QTEST(gap.lo, "lo");
    QTEST(gap.hi, "hi");
    QTEST(gap.prevEnd, "prevEnd");
    QTEST(gap.nextStart, "nextStart");
    QCOMPARE(store.runBefore(gap.lo) ? store.runBefore(gap.lo)->end() : 0, gap.prevEnd);
}

void TestRowStore::filterShowsOnlyTheFilteredRows()
{
    RowStore store;
    store.setServerCount(100);
    store.place(0, rows(0, 10));
    store.setFiltered(rows(70, 2));
    QVERIFY(store.isKeyFiltered());
    QCOMPARE(store.count(), 2);
    QCOMPARE(held(store, 0), 70);
    QCOMPARE(held(store, 2), -1);
    QCOMPARE(&store.local(), &store.filtered());
    store.clearFilter();
    QCOMPARE(store.count(), 100);
    QCOMPARE(held(store, 0), 0);
    QCOMPARE(&store.local(), &store.tail());
}

void TestRowStore::copyStaysAsItWasAfterDetach()
{
    RowStore store;
    store.setServerCount(10);
    store.place(0, rows(0, 10));
    RowStore copy = store;
    copy.detach();
    // A change through a pointer from a lookup (as an edit makes it) stays in its own store.
    store.at(2)->packed = PackedRow::pack({99});
    QCOMPARE(held(store, 2), 99);
    QCOMPARE(held(copy, 2), 2);
    QVERIFY(!copy.hasChanges());
    store.at(4)->change = RowChange::Modified;
    QVERIFY(store.hasChanges());
}

QTEST_GUILESS_MAIN(TestRowStore)
#include "tst_rowstore.moc"
