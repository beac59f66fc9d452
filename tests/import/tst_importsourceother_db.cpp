#include "core/Connection.h"
#include "import/ImportSourceOther.h"
#include "tests/support/TestDatabase.h"

#include "tests/support/RequiredTools.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QtTest>

using namespace dedizo;

static const QString kOdbcDrivers = QStringLiteral("the ODBC drivers (libsqliteodbc, odbc-postgresql)");

// Importing from another database only ever reads it, whatever SQL text the
// user gives: the source is the database under test, reached by its own
// description.
class TestImportSourceOtherDb : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDatabase> m_db;
    Connection& c() { return m_db->connection(); }
    // The database under test by Qt's own driver, or through unixODBC and the kind's ODBC
    // driver (the SQLite ODBC driver, psqlODBC).
    QString description(bool odbc) const
    {
        const ConnectParams& p = m_db->params();
        if (odbc)
            return p.kind == DbKind::File
                       ? QStringLiteral("DRIVER={SQLite3};Database=%1").arg(p.database)
                       : QStringLiteral("DRIVER={PostgreSQL Unicode};Server=%1;Port=%2;Database=%3;"
                                        "Uid=%4;Pwd=%5")
                             .arg(p.server.isEmpty() ? QStringLiteral("localhost") : p.server)
                             .arg(p.port > 0 ? p.port : 5432)
                             .arg(p.database, p.user, p.password);
        return p.kind == DbKind::File
                   ? QStringLiteral("Driver=QSQLITE;Database=") + p.database
                   : QStringLiteral("Driver=QPSQL;Server=%1;Port=%2;Database=%3;User=%4;Password=%5")
                         .arg(p.server)
                         .arg(p.port)
                         .arg(p.database, p.user, p.password);
    }
    // Whether the kind's ODBC driver is registered with unixODBC.
    bool odbcDriverInstalled() const
    {
        const QString driver = m_db->params().kind == DbKind::File ? QStringLiteral("[SQLite3]")
                                                                   : QStringLiteral("[PostgreSQL Unicode]");
        QFile ini(QStringLiteral("/etc/odbcinst.ini"));
        return ini.open(QIODevice::ReadOnly) && QString::fromUtf8(ini.readAll()).contains(driver);
    }

