/*
 * Exercises `DatabaseMigration` between the SQLite file kind and the PostgreSQL kind. The test
 * database of each run acts as the source, and fresh targets of either kind receive the data.
 * `init` gives each test function, and each data row, a new `TestDatabase` and temporary folder,
 * which `cleanup` discards. `EmptyDatabase` creates and drops targets, `FailingSource` wraps a
 * real source to abort mid-table, and `compareEveryTable` compares contents as normalised text.
 * Other tests feed the in-memory legacy library, real Access files and an ODBC connection string
 * into the same `run` entry point. They then check the report and that refused or failed runs
 * leave the target as it was.
 */
#include "acquisition/spiders/CatalogueDatabase.h"
#include "admin/migrate/DatabaseMigration.h"
#include "admin/migrate/JetMigrationSource.h"
#include "admin/migrate/MigrationSource.h"
#include "core/DataModule.h"
#include "core/DatabaseError.h"
#include "schema/ColumnCatalog.h"
#include "schema/SchemaInstaller.h"
#include "tests/admin/migrate/LegacyLibrary.h"
#include "tests/admin/migrate/MigrationFixture.h"
#include "tests/support/RequiredTools.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

using namespace dedizo;

namespace {

DbKind otherKind(DbKind kind)
{
    // Only two kinds are handled: File maps to PostgreSql, and anything else maps to File.
    return kind == DbKind::File ? DbKind::PostgreSql : DbKind::File;
}

// A database a migration may write into: a file that does not exist yet, or
// a new PostgreSQL database without tables (dropped at the end).
class EmptyDatabase
{
public:
    EmptyDatabase(DbKind kind, const QString& folder)
    {
        // A file target is only a unique path in the folder. No file is created, so the migration
        // starts from nothing.
        if (kind == DbKind::File) {
            m_endpoint.kind = MigrationEndpoint::Kind::FileDatabase;
            m_endpoint.params.kind = DbKind::File;
            // The 32 hex digits of the UUID keep several targets in one folder apart.
            m_endpoint.params.database = QDir(folder).filePath(
                QStringLiteral("target-%1.DB").arg(QUuid::createUuid().toString(QUuid::Id128)));
            return;
        }
        m_endpoint.kind = MigrationEndpoint::Kind::Server;
        m_endpoint.params = test::TestDatabase::serverParams();
        // The prefix plus 16 hex digits gives an unquoted identifier, so the name can be pasted
        // into CREATE and DROP without quoting.
        m_pgName = QStringLiteral("dedizo_m_") + QUuid::createUuid().toString(QUuid::Id128).left(16);
        admin([&](Connection& a) { a.execute(QStringLiteral("CREATE DATABASE ") + m_pgName); });
        m_endpoint.params.database = m_pgName;
    }
    ~EmptyDatabase()
    {
        // Only server targets are dropped here. File targets stay in the temporary folder and go
        // with it. FORCE ends sessions still attached so the drop is not blocked.
        if (!m_pgName.isEmpty())
            admin([&](Connection& a) {
                a.execute(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_pgName));
            });
    }
    const MigrationEndpoint& endpoint() const { return m_endpoint; }
    // Each connection gets a unique name because Qt keeps named connections apart. Failure aborts
    // the test run, so callers dereference the result without checking.
    std::unique_ptr<Connection> open() const
    {
        auto c = std::make_unique<Connection>(
            m_endpoint.params, QStringLiteral("check-") + QUuid::createUuid().toString(QUuid::Id128));
        QString error;
        if (!c->open(&error))
            qFatal("cannot open %s: %s", qPrintable(m_endpoint.displayText()), qPrintable(error));
        return c;
    }
    // The library's tables and shipped data, as `dedizo-cli init-db` makes them.
    void install() const
    {
        QString error;
        // The connection from `open()` lives until the end of this expression, long enough for the
        // install to finish.
        const bool done = m_endpoint.params.kind == DbKind::File
                              ? SchemaInstaller::createFileDatabase(m_endpoint.params.database, &error)
                              : SchemaInstaller::install(*open(), &error);
        if (!done)
            qFatal("%s", qPrintable(error));
    }

private:
    // Works through the "postgres" database because CREATE and DROP DATABASE cannot target the
    // database the session is connected to.
    template <typename Fn> void admin(Fn&& work)
    {
        ConnectParams p = test::TestDatabase::serverParams();
        p.database = QStringLiteral("postgres");
        Connection a(p, QStringLiteral("migrate-admin-") + QUuid::createUuid().toString(QUuid::Id128));
        QString error;
        if (!a.open(&error))
            qFatal("%s", qPrintable(error));
        work(a);
    }

