/*
 * Checks, without any database, the SQL text DBFilterBuilder writes for filter conditions, and the
 * lists and labels it offers for building them. Data-driven slots pair a set of literals, a field
 * type, an operator and a typed value with the exact WHERE text expected. literalsNamed picks the
 * literals by row name, and cond assembles a condition on one field. Other slots cover how added
 * conditions join into one filter, which operators each field type offers, the operator and
 * conjunction captions, which number text is accepted, which fields are offered and how a
 * condition reads in the list.
 */
#include "core/DBFilterBuilder.h"
#include "core/SqlDialect.h"

#include <QtTest>

using namespace dedizo;

// Registers these types with the meta-type system so addColumn and QFETCH can carry them as row
// data.
Q_DECLARE_METATYPE(dedizo::FilterFieldType)
Q_DECLARE_METATYPE(dedizo::FilterOperator)
Q_DECLARE_METATYPE(dedizo::FilterCondition)

namespace {

// Maps a row's literals name to the FilterLiterals the builder gets. Three names take the literals
// of a created dialect. Any other name, the empty one included, takes a default-constructed set,
// which the rows show quoting dates with ' and writing false as 0.
FilterLiterals literalsNamed(const QString& name)
{
    if (name == QLatin1String("sqlserver"))
        return FilterLiterals::forDialect(*SqlDialect::create(DbKind::SqlServer));
    if (name == QLatin1String("file"))
        return FilterLiterals::forDialect(*SqlDialect::create(DbKind::File));
    if (name == QLatin1String("postgres"))
        return FilterLiterals::forDialect(*SqlDialect::create(DbKind::PostgreSql));
    FilterLiterals l; // no connection: the delimiters around the text as typed
    // hash-1 overrides only the date delimiter and the true literal, so its rows show # around
    // dates and -1 for 是 while false still comes out as 0.
    if (name == QLatin1String("hash-1")) {
        l.dateDelimiter = QStringLiteral("#");
        l.trueLiteral = QStringLiteral("-1");
    }
    return l;
}

// Builds one condition on a field whose name goes into the SQL and whose label only shows in list
// texts; the type defaults to Text, which most rows compare.
FilterCondition cond(FilterConjunction c, FilterOperator op, const QString& value, const QString& name,
                     const QString& label, FilterFieldType type = FilterFieldType::Text)
{
    return FilterCondition{c, op, value, FilterField{name, label, type}};
}

} // namespace

