// The statements a dataset reads its rows with, and the fields it describes,
// as text: no database, no Qt Sql.
#include "core/DatasetPlanner.h"
#include "core/FieldCatalogue.h"
#include "core/PackedRow.h"
#include "core/SqlDialect.h"

#include <QtTest>

using namespace dedizo;

namespace {

using Columns = QVector<FieldCatalogue::ResultColumn>;

// Builds a catalogue by reading the result columns against the statement text, its base table and
// its key; the defaults let the book tests pass only the statement and the columns.
FieldCatalogue fieldsOf(const QString& sql, const Columns& columns,
                        const QString& table = QStringLiteral("Books_tab"),
                        const QString& key = QStringLiteral("BookID"))
{
    FieldCatalogue fields;
    fields.read(columns, sql, table, key);
    return fields;
}

// Three columns in the same order bookRow packs its values: BookID, BookName, Author.
const Columns kBookColumns{{QStringLiteral("BookID"), QMetaType::Int},
                           {QStringLiteral("BookName"), QMetaType::QString},
                           {QStringLiteral("Author"), QMetaType::QString}};

// Returns a plan for the statement, keyed by BookID unless another key is given; prepare is handed
// the statement as lines and a catalogue read over the same text.
DatasetPlanner planned(const QString& sql, const Columns& columns = kBookColumns,
                       const QString& key = QStringLiteral("BookID"))
{
    // The statement is split into lines on '\n', so the tests write each ORDER BY on its own line
    // to keep it on a line apart from the rest.
    const QStringList lines = sql.split(QLatin1Char('\n'));
    DatasetPlanner plan;
    plan.prepare(lines, fieldsOf(sql, columns, QStringLiteral("Books_tab"), key), key);
    return plan;
}

// A books row packed as the database gives it: BookID, BookName, Author.
QByteArray bookRow(int id, const QVariant& name)
{
    // Author is left NULL: the seek conditions these rows feed name only BookName and the key.
    return PackedRow::pack({id, name, QVariant()});
}

} // namespace

// Each slot with a _data twin is table driven: QtTest runs the _data slot to add columns and rows,
// then runs the matching slot once per row, where QFETCH and QTEST read that row's values.
class TestDatasetPlanner : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void orderListsSplitOutsideBracketsAndQuotes();
    void orderIsMadeTotalByTheKey_data();
    void orderIsMadeTotalByTheKey();
    void seekConditions_data();
    void seekConditions();
    void pageStatementsPerKind_data();
    void pageStatementsPerKind();
    void positionalPagesOverTheTextAsWritten();
    void keysLeftOutAndChosen();
    void fieldsTakeCatalogueLabelsAndTypes();
    void joinedColumnsAreNamedByTheirTable();
    void valuesConvertBetweenDatabaseAndField_data();
    void valuesConvertBetweenDatabaseAndField();
};

void TestDatasetPlanner::orderListsSplitOutsideBracketsAndQuotes()
{
    // Four items come back: the commas inside COALESCE(...), inside [A,B] and inside 'x,y' do not
    // split, because they sit in parentheses, brackets or single quotes.
    QCOMPARE(
        DatasetPlanner::splitOrderList(QStringLiteral("BookName, COALESCE(Author, ','), [A,B] DESC, 'x,y'")),
        (QStringList{QStringLiteral("BookName"), QStringLiteral("COALESCE(Author, ',')"),
                     QStringLiteral("[A,B] DESC"), QStringLiteral("'x,y'")}));
    // A null string gives an empty list, not a list holding one empty item.
    QCOMPARE(DatasetPlanner::splitOrderList(QString()), QStringList());
    // The ORDER BY line is dropped and the remaining lines are joined with '\n', with no newline
    // left at the end.
    QCOMPARE(DatasetPlanner::selectWithoutOrder({QStringLiteral("SELECT * FROM Books_tab"),
                                                 QStringLiteral("WHERE BookID > 3"),
                                                 QStringLiteral("ORDER BY BookName")}),
             QStringLiteral("SELECT * FROM Books_tab\nWHERE BookID > 3"));
}

