/*
 * Decides which copies a stock-taking session covers, in two matching forms: an SQL fragment over
 * Copies_tab joined to Books_tab for the database, and tests on one scanned copy that compare
 * without regard to case. Each part of the scope adds a test only when it is set, so an empty
 * scope yields "1=1" and is described as 全部馆藏. Lists are stored as one semicolon-joined text and
 * split back with blank entries dropped. describe turns the same fields into words for display.
 */
#include "circulation/stocktake/StockTakeScope.h"

#include "core/DbUtils.h"
#include "core/SqlDialect.h"

namespace dedizo {

namespace {

const QChar kSeparator = QLatin1Char(';');

// Only the value is trimmed; the list's entries are compared as they stand.
bool containsNoCase(const QStringList& list, const QString& value)
{
    return list.contains(value.trimmed(), Qt::CaseInsensitive);
}

QString inList(const QString& column, const QStringList& values)
{
    QStringList quoted;
    for (const QString& v : values)
        quoted << QuoteSQL(v);
    return QStringLiteral("%1 IN (%2)").arg(column, quoted.join(QStringLiteral(", ")));
}

} // namespace

// Used by both condition and otherPartsMatch, so the SQL and the in-program test leave out the
// same states.
QStringList StockTakeScope::defaultExcludedStates()
{
    return {QStringLiteral("遗失"), QStringLiteral("注销")};
}

QString StockTakeScope::classExpression()
{
    // NULLIF turns an empty CateCode into NULL, so an empty CateCode falls back to the copy's
    // BookCode in the same way a NULL one does.
    return QStringLiteral("COALESCE(NULLIF(Books_tab.CateCode, ''), Copies_tab.BookCode)");
}

QString StockTakeScope::condition(const SqlDialect& dialect) const
{
    QStringList parts;
    if (!rooms.isEmpty())
        parts << inList(QStringLiteral("Copies_tab.BookRoom"), rooms);
    if (!positions.isEmpty())
        parts << inList(QStringLiteral("Copies_tab.BookPos"), positions);
    const QString cls = classExpression();
    // The lower bound is a plain string comparison in the database's collation.
    if (!classFrom.isEmpty())
        parts << QStringLiteral("%1 >= %2").arg(cls, QuoteSQL(classFrom));
    // The upper bound admits anything that sorts at or below classTo, or that starts with it. For
    // "I299", "I299.5" sorts above it but matches LIKE 'I299%'. Any % and _ in the typed value are
    // removed, so they cannot act as LIKE wildcards.
    if (!classTo.isEmpty())
        // "I299" takes its subdivisions ("I299.5") too.
        parts << QStringLiteral("(%1 <= %2 OR %3)")
                     .arg(cls, QuoteSQL(classTo),
                          dialect.like(cls,
                                       QString(classTo).remove(QLatin1Char('%')).remove(QLatin1Char('_')) +
                                           QLatin1Char('%')));
    // Named states replace the default exclusion completely, so includeLost has no effect once
    // states are given. The IS NULL branch keeps copies with no state, which NOT IN alone would
    // drop.
    if (!states.isEmpty())
        parts << inList(QStringLiteral("Copies_tab.BookState"), states);
    else if (!includeLost)
        parts << QStringLiteral("(Copies_tab.BookState IS NULL OR NOT %1)")
                     .arg(inList(QStringLiteral("Copies_tab.BookState"), defaultExcludedStates()));
    return parts.isEmpty() ? QStringLiteral("1=1") : parts.join(QStringLiteral(" AND "));
}

// An empty room or position list accepts any value, including an empty one.
bool StockTakeScope::locationMatches(const QString& room, const QString& position) const
{
    return (rooms.isEmpty() || containsNoCase(rooms, room)) &&
           (positions.isEmpty() || containsNoCase(positions, position));
}

// With no range, every class number is accepted, even an empty one; with a range, an empty one is
// not. For the range I200 to I299, "I199" fails the lower bound and "I299.5" passes through
// startsWith.
bool StockTakeScope::classInRange(const QString& classNumber) const
{
    if (classFrom.isEmpty() && classTo.isEmpty())
        return true;
    if (classNumber.isEmpty())
        return false;
    if (!classFrom.isEmpty() && classNumber.compare(classFrom, Qt::CaseInsensitive) < 0)
        return false;
    return classTo.isEmpty() || classNumber.compare(classTo, Qt::CaseInsensitive) <= 0 ||
           classNumber.startsWith(classTo, Qt::CaseInsensitive);
}

// Follows condition's state rule. An empty state is not one of the default excluded states, so it
// passes, just as the SQL keeps a NULL state.
bool StockTakeScope::otherPartsMatch(const QString& classNumber, const QString& state) const
{
    if (!classInRange(classNumber))
        return false;
    if (!states.isEmpty())
        return containsNoCase(states, state);
    return includeLost || !containsNoCase(defaultExcludedStates(), state);
}

// Entries are trimmed and blanks dropped, so {" A ", "", "B"} is stored as "A;B". An empty list
// gives an empty text, which start stores as NULL.
QString StockTakeScope::joinList(const QStringList& items)
{
    QStringList kept;
    for (const QString& i : items)
        if (!i.trimmed().isEmpty())
            kept << i.trimmed();
    return kept.join(kSeparator);
}

// The inverse of joinList. An empty text gives an empty list, which means no restriction.
QStringList StockTakeScope::splitList(const QString& text)
{
    QStringList out;
    for (const QString& i : text.split(kSeparator, Qt::SkipEmptyParts))
        if (!i.trimmed().isEmpty())
            out << i.trimmed();
    return out;
}

// As in condition, named states take precedence, so 含遗失、注销 appears only when includeLost is set
// and no states are named.
QString StockTakeScope::describe() const
{
    QStringList parts;
    if (!rooms.isEmpty())
        parts << QStringLiteral("书室：") + rooms.join(QStringLiteral("、"));
    if (!positions.isEmpty())
        parts << QStringLiteral("架位：") + positions.join(QStringLiteral("、"));
    if (!classFrom.isEmpty() || !classTo.isEmpty())
        parts << QStringLiteral("分类号：%1–%2").arg(classFrom, classTo);
    if (!states.isEmpty())
        parts << QStringLiteral("状态：") + states.join(QStringLiteral("、"));
    else if (includeLost)
        parts << QStringLiteral("含遗失、注销");
    return parts.isEmpty() ? QStringLiteral("全部馆藏") : parts.join(QStringLiteral("；"));
}

} // namespace dedizo
