/*
 * Checks the SQLBuilder functions that build and edit a list query held as lines. The query has a
 * select that may span lines, one "WHERE" line and an optional "ORDER BY" line. SQL builds that
 * text from its parts, joined by newlines. SelectList, Where, WhereAlways and OrderBy each rewrite
 * one kind of line in place in a QStringList. The WHERE line holds the user's condition and, after
 * SQLBuilder::separator(), a fixed condition, so the tests check that each edit keeps the other
 * part and that parentheses keep an OR in the user's part from reaching past the fixed one.
 */
#include "core/SQLBuilder.h"

#include <QtTest>

using namespace dedizo;

namespace {
// The select line and the fixed condition that most rows below share.
const QString kSel = QStringLiteral("SELECT * FROM Books_view");
const QString kRoom = QStringLiteral("BookRoom = '一室'");
// Expected WHERE line when no fixed condition is present.
QString whereLine(const QString& rest)
{
    return QStringLiteral("WHERE ") + rest;
}
// Expected WHERE line with a fixed condition: the user part, the separator, then the fixed part,
// so fixed("1=1", kRoom) gives "WHERE 1=1     AND     BookRoom = '一室'".
QString fixed(const QString& user, const QString& fixedCondition)
{
    return QStringLiteral("WHERE ") + user + SQLBuilder::separator() + fixedCondition;
}
} // namespace