class TestDBFilter : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each row gives a literals name, a field type, an operator and the value as typed, plus the
    // exact condition text for a field named F; spacing counts because the whole string is
    // compared.
    void conditionSql_data()
    {
        QTest::addColumn<QString>("literals");
        QTest::addColumn<FilterFieldType>("type");
        QTest::addColumn<FilterOperator>("op");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("sql");
        using T = FilterFieldType;
        using O = FilterOperator;
        // Text: all twelve operators, quotes doubled everywhere.
        QTest::newRow("text =") << "" << T::Text << O::Equal << "O'Brien"
                                << "F = 'O''Brien'";
        QTest::newRow("text <>") << "" << T::Text << O::NotEqual << "a"
                                 << "F <> 'a'";
        // Greater is written with no blank between > and the value, for numbers and dates too, so
        // expected texts elsewhere follow it.
        QTest::newRow("text > has no blank after the sign") << "" << T::Text << O::Greater << "a"
                                                            << "F >'a'";
        QTest::newRow("text >=") << "" << T::Text << O::GreaterOrEqual << "a"
                                 << "F >= 'a'";
        QTest::newRow("text <") << "" << T::Text << O::Less << "a"
                                << "F < 'a'";
        QTest::newRow("text <=") << "" << T::Text << O::LessOrEqual << "a"
                                 << "F <= 'a'";
        // The LIKE operators put % after the value for begins-with, before it for ends-with and on
        // both sides for contains, after doubling any quote inside the value.
        QTest::newRow("始于") << "" << T::Text << O::BeginsWith << "中'国"
                              << "F LIKE '中''国%'";
        QTest::newRow("并非起始于") << "" << T::Text << O::NotBeginsWith << "中"
                                    << "F NOT LIKE '中%'";
        QTest::newRow("止于") << "" << T::Text << O::EndsWith << "史"
                              << "F LIKE '%史'";
        QTest::newRow("并非结束于") << "" << T::Text << O::NotEndsWith << "史"
                                    << "F NOT LIKE '%史'";
        QTest::newRow("包含") << "" << T::Text << O::Contains << "it's"
                              << "F LIKE '%it''s%'";
        QTest::newRow("不包含") << "" << T::Text << O::NotContains << "x"
                                << "F NOT LIKE '%x%'";
        QTest::newRow("quote-only value") << "" << T::Text << O::Equal << "'"
                                          << "F = ''''";
        // With the PostgreSQL literals, text matching uses ILIKE and adds ESCAPE '' so that no
        // character in the value acts as LIKE's escape.
        QTest::newRow("PostgreSQL compares text without regard to case")
            << "postgres" << T::Text << O::Contains << "abc"
            << "F ILIKE '%abc%' ESCAPE ''";
        QTest::newRow("PostgreSQL NOT LIKE") << "postgres" << T::Text << O::NotBeginsWith << "a"
                                             << "F NOT ILIKE 'a%' ESCAPE ''";
        // Numbers are written as typed.
        QTest::newRow("number =") << "" << T::Number << O::Equal << "0"
                                  << "F = 0";
        QTest::newRow("number >") << "" << T::Number << O::Greater << "12.5"
                                  << "F >12.5";
        QTest::newRow("number <= negative") << "" << T::Number << O::LessOrEqual << "-3"
                                            << "F <= -3";
        // Blanks around a number are trimmed before it is written: " 7 " becomes 7.
        QTest::newRow("number trimmed") << "" << T::Number << O::Equal << " 7 "
                                        << "F = 7";
        // ... but never anything else bare.
        QTest::newRow("non-number never reaches the SQL bare") << "" << T::Number << O::Equal << "1 OR 1=1"
                                                               << "F = '1 OR 1=1'";
        // A value that parses as a floating-point infinity is still not accepted as a number and
        // is quoted like text.
        QTest::newRow("inf is no number") << "" << T::Number << O::Equal << "inf"
                                          << "F = 'inf'";
        // Booleans: the connected database's true literal for 是.
        QTest::newRow("是 with true 1") << "sqlserver" << T::Boolean << O::Equal << "是"
                                        << "F = 1";
        // 是 takes the true literal of the literals in use: 1 for the SQL Server dialect, -1 for
        // hash-1.
        QTest::newRow("是 with true -1") << "hash-1" << T::Boolean << O::Equal << "是"
                                         << "F = -1";
        // 否 writes 0 whatever the true literal is, and NotEqual keeps its <> sign.
        QTest::newRow("否") << "hash-1" << T::Boolean << O::NotEqual << "否"
                            << "F <> 0";
        // Dates: the picker's text between the delimiters without a connection ...
        QTest::newRow("date, no connection") << "" << T::Date << O::Equal << "2024/01/05"
                                             << "F = '2024/01/05'";
        // The date delimiter replaces the quote on both sides, and the picker's slash form is
        // kept.
        QTest::newRow("date between #") << "hash-1" << T::Date << O::GreaterOrEqual << "2024/01/05"
                                        << "F >= #2024/01/05#";
        // ... and as the connected database writes its dates when one is known.
        QTest::newRow("date on SQL Server") << "sqlserver" << T::Date << O::Equal << "2024/01/05"
                                            << "F = '2024/01/05'";
        // With the file database's literals, the picker text 2024/01/05 is rewritten as ISO
        // 2024-01-05 inside quotes, while SQL Server keeps the slashes.
        QTest::newRow("date on the file database keeps its ISO text")
            << "file" << T::Date << O::Less << "2024/01/05"
            << "F < '2024-01-05'";
        // DateTime fields are written here as plain dates: the unpadded 2024/1/5 comes out as the
        // padded 2024-01-05 with no time part.
        QTest::newRow("date on PostgreSQL") << "postgres" << T::DateTime << O::Greater << "2024/1/5"
                                            << "F >'2024-01-05'";
        // Text that does not read as a date falls back to a quoted value with doubled quotes, so a
        // date field still yields one quoted literal.
        QTest::newRow("unreadable date stays quoted") << "file" << T::Date << O::Equal << "x'y"
                                                      << "F = 'x''y'";
        // Time values go between quotes unchanged, here with the default literals.
        QTest::newRow("time") << "" << T::Time << O::Less << "08:30:00"
                              << "F < '08:30:00'";
    }
    void conditionSql()
    {
        QFETCH(QString, literals);
        QFETCH(FilterFieldType, type);
        QFETCH(FilterOperator, op);
        QFETCH(QString, value);
        QFETCH(QString, sql);
        // The builder is made from the row's literals, and a single condition with the And
        // conjunction is added.
        DBFilterBuilder b(literalsNamed(literals));
        b.add(cond(FilterConjunction::And, op, value, QStringLiteral("F"), QStringLiteral("字段"), type));
        // Both the single condition's text and the whole filter must equal the expected text, so
        // one condition gets no conjunction, brackets or padding around it.
        QCOMPARE(b.conditionSql(b.conditions().first()), sql);
        QCOMPARE(b.GetFilter(), sql);
    }

    void getFilterJoinsEntries_data()
    {
        QTest::addColumn<QList<FilterCondition>>("conditions");
        QTest::addColumn<QString>("filter");
        using C = FilterConjunction;
        using O = FilterOperator;
        const QString x = QStringLiteral("红楼");
        const QString y = QStringLiteral("曹");
        // With no conditions the filter is ' 1=1 ', padded with blanks, so it still reads as a
        // true condition when placed after WHERE.
        QTest::newRow("none") << QList<FilterCondition>{} << " 1=1 ";
        QTest::newRow("包含 title 或者 始于 author")
            << QList<FilterCondition>{cond(C::And, O::Contains, x, "Title", "题名"),
                                      cond(C::Or, O::BeginsWith, y, "Author", "责任者")}
            << "Title LIKE '%红楼%' OR Author LIKE '曹%'";
        // The first condition's conjunction is dropped: Or here yields just A = 'a'.
        QTest::newRow("first conjunction ignored")
            << QList<FilterCondition>{cond(C::Or, O::Equal, "a", "A", "甲")} << "A = 'a'";
        // Each later conjunction joins its condition to the text so far without brackets. And then
        // Or give A ... AND N >5 OR C ..., which SQL reads with AND binding first.
        QTest::newRow("three in order")
            << QList<FilterCondition>{cond(C::Or, O::Equal, "a", "A", "甲"),
                                      cond(C::And, O::Greater, "5", "N", "数", FilterFieldType::Number),
                                      cond(C::Or, O::NotContains, "c", "C", "丙")}
            << "A = 'a' AND N >5 OR C NOT LIKE '%c%'";
        // Semicolons inside a value are kept whole in the SQL, even though the entry text uses ;
        // as its separator.
        QTest::newRow("value with ; stays whole")
            << QList<FilterCondition>{cond(C::And, O::Equal, "a;b;c", "A", "甲")} << "A = 'a;b;c'";
    }
    void getFilterJoinsEntries()
    {
        QFETCH(QList<FilterCondition>, conditions);
        QFETCH(QString, filter);
        // Default literals keep these expectations free of any dialect.
        DBFilterBuilder b{FilterLiterals{}};
        for (const FilterCondition& c : conditions)
            b.add(c);
        QCOMPARE(b.GetFilter(), filter);
        // clear removes every condition, bringing the filter back to the ' 1=1 ' form.
        b.clear();
        QCOMPARE(b.GetFilter(), QStringLiteral(" 1=1 "));
    }

    void operatorsPerType_data()
    {
        QTest::addColumn<FilterFieldType>("type");
        QTest::addColumn<int>("count");
        QTest::addColumn<FilterOperator>("preselected");
        using T = FilterFieldType;
        QTest::newRow("text") << T::Text << 12 << FilterOperator::Contains;
        QTest::newRow("number") << T::Number << 6 << FilterOperator::Equal;
        QTest::newRow("date") << T::Date << 6 << FilterOperator::Equal;
        QTest::newRow("date-time") << T::DateTime << 6 << FilterOperator::Equal;
        QTest::newRow("time") << T::Time << 6 << FilterOperator::Equal;
        QTest::newRow("boolean") << T::Boolean << 2 << FilterOperator::Equal;
        // Blob fields get no operators at all, yet defaultOperator still returns Equal for them.
        QTest::newRow("picture") << T::Blob << 0 << FilterOperator::Equal;
    }
    void operatorsPerType()
    {
        QFETCH(FilterFieldType, type);
        QFETCH(int, count);
        QFETCH(FilterOperator, preselected);
        const QList<FilterOperator> ops = DBFilterBuilder::operatorsFor(type);
        QCOMPARE(ops.size(), count);
        // Each offered list is a prefix of the enum order: Text has all twelve, the comparison
        // types the first six, and Boolean only Equal and NotEqual.
        for (int i = 0; i < ops.size(); ++i)
            QCOMPARE(int(ops.at(i)), i);
        QCOMPARE(DBFilterBuilder::defaultOperator(type), preselected);
    }

    void operatorAndConjunctionTexts()
    {
        const QStringList texts{"等于", "不等于",     "大于", "大于或等于", "小于", "小于或等于",
                                "始于", "并非起始于", "止于", "并非结束于", "包含", "不包含"};
        // Captions follow the enum order 0 to 11, so FilterOperator(i) indexes the list directly.
        for (int i = 0; i < 12; ++i)
            QCOMPARE(DBFilterBuilder::operatorText(FilterOperator(i)), texts.at(i));
        QCOMPARE(DBFilterBuilder::conjunctionText(FilterConjunction::And), QStringLiteral("并且"));
        QCOMPARE(DBFilterBuilder::conjunctionText(FilterConjunction::Or), QStringLiteral("或者"));
    }

    void numericValueCheck_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("accepted");
        // Rows of typed text, each with whether isAcceptableNumber lets it into the SQL bare. A
        // number must be the whole text, so inf, nan and trailing letters are refused.
        QTest::newRow("abc") << "abc" << false;
        QTest::newRow("exactly 0") << "0" << true;
        QTest::newRow("0.0 reads as zero") << "0.0" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("12") << "12" << true;
        QTest::newRow("-3.5") << "-3.5" << true;
        QTest::newRow("1e3") << "1e3" << true;
        QTest::newRow("inf") << "inf" << false;
        QTest::newRow("nan") << "nan" << false;
        QTest::newRow("12abc") << "12abc" << false;
    }
    void numericValueCheck()
    {
        QFETCH(QString, value);
        QFETCH(bool, accepted);
        QCOMPARE(DBFilterBuilder::isAcceptableNumber(value), accepted);
    }

    void offeredFieldsFollowTheDatasetOrder()
    {
        const QList<FilterField> dataset{{"BookID", "编号", FilterFieldType::Number},
                                         {"Title", "题名", FilterFieldType::Text},
                                         {"Author", "责任者", FilterFieldType::Text},
                                         {"Cover", "封面", FilterFieldType::Blob}};
        // Names in the semicolon list match dataset fields without regard to case, and unknown
        // names are dropped. The result keeps the dataset's order: author;TITLE gives Title, then
        // Author.
        const QList<FilterField> offered =
            DBFilterBuilder::offeredFields(dataset, QStringLiteral("author;TITLE;Missing"));
        QCOMPARE(offered.size(), 2);
        QCOMPARE(offered.at(0).name, QStringLiteral("Title"));
        QCOMPARE(offered.at(1).name, QStringLiteral("Author"));
        // An empty name list offers no field at all rather than every field.
        QVERIFY(DBFilterBuilder::offeredFields(dataset, QString()).isEmpty());
    }

    void listLines()
    {
        const FilterCondition a =
            cond(FilterConjunction::And, FilterOperator::Contains, "红楼", "Title", "题名");
        const FilterCondition b =
            cond(FilterConjunction::Or, FilterOperator::BeginsWith, "曹", "Author", "责任者");
        // The first line of the list omits the conjunction. Every line uses the field label, the
        // operator caption and the value, ending with a blank and 。.
        QCOMPARE(DBFilterBuilder::displayText(a, true), QStringLiteral("题名 包含 红楼 。"));
        QCOMPARE(DBFilterBuilder::displayText(b, false), QStringLiteral("或者 责任者 始于 曹 。"));
        // The stored entry is the conjunction index, the operator index and the value joined by ;,
        // so Or is 1 and BeginsWith is 6.
        QCOMPARE(b.entryText(), QStringLiteral("1;6;曹"));
    }
};

// Runs the tests under a QCoreApplication, so no GUI is needed.
QTEST_GUILESS_MAIN(TestDBFilter)
#include "tst_dbfilter.moc"