// When the order names only columns, the plan is keyset and the key is appended to make the order
// total; reversing flips every direction. When it holds an expression, or the statement limits
// itself with LIMIT or TOP, the plan is not keyset and only a fallback order is expected.
void TestDatasetPlanner::orderIsMadeTotalByTheKey_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("keyset");
    QTest::addColumn<QString>("order");    // orderList(false) when keyset, else the fallback order
    QTest::addColumn<QString>("reversed"); // orderList(true) when keyset
    QTest::newRow("by a column") << "SELECT * FROM Books_tab\nORDER BY BookName" << true << "BookName, BookID"
                                 << "BookName DESC, BookID DESC";
    // Names take the catalogue's spelling, so bookname becomes BookName; in the reverse, DESC is
    // dropped and ascending columns gain it.
    QTest::newRow("descending, any case") << "SELECT * FROM Books_tab\nORDER BY bookname desc, Author" << true
                                          << "BookName DESC, Author, BookID"
                                          << "BookName, Author DESC, BookID DESC";
    // Once the key appears, the order is already total, so BookName after it is dropped and
    // nothing is appended.
    QTest::newRow("the key ends it") << "SELECT * FROM Books_tab\nORDER BY BookID DESC, BookName" << true
                                     << "BookID DESC"
                                     << "BookID";
    // The bracket and double quote marks are removed from the names in both directions.
    QTest::newRow("quoted names") << "SELECT * FROM Books_tab\nORDER BY [BookName], \"Author\"" << true
                                  << "BookName, Author, BookID"
                                  << "BookName DESC, Author DESC, BookID DESC";
    // With no ORDER BY, the key alone orders the rows.
    QTest::newRow("no order") << "SELECT * FROM Books_tab" << true << "BookID"
                              << "BookID DESC";
    // The expression is kept as written and the key is appended to it; no reversed list is
    // checked.
    QTest::newRow("an expression") << "SELECT * FROM Books_tab\nORDER BY UPPER(BookName)" << false
                                   << "UPPER(BookName), BookID"
                                   << "";
    // The statement's own LIMIT makes the plan positional, so the fallback order is just the key.
    QTest::newRow("a limit of its own") << "SELECT * FROM Books_tab LIMIT 5" << false << "BookID"
                                        << "";
    // TOP does the same even though the order names a plain column.
    QTest::newRow("a top of its own")
        << "SELECT TOP 5 * FROM Books_tab\nORDER BY BookName" << false << "BookName, BookID"
        << "";
}

// Keyset plans are checked in both directions and for the key's SQL name; for other plans only the
// fallback order is compared, and the reversed column goes unused.
void TestDatasetPlanner::orderIsMadeTotalByTheKey()
{
    QFETCH(QString, sql);
    QFETCH(bool, keyset);
    QFETCH(QString, order);
    QFETCH(QString, reversed);
    const DatasetPlanner plan = planned(sql);
    QCOMPARE(plan.isKeyset(), keyset);
    if (keyset) {
        QCOMPARE(plan.orderList(false), order);
        QCOMPARE(plan.orderList(true), reversed);
        QCOMPARE(plan.keySql(), QStringLiteral("BookID"));
    } else {
        QCOMPARE(plan.fallbackOrder(), order);
    }
}