// The list query layout: select, WHERE with user and fixed condition, ORDER BY.
class TestSqlBuilder : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Pins the separator to its literal text, because the other expected lines are built through
    // separator() itself and would follow any change to it.
    void separatorIsFiveBlanksAndFiveBlanks()
    {
        QCOMPARE(SQLBuilder::separator(), QStringLiteral("     AND     "));
    }

    // Rows give SQL's four parts and the expected result as a list of lines, which sql() joins
    // with '\n'. With no condition the WHERE line reads "1=1". A condition is wrapped in
    // parentheses only when a fixed condition follows and the condition is not already one
    // enclosed group. ORDER BY appears only for a non-blank orderBy.
    void sql_data()
    {
        QTest::addColumn<QString>("select");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("orderBy");
        QTest::addColumn<QString>("fixedCondition");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("fixed condition only: two lines")
            << kSel << QString() << QString() << kRoom << QStringList{kSel, fixed("1=1", kRoom)};
        QTest::newRow("nothing") << kSel << QString() << QString() << QString()
                                 << QStringList{kSel, whereLine("1=1")};
        // Whitespace-only condition, orderBy and fixedCondition behave exactly like empty strings:
        // no ORDER BY line and no separator.
        QTest::newRow("blank parts count as absent")
            << kSel << QStringLiteral("  ") << QStringLiteral(" ") << QStringLiteral("   ")
            << QStringList{kSel, whereLine("1=1")};
        // Without a fixed condition the user condition is written unwrapped.
        QTest::newRow("condition and order")
            << kSel << QStringLiteral("BookName = 'x'") << QStringLiteral("BookID") << QString()
            << QStringList{kSel, whereLine("BookName = 'x'"), QStringLiteral("ORDER BY BookID")};
        QTest::newRow("condition, order and fixed")
            << kSel << QStringLiteral("BookName = 'x'") << QStringLiteral("BookID") << kRoom
            << QStringList{kSel, fixed("(BookName = 'x')", kRoom), QStringLiteral("ORDER BY BookID")};
        // Wrapping makes the line read "(A = 1 OR B = 2) AND room", so the fixed condition applies
        // to both alternatives rather than only to B = 2.
        QTest::newRow("an OR filter stays inside the fixed condition")
            << kSel << QStringLiteral("A = 1 OR B = 2") << QString() << kRoom
            << QStringList{kSel, fixed("(A = 1 OR B = 2)", kRoom)};
        // A condition already enclosed in one pair of parentheses is kept as given.
        QTest::newRow("an enclosed condition is not wrapped twice")
            << kSel << QStringLiteral("(A = 1 OR B = 2)") << QString() << kRoom
            << QStringList{kSel, fixed("(A = 1 OR B = 2)", kRoom)};
        // A newline inside select splits it into separate lines before the WHERE line, so this
        // result has four lines.
        QTest::newRow("select over several lines")
            << QStringLiteral("SELECT a,\n b FROM t") << QString() << QStringLiteral("a DESC") << QString()
            << QStringList{QStringLiteral("SELECT a,"), QStringLiteral(" b FROM t"), whereLine("1=1"),
                           QStringLiteral("ORDER BY a DESC")};
    }
    // The whole text is compared, so line order and the absence of a trailing newline are both
    // checked.
    void sql()
    {
        QFETCH(QString, select);
        QFETCH(QString, condition);
        QFETCH(QString, orderBy);
        QFETCH(QString, fixedCondition);
        QFETCH(QStringList, expected);
        QCOMPARE(SQLBuilder::SQL(select, condition, orderBy, fixedCondition),
                 expected.join(QLatin1Char('\n')));
    }

    // SelectList replaces the select list with list, or with "*" when list is empty. The select
    // list is the text between the first "SELECT " and the first " FROM". Only upper-case keywords
    // are matched, and when either keyword is not found the lines stay unchanged.
    void selectList_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("list");
        QTest::addColumn<QStringList>("expected");
        const QStringList books{kSel, QStringLiteral("WHERE 1=1"), QStringLiteral("ORDER BY BookID")};
        QTest::newRow("distinct list")
            << books << QStringLiteral("DISTINCT BookName")
            << QStringList{QStringLiteral("SELECT DISTINCT BookName FROM Books_view"), books[1], books[2]};
        // The single line has no WHERE line after it, so SelectList needs no other lines to work.
        QTest::newRow("empty list gives *")
            << QStringList{QStringLiteral("SELECT BookName, Author FROM Books_view")} << QString()
            << QStringList{kSel};
        // The first FROM here belongs to the outer select, so the inner column list and its commas
        // are left untouched.
        QTest::newRow("nested select: only the outer list changes")
            << QStringList{QStringLiteral("SELECT * FROM ( SELECT a, DATEDIFF(DAY, b, c) AS d FROM t ) AS X"),
                           QStringLiteral("WHERE d > 0")}
            << QStringLiteral("SUM(d)")
            << QStringList{
                   QStringLiteral("SELECT SUM(d) FROM ( SELECT a, DATEDIFF(DAY, b, c) AS d FROM t ) AS X"),
                   QStringLiteral("WHERE d > 0")};
        // The list runs from the first line into the second. Both lines are merged into one, so
        // the result has one line fewer than the input.
        QTest::newRow("list spanning lines is replaced across them")
            << QStringList{QStringLiteral("SELECT a,"), QStringLiteral("  b FROM t"),
                           QStringLiteral("WHERE 1=1")}
            << QStringLiteral("COUNT(*)")
            << QStringList{QStringLiteral("SELECT COUNT(*) FROM t"), QStringLiteral("WHERE 1=1")};
        // The FROM searched for is the first one in the text, on the select line, not the one in
        // the subquery on the WHERE line.
        QTest::newRow("FROM inside the WHERE line is not the first")
            << QStringList{kSel, QStringLiteral("WHERE BookID IN(SELECT BookID FROM Copies_tab)")}
            << QStringLiteral("BookID")
            << QStringList{QStringLiteral("SELECT BookID FROM Books_view"),
                           QStringLiteral("WHERE BookID IN(SELECT BookID FROM Copies_tab)")};
        QTest::newRow("lower-case select is left alone")
            << QStringList{QStringLiteral("select * FROM t")} << QStringLiteral("a")
            << QStringList{QStringLiteral("select * FROM t")};
        QTest::newRow("lower-case from is not recognised")
            << QStringList{QStringLiteral("SELECT * from t")} << QStringLiteral("a")
            << QStringList{QStringLiteral("SELECT * from t")};
        QTest::newRow("not a select") << QStringList{QStringLiteral("EXEC ListBooks")} << QStringLiteral("a")
                                      << QStringList{QStringLiteral("EXEC ListBooks")};
    }
    // SelectList edits lines in place and returns nothing, so the check is on the list afterwards.
    void selectList()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, list);
        QFETCH(QStringList, expected);
        SQLBuilder::SelectList(lines, list);
        QCOMPARE(lines, expected);
    }

    // Where replaces the user part of the first line starting with "WHERE " and keeps whatever
    // follows the separator. An empty condition puts back "1=1". A new condition is wrapped only
    // when a fixed part follows.
    void where_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("new condition keeps the fixed part")
            << QStringList{kSel, fixed("1=1", kRoom)} << QStringLiteral("BookName LIKE '%a%'")
            << QStringList{kSel, fixed("(BookName LIKE '%a%')", kRoom)};
        QTest::newRow("no condition restores 1=1 before the fixed part")
            << QStringList{kSel, fixed("(BookName LIKE '%a%')", kRoom)} << QString()
            << QStringList{kSel, fixed("1=1", kRoom)};
        QTest::newRow("without a fixed part the condition is written as is")
            << QStringList{kSel, whereLine("1=1"), QStringLiteral("ORDER BY BookID")}
            << QStringLiteral("A = 1 OR B = 2")
            << QStringList{kSel, whereLine("A = 1 OR B = 2"), QStringLiteral("ORDER BY BookID")};
        QTest::newRow("an OR filter cannot escape the fixed part")
            << QStringList{kSel, fixed("1=1", kRoom)} << QStringLiteral("A = 1 OR B = 2")
            << QStringList{kSel, fixed("(A = 1 OR B = 2)", kRoom)};
        // The old user part holds the separator text inside its parentheses and a string literal.
        // The fixed part is still found and kept whole, and the new condition replaces all of the
        // old one.
        QTest::newRow("a separator typed into a filter value keeps the fixed part")
            << QStringList{kSel, fixed("(Name = 'x     AND     y')", kRoom)} << QStringLiteral("A = 1")
            << QStringList{kSel, fixed("(A = 1)", kRoom)};
        // Without a WHERE line, Where adds none.
        QTest::newRow("no WHERE line: nothing")
            << QStringList{kSel} << QStringLiteral("A = 1") << QStringList{kSel};
        QTest::newRow("lower-case where is not recognised")
            << QStringList{kSel, QStringLiteral("where 1=1")} << QStringLiteral("A = 1")
            << QStringList{kSel, QStringLiteral("where 1=1")};
        // Only the first WHERE line is treated as the query's condition; later ones stay as they
        // are.
        QTest::newRow("only the first WHERE line")
            << QStringList{kSel, whereLine("1=1"), whereLine("2=2")} << QStringLiteral("A = 1")
            << QStringList{kSel, whereLine("A = 1"), whereLine("2=2")};
    }
    void where()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, condition);
        QFETCH(QStringList, expected);
        SQLBuilder::Where(lines, condition);
        QCOMPARE(lines, expected);
    }

    // A filter value holding the separator text, then the filter cleared: the
    // line comes back exactly as it was, with or without a fixed condition,
    // and the fixed condition can still be set and removed in between.
    void separatorTypedIntoAFilterLeavesNoTail_data()
    {
        QTest::addColumn<QString>("fixedCondition");
        QTest::newRow("without a fixed condition") << QString();
        QTest::newRow("with a fixed condition") << kRoom;
    }
    void separatorTypedIntoAFilterLeavesNoTail()
    {
        QFETCH(QString, fixedCondition);
        const QString typed = QStringLiteral("Name = 'x     AND     y'");
        // The starting lines are whatever SQL builds with no condition, so original holds either
        // "WHERE 1=1" alone or 1=1 followed by kRoom.
        QStringList lines = SQLBuilder::SQL(kSel, {}, {}, fixedCondition).split(QLatin1Char('\n'));
        const QStringList original = lines;
        SQLBuilder::Where(lines, typed);
        // Even without a fixed condition the typed condition is wrapped. Only the start of the
        // line is checked, because what follows the wrapped condition differs between the two
        // rows.
        QVERIFY(lines[1].startsWith(QStringLiteral("WHERE (") + typed + QLatin1Char(')')));
        // Clearing the condition must drop everything added for the typed text and leave the lines
        // as SQL first built them.
        SQLBuilder::Where(lines, QString());
        QCOMPARE(lines, original);

        SQLBuilder::Where(lines, typed);
        // WhereAlways replaces the fixed part and leaves the wrapped typed condition before it
        // untouched.
        SQLBuilder::WhereAlways(lines, QStringLiteral("BookRoom = '二室'"));
        QCOMPARE(lines[1],
                 fixed(QLatin1Char('(') + typed + QLatin1Char(')'), QStringLiteral("BookRoom = '二室'")));
        // Removing the fixed part and then writing a plain condition yields an unwrapped line, so
        // nothing from the typed separator is left behind.
        SQLBuilder::WhereAlways(lines, QString());
        SQLBuilder::Where(lines, QStringLiteral("A = 1"));
        QCOMPARE(lines[1], whereLine(QStringLiteral("A = 1")));
        // Setting the fixed part back to the row's value (empty in the first row) between typing
        // the filter and clearing it must also lead back to original.
        SQLBuilder::Where(lines, typed);
        SQLBuilder::WhereAlways(lines, fixedCondition);
        SQLBuilder::Where(lines, QString());
        QCOMPARE(lines, original);
        // For a condition holding the separator text and no fixed condition, SQL writes "1=1"
        // after the separator, so the line still ends in a fixed part.
        QCOMPARE(SQLBuilder::SQL(kSel, typed, {}, fixedCondition).split(QLatin1Char('\n'))[1],
                 fixedCondition.isEmpty()
                     ? fixed(QLatin1Char('(') + typed + QLatin1Char(')'), QStringLiteral("1=1"))
                     : fixed(QLatin1Char('(') + typed + QLatin1Char(')'), fixedCondition));
    }

    // WhereAlways sets, replaces or removes the part after the separator on the first WHERE line.
    // When a fixed part is added, a user part that is not a single enclosed group gets
    // parentheses.
    void whereAlways_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("fixedCondition");
        QTest::addColumn<QStringList>("expected");
        // With no separator and an empty fixed condition there is nothing to remove, and the OR
        // condition is not wrapped.
        QTest::newRow("nothing on a line without the separator leaves it unchanged")
            << QStringList{kSel, whereLine("A = 1 OR B = 2")} << QString()
            << QStringList{kSel, whereLine("A = 1 OR B = 2")};
        QTest::newRow("added to 1=1")
            << QStringList{kSel, whereLine("1=1")} << kRoom << QStringList{kSel, fixed("1=1", kRoom)};
        QTest::newRow("added to an OR condition, which gets parentheses")
            << QStringList{kSel, whereLine("A = 1 OR B = 2")} << kRoom
            << QStringList{kSel, fixed("(A = 1 OR B = 2)", kRoom)};
        // The first "(" closes before the end of the condition, so the condition is not one group
        // and gains an outer pair.
        QTest::newRow("two groups joined by OR are not one group")
            << QStringList{kSel, whereLine("(A = 1) OR (B = 2)")} << kRoom
            << QStringList{kSel, fixed("((A = 1) OR (B = 2))", kRoom)};
        // The ")" inside quotes is skipped when matching parentheses, so the outer pair is seen to
        // enclose the whole condition and no second pair is added.
        QTest::newRow("a parenthesis inside a literal does not close the group")
            << QStringList{kSel, whereLine("(Name = ')' OR B = 2)")} << kRoom
            << QStringList{kSel, fixed("(Name = ')' OR B = 2)", kRoom)};
        QTest::newRow("replaced") << QStringList{kSel, fixed("(A = 1)", kRoom)}
                                  << QStringLiteral("BookRoom = '二室'")
                                  << QStringList{kSel, fixed("(A = 1)", "BookRoom = '二室'")};
        // Removal takes off the separator and the fixed part but leaves the parentheses added
        // earlier, and the ORDER BY line is untouched.
        QTest::newRow("removed") << QStringList{kSel, fixed("(A = 1)", kRoom),
                                                QStringLiteral("ORDER BY BookID")}
                                 << QString()
                                 << QStringList{kSel, whereLine("(A = 1)"),
                                                QStringLiteral("ORDER BY BookID")};
        // This is the line the "removed" row leaves behind; adding kRoom back finds it already
        // enclosed.
        QTest::newRow("removed, then added again without doubling the parentheses")
            << QStringList{kSel, whereLine("(A = 1 OR B = 2)")} << kRoom
            << QStringList{kSel, fixed("(A = 1 OR B = 2)", kRoom)};
        QTest::newRow("no WHERE line: nothing") << QStringList{kSel} << kRoom << QStringList{kSel};
    }
    void whereAlways()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, fixedCondition);
        QFETCH(QStringList, expected);
        SQLBuilder::WhereAlways(lines, fixedCondition);
        QCOMPARE(lines, expected);
    }

    // OrderBy replaces an existing line starting with "ORDER BY ", appends one when there is none,
    // and removes it for an empty list.
    void orderBy_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("orderBy");
        QTest::addColumn<QStringList>("expected");
        const QStringList plain{kSel, whereLine("1=1")};
        QTest::newRow("empty list without ORDER BY line changes nothing") << plain << QString() << plain;
        QTest::newRow("appended") << plain << QStringLiteral("BookName, RegDate DESC")
                                  << (plain + QStringList{QStringLiteral("ORDER BY BookName, RegDate DESC")});
        QTest::newRow("replaced") << (plain + QStringList{QStringLiteral("ORDER BY BookID")})
                                  << QStringLiteral("BookName DESC")
                                  << (plain + QStringList{QStringLiteral("ORDER BY BookName DESC")});
        QTest::newRow("removed by an empty list")
            << (plain + QStringList{QStringLiteral("ORDER BY BookID")}) << QString() << plain;
        // A lower-case "order by" line is not taken as the ORDER BY line, so a second one is
        // appended after it.
        QTest::newRow("lower-case order by is not recognised")
            << (plain + QStringList{QStringLiteral("order by BookID")}) << QStringLiteral("BookName")
            << (plain + QStringList{QStringLiteral("order by BookID"), QStringLiteral("ORDER BY BookName")});
    }
    void orderBy()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, orderBy);
        QFETCH(QStringList, expected);
        SQLBuilder::OrderBy(lines, orderBy);
        QCOMPARE(lines, expected);
    }

    // A grid's distinct value list: copy of the list query, own select list,
    // its own condition in place of the user's filters, the fixed condition kept.
    void distinctValueListKeepsTheFixedCondition()
    {
        // The user filter Author = 'x' is wrapped here because kRoom follows it.
        QStringList lines =
            SQLBuilder::SQL(kSel, QStringLiteral("Author = 'x'"), QStringLiteral("BookID"), kRoom)
                .split(QLatin1Char('\n'));
        SQLBuilder::SelectList(lines, QStringLiteral("DISTINCT BookName"));
        // Where swaps the user filter for the grid's own condition, while the fixed kRoom part
        // stays after the separator.
        SQLBuilder::Where(lines, QStringLiteral("BookName IS NOT NULL"));
        SQLBuilder::OrderBy(lines, QStringLiteral("BookName"));
        QCOMPARE(lines,
                 (QStringList{QStringLiteral("SELECT DISTINCT BookName FROM Books_view"),
                              fixed("(BookName IS NOT NULL)", kRoom), QStringLiteral("ORDER BY BookName")}));
    }
};

// Runs the tests without creating an application object, as the functions tested work on strings
// only.
QTEST_APPLESS_MAIN(TestSqlBuilder)
#include "tst_sqlbuilder.moc"
