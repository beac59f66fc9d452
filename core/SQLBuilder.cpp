#include "core/SQLBuilder.h"

namespace dedizo {

namespace {

const QString kSelect = QStringLiteral("SELECT ");
const QString kWhere = QStringLiteral("WHERE ");
const QString kOrderBy = QStringLiteral("ORDER BY ");
const QString kFrom = QStringLiteral(" FROM ");
const QString kNoCondition = QStringLiteral("1=1");

bool isBlank(const QString& text)
{
    return text.trimmed().isEmpty();
}

// True when the whole text is one parenthesised group: "(A OR B)" but not
// "(A) OR (B)". Parentheses inside quoted literals do not count.
bool isEnclosed(const QString& text)
{
    if (!text.startsWith(QLatin1Char('(')) || !text.endsWith(QLatin1Char(')')))
        return false;
    int depth = 0;
    bool inLiteral = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch == QLatin1Char('\'')) {
            inLiteral = !inLiteral;
        } else if (!inLiteral && ch == QLatin1Char('(')) {
            ++depth;
        } else if (!inLiteral && ch == QLatin1Char(')')) {
            if (--depth == 0)
                return i == text.size() - 1;
        }
    }
    return false;
}

// The user condition as written on the WHERE line.
QString userPart(const QString& condition, bool withFixed)
{
    if (isBlank(condition))
        return kNoCondition;
    if (!withFixed || condition == kNoCondition || isEnclosed(condition))
        return condition;
    return QLatin1Char('(') + condition + QLatin1Char(')');
}

// The two parts of a WHERE line. The fixed condition is the text after the
// last separator: a fixed condition never holds one, and the user condition
// is not read at all, so nothing the user typed can move the boundary. A
// line whose user condition holds the separator always carries a fixed part
// ("1=1" when there is none), so its last separator is the builder's own.
struct WhereParts
{
    QString user;
    QString fixed;
};

WhereParts splitWhere(const QString& line, const QString& separator)
{
    const qsizetype sep = line.lastIndexOf(separator);
    if (sep < 0)
        return {line.mid(kWhere.size()), {}};
    QString fixed = line.mid(sep + separator.size());
    if (fixed == kNoCondition)
        fixed.clear();
    return {line.mid(kWhere.size(), sep - kWhere.size()), fixed};
}

QString whereLine(const QString& condition, const QString& fixed, const QString& separator)
{
    const bool withFixed = !isBlank(fixed);
    const QString user = userPart(condition, withFixed || condition.contains(separator));
    if (withFixed)
        return kWhere + user + separator + fixed;
    if (user.contains(separator))
        return kWhere + user + separator + kNoCondition;
    return kWhere + user;
}

qsizetype firstLineStartingWith(const QStringList& lines, const QString& prefix)
{
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines.at(i).startsWith(prefix))
            return i;
    return -1;
}

} // namespace

const QString& SQLBuilder::separator()
{
    static const QString sep = QStringLiteral("     AND     ");
    return sep;
}

QString SQLBuilder::SQL(const QString& select, const QString& condition, const QString& orderBy,
                        const QString& fixedCondition)
{
    QString text = select + QLatin1Char('\n') + whereLine(condition, fixedCondition, separator());
    if (!isBlank(orderBy))
        text += QLatin1Char('\n') + kOrderBy + orderBy;
    return text;
}

void SQLBuilder::SelectList(QStringList& lines, const QString& selectList)
{
    const QString text = lines.join(QLatin1Char('\n'));
    if (!text.startsWith(kSelect))
        return;
    const qsizetype from = text.indexOf(kFrom);
    if (from < 0)
        return;
    const QString list = isBlank(selectList) ? QStringLiteral("*") : selectList;
    const QString rewritten = kSelect + list + text.mid(from);
    lines = rewritten.split(QLatin1Char('\n'));
}

void SQLBuilder::Where(QStringList& lines, const QString& condition)
{
    const qsizetype i = firstLineStartingWith(lines, kWhere);
    if (i < 0)
        return;
    lines[i] = whereLine(condition, splitWhere(lines.at(i), separator()).fixed, separator());
}

void SQLBuilder::WhereAlways(QStringList& lines, const QString& fixedCondition)
{
    const qsizetype i = firstLineStartingWith(lines, kWhere);
    if (i < 0)
        return;
    lines[i] = whereLine(splitWhere(lines.at(i), separator()).user, fixedCondition, separator());
}

void SQLBuilder::OrderBy(QStringList& lines, const QString& orderBy)
{
    const qsizetype i = firstLineStartingWith(lines, kOrderBy);
    if (i >= 0) {
        if (isBlank(orderBy))
            lines.removeAt(i);
        else
            lines[i] = kOrderBy + orderBy;
    } else if (!isBlank(orderBy)) {
        lines.append(kOrderBy + orderBy);
    }
}

} // namespace dedizo