void TestDatasetPlanner::seekConditions_data()
{
    // nullsLow says whether NULL sorts before every value, after says which side of the anchor is
    // wanted, and firstNotNull says whether the first order column is known never to be NULL.
    QTest::addColumn<bool>("nullsLow");
    QTest::addColumn<QVariant>("name");
    QTest::addColumn<bool>("after");
    QTest::addColumn<bool>("firstNotNull");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QVariantList>("binds");
    const QVariant a(QStringLiteral("A"));
    // NULL names sort first, so no row after a non-NULL anchor can be NULL: the leading range and
    // the key tie-break need no IS NULL, and the anchor name is bound three times before the key
    // 7.
    QTest::newRow("after, nulls low")
        << true << a << true << false << "BookName >= ? AND (BookName > ? OR (BookName = ? AND BookID > ?))"
        << QVariantList{a, a, a, 7};
    // Rows before the anchor include every NULL name, so each comparison carries an IS NULL
    // alternative, the key's too, and there is no leading range; only two names and the key are
    // bound.
    QTest::newRow("before, nulls low")
        << true << a << false << false
        << "((BookName < ? OR BookName IS NULL) OR (BookName = ? AND (BookID < ? OR "
           "BookID IS NULL)))"
        << QVariantList{a, a, 7};
    // NULLs sorting last mirror the case above: rows after the anchor may be NULL, so it takes the
    // same shape with > in place of <.
    QTest::newRow("after, nulls high")
        << false << a << true << false
        << "((BookName > ? OR BookName IS NULL) OR (BookName = ? AND (BookID > ? OR BookID IS NULL)))"
        << QVariantList{a, a, 7};
    // Mirror of the first row: rows before a non-NULL anchor cannot be NULL, so the leading range
    // returns with <= and <.
    QTest::newRow("before, nulls high")
        << false << a << false << false << "BookName <= ? AND (BookName < ? OR (BookName = ? AND BookID < ?))"
        << QVariantList{a, a, a, 7};
    // After a NULL name with NULLs first, every non-NULL name follows, as do NULL names with a
    // higher key; only the key is bound.
    QTest::newRow("after a NULL, nulls low")
        << true << QVariant() << true << false
        << "(BookName IS NOT NULL OR (BookName IS NULL AND BookID > ?))" << QVariantList{7};
    // With NULLs last, only NULL names can follow, tied by a key that is higher or NULL.
    QTest::newRow("after a NULL, nulls high")
        << false << QVariant() << true << false << "(BookName IS NULL AND (BookID > ? OR BookID IS NULL))"
        << QVariantList{7};
    // A name known not to be NULL allows a row value comparison behind the range, binding the name
    // twice and the key once.
    QTest::newRow("known not NULL: one row comparison")
        << false << a << true << true << "BookName >= ? AND (BookName, BookID) > (?, ?)"
        << QVariantList{a, a, 7};
}

void TestDatasetPlanner::seekConditions()
{
    QFETCH(bool, nullsLow);
    QFETCH(QVariant, name);
    QFETCH(bool, after);
    QFETCH(bool, firstNotNull);
    // Every row seeks over the same keyset plan ordered by BookName, then BookID.
    const DatasetPlanner plan = planned(QStringLiteral("SELECT * FROM Books_tab\nORDER BY BookName"));
    // A value already in the list shows that seekCondition appends its binds rather than replacing
    // the list.
    QVariantList binds{QStringLiteral("earlier")};
    QTEST(plan.seekCondition(bookRow(7, name), after, binds, nullsLow, 0, firstNotNull), "condition");
    // Taking the first value off leaves only the appended binds to compare with the expected list.
    QCOMPARE(binds.takeFirst(), QVariant(QStringLiteral("earlier"))); // appended to what was there
    QTEST(binds, "binds");
}

// A keyset page wraps the statement as page_, ANDs the seek condition with the excluded keys
// condition, orders by the total order, and ends with the dialect's own paging clause for 10 rows
// at offset 20.
void TestDatasetPlanner::pageStatementsPerKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("statement");
    const QString body =
        QStringLiteral("SELECT * FROM (\nSELECT * FROM Books_tab\n) AS page_\nWHERE BookName >= ? "
                       "AND (BookName > ? OR (BookName = ? AND BookID > ?)) AND BookID NOT IN (3)\n"
                       "ORDER BY BookName, BookID");
    QTest::newRow("file") << int(DbKind::File) << body + QStringLiteral("\nLIMIT 10 OFFSET 20");
    QTest::newRow("SQL Server") << int(DbKind::SqlServer)
                                << body + QStringLiteral("\nOFFSET 20 ROWS FETCH NEXT 10 ROWS ONLY");
}