    MigrationEndpoint m_endpoint;
    QString m_pgName;
};

// A source that stops with an error after some rows of one table: the
// migration fails half-way.
class FailingSource : public MigrationSource
{
public:
    // `inner` is held by reference and must outlive this wrapper.
    FailingSource(MigrationSource& inner, QString table, int rows)
        : m_inner(inner), m_table(std::move(table)), m_rows(rows)
    {
    }
    QStringList tableNames() override { return m_inner.tableNames(); }
    QStringList columnNames(const QString& t) override { return m_inner.columnNames(t); }
    qint64 rowCount(const QString& t) override { return m_inner.rowCount(t); }
    int schemaVersion() override { return m_inner.schemaVersion(); }
    void readRows(const QString& t, const QStringList& cols, const QString& key,
                  const std::function<void(const QVariantList&)>& row) override
    {
        int n = 0;
        m_inner.readRows(t, cols, key, [&](const QVariantList& values) {
            // Thanks to short-circuiting, `n` counts only rows of the named table
            // (case-insensitive). With `rows` set to 2, the first two rows pass and the third
            // throws, while other tables pass through whole.
            if (t.compare(m_table, Qt::CaseInsensitive) == 0 && n++ == m_rows)
                throw DatabaseError(QStringLiteral("读取中断"));
            row(values);
        });
    }

private:
    MigrationSource& m_inner;
    QString m_table;
    int m_rows;
};

// `DEDIZO_TEST_DATA_DIR` comes from the build as a string literal.
QString dataFile(const QString& name)
{
    return QDir(QStringLiteral(DEDIZO_TEST_DATA_DIR)).filePath(name);
}

} // namespace

