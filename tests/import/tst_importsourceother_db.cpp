#include "core/Connection.h"
#include "import/ImportSourceOther.h"
#include "tests/support/TestDatabase.h"

#include <QtTest>

using namespace dedizo;

// Importing from another database only ever reads it, whatever SQL text the
// user gives: the source is the database under test, reached by its own
// description.
class TestImportSourceOtherDb : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDatabase> m_db;
    Connection& c() { return m_db->connection(); }
    QString description() const
    {
        const ConnectParams& p = m_db->params();
        return p.kind == DbKind::File
                   ? QStringLiteral("Driver=QSQLITE;Database=") + p.database
                   : QStringLiteral("Driver=QPSQL;Server=%1;Port=%2;Database=%3;User=%4;Password=%5")
                         .arg(p.server)
                         .arg(p.port)
                         .arg(p.database, p.user, p.password);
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
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("said");
        const QString single = QStringLiteral("只能执行一条查询语句");
        QTest::newRow("delete returning") << "DELETE FROM Cheap RETURNING *" << single;
        QTest::newRow("drop table") << "DROP TABLE Cheap" << single;
        QTest::newRow("update") << "update Cheap set Price = 0" << single;
        QTest::newRow("query then drop") << "SELECT * FROM Cheap; DROP TABLE Cheap" << single;
        QTest::newRow("query, comment, drop") << "SELECT 1 /* ; */ ; -- x\nDROP TABLE Cheap" << single;
        QTest::newRow("unterminated quote") << "SELECT 'a; DROP TABLE Cheap" << single;
        // One query on its face; the server refuses the change inside it.
        QTest::newRow("data-changing with")
            << "WITH gone AS (DELETE FROM Cheap RETURNING *) SELECT * FROM gone" << QString();
    }
    void sqlTextsThatWouldChangeTheSourceAreRefused()
    {
        QFETCH(QString, sql);
        QFETCH(QString, said);
        ImportSourceOther source;
        QVERIFY2(source.Open(description()), qPrintable(source.errorText()));
        ImportTable t;
        QVERIFY(!source.ReadQuery(sql, &t));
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
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("rows");
        QTest::newRow("plain") << "SELECT * FROM Cheap" << 2;
        QTest::newRow("closing semicolon") << "select Title from Cheap;  \n" << 2;
        QTest::newRow("semicolon in text") << "SELECT Title FROM Cheap WHERE Title = '西游记; 上'" << 1;
        QTest::newRow("with") << "WITH c AS (SELECT * FROM Cheap WHERE Price > 10) SELECT * FROM c" << 1;
        QTest::newRow("leading comment") << "-- cheap ones\nSELECT * FROM Cheap WHERE Price < 10" << 1;
    }
    void queriesAreRead()
    {
        QFETCH(QString, sql);
        QFETCH(int, rows);
        ImportSourceOther source;
        QVERIFY2(source.Open(description()), qPrintable(source.errorText()));
        ImportTable t;
        QVERIFY2(source.ReadQuery(sql, &t), qPrintable(source.errorText()));
        QCOMPARE(t.rows.size(), rows);
        // A whole table reads as before.
        QVERIFY2(source.ReadTable(
                     source.TableNames().filter(QStringLiteral("cheap"), Qt::CaseInsensitive).first(), &t),
                 qPrintable(source.errorText()));
        QCOMPARE(t.rows.size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestImportSourceOtherDb)
#include "tst_importsourceother_db.moc"