void TestDatasetPlanner::pageStatementsPerKind()
{
    // The kind travels through the data table as an int and is cast back to DbKind to pick a
    // dialect.
    QFETCH(int, kind);
    const auto dialect = SqlDialect::create(DbKind(kind));
    const DatasetPlanner plan = planned(QStringLiteral("SELECT * FROM Books_tab\nORDER BY BookName"));
    const QByteArray anchor = bookRow(7, QStringLiteral("A"));
    QVariantList binds;
    // The anchor is key 7 named "A"; the WHERE has the same shape as the after, nulls low seek
    // condition.
    QTEST(plan.pageStatement(*dialect, &anchor, false, 20, 10, binds, QString(), false,
                             plan.excludedKeysCondition({3})),
          "statement");
    // Three names and the key are bound; the excluded key 3 is written into the text as a literal,
    // not bound.
    QCOMPARE(binds.size(), 4);
    // Every row, in order, without a page.
    QVariantList none;
    // With no anchor and no page, the statement keeps the wrapper and total order but has no
    // WHERE, and nothing is bound.
    QCOMPARE(
        plan.fullStatement(*dialect, none, QString()),
        QStringLiteral("SELECT * FROM (\nSELECT * FROM Books_tab\n) AS page_\nORDER BY BookName, BookID"));
    QVERIFY(none.isEmpty());
}

void TestDatasetPlanner::positionalPagesOverTheTextAsWritten()
{
    const auto file = SqlDialect::create(DbKind::File);
    // The expression order makes the plan positional, so the statement is used as written rather
    // than wrapped, and the fallback order takes the place of its ORDER BY line.
    const DatasetPlanner plan = planned(QStringLiteral("SELECT * FROM Books_tab\nORDER BY UPPER(BookName)"));
    QVariantList binds;
    const QByteArray anchor = bookRow(7, QStringLiteral("A"));
    // The anchor plays no part: pages go by position.
    QCOMPARE(plan.pageStatement(*file, &anchor, false, 20, 10, binds),
             QStringLiteral("SELECT * FROM Books_tab\nORDER BY UPPER(BookName), BookID\nLIMIT 10 OFFSET 20"));
    QVERIFY(binds.isEmpty());
    // The full statement is the same text without the LIMIT line.
    QCOMPARE(plan.fullStatement(*file, binds, QString()),
             QStringLiteral("SELECT * FROM Books_tab\nORDER BY UPPER(BookName), BookID"));
    // This keys statement ends at the IN list; the keyset plan below adds its order on a new line.
    QCOMPARE(plan.keysStatement({QStringLiteral("4"), QStringLiteral("9")}),
             QStringLiteral("SELECT * FROM (\nSELECT * FROM Books_tab\n) AS keys_ WHERE BookID IN (4, 9)"));
}

void TestDatasetPlanner::keysLeftOutAndChosen()
{
    const DatasetPlanner plan = planned(QStringLiteral("SELECT * FROM Books_tab\nORDER BY BookName"));
    // Numbers go in as they are, text is quoted with inner single quotes doubled, and NULL keys
    // are dropped.
    QCOMPARE(plan.excludedKeysCondition({5, QStringLiteral("x'y"), QVariant()}),
             QStringLiteral("BookID NOT IN (5, 'x''y')"));
    // When only NULL keys are given, the result is empty, so no condition is added.
    QCOMPARE(plan.excludedKeysCondition({QVariant()}), QString());
    QCOMPARE(plan.keysStatement({QStringLiteral("4")}),
             QStringLiteral("SELECT * FROM (\nSELECT * FROM Books_tab\n) AS keys_ WHERE BookID IN (4)\n"
                            "ORDER BY BookName, BookID"));
    // The row's key is bound to the ? and the extra condition is ANDed after it.
    QCOMPARE(
        plan.keyRowStatement(QStringLiteral("BookID NOT IN (5)")),
        QStringLiteral(
            "SELECT * FROM (\nSELECT * FROM Books_tab\n) AS row_ WHERE BookID = ? AND BookID NOT IN (5)"));
    // Unlike the other wrappers, this one keeps the statement on one line inside the parentheses.
    QCOMPARE(plan.storedRowStatement(),
             QStringLiteral("SELECT * FROM (SELECT * FROM Books_tab) AS row_ WHERE BookID = ?"));
    // The first order column's NULL rows form one block; its non-NULL rows are found by a range,
    // which for text starts at ''.
    QCOMPARE(plan.firstColumnBlock(true), QStringLiteral("BookName IS NULL"));
    QCOMPARE(plan.firstColumnBlock(false), QStringLiteral("BookName >= ''")); // a range on text
    // Numeric key text is written without quotes.
    QCOMPARE(DatasetPlanner::keyLiteral(QStringLiteral("12")), QStringLiteral("12"));
}