// Migrating between databases: the kind under test is the source of the
// round trip and the target of the other cases.
class TestMigrationDb : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDatabase> m_db;
    std::unique_ptr<QTemporaryDir> m_folder;

    Connection& c() { return m_db->connection(); }
    MigrationEndpoint sourceEndpoint() const
    {
        MigrationEndpoint e;
        // The source endpoint matches the kind of this run's test database.
        e.kind = m_db->kind() == DbKind::File ? MigrationEndpoint::Kind::FileDatabase
                                              : MigrationEndpoint::Kind::Server;
        e.params = m_db->params();
        return e;
    }
    void compareEveryTable(Connection& a, Connection& b, const char* what)
    {
        // Every catalogue table is compared as `tableRows` text. On a mismatch, the message lists
        // both sides in full.
        for (const TableDef& t : ColumnCatalog::tables()) {
            const QStringList left = test::tableRows(a, t), right = test::tableRows(b, t);
            if (left != right)
                QFAIL(qPrintable(QStringLiteral("%1: %2 differs\n%3\n---\n%4")
                                     .arg(QString::fromLatin1(what), t.name, left.join(QLatin1Char('\n')),
                                          right.join(QLatin1Char('\n')))));
        }
    }
    // Whether the target holds nothing a migration wrote: no library table,
    // or the tables with only what an installation gives.
    void verifyUntouched(const EmptyDatabase& target, bool installed)
    {
        // A new file target that was never installed must not exist, and the folder must hold no
        // files at all, hidden ones included.
        if (target.endpoint().kind == MigrationEndpoint::Kind::FileDatabase && !installed) {
            QVERIFY(!QFileInfo::exists(target.endpoint().params.database));
            QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files | QDir::Hidden), QStringList());
            return;
        }
        auto t = target.open();
        // The library tables exist only when installed. The data tables must then be empty while
        // UserFun_tab keeps its installed rows, showing that nothing was cleared and nothing was
        // written.
        QCOMPARE(t->tableExists(QStringLiteral("Books_tab")), installed);
        if (installed) {
            for (const char* table :
                 {"Books_tab", "Copies_tab", "Readers_tab", "LoanList_tab", "Pictures_tab"})
                QCOMPARE(
                    t->scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toInt(),
                    0);
            QVERIFY(t->scalar(QStringLiteral("SELECT COUNT(*) FROM UserFun_tab")).toInt() > 0);
        }
    }

    // The catalogue database beside the library: records with Chinese,
    // tabs, newlines, NULL and empty fields, the largest key near the end.
    void fillCatalogue()
    {
        // The catalogue database is derived from the library's params and is given the library
        // connection.
        auto catalogue = CatalogueDatabase::openOrCreate(catalogueDatabaseParams(m_db->params()), &c());
        CatalogueDatabase::createBookInfo(*catalogue);
        const QString sql =
            QStringLiteral("INSERT INTO BookInfo (id, IsbnNo, Title, Author, Abstract, Price) "
                           "VALUES (?, ?, ?, ?, ?, ?)");
        catalogue->execute(sql, {1, QStringLiteral("9787536692930"), QStringLiteral("三体"),
                                 QStringLiteral("刘慈欣"), QStringLiteral("第一行\n\t第二行\\"),
                                 QStringLiteral("CNY23.00")});
        // Row 2 mixes NULL with empty strings, so the round trip must keep the two apart.
        catalogue->execute(sql,
                           {2, QVariant(), QString(""), QStringLiteral("O'Neil"), QVariant(), QString("")});
        // An explicit key near the 32-bit end is inserted, then `identityInsertEnd` moves the key
        // counter past it.
        catalogue->execute(sql, {2147483000, QStringLiteral("7536692933"), QStringLiteral("球状闪电"),
                                 QVariant(), QStringLiteral("简介").repeated(200), QVariant()});
        for (const QString& s :
             catalogue->dialect().identityInsertEnd(QStringLiteral("BookInfo"), QStringLiteral("id")))
            catalogue->execute(s);
    }
    // The catalogue's rows of the library database `library`, in key order.
    QStringList catalogueRows(const ConnectParams& library)
    {
        Connection catalogue(catalogueDatabaseParams(library),
                             QStringLiteral("catalogue-") + QUuid::createUuid().toString(QUuid::Id128));
        QString error;
        if (!catalogue.open(&error))
            return {QStringLiteral("cannot open: ") + error};
        // NULL is spelled out, so a NULL and an empty field compare as different text.
        QSqlQuery q = catalogue.select(QStringLiteral(
            "SELECT id, IsbnNo, ISBN, Title, Author, Abstract, Price FROM BookInfo ORDER BY id"));
        QStringList rows;
        while (q.next()) {
            QStringList row;
            for (int i = 0; i < 7; ++i)
                row << (q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString());
            rows << row.join(QStringLiteral(" | "));
        }
        return rows;
    }

