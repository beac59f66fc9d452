// Walking a whole list for export and printing (Dataset::forEachRow): every
// row with exactly the values the list shows, in the list's order, whatever
// the rows hold and whatever the dataset holds locally.
#include "core/Dataset.h"
#include "core/DatasetModel.h"
#include "core/DbUtils.h"
#include "core/PageCursor.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestSession.h"

#include <QtTest>
#include <algorithm>

using namespace dedizo;

namespace {

using Rows = QVector<QVector<QVariant>>;

// Equal values of the same type: an int where the list gives a double is a fault.
bool sameCells(const QVector<QVariant>& a, const QVector<QVariant>& b, QString* why)
{
    // Differing widths end the check at once, so the message reads e.g. "3 columns against 5" and
    // no cell is compared.
    if (a.size() != b.size()) {
        *why = QStringLiteral("%1 columns against %2").arg(a.size()).arg(b.size());
        return false;
    }
    for (int i = 0; i < a.size(); ++i) {
        // Both cells must be null or both non-null. Two nulls pass whatever their types. Otherwise
        // the type ids must match as well as the values, so an int 2 against a double 2.0 counts
        // as a mismatch.
        if (a[i].isNull() != b[i].isNull() ||
            (!a[i].isNull() && (a[i].typeId() != b[i].typeId() || a[i] != b[i]))) {
            // A QDebug built on a QString pointer writes into that string, which gives the caller
            // the column index and both values.
            QDebug(why) << "column" << i << a[i] << "against" << b[i];
            return false;
        }
    }
    return true;
}

} // namespace

// Each test slot fills Books_tab (and Readers_tab) inside a session opened by init and closed by
// cleanup. It then checks Dataset::forEachRow and forEachRowText against what the list itself
// yields cell by cell through value() or DatasetModel, over page sizes, column choices, local
// edits and transactions.
class TestDatasetExport : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDatabase> m_db;
    // Filled by test::startAdminSession and handed back to test::endSession, together with m_db.
    std::unique_ptr<test::ScriptedPrompts> m_prompts;
    // Usable only between init and cleanup, while m_db holds the session's database.
    Connection& c() { return m_db->connection(); }

    // Titles with Chinese names, NULL authors and prices, dates; the first a known one.
    void addBooks(int n)
    {
        // Dates are written into the SQL text rather than bound, so each date goes through the
        // dialect's literal syntax.
        const SqlDialect& d = c().dialect();
        // One transaction for all n + 1 inserts. For i = 1 this gives 书1, 作者1, TotalCount 1, price
        // 1.75, dated 2020-01-12. For i = 0 it gives 书0 with NULL author and NULL price, since
        // both 0 % 3 and 0 % 4 are zero.
        inTransaction(c(), [&] {
            c().execute(QStringLiteral("INSERT INTO Books_tab (BookName, Author, BookType, TotalCount, "
                                       "BookPrice, RegDate) VALUES ('中文书名：数据 “引号” 的书', NULL, "
                                       "'图书', 2, 12.5, %1)")
                            .arg(d.dateLiteral(QDate(2024, 2, 29))));
            // Day offsets are i * 11 % 900, so dates wrap around within about two and a half years
            // and many rows share a title, giving sort orders with ties.
            for (int i = 0; i < n; ++i)
                c().execute(QStringLiteral("INSERT INTO Books_tab (BookName, Author, BookType, TotalCount, "
                                           "BookPrice, RegDate) VALUES (?, ?, '图书', ?, ?, %1)")
                                .arg(d.dateLiteral(QDate(2020, 1, 1).addDays(i * 11 % 900))),
                            {QStringLiteral("书%1").arg(i % 7),
                             i % 3 == 0 ? QVariant() : QVariant(QStringLiteral("作者%1").arg(i % 5)), i % 5,
                             i % 4 == 0 ? QVariant() : QVariant(i * 1.5 + 0.25)});
        });
    }

    // The rows as the list shows them, read cell by cell through its pages.
    static Rows listed(Dataset& ds, const QList<int>& columns)
    {
        Rows rows;
        for (int r = 0; r < ds.recordCount(); ++r) {
            // Rows are full width. Columns not chosen stay as null QVariants at their own index,
            // which is the layout forEachRow must match (see BookType in walkGivesTypedValues).
            QVector<QVariant> row(ds.fieldCount());
            for (int col = 0; col < ds.fieldCount(); ++col)
                if (columns.isEmpty() || columns.contains(col))
                    row[col] = ds.value(r, col);
            rows << row;
        }
        return rows;
    }

    // The callback returns false once the count reaches stopAfter. The default -1 is never
    // reached, so the walk runs to the end. With stopAfter 2 it ends after the second row.
    static Rows walked(Dataset& ds, const QList<int>& columns, int stopAfter = -1)
    {
        Rows rows;
        ds.forEachRow(
            [&](const QVector<QVariant>& values) {
                rows << values;
                return rows.size() != stopAfter;
            },
            columns);
        return rows;
    }

    // QCOMPARE and QFAIL return only from this helper, so callers test QTest::currentTestFailed
    // afterwards to stop and name the case.
    static void compareRows(const Rows& got, const Rows& expected)
    {
        QCOMPARE(got.size(), expected.size());
        for (int r = 0; r < got.size(); ++r) {
            QString why;
            if (!sameCells(got[r], expected[r], &why))
                QFAIL(qPrintable(QStringLiteral("row %1: %2").arg(r).arg(why)));
        }
    }

