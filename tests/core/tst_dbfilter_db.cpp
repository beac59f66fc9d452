/*
 * Runs the filter text DBFilterBuilder writes inside real SELECT statements against a table of
 * probe rows, and checks the IDs that come back. init builds a fresh test database and fills
 * FilterProbe_tmp before each test row, and cleanup releases it afterwards, so rows added by one
 * test never reach another. Builders here are default-constructed and so use the literals of the
 * connection under test. The matching IDs are joined in ID order and compared as one string.
 */
#include "core/DBFilterBuilder.h"
#include "tests/support/TestDatabase.h"

#include <QtTest>

using namespace dedizo;

Q_DECLARE_METATYPE(dedizo::FilterFieldType)
Q_DECLARE_METATYPE(dedizo::FilterOperator)

// The conditions the builder writes run on the real databases and find the rows meant.
class TestDBFilterDb : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDatabase> m_db;

private Q_SLOTS:
    // QtTest calls init before every row of a data-driven test, so each row starts with exactly
    // the four probe rows below.
    void init()
    {
        m_db = std::make_unique<test::TestDatabase>();
        Connection& c = m_db->connection();
        c.execute(QStringLiteral("CREATE TABLE FilterProbe_tmp (ID INTEGER, Title VARCHAR(50), "
                                 "Price NUMERIC(10,2), RegDate DATE, IsOut SMALLINT)"));
        // Row 1 holds a quote, rows 2 and 4 begin with 红, row 3 begins with a capital Abc and
        // costs 0, and the dates straddle 2024-01-05 and the new year.
        const QStringList rows{
            QStringLiteral("1, 'O''Brien 的书', 12.50, '2024-01-04', 1"),
            QStringLiteral("2, '红楼梦', 30.00, '2024-01-05', 0"),
            QStringLiteral("3, 'Abc 入门', 0, '2024-02-01', 1"),
            QStringLiteral("4, '红与黑', 8.00, '2023-12-31', 0"),
        };
        // Values are inlined as literal SQL, with the quote in row 1 already doubled.
        for (const QString& r : rows)
            c.execute(
                QStringLiteral("INSERT INTO FilterProbe_tmp (ID, Title, Price, RegDate, IsOut) VALUES (") +
                r + QLatin1Char(')'));
    }
    void cleanup() { m_db.reset(); }

    void conditionsFindTheirRows_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<FilterFieldType>("type");
        QTest::addColumn<FilterOperator>("op");
        QTest::addColumn<QString>("value");
        // ids lists the expected matching IDs in ascending order, joined by commas.
        QTest::addColumn<QString>("ids");
        using T = FilterFieldType;
        using O = FilterOperator;
        QTest::newRow("quote in a LIKE value") << "Title" << T::Text << O::Contains << "O'Brien"
                                               << "1";
        QTest::newRow("quote in an equal value") << "Title" << T::Text << O::Equal << "O'Brien 的书"
                                                 << "1";
        QTest::newRow("始于 Chinese") << "Title" << T::Text << O::BeginsWith << "红"
                                      << "2,4";
        QTest::newRow("不包含") << "Title" << T::Text << O::NotContains << "红"
                                << "1,3";
        // abc finds Abc 入门, so the written begins-with ignores letter case on every kind.
        QTest::newRow("始于 ignores letter case") << "Title" << T::Text << O::BeginsWith << "abc"
                                                  << "3";
        // Price > 12 keeps 12.50 and 30.00 but not 8.00 or 0, giving IDs 1 and 2.
        QTest::newRow("number >") << "Price" << T::Number << O::Greater << "12"
                                  << "1,2";
        QTest::newRow("number = 0") << "Price" << T::Number << O::Equal << "0"
                                    << "3";
        // The picker's slash date matches only 2024-01-05, so each kind reads the written literal
        // as that date.
        QTest::newRow("date from the picker, =") << "RegDate" << T::Date << O::Equal << "2024/01/05"
                                                 << "2";
        QTest::newRow("date from the picker, >=") << "RegDate" << T::Date << O::GreaterOrEqual << "2024/01/05"
                                                  << "2,3";
        QTest::newRow("date from the picker, <") << "RegDate" << T::Date << O::Less << "2024/01/01"
                                                 << "4";
        // 是 maps to the connection's true literal and matches IsOut = 1, which is rows 1 and 3; 否
        // matches 0.
        QTest::newRow("boolean 是") << "IsOut" << T::Boolean << O::Equal << "是"
                                    << "1,3";
        QTest::newRow("boolean 否") << "IsOut" << T::Boolean << O::Equal << "否"
                                    << "2,4";
    }
    void conditionsFindTheirRows()
    {
        QFETCH(QString, field);
        QFETCH(FilterFieldType, type);
        QFETCH(FilterOperator, op);
        QFETCH(QString, value);
        QFETCH(QString, ids);
        DBFilterBuilder b; // the literals of the main connection
        b.add(FilterCondition{FilterConjunction::And, op, value, FilterField{field, field, type}});
        // ORDER BY ID makes the joined ID list come out in a fixed order.
        QSqlQuery q = m_db->connection().select(QStringLiteral("SELECT ID FROM FilterProbe_tmp WHERE ") +
                                                b.GetFilter() + QStringLiteral(" ORDER BY ID"));
        QStringList found;
        while (q.next())
            found << q.value(0).toString();
        QCOMPARE(found.join(QLatin1Char(',')), ids);
    }

    // A backslash typed into a value is an ordinary character on every kind
    // and never breaks the statement (on PostgreSQL it would be LIKE's escape).
    void backslashesInLikeValues_data()
    {
        QTest::addColumn<FilterOperator>("op");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("ids");
        using O = FilterOperator;
        QTest::newRow("contains a backslash") << O::Contains << "\\"
                                              << "5,6";
        QTest::newRow("ends with a backslash") << O::EndsWith << "\\"
                                               << "5";
        // C:\t matches row 5 only, so a backslash followed by t is compared as two plain
        // characters.
        QTest::newRow("begins with a path") << O::BeginsWith << "C:\\t"
                                            << "5";
        // A backslash then a quote matches only row 6: the quote is doubled while the backslash
        // stays literal.
        QTest::newRow("backslash before a quote") << O::Contains << "\\'"
                                                  << "6";
        // NOT LIKE keeps rows 1 to 4, because rows 5 and 6 both contain a backslash.
        QTest::newRow("not contains a backslash") << O::NotContains << "\\"
                                                  << "1,2,3,4";
    }
    void backslashesInLikeValues()
    {
        QFETCH(FilterOperator, op);
        QFETCH(QString, value);
        QFETCH(QString, ids);
        Connection& c = m_db->connection();
        // Bound parameters store the backslashes exactly as written, whatever each kind does with
        // them inside literals.
        c.execute(QStringLiteral("INSERT INTO FilterProbe_tmp (ID, Title) VALUES (5, ?), (6, ?)"),
                  {QStringLiteral("C:\\temp\\"), QStringLiteral("x\\'y")});
        DBFilterBuilder b;
        b.add(FilterCondition{
            FilterConjunction::And, op, value,
            FilterField{QStringLiteral("Title"), QStringLiteral("Title"), FilterFieldType::Text}});
        QSqlQuery q = c.select(QStringLiteral("SELECT ID FROM FilterProbe_tmp WHERE ") + b.GetFilter() +
                               QStringLiteral(" ORDER BY ID"));
        QStringList found;
        while (q.next())
            found << q.value(0).toString();
        QCOMPARE(found.join(QLatin1Char(',')), ids);
    }

    // The conditions are Title contains 梦 OR Title begins O' AND Price < 20, with no brackets. AND
    // binds first, so row 2 (梦, price 30) and row 1 (O'Brien, 12.50) match, for a count of 2.
    // Grouping left to right would give only row 1.
    void joinedConditions()
    {
        DBFilterBuilder b;
        b.add({FilterConjunction::And, FilterOperator::Contains, QStringLiteral("梦"),
               FilterField{QStringLiteral("Title"), QStringLiteral("题名"), FilterFieldType::Text}});
        b.add({FilterConjunction::Or, FilterOperator::BeginsWith, QStringLiteral("O'"),
               FilterField{QStringLiteral("Title"), QStringLiteral("题名"), FilterFieldType::Text}});
        b.add({FilterConjunction::And, FilterOperator::Less, QStringLiteral("20"),
               FilterField{QStringLiteral("Price"), QStringLiteral("价格"), FilterFieldType::Number}});
        QCOMPARE(m_db->connection()
                     .scalar(QStringLiteral("SELECT COUNT(*) FROM FilterProbe_tmp WHERE ") + b.GetFilter())
                     .toInt(),
                 2);
        // After clear the filter is 1=1, so all four probe rows count.
        b.clear();
        QCOMPARE(m_db->connection()
                     .scalar(QStringLiteral("SELECT COUNT(*) FROM FilterProbe_tmp WHERE ") + b.GetFilter())
                     .toInt(),
                 4);
    }
};

QTEST_GUILESS_MAIN(TestDBFilterDb)
#include "tst_dbfilter_db.moc"