private slots:
    void init()
    {
        m_db = std::make_unique<test::TestDatabase>();
        m_folder = std::make_unique<QTemporaryDir>();
    }
    void cleanup()
    {
        m_db.reset();
        m_folder.reset();
    }

    // There and back across kinds (file → server → file, server → file →
    // server): every table comes back identical, and new rows continue
    // after the largest key.
    void roundTripKeepsEveryTable()
    {
        test::fillEveryTable(c());
        fillCatalogue();
        // `there` is of the other kind and `back` of the same kind, giving a file → server → file
        // or server → file → server trip.
        EmptyDatabase there(otherKind(m_db->kind()), m_folder->path());
        EmptyDatabase back(m_db->kind(), m_folder->path());
        QStringList progress;
        const MigrationReport out = DatabaseMigration::run(
            sourceEndpoint(), there.endpoint(), {}, [&](const QString& table, qint64 written, qint64 total) {
                progress << QStringLiteral("%1 %2/%3").arg(table).arg(written).arg(total);
            });
        QVERIFY2(out.ok, qPrintable(out.error));
        // All catalogue tables plus BookInfo are reported, with BookInfo last.
        QCOMPARE(out.tables.size(), ColumnCatalog::tables().size() + 1); // and the catalogue's BookInfo
        QCOMPARE(out.tables.last().table, QStringLiteral("BookInfo"));
        for (const MigratedTable& t : out.tables) {
            // Every table, BookInfo included, holds exactly three rows after the fill.
            QCOMPARE(t.written, 3);
            QCOMPARE(t.targetRows, 3);
        }
        // The progress callback is expected to report 0 of the total before a table's rows and the
        // total of the total after them.
        QVERIFY(progress.contains(QStringLiteral("Books_tab 0/3")));
        QVERIFY(progress.contains(QStringLiteral("LoanList_tab 3/3")));
        const MigrationReport home = DatabaseMigration::run(there.endpoint(), back.endpoint());
        QVERIFY2(home.ok, qPrintable(home.text()));
        auto middle = there.open();
        auto last = back.open();
        compareEveryTable(c(), *middle, "there");
        compareEveryTable(c(), *last, "back");
        const QStringList catalogue = catalogueRows(m_db->params());
        QCOMPARE(catalogue.size(), 3);
        QCOMPARE(catalogueRows(there.endpoint().params), catalogue);
        QCOMPARE(catalogueRows(back.endpoint().params), catalogue);
        // A title inserted without a key must get bigKey(0) + 1 = 2147483001 in both copies,
        // showing each target's key counter continues after the copied largest key. The '?' is
        // replaced by a literal so `scalar` runs without bound values.
        for (Connection* t : {middle.get(), last.get()}) {
            const QVariant key =
                t->scalar(t->dialect()
                              .insertReturningKey(QStringLiteral("Books_tab"), {QStringLiteral("BookName")},
                                                  QStringLiteral("BookID"))
                              .replace(QStringLiteral("?"), QStringLiteral("'新书'")));
            QCOMPARE(key.toLongLong(), test::bigKey(0) + 1);
        }
    }

    // A target that was only installed (init-db: shipped rows) takes the
    // source's rows in place of the shipped ones.
    void installedTargetTakesTheSourceRows()
    {
        test::fillEveryTable(c());
        EmptyDatabase target(otherKind(m_db->kind()), m_folder->path());
        // The target holds the installed tables and shipped rows before the migration runs.
        target.install();
        const MigrationReport out = DatabaseMigration::run(sourceEndpoint(), target.endpoint());
        QVERIFY2(out.ok, qPrintable(out.text()));
        compareEveryTable(c(), *target.open(), "installed");
    }

    void refusesTargetWithData_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("insert");
        // One row in any of a title table, an operator table or a log table is enough for a
        // refusal naming that table.
        QTest::newRow("a title") << "Books_tab"
                                 << "INSERT INTO Books_tab (BookName) VALUES ('已有的书')";
        QTest::newRow("an operator") << "Users_tab"
                                     << "INSERT INTO Users_tab (UserCode) VALUES ('Admin')";
        QTest::newRow("a log row") << "UserLog_tab"
                                   << "INSERT INTO UserLog_tab (WinName) VALUES ('x')";
    }
    void refusesTargetWithData()
    {
        QFETCH(QString, table);
        QFETCH(QString, insert);
        test::fillEveryTable(c());
        // The ternary gives the source's own kind, but as a separate new database.
        EmptyDatabase target(m_db->kind() == DbKind::File ? DbKind::File : DbKind::PostgreSql,
                             m_folder->path());
        target.install();
        target.open()->execute(insert);
        const MigrationReport out = DatabaseMigration::run(sourceEndpoint(), target.endpoint());
        QVERIFY(!out.ok);
        QVERIFY2(out.error.contains(QStringLiteral("不是空的")) && out.error.contains(table),
                 qPrintable(out.error));
        QVERIFY(out.text().contains(QStringLiteral("目标数据库未做任何更改")));
        auto t = target.open();
        // The pre-existing row is still the only one and LoanList_tab is still empty, so nothing
        // was written.
        QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt(), 1);
        QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM LoanList_tab")).toInt(), 0);
    }

    // A target whose catalogue database holds records is refused before
    // anything is written, the library's tables and the records as they were.
    void refusesTargetWithCatalogueRecords()
    {
        test::fillEveryTable(c());
        fillCatalogue();
        EmptyDatabase target(otherKind(m_db->kind()), m_folder->path());
        {
            // For a server target, the catalogue database is opened through the library
            // connection; a file target opens it with no library connection. The block closes
            // these connections before the run.
            std::unique_ptr<Connection> library;
            if (target.endpoint().params.kind != DbKind::File)
                library = target.open();
            auto catalogue = CatalogueDatabase::openOrCreate(
                catalogueDatabaseParams(target.endpoint().params), library.get());
            CatalogueDatabase::createBookInfo(*catalogue);
            catalogue->execute(QStringLiteral("INSERT INTO BookInfo (Title) VALUES ('已有的记录')"));
        }
        const MigrationReport out = DatabaseMigration::run(sourceEndpoint(), target.endpoint());
        QVERIFY(!out.ok);
        QVERIFY2(out.error.contains(QStringLiteral("编目库不是空的")), qPrintable(out.error));
        // A file target's library file must still not exist, and a server target must still have
        // no library tables.
        if (target.endpoint().params.kind == DbKind::File)
            QVERIFY(!QFileInfo::exists(target.endpoint().params.database));
        else
            QVERIFY(!target.open()->tableExists(QStringLiteral("Books_tab")));
        // The one pre-existing catalogue record is still there.
        QCOMPARE(catalogueRows(target.endpoint().params).size(), 1);
    }

    void refusesSameDatabaseAndJetTarget()
    {
        // Migrating a database into itself is refused. An Access endpoint is refused as a target
        // before its file is ever needed.
        const MigrationReport same = DatabaseMigration::run(sourceEndpoint(), sourceEndpoint());
        QVERIFY(!same.ok);
        QVERIFY2(same.error.contains(QStringLiteral("同一个数据库")), qPrintable(same.error));
        MigrationEndpoint jet;
        jet.kind = MigrationEndpoint::Kind::Jet;
        jet.path = m_folder->filePath(QStringLiteral("DedIzo.MDB"));
        const MigrationReport out = DatabaseMigration::run(sourceEndpoint(), jet);
        QVERIFY(!out.ok);
        QVERIFY2(out.error.contains(QStringLiteral("只能作为迁移的来源")), qPrintable(out.error));
    }

    void failureHalfWayLeavesTargetEmpty_data()
    {
        QTest::addColumn<bool>("server");
        QTest::addColumn<bool>("installed");
        // These rows cover every combination of target kind and whether the target was installed
        // first.
        QTest::newRow("new file") << false << false;
        QTest::newRow("installed file") << false << true;
        QTest::newRow("empty server database") << true << false;
        QTest::newRow("installed server database") << true << true;
    }
    void failureHalfWayLeavesTargetEmpty()
    {
        QFETCH(bool, server);
        QFETCH(bool, installed);
        test::fillEveryTable(c());
        fillCatalogue();
        EmptyDatabase target(server ? DbKind::PostgreSql : DbKind::File, m_folder->path());
        if (installed)
            target.install();
        const auto real = MigrationSource::open(sourceEndpoint());
        // The third row of LoanList_tab aborts the read after the earlier tables have been copied.
        FailingSource source(*real, QStringLiteral("LoanList_tab"), 2);
        const MigrationReport out =
            DatabaseMigration::run(source, QStringLiteral("source"), target.endpoint());
        QVERIFY(!out.ok);
        QVERIFY2(out.error.contains(QStringLiteral("读取中断")), qPrintable(out.error));
        verifyUntouched(target, installed);
    }

    // A value the target refuses (a name longer than the column) fails the
    // migration with the field named; the dry run writes nothing either.
    void refusedValueAndDryRunLeaveTargetEmpty()
    {
        test::LegacySource broken = test::legacyLibrary();
        // Row 0, column 1 is ReaderName. Thirty characters exceed that column, so the target
        // refuses the value and the error must name the field.
        broken.tables[QStringLiteral("Readers_tab")].rows[0][1] = QStringLiteral("名").repeated(30);
        EmptyDatabase target(m_db->kind(), m_folder->path());
        MigrationReport out = DatabaseMigration::run(broken, QStringLiteral("legacy"), target.endpoint());
        QVERIFY(!out.ok);
        QVERIFY2(out.error.contains(QStringLiteral("读者姓名")), qPrintable(out.error));
        verifyUntouched(target, false);
        test::LegacySource good = test::legacyLibrary();
        out =
            DatabaseMigration::run(good, QStringLiteral("legacy"), target.endpoint(), MigrationOptions{true});
        QVERIFY2(out.ok, qPrintable(out.text()));
        QVERIFY(out.text().contains(QStringLiteral("试运行完成")));
        verifyUntouched(target, false);
    }

    // The older edition's values arrive as the library's: dates as days,
    // amounts exact, -1 as true, the photograph byte for byte, keys kept.
    void legacySourceArrivesTyped()
    {
        test::LegacySource legacy = test::legacyLibrary();
        EmptyDatabase target(m_db->kind(), m_folder->path());
        const MigrationReport out =
            DatabaseMigration::run(legacy, QStringLiteral("legacy"), target.endpoint());
        QVERIFY2(out.ok, qPrintable(out.text()));
        // The legacy source lacks Bylaw_tab. The report notes this, but the migration still
        // succeeds.
        QVERIFY2(out.text().contains(QStringLiteral("来源中没有数据表“Bylaw_tab”")), qPrintable(out.text()));
        auto t = target.open();
        // Only the first 40 characters are compared. The legacy "-1" in Sex must arrive as 1, and
        // the birth date-time as 1995-05-06.
        QCOMPARE(test::tableRows(*t, *ColumnCatalog::table(QStringLiteral("Readers_tab"))).value(0).left(40),
                 QStringLiteral("40 | 张三 | NULL | R040 | NULL | 3 | 1 | 1995-05-06").left(40));
        QCOMPARE(
            t->scalar(QStringLiteral("SELECT BookName FROM Books_tab WHERE BookID = 2147483600")).toString(),
            QStringLiteral("O'Neil \\ 选集"));
        // The text "0.0100" must arrive as an amount that prints with four places as 0.0100.
        QCOMPARE(QString::number(
                     t->scalar(QStringLiteral("SELECT BookPrice FROM Books_tab WHERE BookID = 2147483600"))
                         .toDouble(),
                     'f', 4),
                 QStringLiteral("0.0100"));
        // The legacy true value "-1" arrives as 1.
        QCOMPARE(
            t->scalar(QStringLiteral("SELECT IsReturn FROM LoanList_tab WHERE LoanListID = 101")).toInt(), 1);
        QCOMPARE(t->scalar(QStringLiteral("SELECT PicContent FROM Pictures_tab WHERE PictureID = 5"))
                     .toByteArray(),
                 test::samplePicture(5));
        const QVariant loanDate =
            t->scalar(QStringLiteral("SELECT LoanDate FROM LoanList_tab WHERE LoanListID = 100"));
        QCOMPARE(loanDate.toString().left(10), QStringLiteral("2008-09-01"));
    }

    void reportsBrokenRules_data()
    {
        // A change reads as "Books_tab 0 5 3": in row 0, column 5 (TotalCount) becomes "3" while
        // the title has 2 copies.
        QTest::addColumn<QString>("change"); // on the legacy library: table, row, column, value
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("row");
        QTest::newRow("total count") << "Books_tab 0 5 3"
                                     << "总册数与副本数不符"
                                     << "书刊序号 7《三体》：总册数 3，实有副本 2 册";
        // Column 6 is LoanCount, set to 0 while loan 100 for that title is still open.
        QTest::newRow("loan count") << "Books_tab 0 6 0"
                                    << "借出册数与未归还的借阅记录不符"
                                    << "书刊序号 7《三体》：借出册数 0，未归还的借阅记录 1 条";
        // Copy 1 is put back on the shelf while loan 100 of it is still open.
        QTest::newRow("lent copy on the shelf") << "Copies_tab 0 3 在架"
                                                << "副本状态与借阅记录不符"
                                                << "副本 1（条码 A0001）：状态“在架”，未归还的借阅记录 1 条";
        // Copy 9's BookID becomes 55, and no title has that key.
        QTest::newRow("copy without its title") << "Copies_tab 2 1 55"
                                                << "副本没有对应的书目"
                                                << "副本 9（条码 A0009）：书刊序号 55 的书目不存在";
    }
    void reportsBrokenRules()
    {
        QFETCH(QString, change);
        QFETCH(QString, rule);
        QFETCH(QString, row);
        test::LegacySource legacy = test::legacyLibrary();
        const QStringList parts = change.split(QLatin1Char(' '));
        // The new value is stored as text, as the legacy reader gives values.
        legacy.tables[parts[0]].rows[parts[1].toInt()][parts[2].toInt()] = parts[3];
        EmptyDatabase target(m_db->kind(), m_folder->path());
        const MigrationReport out =
            DatabaseMigration::run(legacy, QStringLiteral("legacy"), target.endpoint());
        QVERIFY(!out.ok);
        // The breach is found by its rule's prefix, and it must list exactly the one offending
        // row.
        const auto breach = std::find_if(out.breaches.begin(), out.breaches.end(),
                                         [&](const InvariantBreach& b) { return b.rule.startsWith(rule); });
        QVERIFY2(breach != out.breaches.end(), qPrintable(out.text()));
        QCOMPARE(breach->rows, QStringList{row});
        QVERIFY(out.text().contains(row));
        verifyUntouched(target, false);
    }

    // The Jet reader on real Access files: each type as its column holds it.
    void jetFilesReadTyped_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("access 97") << "V1997-test.mdb";
        QTest::newRow("access 2007") << "V2007-test.accdb";
    }
    void jetFilesReadTyped()
    {
        QFETCH(QString, file);
        JetMigrationSource jet(dataFile(QStringLiteral("import/access/") + file));
        QVERIFY(jet.tableNames().contains(QStringLiteral("Table1")));
        QCOMPARE(jet.columnNames(QStringLiteral("Table1")),
                 QStringList({"A", "B", "C", "D", "E", "F", "G", "H", "I"}));
        QList<QVariantList> rows;
        // Seven of the nine columns are requested, and values come back in the requested order, so
        // `r.at(1)` is column C.
        jet.readRows(QStringLiteral("Table1"), {"A", "C", "E", "F", "G", "H", "I"}, {},
                     [&](const QVariantList& r) { rows << r; });
        // The counted rows must equal the rows delivered.
        QCOMPARE(jet.rowCount(QStringLiteral("Table1")), rows.size());
        QVERIFY(rows.size() >= 2);
        const QVariantList& r = rows.at(1);
        QCOMPARE(r.at(0), QVariant(QStringLiteral("abcdefg")));
        QCOMPARE(r.at(1).toLongLong(), 2);
        QCOMPARE(r.at(2).toLongLong(), 333333333);
        QCOMPARE(r.at(3).toDouble(), 444.555);
        QCOMPARE(r.at(4).toDateTime(), QDateTime(QDate(1974, 9, 21), QTime(0, 0)));
        QCOMPARE(r.at(5).toString(), QStringLiteral("3.5000"));
        QCOMPARE(r.at(6).toLongLong(), 1);
        QCOMPARE(rows.at(0).at(6).toLongLong(), 0);
    }

    void jetLongTextReadWhole()
    {
        JetMigrationSource jet(dataFile(QStringLiteral("import/access/V2016-longtext.accdb")));
        const QString table = jet.tableNames().value(0);
        qsizetype longest = 0;
        // The longest value in any column must exceed 255 characters, showing long text is not cut
        // short.
        jet.readRows(table, jet.columnNames(table), {}, [&](const QVariantList& r) {
            for (const QVariant& v : r)
                longest = std::max(longest, v.toString().size());
        });
        QVERIFY2(longest > 255, qPrintable(QString::number(longest)));
    }

    void jetFilesThatAreNoLibraryRefused_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        // One file is an Access file without the library's tables, and the other is protected by a
        // password. Each must be refused with its own message.
        QTest::newRow("other tables") << "V2003-empty.mdb"
                                      << "不是本系统的数据库";
        QTest::newRow("password") << "password-V2003_with-password.mdb"
                                  << "密码";
    }
    void jetFilesThatAreNoLibraryRefused()
    {
        QFETCH(QString, file);
        QFETCH(QString, message);
        QString error;
        // The file path must parse as an Access endpoint. The error text is not checked here.
        const MigrationEndpoint from =
            MigrationEndpoint::parse(dataFile(QStringLiteral("import/access/") + file), &error);
        QCOMPARE(from.kind, MigrationEndpoint::Kind::Jet);
        EmptyDatabase target(m_db->kind(), m_folder->path());
        const MigrationReport out = DatabaseMigration::run(from, target.endpoint());
        QVERIFY(!out.ok);
        QVERIFY2(out.error.contains(message), qPrintable(out.error));
        verifyUntouched(target, false);
    }

    void endpointsRead_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("shown");
        // Display text keeps host, port and database but hides a server password entirely, while
        // an ODBC PWD is masked with asterisks.
        QTest::newRow("server") << "host=db.school;port=5433;dbname=library;user=lib;password=secret"
                                << int(MigrationEndpoint::Kind::Server)
                                << "PostgreSQL library@db.school:5433";
        QTest::newRow("odbc dsn") << "odbc:DSN=old;PWD=x" << int(MigrationEndpoint::Kind::Odbc)
                                  << "ODBC DSN=old;PWD=***";
        QTest::newRow("odbc driver") << "DRIVER={SQLite3};Database=/x.db"
                                     << int(MigrationEndpoint::Kind::Odbc)
                                     << "ODBC DRIVER={SQLite3};Database=/x.db";
        QTest::newRow("new file") << "/nowhere/DedIzo.DB" << int(MigrationEndpoint::Kind::FileDatabase)
                                  << "/nowhere/DedIzo.DB";
    }
    void endpointsRead()
    {
        QFETCH(QString, text);
        QFETCH(int, kind);
        QFETCH(QString, shown);
        QString error;
        const MigrationEndpoint e = MigrationEndpoint::parse(text, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(int(e.kind), kind);
        QCOMPARE(e.displayText(), shown);
    }

    // An ODBC data source with the library's tables (our file read through
    // the SQLite ODBC driver) migrates as the file itself does.
    void odbcSourceMigrates()
    {
        // The test runs only when the QODBC plugin is present and /etc/odbcinst.ini lists a
        // [SQLite3] driver. Otherwise it skips, except in CI, where it fails.
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QODBC")) ||
            !QFile(QStringLiteral("/etc/odbcinst.ini")).open(QIODevice::ReadOnly) ||
            !QString::fromUtf8([] {
                 QFile f(QStringLiteral("/etc/odbcinst.ini"));
                 f.open(QIODevice::ReadOnly);
                 return f.readAll();
             }())
                 .contains(QStringLiteral("[SQLite3]"))) {
            if (test::runningInCi())
                QFAIL("the SQLite ODBC driver (libsqliteodbc) is not installed");
            QSKIP("the SQLite ODBC driver (libsqliteodbc) is not installed");
        }
        // The source is a new file database, installed and filled. Its connection is closed before
        // the ODBC driver reads the file.
        EmptyDatabase file(DbKind::File, m_folder->path());
        file.install();
        {
            auto f = file.open();
            test::fillEveryTable(*f);
        }
        QString error;
        // A connection string naming the SQLite3 driver parses as an ODBC endpoint.
        const MigrationEndpoint from = MigrationEndpoint::parse(
            QStringLiteral("DRIVER={SQLite3};Database=%1").arg(file.endpoint().params.database), &error);
        EmptyDatabase target(m_db->kind(), m_folder->path());
        const MigrationReport out = DatabaseMigration::run(from, target.endpoint());
        QVERIFY2(out.ok, qPrintable(out.text()));
        // The target must match the file read directly, table by table.
        compareEveryTable(*file.open(), *target.open(), "odbc");
    }
};

QTEST_MAIN(TestMigrationDb)
#include "tst_migration_db.moc"
