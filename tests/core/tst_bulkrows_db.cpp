/*
 * Compares what BulkRows stores against what plain bound INSERT statements store on the same
 * connection. For each of several catalog tables, it builds 24 rows of awkward values and writes
 * them twice. The first pass goes through BulkRows inside a transaction, the second through one
 * INSERT per row. After each pass the table is read back with test::tableRows and then emptied,
 * and the two readings must match. Further tests check exact round trips of bytes, "\N" text,
 * empty text and NULL. They also check that a refused or abandoned bulk write leaves the table
 * empty.
 */
#include "core/BulkRows.h"
#include "core/DatabaseError.h"
#include "schema/ColumnCatalog.h"
#include "tests/admin/migrate/MigrationFixture.h"
#include "tests/support/TestDatabase.h"

#include <QtTest>

using namespace dedizo;

namespace {

// Values a plain text format could confuse: separators, escapes, the
// null mark written as text, empty text beside NULL, Chinese.
const QStringList kTexts{QStringLiteral("a\tb"),
                         QStringLiteral("第一行\n第二行\r\n"),
                         QStringLiteral("C:\\书目\\N"),
                         QStringLiteral("\\N"),
                         QString(""),
                         QStringLiteral("《三体》O'Neil \"引号\" 100%"),
                         QStringLiteral(" 前后空格 "),
                         QStringLiteral("\\\\x41\\t")};

// Even rows give 4096 bytes in the range 1..255, since 1 + x % 255 is never 0; row 0 starts 1, 8,
// 15. Odd rows give 512 bytes running 0..255 twice, so every byte value, 0 and separator bytes
// included, must survive both paths.
QByteArray pictureOf(int row)
{
    QByteArray bytes;
    if (row % 2 == 0) {
        for (int i = 0; i < 4096; ++i)
            bytes.append(char(1 + (i * 7 + row) % 255)); // every byte but 0
    } else {
        for (int i = 0; i < 512; ++i)
            bytes.append(char(i % 256)); // with 0 and the separators' bytes
    }
    return bytes;
}

// Row `row` of table `t`: every column filled by the row's kind of tricky
// value, the key large for the last rows, NULL in every other optional column.
QVariantList trickyRow(const SqlDialect& d, const TableDef& t, int row, int rows)
{
    QVariantList values;
    for (int i = 0; i < t.columns.size(); ++i) {
        const ColumnDef& c = t.columns.at(i);
        // NULL falls where (row + i) % 5 == 4, and never in a NOT NULL or key column. For example,
        // row 0 gets NULL in column 4 and row 1 in column 3, so each optional column sees NULL in
        // some rows and values in others.
        const bool null = !c.notNull && c.type != ColumnType::Key && (row + i) % 5 == 4;
        if (null) {
            // A NULL for a Blob column is a null QVariant of type QByteArray rather than an
            // untyped QVariant, so both writers get the same typed NULL.
            values << (c.type == ColumnType::Blob ? QVariant(QMetaType(QMetaType::QByteArray)) : QVariant());
            continue;
        }
        switch (c.type) {
        case ColumnType::Key:
            // With rows = 24, rows 0..21 get keys 1..22, row 22 gets 2147483646 and row 23 gets
            // 2147483647. The keys stay unique and reach the top of the 32-bit range.
            values << qint64(row >= rows - 2 ? 2147483647 - (rows - 1 - row) : row + 1);
            break;
        case ColumnType::Int:
            values << qint64(row % 2 ? -1 : 2147483647);
            break;
        case ColumnType::Small:
            values << qint64(row % 3);
            break;
        case ColumnType::Bool:
            values << qint64(row % 2);
            break;
        case ColumnType::DateTime:
            values << d.dateValue(row % 2 ? QDate(1900, 1, 1) : QDate(2024, 2, 29));
            break;
        case ColumnType::Money:
            values << (row % 2 ? QStringLiteral("-0.0001") : QStringLiteral("99999.1234"));
            break;
        case ColumnType::Blob:
            values << pictureOf(row);
            break;
        case ColumnType::Text:
        case ColumnType::Memo:
            // Texts rotate with row and column index, so each column meets several of kTexts. Each
            // text is cut to the column's size, or to 1000 characters when the column has no size.
            values << kTexts.at((row + i) % kTexts.size()).left(c.size > 0 ? c.size : 1000);
            break;
        }
    }
    return values;
}

QStringList columnsOf(const TableDef& t)
{
    QStringList out;
    for (const ColumnDef& c : t.columns)
        out << c.name;
    return out;
}

} // namespace

