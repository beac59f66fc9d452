// Paging of large lists: the order ends with the key, pages are found by seek
// conditions, jumps skip only what lies between, and the rows held stay bounded.
#include "core/DatabaseError.h"
#include "core/Dataset.h"
#include "core/DatasetModel.h"
#include "core/DbUtils.h"
#include "core/DirectRows.h"
#include "core/GridExport.h"
#include "core/PackedRow.h"
#include "core/PageCursor.h"
#include "core/QueryTexts.h"
#include "core/SQLBuilder.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestSession.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QtTest>

using namespace dedizo;

class TestDatasetPaging : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDatabase> m_db;
    std::unique_ptr<test::ScriptedPrompts> m_prompts;
    Connection& c() { return m_db->connection(); }

    // Titles with many ties and NULLs in the sort columns, inserted in a shuffled key order.
    void addBooks(int n)
    {
        const QStringList names = {QStringLiteral("甲"), QStringLiteral("乙"), QString(),
                                   QStringLiteral("a"),  QStringLiteral("B"),  QStringLiteral("丙丙")};
        inTransaction(c(), [&] {
            for (int i = 0; i < n; ++i) {
                const int k = (i * 37) % n + 1;
                const QString name = names[k % names.size()];
                const QString author = k % 4 == 0 ? QString() : QStringLiteral("作者%1").arg(k % 3);
                c().execute(
                    QStringLiteral("INSERT INTO Books_tab (BookID, BookName, Author, BookType, TotalCount) "
                                   "VALUES (?, ?, ?, '图书', ?)"),
                    {k, name.isNull() ? QVariant() : QVariant(name),
                     author.isNull() ? QVariant() : QVariant(author), k % 5});
            }
        });
    }

    static QVector<QVariant> rowAt(const Dataset& ds, int row)
    {
        QVector<QVariant> values;
        for (int col = 0; col < ds.fieldCount(); ++col)
            values << ds.value(row, col);
        return values;
    }

    // A list read in pages of five, at most twenty rows held.
    static void newPagedList(Dataset& ds, const QString& sql)
    {
        ds.setPageSize(5);
        ds.setCacheLimit(20);
        ds.setSql(sql);
        ds.open();
    }

    // Every row of the list read from the end to the start (keyset pages only).
    static QVector<QVector<QVariant>> rowsBackwards(const Dataset& ds)
    {
        QVector<QVector<QVariant>> rows(ds.recordCount());
        for (int row = ds.recordCount() - 1; row >= 0; --row)
            rows[row] = rowAt(ds, row);
        return rows;
    }

    // The keys in the order the database gives for the same ORDER BY with the key last.
    QList<int> rawKeys(const QString& order)
    {
        QList<int> keys;
        QSqlQuery q = c().select(QStringLiteral("SELECT BookID FROM Books_view ORDER BY ") + order +
                                 QStringLiteral(", BookID"));
        while (q.next())
            keys << q.value(0).toInt();
        return keys;
    }

    static int key(const Dataset& ds, int row)
    {
        return ds.value(row, ds.fieldIndex(QStringLiteral("BookID"))).toInt();
    }

    static QString orderSql(const QString& order)
    {
        return QStringLiteral("SELECT * FROM Books_view\nWHERE 1=1\nORDER BY ") + order;
    }

