// The row writer on its own, on each database kind: the insert that gives
// back the stored row, the update that notices another program's save, the
// delete, and the checks before a value reaches the database.
#include "core/DatabaseError.h"
#include "core/Prompts.h"
#include "core/DatasetPlanner.h"
#include "core/FieldCatalogue.h"
#include "core/RowWriter.h"
#include "tests/support/TestDatabase.h"

#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

using namespace dedizo;

namespace {

// The list query both the catalogue and the planner are prepared from; storedRow appends a WHERE
// to it, so its column order is the order raw values are copied in.
const QString kSelect = QStringLiteral("SELECT * FROM Books_tab");
const QString kTable = QStringLiteral("Books_tab");
const QString kKey = QStringLiteral("BookID");

} // namespace

// Each test gets a fresh TestDatabase from init and loses it in cleanup, so rows a test adds or
// changes never reach the next test.
class TestRowWriter : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDatabase> m_db;
    FieldCatalogue m_fields;
    DatasetPlanner m_plan;

    Connection& c() { return m_db->connection(); }
    // A new RowWriter is built on every call over the current connection, catalogue and the
    // planner's stored-row statement, so a test may call it several times in a row.
    RowWriter writer() { return RowWriter(c(), m_fields, kTable, kKey, m_plan.storedRowStatement()); }
    int field(const char* name) { return m_fields.indexOf(QString::fromLatin1(name)); }

    // The stored row of a title, as a read of the list holds it.
    DatasetRow storedRow(int id)
    {
        // The id is bound as a parameter, and every column is copied by position, which matches
        // the catalogue because both come from kSelect; with no matching row the returned row
        // stays default-constructed.
        QSqlQuery q = c().select(kSelect + QStringLiteral(" WHERE BookID = ?"), QVariantList{id});
        DatasetRow row;
        if (q.next()) {
            QVector<QVariant> raw(m_fields.count());
            for (int i = 0; i < raw.size(); ++i)
                raw[i] = q.value(i);
            FieldCatalogue::setRaw(row, raw);
        }
        return row;
    }
    int addBook(const QString& name)
    {
        // The new row's key is taken as the largest BookID after the insert; Author is fixed and
        // only the name varies.
        c().execute(QStringLiteral("INSERT INTO Books_tab (BookName, Author) VALUES (?, '作者')"), {name});
        return c().scalar(QStringLiteral("SELECT MAX(BookID) FROM Books_tab")).toInt();
    }
    QString storedName(int id)
    {
        // Reads the table directly rather than through the writer, so checks see what the database
        // really holds.
        return c()
            .scalar(QStringLiteral("SELECT BookName FROM Books_tab WHERE BookID = %1").arg(id))
            .toString();
    }