void TestDatasetPlanner::fieldsTakeCatalogueLabelsAndTypes()
{
    FieldCatalogue fields;
    // The label is set before any read and stays across reads; an empty label hides the field.
    fields.setLabel(QStringLiteral("author"), QString()); // stays across reads, hides the field
    const QString sql = QStringLiteral("SELECT BookID, BookName, Author, 1.5 AS Ratio FROM Books_tab");
    // Column names match the catalogue without regard to case, so bookid comes back spelled
    // BookID.
    fields.read({{QStringLiteral("bookid"), QMetaType::Int},
                 {QStringLiteral("BookName"), QMetaType::QString},
                 {QStringLiteral("Author"), QMetaType::QString},
                 {QStringLiteral("Ratio"), QMetaType::Double}},
                sql, QStringLiteral("Books_tab"), QStringLiteral("BookID"));
    QCOMPARE(fields.count(), 4);
    QCOMPARE(fields.at(0).name, QStringLiteral("BookID")); // as the catalogue spells it
    QCOMPARE(fields.at(0).type, ColumnType::Key);
    QVERIFY(!fields.at(0).writable); // the key
    // The label and size for BookName come from the catalogue entry for Books_tab.
    QCOMPARE(fields.at(1).label, QStringLiteral("书刊名称"));
    QVERIFY(fields.at(1).writable);
    QCOMPARE(fields.at(1).size, 100);
    QVERIFY(fields.at(2).hidden);
    // Ratio is a computed column: it takes its own name as its label, is typed Money and cannot be
    // written.
    QCOMPARE(fields.at(3).label, QStringLiteral("Ratio"));
    QCOMPARE(fields.at(3).type, ColumnType::Money);
    QVERIFY(!fields.at(3).writable);
    // Lookups ignore case; a name not found gives -1 from indexOf and comes back unchanged from
    // displayLabel and sqlName.
    QCOMPARE(fields.indexOf(QStringLiteral("BOOKNAME")), 1);
    QCOMPARE(fields.indexOf(QStringLiteral("Nothing")), -1);
    QCOMPARE(fields.displayLabel(QStringLiteral("bookname")), QStringLiteral("书刊名称"));
    QCOMPARE(fields.displayLabel(QStringLiteral("Nothing")), QStringLiteral("Nothing"));
    QCOMPARE(fields.sqlName(QStringLiteral("Nothing")), QStringLiteral("Nothing"));
    QCOMPARE(fields.messageLabel(3), QStringLiteral("Ratio"));
}

void TestDatasetPlanner::joinedColumnsAreNamedByTheirTable()
{
    const QString sql =
        QStringLiteral("SELECT Copies_tab.*, Books_tab.* FROM Copies_tab LEFT JOIN Books_tab ON "
                       "Books_tab.BookID = Copies_tab.BookID");
    // The join yields BookID and RegDate twice, so those columns take their table as a prefix,
    // while names found once stay bare.
    const FieldCatalogue fields = fieldsOf(sql,
                                           {{QStringLiteral("CopyID"), QMetaType::Int},
                                            {QStringLiteral("BookID"), QMetaType::Int},
                                            {QStringLiteral("BookBarCode"), QMetaType::QString},
                                            {QStringLiteral("RegDate"), QMetaType::QString},
                                            {QStringLiteral("BookID"), QMetaType::Int},
                                            {QStringLiteral("BookName"), QMetaType::QString},
                                            {QStringLiteral("RegDate"), QMetaType::QString}},
                                           QStringLiteral("Copies_tab"), QStringLiteral("CopyID"));
    const QStringList expected{QStringLiteral("CopyID"),           QStringLiteral("Copies_tab.BookID"),
                               QStringLiteral("BookBarCode"),      QStringLiteral("Copies_tab.RegDate"),
                               QStringLiteral("Books_tab.BookID"), QStringLiteral("BookName"),
                               QStringLiteral("Books_tab.RegDate")};
    // Only the base table's columns other than its key can be written; every Books_tab column and
    // the key CopyID are read only.
    const QList<bool> writable{false, true, true, true, false, false, false};
    for (int i = 0; i < fields.count(); ++i) {
        QCOMPARE(fields.at(i).sqlName, expected[i]);
        QCOMPARE(fields.at(i).writable, writable[i]);
    }
    // The first of a shared name is the one conditions name.
    QCOMPARE(fields.sqlName(QStringLiteral("RegDate")), QStringLiteral("Copies_tab.RegDate"));
}