// Writing many rows at once (the migration's writer): what COPY or the
// stepped INSERT stores equals what the connection's ordinary bound INSERT
// stores, on both kinds.
class TestBulkRowsDb : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDatabase> m_db;
    Connection& c() { return m_db->connection(); }

    QStringList writtenByBulk(const TableDef& t, const QList<QVariantList>& rows)
    {
        // All adds and the finish run in one transaction. The rows are read after it ends, and the
        // DELETE then empties the table, so the INSERT path starts from the same empty state.
        inTransaction(c(), [&] {
            const auto bulk = BulkRows::open(c(), t.name, columnsOf(t));
            for (const QVariantList& row : rows)
                bulk->add(row);
            bulk->finish();
        });
        const QStringList out = test::tableRows(c(), t);
        c().execute(QStringLiteral("DELETE FROM ") + t.name);
        return out;
    }
    QStringList writtenByInsert(const TableDef& t, const QList<QVariantList>& rows)
    {
        QStringList names, marks;
        for (const ColumnDef& col : t.columns) {
            names << c().dialect().quoteName(col.name);
            marks << QStringLiteral("?");
        }
        // One positional ? per column, in catalog order, which is the same order columnsOf hands
        // to BulkRows, so the same QVariantList fits both writers.
        const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                .arg(t.name, names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
        inTransaction(c(), [&] {
            for (const QVariantList& row : rows)
                c().execute(sql, row);
        });
        const QStringList out = test::tableRows(c(), t);
        c().execute(QStringLiteral("DELETE FROM ") + t.name);
        return out;
    }

private slots:
    // Each test function gets a new TestDatabase, and cleanup releases it.
    void init() { m_db = std::make_unique<test::TestDatabase>(); }
    void cleanup() { m_db.reset(); }

    void rowsEqualTheInsertPath_data()
    {
        QTest::addColumn<QString>("table");
        for (const char* t : {"Readers_tab", "Books_tab", "Pictures_tab", "UserLog_tab", "Bylaw_tab"})
            QTest::newRow(t) << QString::fromLatin1(t);
    }
    void rowsEqualTheInsertPath()
    {
        QFETCH(QString, table);
        const TableDef* t = ColumnCatalog::table(table);
        QVERIFY(t);
        // The table is emptied first so leftover rows cannot enter either reading.
        c().execute(QStringLiteral("DELETE FROM ") + table);
        QList<QVariantList> rows;
        const int count = 24;
        for (int row = 0; row < count; ++row)
            rows << trickyRow(c().dialect(), *t, row, count);
        const QStringList bulk = writtenByBulk(*t, rows);
        const QStringList insert = writtenByInsert(*t, rows);
        QCOMPARE(bulk.size(), count);
        // The size check comes first so that an empty bulk result cannot pass by matching an
        // equally empty INSERT result.
        QCOMPARE(bulk, insert);
    }

    // Pictures come back byte for byte, the text "\N" and empty text stay
    // text, NULL stays NULL.
    void valuesComeBackExactly()
    {
        const TableDef* t = ColumnCatalog::table(QStringLiteral("Pictures_tab"));
        c().execute(QStringLiteral("DELETE FROM ") + t->name);
        inTransaction(c(), [&] {
            const auto bulk = BulkRows::open(c(), t->name, columnsOf(*t));
            bulk->add({qint64(1), QStringLiteral("\\N"), qint64(1), pictureOf(0)});
            bulk->add({qint64(2), QString(""), qint64(2), pictureOf(1)});
            // The third row carries the largest 32-bit key, untyped NULLs for the text and number
            // columns, and a QByteArray-typed NULL for the picture.
            bulk->add(
                {qint64(2147483647), QVariant(), QVariant(), QVariant(QMetaType(QMetaType::QByteArray))});
            bulk->finish();
        });
        QSqlQuery q =
            c().select(QStringLiteral("SELECT PictureID, PictureCate, JoinID, PicContent FROM Pictures_tab "
                                      "ORDER BY PictureID"));
        QVERIFY(q.next());
        QCOMPARE(q.value(1).toString(), QStringLiteral("\\N"));
        QCOMPARE(q.value(3).toByteArray(), pictureOf(0));
        QVERIFY(q.next());
        // isNull is checked first because a NULL would also convert to an empty QString.
        QVERIFY(!q.value(1).isNull());
        QCOMPARE(q.value(1).toString(), QString());
        QCOMPARE(q.value(3).toByteArray(), pictureOf(1));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toLongLong(), 2147483647LL);
        QVERIFY(q.value(1).isNull());
        QVERIFY(q.value(2).isNull());
        QVERIFY(q.value(3).isNull());
        QVERIFY(!q.next());
    }

    // A refused row names its field; the writer left unfinished by a failure
    // is undone with its transaction and the connection works on.
    void refusedRowNamesTheFieldAndRollsBack()
    {
        const TableDef* t = ColumnCatalog::table(QStringLiteral("Readers_tab"));
        c().execute(QStringLiteral("DELETE FROM ") + t->name);
        QList<QVariantList> rows;
        for (int row = 0; row < 3; ++row)
            rows << trickyRow(c().dialect(), *t, row, 3);
        // The second row's ReaderName becomes 21 copies of one character, a value the bulk write
        // is expected to refuse with a DatabaseError.
        rows[1][columnsOf(*t).indexOf(QStringLiteral("ReaderName"))] = QStringLiteral("名").repeated(21);
        QString message;
        try {
            inTransaction(c(), [&] {
                const auto bulk = BulkRows::open(c(), t->name, columnsOf(*t));
                for (const QVariantList& row : std::as_const(rows))
                    bulk->add(row);
                bulk->finish();
            });
        } catch (const DatabaseError& e) {
            message = e.message();
        }
        QVERIFY2(message.contains(QStringLiteral("读者姓名")), qPrintable(message));
        // The count of 0 shows that row 0, which was itself acceptable, was undone along with the
        // refused row.
        QCOMPARE(c().scalar(QStringLiteral("SELECT COUNT(*) FROM Readers_tab")).toInt(), 0);
        // Abandoned half-way by an error of the caller.
        try {
            inTransaction(c(), [&] {
                const auto bulk = BulkRows::open(c(), t->name, columnsOf(*t));
                bulk->add(rows.at(0));
                // The throw comes after add but before finish, so the writer is destroyed
                // unfinished while inTransaction unwinds. The COUNT query afterwards shows the
                // connection still answers and that the added row is gone.
                throw DatabaseError(QStringLiteral("中断"));
            });
        } catch (const DatabaseError&) {
        }
        QCOMPARE(c().scalar(QStringLiteral("SELECT COUNT(*) FROM Readers_tab")).toInt(), 0);
    }
};

QTEST_GUILESS_MAIN(TestBulkRowsDb)
#include "tst_bulkrows_db.moc"