private Q_SLOTS:
    void init()
    {
        m_db = std::make_unique<test::TestDatabase>();
        // Only the record of this query is used, for column names and type ids; the catalogue is
        // rebuilt from it for each test.
        const QSqlRecord record = c().select(c().dialect().pagedSelect(kSelect, false, 0, 0)).record();
        QVector<FieldCatalogue::ResultColumn> columns;
        for (int i = 0; i < record.count(); ++i)
            columns.append({record.fieldName(i), record.field(i).metaType().id()});
        m_fields = FieldCatalogue();
        m_fields.read(columns, kSelect, kTable, kKey);
        // Prepared after the catalogue is read, since the plan takes it.
        m_plan.prepare({kSelect}, m_fields, kKey);
    }
    void cleanup() { m_db.reset(); }

    void insertGivesBackTheStoredRow()
    {
        // A new row has no packed values, one slot per catalogue field, and is marked Inserted.
        DatasetRow row{{}, QVector<QVariant>(m_fields.count()), RowChange::Inserted};
        row.values[field("BookName")] = QStringLiteral("新书");
        row.values[field("Author")] = QStringLiteral("著者甲");
        // The handler fails the test if called: a row that did not exist before has no earlier
        // stored version another save could change.
        writer().write(row, true, [](DatasetRow&, const QList<int>&) { QFAIL("no other save"); });
        QCOMPARE(row.change, RowChange::None);
        QVERIFY(row.values.isEmpty()); // the row stands on the stored values
        const int id = m_fields.cell(row, field("BookID")).toInt();
        QVERIFY(id > 0);
        QCOMPARE(storedName(id), QStringLiteral("新书"));
        // The database's defaults come back with it.
        QCOMPARE(m_fields.cell(row, field("TotalCount")).toInt(), 0);
    }

    void guardedUpdateNoticesAnotherSave()
    {
        const int id = addBook(QStringLiteral("原名"));
        DatasetRow row = storedRow(id);
        m_fields.beginChange(row);
        row.values[field("BookName")] = QStringLiteral("我的名");
        row.change = RowChange::Modified;
        // Another save lands between reading the row and writing it, so the guarded write finds
        // BookName no longer matches what was read.
        c().execute(QStringLiteral("UPDATE Books_tab SET BookName = '别人的名' WHERE BookID = ?"), {id});
        QList<int> asked;
        // The handler records the changed column indexes and returns normally, which lets the
        // write go ahead.
        writer().write(row, true, [&](DatasetRow&, const QList<int>& changed) { asked = changed; });
        QCOMPARE(asked, QList<int>{field("BookName")});
        QCOMPARE(storedName(id), QStringLiteral("我的名")); // the handler let it go ahead

        // A handler that gives up leaves the other save in place.
        DatasetRow again = storedRow(id);
        m_fields.beginChange(again);
        again.values[field("BookName")] = QStringLiteral("第三个名");
        again.change = RowChange::Modified;
        c().execute(QStringLiteral("UPDATE Books_tab SET BookName = '又一个名' WHERE BookID = ?"), {id});
        // An AbortSilently thrown by the handler leaves write and reaches the test, and the other
        // save stays stored.
        QVERIFY_THROWS_EXCEPTION(
            AbortSilently,
            writer().write(again, true, [](DatasetRow&, const QList<int>&) { throw AbortSilently(); }));
        QCOMPARE(storedName(id), QStringLiteral("又一个名"));
    }

    void unguardedOrUntouchedUpdatesAskNothing()
    {
        const int id = addBook(QStringLiteral("原名"));
        // Guarded with no other save, then unguarded over another save of Author: in neither case
        // may the handler be called.
        for (const bool guarded : {true, false}) {
            DatasetRow row = storedRow(id);
            m_fields.beginChange(row);
            row.values[field("Author")] = guarded ? QStringLiteral("著者乙") : QStringLiteral("著者丙");
            row.change = RowChange::Modified;
            if (!guarded) // another save of the same column, overwritten unasked
                c().execute(QStringLiteral("UPDATE Books_tab SET Author = '别人' WHERE BookID = ?"), {id});
            writer().write(row, guarded, [](DatasetRow&, const QList<int>&) { QFAIL("asked"); });
            QCOMPARE(m_fields.cell(row, field("Author")).toString(),
                     guarded ? QStringLiteral("著者乙") : QStringLiteral("著者丙"));
        }
    }

    void deleteAndReadStored()
    {
        const int id = addBook(QStringLiteral("将删"));
        QVector<QVariant> raw;
        // readStored fills one value per catalogue field and returns true only while the row
        // exists.
        QVERIFY(writer().readStored(id, raw));
        QCOMPARE(raw.size(), m_fields.count());
        QCOMPARE(raw[field("BookName")].toString(), QStringLiteral("将删"));
        writer().deleteKey(id);
        QVERIFY(!writer().readStored(id, raw));
    }

    void checksBeforeTheDatabase()
    {
        const int id = addBook(QStringLiteral("原名"));
        DatasetRow row = storedRow(id);
        QString message;
        // invalidValue gives -1 when every value passes, otherwise the index of the failing field
        // with its message filled in.
        QCOMPARE(writer().invalidValue(row, false, message), -1); // not edited
        m_fields.beginChange(row);
        QCOMPARE(writer().invalidValue(row, false, message), -1); // edited, nothing changed
        // 101 copies of one character against a limit of 100, so the message carries the field's
        // caption, 100 and 101.
        row.values[field("BookName")] = QString(101, QChar(0x4e66));
        QCOMPARE(writer().invalidValue(row, false, message), field("BookName"));
        QCOMPARE(message, FieldValueError::tooLongMessage(QStringLiteral("书刊名称"), 100, 101));
        row.values[field("BookName")] = QStringLiteral("原名");
        // February has no 30th, so the text fails as a date even though its form is right.
        row.values[field("RegDate")] = QStringLiteral("2024-02-30");
        QCOMPARE(writer().invalidValue(row, false, message), field("RegDate"));
        QCOMPARE(message, FieldValueError::invalidDateMessage(QStringLiteral("登记日期")));
        // Characters, not UTF-16 units: 100 characters outside the basic plane fit.
        row.values[field("RegDate")] = QVariant();
        QString wide;
        for (int i = 0; i < 100; ++i)
            wide += QString::fromUcs4(U"\U00020000", 1);
        row.values[field("BookName")] = wide;
        QCOMPARE(writer().invalidValue(row, false, message), -1);
    }
};

QTEST_GUILESS_MAIN(TestRowWriter)
#include "tst_rowwriter.moc"