void TestDatasetPlanner::valuesConvertBetweenDatabaseAndField_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("raw");
    QTest::addColumn<QVariant>("value");
    // Sex is stored as an int: -1 reads as true, 0 as false, and the text TRUE as true.
    QTest::newRow("true as -1") << "Sex" << QVariant(-1) << QVariant(true);
    QTest::newRow("false as 0") << "Sex" << QVariant(0) << QVariant(false);
    QTest::newRow("true as text") << "Sex" << QVariant(QStringLiteral("TRUE")) << QVariant(true);
    // A stored timestamp gives its date part, slashes and one-digit parts are read too, and an
    // impossible date such as 2024-02-30 gives NULL.
    QTest::newRow("stored date") << "BirthDate" << QVariant(QStringLiteral("2024-03-05 10:00:00"))
                                 << QVariant(QDate(2024, 3, 5));
    QTest::newRow("date with slashes")
        << "BirthDate" << QVariant(QStringLiteral("2024/3/5")) << QVariant(QDate(2024, 3, 5));
    QTest::newRow("no date") << "BirthDate" << QVariant(QStringLiteral("2024-02-30")) << QVariant();
    // Text holding a number in an int column becomes the number.
    QTest::newRow("number as text") << "ReaderCateID" << QVariant(QStringLiteral("12")) << QVariant(12);
    QTest::newRow("null") << "ReaderName" << QVariant() << QVariant();
}

void TestDatasetPlanner::valuesConvertBetweenDatabaseAndField()
{
    QFETCH(QString, column);
    QFETCH(QVariant, raw);
    QFETCH(QVariant, value);
    const FieldCatalogue fields = fieldsOf(QStringLiteral("SELECT * FROM Readers_tab"),
                                           {{QStringLiteral("ReaderID"), QMetaType::Int},
                                            {QStringLiteral("ReaderName"), QMetaType::QString},
                                            {QStringLiteral("ReaderCateID"), QMetaType::Int},
                                            {QStringLiteral("Sex"), QMetaType::Int},
                                            {QStringLiteral("BirthDate"), QMetaType::QString}},
                                           QStringLiteral("Readers_tab"), QStringLiteral("ReaderID"));
    const int i = fields.indexOf(column);
    // Null-ness is compared first, and the values only when a value is expected, so a NULL result
    // is checked without comparing values.
    const QVariant converted = fields.fromDatabase(i, raw);
    QCOMPARE(converted.isNull(), value.isNull());
    if (!value.isNull())
        QCOMPARE(converted, value);
    // A row read packed gives the same value, and an edit starts from it.
    DatasetRow row{PackedRow::pack({1, QVariant(), QVariant(), QVariant(), QVariant()}), {}, RowChange::None};
    QVector<QVariant> rawRow(5);
    rawRow[i] = raw;
    // The raw row holds the value only in the column under test; the other four stay NULL.
    FieldCatalogue::setRaw(row, rawRow);
    QCOMPARE(fields.cell(row, i).isNull(), value.isNull());
    // Starting an edit fills values with all five fields, converted the same way as the cell read
    // above.
    fields.beginChange(row);
    QCOMPARE(row.values.size(), 5);
    QCOMPARE(row.values[i].isNull(), value.isNull());
    // Written back in the stored form: flags as 0/1, text never NULL when empty.
    const auto file = SqlDialect::create(DbKind::File);
    // Under the File dialect, true is written back as 1 and false as 0.
    if (column == QLatin1String("Sex") && !value.isNull())
        QCOMPARE(fields.toDatabase(i, value, *file), QVariant(value.toBool() ? 1 : 0));
    if (column == QLatin1String("ReaderName")) {
        // An empty string is written back as a non-NULL empty value.
        const QVariant empty = fields.toDatabase(i, QString(QLatin1String("")), *file);
        QVERIFY(!empty.isNull());
        QCOMPARE(empty.toString(), QString());
    }
}

// The tests run without a GUI application, and the moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestDatasetPlanner)
#include "tst_datasetplanner.moc"