private slots:
    void init()
    {
        m_db = std::make_unique<test::TestDatabase>();
        c().execute(QStringLiteral("CREATE TABLE Cheap (Title VARCHAR(40), Price NUMERIC(9,2))"));
        c().execute(QStringLiteral("INSERT INTO Cheap VALUES ('红楼梦', 9.5), ('西游记; 上', 12)"));
    }
    void cleanup() { m_db.reset(); }

    void sqlTextsThatWouldChangeTheSourceAreRefused_data()
    {
        QTest::addColumn<bool>("odbc");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("said");
        const QString single = QStringLiteral("只能执行一条查询语句");
        for (const bool odbc : {false, true}) {
            const char* route = odbc ? "odbc" : "native";
            QTest::addRow("%s: delete returning", route) << odbc << "DELETE FROM Cheap RETURNING *" << single;
            QTest::addRow("%s: drop table", route) << odbc << "DROP TABLE Cheap" << single;
            QTest::addRow("%s: update", route) << odbc << "update Cheap set Price = 0" << single;
            QTest::addRow("%s: query then drop", route)
                << odbc << "SELECT * FROM Cheap; DROP TABLE Cheap" << single;
            QTest::addRow("%s: query, comment, drop", route)
                << odbc << "SELECT 1 /* ; */ ; -- x\nDROP TABLE Cheap" << single;
            QTest::addRow("%s: unterminated quote", route) << odbc << "SELECT 'a; DROP TABLE Cheap" << single;
            // One query on its face; the source refuses the change inside it (PostgreSQL in
            // its read-only transaction, over ODBC the read-only connection), SQLite has no
            // such query.
            QTest::addRow("%s: data-changing with", route)
                << odbc << "WITH gone AS (DELETE FROM Cheap RETURNING *) SELECT * FROM gone" << QString();
        }
    }
    void sqlTextsThatWouldChangeTheSourceAreRefused()
    {
        QFETCH(bool, odbc);
        QFETCH(QString, sql);
        QFETCH(QString, said);
        if (odbc)
            DEDIZO_REQUIRE_TOOL(odbcDriverInstalled(), kOdbcDrivers);
        ImportSourceOther source;
        QVERIFY2(source.Open(description(odbc)), qPrintable(source.errorText()));
        ImportTable t;
        // Over ODBC a data-changing WITH may be read and then undone.
        const bool read = source.ReadQuery(sql, &t);
        if (!odbc || !said.isEmpty())
            QVERIFY(!read);
        if (!said.isEmpty())
            QVERIFY2(source.errorText().contains(said), qPrintable(source.errorText()));
        // Still readable afterwards, nothing changed.
        QVERIFY2(source.ReadQuery(QStringLiteral("SELECT Title FROM Cheap ORDER BY Price"), &t),
                 qPrintable(source.errorText()));
        QCOMPARE(t.rows, (QList<QStringList>{{"红楼梦"}, {"西游记; 上"}}));
        source.Close();
        QCOMPARE(c().scalar(QStringLiteral("SELECT COUNT(*) FROM Cheap")).toInt(), 2);
    }

    void queriesAreRead_data()
    {
        QTest::addColumn<bool>("odbc");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("rows");
        for (const bool odbc : {false, true}) {
            const char* route = odbc ? "odbc" : "native";
            QTest::addRow("%s: plain", route) << odbc << "SELECT * FROM Cheap" << 2;
            QTest::addRow("%s: closing semicolon", route) << odbc << "select Title from Cheap;  \n" << 2;
            QTest::addRow("%s: semicolon in text", route)
                << odbc << "SELECT Title FROM Cheap WHERE Title = '西游记; 上'" << 1;
            QTest::addRow("%s: with", route)
                << odbc << "WITH c AS (SELECT * FROM Cheap WHERE Price > 10) SELECT * FROM c" << 1;
            QTest::addRow("%s: leading comment", route)
                << odbc << "-- cheap ones\nSELECT * FROM Cheap WHERE Price < 10" << 1;
        }
    }
    void queriesAreRead()
    {
        QFETCH(bool, odbc);
        QFETCH(QString, sql);
        QFETCH(int, rows);
        if (odbc)
            DEDIZO_REQUIRE_TOOL(odbcDriverInstalled(), kOdbcDrivers);
        ImportSourceOther source;
        QVERIFY2(source.Open(description(odbc)), qPrintable(source.errorText()));
        ImportTable t;
        QVERIFY2(source.ReadQuery(sql, &t), qPrintable(source.errorText()));
        QCOMPARE(t.rows.size(), rows);
        // A whole table reads as before.
        QVERIFY2(source.ReadTable(
                     source.TableNames().filter(QStringLiteral("cheap"), Qt::CaseInsensitive).first(), &t),
                 qPrintable(source.errorText()));
        QCOMPARE(t.rows.size(), 2);
    }

    // The ODBC connection is asked to be read-only (SQL_ATTR_ACCESS_MODE). Neither Debian
    // driver keeps that mode (both read SQL_MODE_READ_WRITE back), which is why the query
    // also runs in a transaction that is rolled back: see the data-changing WITH above.
    void odbcConnectionAsksForReadOnly()
    {
        DEDIZO_REQUIRE_TOOL(odbcDriverInstalled(), kOdbcDrivers);
        ImportSourceOther source;
        QVERIFY2(source.Open(description(true)), qPrintable(source.errorText()));
        const QStringList names = QSqlDatabase::connectionNames().filter(QStringLiteral("ImportSourceConn-"));
        QCOMPARE(names.size(), 1);
        const QSqlDatabase db = QSqlDatabase::database(names.first(), false);
        QCOMPARE(db.driverName(), QStringLiteral("QODBC"));
        QVERIFY2(db.connectOptions().contains(QLatin1String("SQL_ATTR_ACCESS_MODE=SQL_MODE_READ_ONLY")),
                 qPrintable(db.connectOptions()));
        QVERIFY(db.driver()->hasFeature(QSqlDriver::Transactions));
    }
};

QTEST_GUILESS_MAIN(TestImportSourceOtherDb)
#include "tst_importsourceother_db.moc"