private Q_SLOTS:
    void init() { test::startAdminSession(m_db, m_prompts); }
    void cleanup() { test::endSession(m_db, m_prompts); }

    // Rows read straight from the database client pack to the same bytes as the
    // values Qt Sql returns, for every column type, in both reading modes, and
    // with no rows, one row or several (the first row comes through Qt Sql).
    void directRowsMatchQtSql_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("pgType");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QStringList>("pgValues");
        const QStringList same;
        QTest::newRow("no rows") << "INTEGER"
                                 << "" << QStringList{} << same;
        QTest::newRow("one row") << "INTEGER"
                                 << "" << QStringList{"42"} << same;
        QTest::newRow("integer") << "INTEGER"
                                 << "" << QStringList{"0", "-7", "2147483647", "NULL"} << same;
        QTest::newRow("small integer") << "SMALLINT"
                                       << "" << QStringList{"-32768", "5"} << same;
        QTest::newRow("big integer") << "BIGINT"
                                     << "" << QStringList{"9007199254740993", "-1", "-9223372036854775808"}
                                     << same;
        QTest::newRow("text") << "VARCHAR(40)"
                              << "" << QStringList{"'中文书名（修订版）'", "''", "NULL", "'a''b'", "'x\ny'"}
                              << same;
        // Types without a fixed number on the server: extension types (every text column of the
        // library database is citext there), and others that Qt Sql gives as text or not.
        QTest::newRow("case-blind text")
            << "VARCHAR(40) COLLATE NOCASE"
            << "CITEXT" << QStringList{"NULL", "'中文Ab'", "''", "'a''b'"} << same;
        QTest::newRow("json text") << "TEXT"
                                   << "JSON" << QStringList{"'{\"书\": [1, 2]}'", "NULL", "'\"\"'"} << same;
        QTest::newRow("time of day") << "VARCHAR(8)"
                                     << "TIME" << QStringList{"'13:45:07'", "NULL", "'00:00:00'"} << same;
        QTest::newRow("case-blind text, line break")
            << "VARCHAR(40) COLLATE NOCASE"
            << "CITEXT" << QStringList{"'中文书名（修订版）'", "''", "NULL", "'a''b'", "'Ab\ny'"} << same;
        QTest::newRow("long text") << "TEXT"
                                   << "" << QStringList{"'" + QString(300, QChar(0x4e66)) + "'"} << same;
        QTest::newRow("fixed text") << "CHAR(6)"
                                    << "" << QStringList{"'ab'", "''"} << same;
        QTest::newRow("double") << "DOUBLE PRECISION"
                                << "" << QStringList{"10.5", "-0.125", "1e300", "0.1", "NULL"} << same;
        QTest::newRow("numeric") << "NUMERIC(12,2)"
                                 << "" << QStringList{"12.34", "0", "-99999.99"} << same;
        QTest::newRow("boolean") << "BOOLEAN"
                                 << "" << QStringList{"TRUE", "FALSE", "NULL"} << same;
        QTest::newRow("date") << "DATE"
                              << "" << QStringList{"'2024-02-29'", "'1899-12-30'", "'0099-01-01'", "NULL"}
                              << QStringList{"'2024-02-29'", "'1899-12-30'", "'0099-01-01'", "'infinity'",
                                             "NULL"};
        QTest::newRow("timestamp") << "TIMESTAMP"
                                   << "" << QStringList{"'2024-02-29 13:45:07'", "NULL"} << same;
        QTest::newRow("bytes") << "BLOB"
                               << "BYTEA" << QStringList{"X'00FF10'", "X''"}
                               << QStringList{"'\\x00ff10'", "''"};
    }
    void directRowsMatchQtSql()
    {
        QFETCH(QString, type);
        QFETCH(QString, pgType);
        QFETCH(QStringList, values);
        QFETCH(QStringList, pgValues);
        const bool pg = !c().isFileDatabase();
        if (pg && !pgType.isEmpty())
            type = pgType;
        if (pg && !pgValues.isEmpty())
            values = pgValues;
        c().execute(QStringLiteral("CREATE TABLE Direct_tab (ID INTEGER PRIMARY KEY, V %1, Name VARCHAR(10))")
                        .arg(type));
        for (int i = 0; i < values.size(); ++i)
            c().execute(
                QStringLiteral("INSERT INTO Direct_tab VALUES (%1, %2, 'n%1')").arg(i).arg(values[i]));
        const QString sql = QStringLiteral("SELECT V, ID, Name FROM Direct_tab ORDER BY ID");
        QList<QByteArray> expected;
        QSqlQuery q = c().select(sql);
        while (q.next())
            expected << PackedRow::pack({q.value(0), q.value(1), q.value(2)});
        QCOMPARE(expected.size(), values.size());
        for (const bool forwardOnly : {true, false}) {
            QList<QByteArray> read;
            QSqlQuery direct = c().select(sql, QVariantList{}, forwardOnly);
            DirectRows::read(direct, 3, [&](QByteArray&& packed) {
                read << packed;
                return true;
            });
            QCOMPARE(read.size(), expected.size());
            for (int i = 0; i < read.size(); ++i) {
                if (read[i] != expected[i])
                    QFAIL(qPrintable(
                        QStringLiteral("row %1 (%2), forward only %3: %4 read directly, %5 by Qt Sql")
                            .arg(i)
                            .arg(values[i])
                            .arg(forwardOnly)
                            .arg(QString::fromLatin1(read[i].toHex()),
                                 QString::fromLatin1(expected[i].toHex()))));
            }
            QVERIFY(!direct.isActive());
        }
        // A reader that stops early gets no more rows.
        int calls = 0;
        QSqlQuery stopped = c().select(sql);
        DirectRows::read(stopped, 3, [&](QByteArray&&) { return ++calls < 2; });
        QCOMPARE(calls, std::min<int>(2, int(values.size())));
    }

    void orders_data()
    {
        QTest::addColumn<QString>("order");
        QTest::newRow("key") << QStringLiteral("BookID");
        QTest::newRow("ties and nulls") << QStringLiteral("BookName");
        QTest::newRow("descending") << QStringLiteral("BookName DESC");
        QTest::newRow("two columns, second descending") << QStringLiteral("Author, BookName DESC");
        QTest::newRow("number descending, nulls in the next") << QStringLiteral("TotalCount DESC, Author");
    }

    // Reading every page in turn gives every key exactly once, in the database's order.
    void orders()
    {
        QFETCH(QString, order);
        addBooks(150);
        const QList<int> expected = rawKeys(order);
        Dataset ds;
        ds.setPageSize(7);
        ds.setCacheLimit(20);
        ds.setSql(orderSql(order));
        QStringList statements;
        c().setStatementObserver([&](const QString& sql) { statements << sql; });
        ds.open();
        QVERIFY(ds.isKeysetPaged());
        QList<int> seen;
        for (int row = 0; row < ds.recordCount(); ++row) {
            seen << key(ds, row);
            QVERIFY(ds.fetchedCount() <= 20 + 7);
        }
        c().setStatementObserver({});
        QCOMPARE(seen, expected);
        // Reading on never skips rows again: no page statement has a non-zero OFFSET.
        static const QRegularExpression offset(QStringLiteral("OFFSET [1-9]"));
        for (const QString& s : std::as_const(statements))
            QVERIFY2(!s.contains(offset), qPrintable(s));

        // Backwards from the end, and jumps to any row, agree with the same order.
        Dataset back;
        back.setPageSize(7);
        back.setCacheLimit(20);
        back.setSql(orderSql(order));
        back.open();
        for (int row = back.recordCount() - 1; row >= 0; --row)
            QCOMPARE(key(back, row), expected[row]);
        for (int row : {75, 149, 0, 74, 100, 3, 140})
            QCOMPARE(key(back, row), expected[row]);
    }

    void walkOnFromOneCursor_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("order");
        for (const QString& condition : {QStringLiteral("1=1"), QStringLiteral("TotalCount < 4")})
            for (const QString& order :
                 {QStringLiteral("BookID"), QStringLiteral("BookName"), QStringLiteral("BookName DESC")})
                QTest::newRow(qPrintable(condition + QStringLiteral(", ") + order)) << condition << order;
    }

    // Reading on past a few pages in order, the rest of the list comes from
    // one select streamed on a server: exactly the rows (every column) that
    // keyset pages give read backwards from the end, also when the walk jumps
    // to the end and back on the way.
    void walkOnFromOneCursor()
    {
        QFETCH(QString, condition);
        QFETCH(QString, order);
        addBooks(150);
        const QString sql =
            QStringLiteral("SELECT * FROM Books_view\nWHERE %1\nORDER BY %2").arg(condition, order);
        Dataset back;
        newPagedList(back, sql);
        const int count = back.recordCount();
        QVERIFY(count > 60);
        const QVector<QVector<QVariant>> expected = rowsBackwards(back);

        Dataset forward;
        newPagedList(forward, sql);
        QStringList statements;
        QStringList read;
        c().setStatementObserver([&](const QString& s) { statements << s; });
        PageCursor::setStatementObserver([&](const QString& s) { read << s; });
        for (int row = 0; row < count; ++row)
            QVERIFY2(rowAt(forward, row) == expected[row], qPrintable(QString::number(row)));
        c().setStatementObserver({});
        PageCursor::setStatementObserver({});
        // Pages after the first few come from one select (a server kind, on a
        // reading connection of the list's own): the list's connection reads
        // only those first pages.
        const bool server = !c().isFileDatabase();
        QCOMPARE(read.filter(QStringLiteral("Books_view")).size(), server ? 1 : 0);
        if (server)
            QVERIFY2(statements.size() <= 4, qPrintable(statements.join(QStringLiteral("\n"))));

        Dataset jumping;
        newPagedList(jumping, sql);
        for (int row = 0; row < 40; ++row)
            QCOMPARE(rowAt(jumping, row), expected[row]);
        QCOMPARE(rowAt(jumping, count - 3), expected[count - 3]); // Ctrl+End on the way
        for (int row = 40; row < count; ++row)
            QVERIFY2(rowAt(jumping, row) == expected[row], qPrintable(QString::number(row)));

        // A walk that stops early: the list reads on from its connections as before.
        Dataset stopped;
        newPagedList(stopped, sql);
        int walked = 0;
        stopped.forEachRow([&walked](const QVector<QVariant>&) { return ++walked < 3; });
        QCOMPARE(walked, 3);
        for (int row = 0; row < count; ++row)
            QVERIFY2(rowAt(stopped, row) == expected[row], qPrintable(QString::number(row)));
    }

    void walkOnAfterAWrite_data() { walkOnFromOneCursor_data(); }

    // A write made here while a walk reads on from one select: the rows read
    // after it are those of the list as it is now (as keyset pages read them),
    // whether written through the list's connection or through the list.
    void walkOnAfterAWrite()
    {
        QFETCH(QString, condition);
        QFETCH(QString, order);
        addBooks(150);
        const QString sql =
            QStringLiteral("SELECT * FROM Books_view\nWHERE %1\nORDER BY %2").arg(condition, order);
        for (const bool throughTheList : {false, true}) {
            Dataset forward;
            forward.setUpdateTable(QStringLiteral("Books_tab"), QStringLiteral("BookID"));
            newPagedList(forward, sql);
            const int count = forward.recordCount();
            QVERIFY(count > 60);
            QList<int> keys;
            for (int row = 0; row < 40; ++row)
                keys << rowAt(forward, row).at(forward.fieldIndex(QStringLiteral("BookID"))).toInt();
            // One row not yet read is deleted, another one's author changed.
            const int author = forward.fieldIndex(QStringLiteral("Author"));
            QSqlQuery later = c().select(sql + QStringLiteral(", BookID"));
            QList<int> after;
            while (later.next())
                after << later.value(QStringLiteral("BookID")).toInt();
            QCOMPARE(after.mid(0, 40), keys);
            const QString mark = throughTheList ? QStringLiteral("改于列表") : QStringLiteral("改于连接");
            if (throughTheList) {
                // The current row's author, written through the list itself.
                QVERIFY(forward.setCurrentRow(39));
                forward.edit();
                forward.setValue(QStringLiteral("Author"), mark);
                forward.post();
            } else {
                c().execute(QStringLiteral("UPDATE Books_tab SET Author = '%1' WHERE BookID = %2")
                                .arg(mark)
                                .arg(after[50]));
            }
            c().execute(QStringLiteral("DELETE FROM Books_tab WHERE BookID = %1").arg(after[60]));

            Dataset fresh;
            newPagedList(fresh, sql);
            QCOMPARE(fresh.recordCount(), count - 1);
            const QVector<QVector<QVariant>> expected = rowsBackwards(fresh);
            for (int row = 40; row < forward.recordCount(); ++row)
                QVERIFY2(rowAt(forward, row) == expected[row], qPrintable(QString::number(row)));
            QCOMPARE(forward.recordCount(), count - 1);
            QCOMPARE(expected[throughTheList ? 39 : 50].at(author).toString(), mark);
            c().execute(QStringLiteral("DELETE FROM Books_tab"));
            addBooks(150);
        }
    }

    // A reading connection the server ends (a restart, an administrator): the
    // list reads on from its own connection, and so does a walk over it.
    void walkOnAfterTheReadingConnectionEnds()
    {
        addBooks(150);
        const QString sql = QStringLiteral("SELECT * FROM Books_view\nWHERE 1=1\nORDER BY BookName DESC");
        Dataset back;
        newPagedList(back, sql);
        const QVector<QVector<QVariant>> expected = rowsBackwards(back);
        Dataset forward;
        newPagedList(forward, sql);
        for (int row = 0; row < 40; ++row)
            QCOMPARE(rowAt(forward, row), expected[row]);
        if (!c().isFileDatabase()) {
            // Every other session on this database: the list's reading connection.
            const QString others = QStringLiteral("FROM pg_stat_activity WHERE datname = current_database() "
                                                  "AND pid <> pg_backend_pid()");
            QVERIFY(c().scalar(QStringLiteral("SELECT COUNT(pg_terminate_backend(pid)) ") + others).toInt() >=
                    1);
            for (int i = 0; i < 100 && c().scalar(QStringLiteral("SELECT COUNT(*) ") + others).toInt() > 0;
                 ++i)
                QTest::qWait(20);
        }
        for (int row = 40; row < forward.recordCount(); ++row)
            QVERIFY2(rowAt(forward, row) == expected[row], qPrintable(QString::number(row)));
        QCOMPARE(forward.recordCount(), int(expected.size()));
        // Again from the start: a new stream, then a walk over the whole list.
        Dataset again;
        newPagedList(again, sql);
        for (int row = 0; row < again.recordCount(); ++row)
            QVERIFY2(rowAt(again, row) == expected[row], qPrintable(QString::number(row)));
        if (!c().isFileDatabase())
            c().scalar(QStringLiteral("SELECT COUNT(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE "
                                      "datname = current_database() AND pid <> pg_backend_pid()"));
        QVector<QVector<QVariant>> walked;
        again.forEachRow([&walked](const QVector<QVariant>& values) {
            walked << values;
            return true;
        });
        QCOMPARE(walked.size(), expected.size());
        for (int row = 0; row < walked.size(); ++row)
            QVERIFY2(walked[row] == expected[row], qPrintable(QString::number(row)));
    }

    // A long list scrolled a few pages and left there: its stream ends by
    // itself, so no select stays running on the server holding its rows (and
    // the locks a restore or an upgrade from another workstation waits for);
    // reading on later gives the right rows.
    void aListLeftHalfReadEndsItsStream()
    {
        addBooks(60);
        // Enough long rows that the server cannot send them all at once.
        c().execute(
            QStringLiteral("UPDATE Books_tab SET ContentIntro = '%1'").arg(QString(2000, QChar(0x4e66))));
        inTransaction(c(), [&] {
            for (int copy = 1; copy <= 40; ++copy)
                c().execute(
                    QStringLiteral("INSERT INTO Books_tab (BookID, BookName, Author, BookType, "
                                   "TotalCount, ContentIntro) SELECT BookID + %1, BookName, Author, "
                                   "BookType, TotalCount, ContentIntro FROM Books_tab WHERE BookID <= 60")
                        .arg(copy * 1000));
        });
        const QString sql = QStringLiteral("SELECT * FROM Books_view\nWHERE 1=1\nORDER BY BookID");
        const QString streams =
            QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() AND "
                           "pid <> pg_backend_pid() AND state = 'active' AND query LIKE '%Books_view%'");
        PageCursor::setStreamLife(300);
        Dataset left;
        newPagedList(left, sql);
        QList<int> keys;
        for (int row = 0; row < 40; ++row)
            keys << key(left, row);
        const bool server = !c().isFileDatabase();
        if (server)
            QCOMPARE(c().scalar(streams).toInt(), 1); // the rest is being streamed
        QTest::qWait(600);
        if (server)
            QTRY_COMPARE(c().scalar(streams).toInt(), 0);
        PageCursor::setStreamLife(30000);
        for (int row = 40; row < left.recordCount(); ++row)
            keys << key(left, row);
        QCOMPARE(keys.size(), 60 * 41);
        QCOMPARE(keys, rawKeys(QStringLiteral("BookID")));
    }

    // Ctrl+End reads the last page with one statement that skips nothing.
    void jumpToTheEndReadsOnePage()
    {
        addBooks(150);
        Dataset ds;
        ds.setPageSize(10);
        ds.setSql(orderSql(QStringLiteral("BookName DESC")));
        ds.open();
        QStringList statements;
        c().setStatementObserver([&](const QString& sql) { statements << sql; });
        QVERIFY(ds.setCurrentRow(ds.recordCount() - 1));
        c().setStatementObserver({});
        QCOMPARE(statements.size(), 1);
        QVERIFY2(!statements.first().contains(QRegularExpression(QStringLiteral("OFFSET [1-9]"))),
                 qPrintable(statements.first()));
        QCOMPARE(ds.currentKey().toInt(), rawKeys(QStringLiteral("BookName DESC")).last());
        QCOMPARE(ds.fetchedCount(), 20);
    }

    // Rows written by others between two pages neither shift nor repeat the pages.
    void writeBetweenPages()
    {
        addBooks(100);
        const QString order = QStringLiteral("BookName, Author DESC");
        const QList<int> before = rawKeys(order);
        Dataset ds;
        ds.setPageSize(9);
        ds.setCacheLimit(18);
        ds.setSql(orderSql(order));
        ds.open();
        QList<int> seen;
        int row = 0;
        for (; row < 30; ++row)
            seen << key(ds, row);
        // Another workstation adds titles before and after the place reached,
        // deletes one not yet read and renames one already read.
        c().execute(QStringLiteral(
            "INSERT INTO Books_tab (BookID, BookName, Author, BookType) VALUES "
            "(1001, NULL, NULL, '图书'), (1002, '丙丙', 'z', '图书'), (1003, '乙', NULL, '图书')"));
        const int deleted = before[60];
        c().execute(QStringLiteral("DELETE FROM Books_tab WHERE BookID = %1").arg(deleted));
        c().execute(QStringLiteral("UPDATE Books_tab SET BookName = '乙' WHERE BookID = %1").arg(before[5]));
        for (; row < ds.recordCount(); ++row)
            seen << key(ds, row);
        const int renamed = before[5];
        QVERIFY(seen.count(renamed) >= 1); // met again further on when it now sorts there
        for (int k : before) {
            if (k != deleted && k != renamed)
                QVERIFY2(seen.count(k) == 1,
                         qPrintable(QStringLiteral("key %1 seen %2 times").arg(k).arg(seen.count(k))));
        }
        QCOMPARE(seen.count(deleted), 0);
        for (int k : {1001, 1002, 1003})
            QVERIFY(seen.count(k) <= 1);
        QCOMPARE(seen.count(1002), 1); // sorts after the rows read: it is met on the way
        QCOMPARE(ds.recordCount(), int(seen.size()));
    }

    // Ties broken by the key: a PostgreSQL plan may return equal rows in any
    // order, so the key must end every paged statement.
    void everyPageStatementEndsWithTheKey()
    {
        addBooks(40);
        Dataset ds;
        ds.setPageSize(5);
        ds.setSql(QStringLiteral("SELECT * FROM Books_view\nWHERE 1=1"));
        QStringList statements;
        c().setStatementObserver([&](const QString& sql) { statements << sql; });
        ds.open();
        for (int row = 0; row < ds.recordCount(); ++row)
            key(ds, row);
        c().setStatementObserver({});
        int pages = 0;
        for (const QString& s : std::as_const(statements)) {
            if (!s.contains(QStringLiteral("LIMIT")) || s.contains(QStringLiteral("LIMIT 0")))
                continue;
            ++pages;
            QVERIFY2(s.contains(QRegularExpression(QStringLiteral("ORDER BY BookID\\b"))), qPrintable(s));
        }
        QVERIFY(pages >= 2); // pages grow as reading goes on, so fewer than 40 / 5
    }

    // A list whose order names no result column still pages by position, with the key last.
    void positionalFallback()
    {
        addBooks(30);
        Dataset ds;
        ds.setPageSize(4);
        ds.setSql(
            QStringLiteral("SELECT BookID, BookName FROM Books_tab\nWHERE 1=1\nORDER BY TotalCount DESC"));
        ds.open();
        QVERIFY(!ds.isKeysetPaged());
        QList<int> seen;
        for (int row = 0; row < ds.recordCount(); ++row)
            seen << key(ds, row);
        QCOMPARE(seen, rawKeys(QStringLiteral("TotalCount DESC")));
    }

    // Every copy names an existing title: the database refuses a copy of a
    // missing title, a copy without a title and deleting a title that has copies.
    void copiesMustNameATitle_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("copy of a missing title")
            << QStringLiteral("INSERT INTO Copies_tab (BookID, BookBarCode) VALUES (999, 'X1')");
        QTest::newRow("copy without a title")
            << QStringLiteral("INSERT INTO Copies_tab (BookID, BookBarCode) VALUES (NULL, 'X2')");
        QTest::newRow("copy moved to a missing title")
            << QStringLiteral("UPDATE Copies_tab SET BookID = 999 WHERE BookBarCode = 'C1'");
        QTest::newRow("title deleted under its copies")
            << QStringLiteral("DELETE FROM Books_tab WHERE BookID = 1");
    }

    void copiesMustNameATitle()
    {
        QFETCH(QString, sql);
        c().execute(QStringLiteral("INSERT INTO Books_tab (BookID, BookName) VALUES (1, 'T')"));
        c().execute(QStringLiteral("INSERT INTO Copies_tab (BookID, BookBarCode) VALUES (1, 'C1')"));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, c().execute(sql));
        QCOMPARE(c().scalar(QStringLiteral("SELECT COUNT(*) FROM Copies_tab c JOIN Books_tab b ON "
                                           "c.BookID = b.BookID WHERE BookBarCode = 'C1'"))
                     .toInt(),
                 1);
        QCOMPARE(c().scalar(QStringLiteral("SELECT COUNT(*) FROM Copies_tab")).toInt(), 1);
    }

    void copiesListByTitle_data()
    {
        QTest::addColumn<bool>("oldDatabase");
        QTest::addColumn<QString>("order");
        for (const bool old : {false, true})
            for (const QString& order : {QStringLiteral("BookName"), QStringLiteral("BookName DESC")})
                QTest::newRow(qPrintable((old ? QStringLiteral("without the title key, ")
                                              : QStringLiteral("with the title key, ")) +
                                         order))
                    << old << order;
    }

    // The copies list sorted by title, read page by page in both directions and
    // by jumps to either end, gives every copy the outer join gives, in the
    // database's order: the copies of untitled books are where NULL sorts, and
    // on a database made before copies had to name a title (no foreign key),
    // copies of missing titles too. Where the key guarantees a title, the
    // untitled block is read through the inner join (by the titles' index).
    void copiesListByTitle()
    {
        QFETCH(bool, oldDatabase);
        QFETCH(QString, order);
        addBooks(60);
        c().execute(QStringLiteral("INSERT INTO Copies_tab (BookID, BookBarCode) SELECT BookID, "
                                   "'B' || CAST(BookID AS VARCHAR(10)) FROM Books_tab"));
        c().execute(QStringLiteral("INSERT INTO Copies_tab (BookID, BookBarCode) SELECT BookID, "
                                   "'D' || CAST(BookID AS VARCHAR(10)) FROM Books_tab WHERE BookID % 3 = 0"));
        if (oldDatabase) {
            if (c().isFileDatabase()) {
                c().execute(QStringLiteral("PRAGMA foreign_keys=OFF"));
            } else {
                c().execute(QStringLiteral("ALTER TABLE Copies_tab DROP CONSTRAINT FK_Copies_tab_BookID"));
                c().execute(QStringLiteral("ALTER TABLE Copies_tab ALTER COLUMN BookID DROP NOT NULL"));
                c().execute(
                    QStringLiteral("INSERT INTO Copies_tab (BookID, BookBarCode) VALUES (NULL, 'N1')"));
            }
            c().execute(QStringLiteral("INSERT INTO Copies_tab (BookID, BookBarCode) VALUES (999, 'O1'), "
                                       "(998, 'O2')"));
            c().readSchemaGuarantees();
        }
        QCOMPARE(c().dialect().readingForm(CopiesSelect()).contains(QStringLiteral(" INNER JOIN ")),
                 !oldDatabase && !c().isFileDatabase());

        QStringList lines = CopiesSelect().split(QLatin1Char('\n'));
        SQLBuilder::OrderBy(lines, QString());
        QList<int> expected;
        QSqlQuery q = c().select(QStringLiteral("SELECT CopyID FROM (") + lines.join(QLatin1Char('\n')) +
                                 QStringLiteral(") AS t ORDER BY ") + order + QStringLiteral(", CopyID"));
        while (q.next())
            expected << q.value(0).toInt();
        q.finish();
        QCOMPARE(expected.size(),
                 c().scalar(QStringLiteral("SELECT COUNT(*) FROM Copies_tab")).toInt()); // every copy
        SQLBuilder::OrderBy(lines, order);
        const QString sql = lines.join(QLatin1Char('\n'));
        const auto copyKey = [](const Dataset& ds, int row) {
            return ds.value(row, ds.fieldIndex(QStringLiteral("CopyID"))).toInt();
        };

        Dataset forward;
        forward.setPageSize(6);
        forward.setCacheLimit(12);
        forward.setSql(sql);
        forward.open();
        QVERIFY(forward.isKeysetPaged());
        QList<int> seen;
        for (int row = 0; row < forward.recordCount(); ++row)
            seen << copyKey(forward, row);
        QCOMPARE(seen, expected);

        Dataset back;
        back.setPageSize(6);
        back.setCacheLimit(12);
        back.setSql(sql);
        back.open();
        QStringList statements;
        c().setStatementObserver([&](const QString& s) { statements << s; });
        QVERIFY(back.setCurrentRow(back.recordCount() - 1)); // Ctrl+End
        c().setStatementObserver({});
        QCOMPARE(back.currentKey().toInt(), expected.last());
        const bool nullBlockRead = std::any_of(statements.begin(), statements.end(), [](const QString& s) {
            return s.contains(QStringLiteral("BookName IS NULL"));
        });
        for (const QString& s : std::as_const(statements))
            if (s.contains(QStringLiteral("BookName IS NULL")))
                QVERIFY2(s.contains(QStringLiteral(" INNER JOIN ")) ==
                             (!oldDatabase && !c().isFileDatabase()),
                         qPrintable(s));
        // Ctrl+End reads the untitled block only when it is at the end.
        QCOMPARE(nullBlockRead, c().dialect().nullsSortLow() == order.endsWith(QStringLiteral("DESC")));
        for (int row = back.recordCount() - 1; row >= 0; --row)
            QCOMPARE(copyKey(back, row), expected[row]);
        for (int row : {40, int(expected.size()) - 1, 0, 17, int(expected.size()) - 3})
            QCOMPARE(copyKey(back, row), expected[row]);
    }

    // Locating a key (refresh, "刷新" with locate) counts the rows before it instead of reading them.
    void locateByKeyDoesNotReadTheRowsBefore()
    {
        addBooks(150);
        const QList<int> expected = rawKeys(QStringLiteral("BookName"));
        Dataset ds;
        ds.setPageSize(10);
        ds.setSql(orderSql(QStringLiteral("BookName")));
        ds.open();
        QVERIFY(ds.locate(QStringLiteral("BookID"), expected[97]));
        QCOMPARE(ds.currentRow(), 97);
        QVERIFY(ds.fetchedCount() <= 20);
        QCOMPARE(key(ds, 96), expected[96]);
        QCOMPARE(key(ds, 98), expected[98]);
        ds.refresh();
        QCOMPARE(ds.currentRow(), 97);
        QVERIFY(!ds.locate(QStringLiteral("BookID"), 99999));
    }

    // The grid's model holds every row from the start; scrolling through all of
    // them keeps the rows held within the limit.
    void modelHoldsABoundedWindow()
    {
        addBooks(150);
        Dataset ds;
        ds.setPageSize(10);
        ds.setCacheLimit(30);
        ds.setSql(orderSql(QStringLiteral("Author DESC")));
        ds.open();
        DatasetModel model(&ds);
        QCOMPARE(model.rowCount(), 150);
        for (int row = 0; row < model.rowCount(); ++row) {
            QVERIFY(model.index(row, 0).data().isValid());
            QVERIFY(ds.fetchedCount() <= 40);
        }
        ds.setCurrentRow(149);
        ds.edit();
        ds.setValue(QStringLiteral("BookName"), QStringLiteral("改"));
        for (int row = 0; row < 149; ++row)
            model.index(row, 0).data();
        QCOMPARE(ds.text(QStringLiteral("BookName")), QStringLiteral("改")); // the row being edited stays
        ds.post();
    }

    // Export streams the list with one statement and writes exactly the rows of
    // the same select, in the same order, as a list held in memory would give.
    void exportEqualsTheRawRows_data()
    {
        QTest::addColumn<ExportFormat>("format");
        QTest::newRow("xls") << ExportFormat::Xls;
        QTest::newRow("xlsx") << ExportFormat::Xlsx;
        QTest::newRow("html") << ExportFormat::Html;
        QTest::newRow("txt") << ExportFormat::Txt;
    }
    void exportEqualsTheRawRows()
    {
        QFETCH(ExportFormat, format);
        addBooks(700);
        c().execute(QStringLiteral(
                        "UPDATE Books_tab SET BookPrice = BookID * 1.25, RegDate = %1 WHERE BookID % 3 = 0")
                        .arg(c().dialect().dateLiteral(QDate(2025, 12, 31))));
        const QString order = QStringLiteral("BookName DESC, TotalCount");
        // The rows as the database gives them, written as the grid shows them.
        const QStringList columns = {QStringLiteral("BookID"), QStringLiteral("BookName"),
                                     QStringLiteral("Author"), QStringLiteral("BookPrice"),
                                     QStringLiteral("RegDate")};
        QStandardItemModel raw(0, int(columns.size()));
        QSqlQuery q =
            c().select(QStringLiteral("SELECT BookID, BookName, Author, BookPrice, RegDate FROM Books_view "
                                      "ORDER BY ") +
                       order + QStringLiteral(", BookID"));
        while (q.next()) {
            QList<QStandardItem*> items;
            for (int i = 0; i < columns.size(); ++i) {
                const QVariant v = q.value(i);
                QString text;
                if (!v.isNull())
                    text = i == 3   ? QString::number(v.toDouble(), 'f', 2)
                           : i == 4 ? QDate::fromString(v.toString().left(10), Qt::ISODate)
                                          .toString(QStringLiteral("yyyy/MM/dd"))
                                    : v.toString();
                items << new QStandardItem(text);
            }
            raw.appendRow(items);
        }
        QCOMPARE(raw.rowCount(), 700);

        Dataset ds;
        ds.setPageSize(50);
        ds.setCacheLimit(100);
        ds.setSql(orderSql(order));
        ds.open();
        QList<int> fieldColumns;
        for (const QString& f : columns) {
            fieldColumns << ds.fieldIndex(f);
            raw.setHeaderData(int(fieldColumns.size()) - 1, Qt::Horizontal, ds.displayLabel(f));
        }
        QStringList statements;
        c().setStatementObserver([&](const QString& sql) { statements << sql; });
        PageCursor::setStatementObserver([&](const QString& sql) { statements << sql; });
        QTemporaryDir dir;
        const QString streamed =
            dir.filePath(QStringLiteral("streamed") + exportFormatInfo(format).extension);
        const QString held = dir.filePath(QStringLiteral("held") + exportFormatInfo(format).extension);
        QString error;
        QVERIFY2(exportGrid(GridExportSource{nullptr, fieldColumns, &ds}, format, streamed, &error),
                 qPrintable(error));
        c().setStatementObserver({});
        PageCursor::setStatementObserver({});
        // One select, not paged (on a server streamed on the list's reading connection).
        const QStringList selects = statements.filter(QStringLiteral("Books_view"));
        QCOMPARE(selects.size(), 1);
        QVERIFY(!selects.first().contains(QStringLiteral("LIMIT")));
        QVERIFY(ds.fetchedCount() <= 100);
        QVERIFY2(exportGrid(GridExportSource{&raw, {}}, format, held, &error), qPrintable(error));

        const auto content = [&](const QString& path) {
            if (format != ExportFormat::Xlsx) {
                QFile f(path);
                return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
            }
            // The workbook's own dates differ; the sheet is what counts.
            QProcess unzip;
            unzip.start(QStringLiteral("unzip"),
                        {QStringLiteral("-p"), path, QStringLiteral("xl/worksheets/sheet1.xml")});
            unzip.waitForFinished(60000);
            return unzip.readAllStandardOutput();
        };
        const QByteArray a = content(streamed);
        QVERIFY(a.size() > 10000);
        QCOMPARE(a, content(held));
    }

    void packedRowsRoundTrip()
    {
        const QVector<QVariant> values = {QVariant(),
                                          42,
                                          -7,
                                          qlonglong(1) << 40,
                                          3.25,
                                          true,
                                          false,
                                          QStringLiteral("书刊名称"),
                                          QString(QLatin1String("")),
                                          QDate(2026, 3, 4),
                                          QTime(10, 11, 12),
                                          QByteArray("\x00\x01", 2)};
        const QByteArray packed = PackedRow::pack(values);
        const QVector<QVariant> back = PackedRow::unpack(packed, int(values.size()));
        for (int i = 0; i < values.size(); ++i) {
            QCOMPARE(back[i].isNull(), values[i].isNull());
            QCOMPARE(back[i], values[i]);
            QCOMPARE(PackedRow::value(packed, i), values[i]);
        }
        QVERIFY(!PackedRow::value(packed, 99).isValid());
    }
};

QTEST_GUILESS_MAIN(TestDatasetPaging)
#include "tst_datasetpaging.moc"