private Q_SLOTS:
    // Runs before every test slot, so each test adds its own rows with addBooks or direct inserts.
    void init() { test::startAdminSession(m_db, m_prompts); }
    void cleanup() { test::endSession(m_db, m_prompts); }

    // Every way a list is set up and held, walked whole and with chosen
    // columns, against the rows the list shows (several pages each).
    void walkGivesTheListsRows()
    {
        // 230 generated books plus the known one give 231 rows, many pages at either page size.
        addBooks(230);
        struct Case
        {
            const char* name;
            QString sql;
            // Runs after open; readWhole, in contrast, is applied before open.
            std::function<void(Dataset&)> prepare; // after the open
            bool readWhole = false;
        };
        // A failed QVERIFY inside the lambda returns only from the lambda, so the case's later
        // checks still run.
        const auto setName = [](Dataset& ds, int row, const QString& name) {
            QVERIFY(ds.setCurrentRow(row));
            ds.edit();
            ds.setValue(QStringLiteral("BookName"), name);
            ds.post();
        };
        const QList<Case> cases = {
            {"by title", QStringLiteral("SELECT * FROM Books_view\nWHERE 1=1\nORDER BY BookName"), {}},
            {"filtered, newest first",
             QStringLiteral("SELECT * FROM Books_view\nWHERE TotalCount < 3 AND BookPrice IS NOT NULL\n"
                            "ORDER BY RegDate DESC"),
             {}},
            {"changed, removed and added here, not yet written",
             QStringLiteral("SELECT * FROM Books_view\nWHERE 1=1\nORDER BY BookPrice DESC"),
             [&](Dataset& ds) {
                 // Batch mode keeps the edits local: the walk must show them even though
                 // hasPendingUpdates confirms nothing is written yet.
                 ds.setBatchMode(true);
                 setName(ds, 1, QStringLiteral("改过的书名"));
                 // Row 150 is far past the first pages and beyond the cache limit of 80, so the
                 // walk must apply a local change outside whatever is currently cached.
                 setName(ds, 150, QStringLiteral("后面改过的"));
                 QVERIFY(ds.setCurrentRow(3));
                 ds.remove();
                 ds.append();
                 ds.setValue(QStringLiteral("BookName"), QStringLiteral("新书"));
                 ds.setValue(QStringLiteral("BookType"), QStringLiteral("图书"));
                 ds.setValue(QStringLiteral("RegDate"), QDate(2026, 1, 31));
                 ds.post();
                 QVERIFY(ds.hasPendingUpdates());
             }},
            {"added and written here (held at the end)",
             QStringLiteral("SELECT * FROM Books_view\nWHERE 1=1\nORDER BY BookName"),
             [&](Dataset& ds) {
                 // Posted without batch mode, so the new row is written at once. Per the case
                 // name, the list keeps it at the end instead of at its sorted place.
                 ds.append();
                 ds.setValue(QStringLiteral("BookName"), QStringLiteral("刚登记的书"));
                 ds.setValue(QStringLiteral("BookType"), QStringLiteral("图书"));
                 ds.post();
             }},
            {"filtered to chosen keys",
             QStringLiteral("SELECT * FROM Books_view\nWHERE 1=1\nORDER BY BookName"),
             [&](Dataset& ds) {
                 // Keys first, first + 5 and first + 77 exist among the 231 books, while first +
                 // 9999 matches nothing, leaving three rows. That still passes the check that more
                 // than two come back.
                 const int first = c().scalar(QStringLiteral("SELECT MIN(BookID) FROM Books_tab")).toInt();
                 ds.setKeyFilter({first + 5, first, first + 77, first + 9999});
             }},
            {"read whole", QStringLiteral("SELECT * FROM Books_view\nORDER BY Author, BookName"), {}, true},
        };
        // Pages of 20: a long list, on a server streamed on a reading connection
        // of the list's own; of 50: read on the list's connection, ten pages a round trip.
        for (const int pageSize : {20, 50})
            for (const Case& tc : cases) {
                Dataset ds(&c());
                ds.setPageSize(pageSize);
                // A cache of 80 rows against 231 means reading the list cell by cell in listed()
                // fetches pages again rather than holding them all.
                ds.setCacheLimit(80);
                ds.setSql(tc.sql);
                ds.setReadWhole(tc.readWhole);
                ds.open();
                if (tc.prepare)
                    tc.prepare(ds);
                // Chosen out of field order to check that the walk places values by index, not by
                // position in the list.
                const QList<int> some = {ds.fieldIndex(QStringLiteral("RegDate")),
                                         ds.fieldIndex(QStringLiteral("BookName")),
                                         ds.fieldIndex(QStringLiteral("BookPrice"))};
                for (const QList<int>& columns : {QList<int>(), some}) {
                    // The walk runs before listed() on the same dataset, so any paging it causes
                    // must leave the list's own values unchanged.
                    const Rows got = walked(ds, columns);
                    const Rows expected = listed(ds, columns);
                    QVERIFY2(got.size() > 2, tc.name);
                    compareRows(got, expected);
                    if (QTest::currentTestFailed())
                        QFAIL(qPrintable(QStringLiteral("%1 (%2 columns)").arg(tc.name).arg(columns.size())));
                }
                // Stopping after two rows yields the list's first two. Because the loop continues
                // with fresh datasets, a stopped walk must not break anything later.
                compareRows(walked(ds, {}, 2), listed(ds, {}).mid(0, 2));
            }
    }

    // The texts an export writes, read straight from the database client,
    // against the texts the list shows (its pages through the grid's model):
    // every type of column, the chosen columns in any order, values that
    // have a direct text and values that go the slow way.
    void textWalkGivesTheListsTexts()
    {
        // 120 generated books plus the known one: 121 rows.
        addBooks(120);
        const SqlDialect& d = c().dialect();
        // The file database takes the slow-way row below and never streams; a server does both
        // differently.
        const bool file = m_db->kind() == DbKind::File;
        inTransaction(c(), [&] {
            // Amounts that round, dates at the ends of four-digit years.
            c().execute(QStringLiteral("UPDATE Books_tab SET BookPrice = 1.005, RegDate = %1 WHERE BookID = "
                                       "(SELECT MIN(BookID) FROM Books_tab)")
                            .arg(d.dateLiteral(QDate(1000, 1, 1))));
            // The lowest and highest BookIDs get prices that round when shown and dates at
            // 1000-01-01 and 9999-12-31.
            c().execute(QStringLiteral("UPDATE Books_tab SET BookPrice = -0.125, RegDate = %1 WHERE BookID = "
                                       "(SELECT MAX(BookID) FROM Books_tab)")
                            .arg(d.dateLiteral(QDate(9999, 12, 31))));
            // Six readers: Sex alternates 0 and 1, reader 4 has no birth date and reader 5 no sex.
            for (int i = 0; i < 6; ++i)
                c().execute(QStringLiteral("INSERT INTO Readers_tab (ReaderName, ReaderCode, Sex, BirthDate) "
                                           "VALUES (?, ?, ?, %1)")
                                .arg(i == 4 ? QStringLiteral("NULL") : d.dateLiteral(QDate(1990 + i, 2, 28))),
                            {QStringLiteral("读者%1").arg(i), QStringLiteral("R%1").arg(i),
                             i == 5 ? QVariant() : QVariant(i % 2)});
            // Only the file database stores an out-of-range count and text in a price column. Such
            // values have no direct text and take the slow way.
            if (file) // storage the file database allows and the server refuses: the slow way
                c().execute(QStringLiteral("UPDATE Books_tab SET TotalCount = 5000000000, BookPrice = 'abc' "
                                           "WHERE BookID = (SELECT MIN(BookID) + 1 FROM Books_tab)"));
        });
        struct Case
        {
            const char* name;
            QString sql;
            QStringList chosen; // empty: every column
        };
        const QList<Case> cases = {
            {"titles, every column",
             QStringLiteral("SELECT * FROM Books_view\nWHERE 1=1\nORDER BY BookName"),
             {}},
            {"titles, chosen columns out of order",
             QStringLiteral("SELECT * FROM Books_view\nWHERE 1=1\nORDER BY RegDate DESC"),
             {"BookPrice", "BookName", "RegDate", "TotalCount", "Author"}},
            {"readers (sex and birth dates)",
             QStringLiteral("SELECT * FROM Readers_view\nORDER BY ReaderID"),
             {"Sex", "ReaderName", "BirthDate", "ReaderID"}},
            {"computed columns (numbers shown as text)",
             QStringLiteral(
                 "SELECT BookID, BookName, BookPrice / 3 AS ThirdOfPrice, CAST(TotalCount AS BIGINT) * "
                 "3000000000 AS Large, BookPrice AS PriceAgain FROM Books_tab\nWHERE 1=1\nORDER BY "
                 "BookID"),
             {}},
        };
        // Pages of 20: the rows are read on the list's connection; of 5: the
        // list is long, and on a server its select streams on a reading
        // connection of the list's own.
        for (const int pageSize : {20, 5})
            for (const Case& tc : cases) {
                const QByteArray name = QByteArray(tc.name) + ", pages of " + QByteArray::number(pageSize);
                Dataset ds(&c());
                ds.setPageSize(pageSize);
                ds.setSql(tc.sql);
                ds.open();
                QList<int> columns;
                for (const QString& column : tc.chosen)
                    columns << ds.fieldIndex(column);
                QVERIFY2(!columns.contains(-1), name);
                // With no columns chosen the expected rows cover every field in order, matching
                // forEachRowText's reading of an empty list.
                const QList<int> shown = columns.isEmpty() ? [&] {
                    QList<int> all;
                    for (int i = 0; i < ds.fieldCount(); ++i)
                        all << i;
                    return all;
                }()
                                                           : columns;
                // The expected texts come from the model's default (display) role, one cell per
                // shown column.
                DatasetModel model(&ds);
                Rows expected;
                for (int r = 0; r < model.rowCount(); ++r) {
                    QVector<QVariant> cells;
                    for (int col : shown)
                        cells << model.index(r, col).data();
                    expected << cells;
                }
                Rows got;
                QStringList read;
                // Records each statement PageCursor runs during the text walk; it is cleared
                // straight after so later reads go unrecorded.
                PageCursor::setStatementObserver([&read](const QString& s) { read << s; });
                ds.forEachRowText(
                    [&got](const QVariantList& cells) {
                        got << QVector<QVariant>(cells.begin(), cells.end());
                        return true;
                    },
                    columns);
                PageCursor::setStatementObserver({});
                QVERIFY2(got.size() > 5, name);
                // On a server, a list longer than ten pages is streamed with one extra SELECT. For
                // example, pages of 5 with 121 books gives 121 > 50, so one SELECT. Pages of 20
                // gives 121 < 200, so none; the six readers never stream.
                const bool streamed = !file && got.size() > pageSize * 10;
                QVERIFY2(read.filter(QStringLiteral("SELECT")).size() == (streamed ? 1 : 0), name);
                compareRows(got, expected);
                if (QTest::currentTestFailed())
                    QFAIL(name);
                // Stopped after two rows: the same first two, and the list reads on.
                Rows first;
                ds.forEachRowText(
                    [&first](const QVariantList& cells) {
                        first << QVector<QVariant>(cells.begin(), cells.end());
                        // Returning false on the second row stops the walk there.
                        return first.size() < 2;
                    },
                    columns);
                compareRows(first, expected.mid(0, 2));
                // After a stopped walk the model still reads the last row, so the list must remain
                // usable.
                QCOMPARE(model.index(model.rowCount() - 1, shown.first()).data(), expected.last().first());
                if (QTest::currentTestFailed())
                    QFAIL(name);
            }
    }

    // The select runs once however many rows it gives, and inside an open
    // transaction the walk sees that transaction's rows and leaves it open.
    void walkRunsTheSelectOnceInTheOpenTransaction()
    {
        // 131 rows at pages of 10: fourteen pages.
        addBooks(130);
        Dataset ds(&c());
        ds.setPageSize(10);
        ds.setSql(QStringLiteral("SELECT * FROM Books_view\nWHERE 1=1\nORDER BY BookName DESC"));
        ds.open();
        QStringList statements;
        // Both observers feed one list, so a Books_view select run on either the connection or a
        // cursor is counted.
        c().setStatementObserver([&statements](const QString& s) { statements << s; });
        PageCursor::setStatementObserver([&statements](const QString& s) { statements << s; });
        QCOMPARE(walked(ds, {}).size(), 131);
        c().setStatementObserver({});
        PageCursor::setStatementObserver({});
        // One select for all fourteen pages' worth of rows.
        QCOMPARE(statements.filter(QStringLiteral("Books_view")).size(), 1);
        // A walk started outside a transaction must leave none open behind it.
        QVERIFY(!c().inTransaction());

        c().beginTransaction();
        c().execute(
            QStringLiteral("INSERT INTO Books_tab (BookName, BookType, TotalCount) VALUES ('未提交的书', "
                           "'图书', 0)"));
        // Inside the open transaction the walk must see the uncommitted book: 131 + 1 = 132 rows.
        const Rows rows = walked(ds, {ds.fieldIndex(QStringLiteral("BookName"))});
        QVERIFY(c().inTransaction());
        // Rolling back before the checks removes the book, so the final walk counts 131 again.
        c().rollback();
        QCOMPARE(rows.size(), 132);
        const int name = ds.fieldIndex(QStringLiteral("BookName"));
        // Rows are full width, so the title sits at its field index even though only that column
        // was chosen.
        QVERIFY(std::any_of(rows.begin(), rows.end(), [name](const QVector<QVariant>& r) {
            return r.at(name) == QVariant(QStringLiteral("未提交的书"));
        }));
        QCOMPARE(walked(ds, {}).size(), 131);
    }

    // The values themselves, in the types the list gives them.
    void walkGivesTypedValues()
    {
        // Only the known book has price 12.5 (no i * 1.5 + 0.25 equals it), so the select gives
        // that book plus the highest BookID: two rows.
        addBooks(20);
        Dataset ds(&c());
        ds.setSql(QStringLiteral("SELECT * FROM Books_view\nWHERE BookPrice = 12.5 OR BookID = "
                                 "(SELECT MAX(BookID) FROM Books_tab)\nORDER BY BookID"));
        ds.open();
        const int name = ds.fieldIndex(QStringLiteral("BookName"));
        const int author = ds.fieldIndex(QStringLiteral("Author"));
        const int price = ds.fieldIndex(QStringLiteral("BookPrice"));
        const int date = ds.fieldIndex(QStringLiteral("RegDate"));
        const int total = ds.fieldIndex(QStringLiteral("TotalCount"));
        const Rows rows = walked(ds, {name, author, price, date, total});
        QCOMPARE(rows.size(), 2);
        const QVector<QVariant>& known = rows.first();
        QCOMPARE(known[name], QVariant(QStringLiteral("中文书名：数据 “引号” 的书")));
        QVERIFY(known[author].isNull());
        // Types are checked on their own, since a price given as text or an int as a long would
        // compare equal as a value but differ from what the list gives.
        QCOMPARE(known[price].typeId(), QMetaType::Double);
        QCOMPARE(known[price].toDouble(), 12.5);
        QCOMPARE(known[date], QVariant(QDate(2024, 2, 29)));
        QCOMPARE(known[total].typeId(), QMetaType::Int);
        QCOMPARE(known[total].toInt(), 2);
        QVERIFY(known[ds.fieldIndex(QStringLiteral("BookType"))].isNull()); // not asked for

        // Dates as the export writes them.
        QCOMPARE(DatasetModel::displayText(ds, date, known[date]), QStringLiteral("2024/02/29"));
        // The export's date text must follow yyyy/MM/dd even for years below 1000, above 9999 and
        // for an invalid date.
        for (const QDate& d : {QDate(1000, 1, 1), QDate(1999, 12, 31), QDate(9999, 12, 31), QDate(999, 5, 6),
                               QDate(10000, 1, 2), QDate()})
            QCOMPARE(DatasetModel::displayText(ds, date, d), d.toString(QStringLiteral("yyyy/MM/dd")));
    }
};

// Runs the tests without a GUI application.
QTEST_GUILESS_MAIN(TestDatasetExport)
#include "tst_datasetexport.moc"
