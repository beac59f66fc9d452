/*
 * Holds the SQL text that the dialects share. create() picks the subclass for a database kind. The
 * base methods build quoting, LIKE conditions, bound date values, paging and INSERT forms, which
 * subclasses may override. Several of these methods call virtual hooks such as likeOperator(),
 * likeEscape(), dateValue(), emptyTable() and copiesJoinSelect(), so their output follows the
 * dialect even where the method itself is not overridden. readingForm() also depends on state set
 * from outside through setCopiesHaveTitles().
 */
#include "core/SqlDialect.h"

#include "core/SqlDialects.h"

#include <QRegularExpression>

namespace dedizo {

std::unique_ptr<SqlDialect> SqlDialect::create(DbKind kind)
{
    // SqlServer breaks out to the shared return, which also serves any DbKind value not listed
    // here.
    switch (kind) {
    case DbKind::File:
        return std::make_unique<SqliteDialect>();
    case DbKind::PostgreSql:
        return std::make_unique<PostgresDialect>();
    case DbKind::SqlServer:
        break;
    }
    return std::make_unique<SqlServerDialect>();
}

QString SqlDialect::quote(const QString& text)
{
    // Example: it's becomes 'it''s', and an empty text becomes ''.
    QString s = text;
    s.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

QVariant SqlDialect::boundValue(const QVariant& value) const
{
    // Only QDate and QDateTime go through the dialect's dateValue()/dateTimeValue(); a null or any
    // other type passes as it is.
    switch (value.typeId()) {
    case QMetaType::QDate:
        return dateValue(value.toDate());
    case QMetaType::QDateTime:
        return dateTimeValue(value.toDateTime());
    default:
        return value;
    }
}

QString SqlDialect::like(const QString& column, const QString& pattern, bool negate) const
{
    // Example with the base operators: like("Name", "a%", true) gives Name NOT LIKE 'a%', followed
    // by whatever likeEscape() adds.
    return column + (negate ? QStringLiteral(" NOT ") : QStringLiteral(" ")) + likeOperator() +
           QLatin1Char(' ') + quote(pattern) + likeEscape();
}

QString SqlDialect::readingForm(const QString& select) const
{
    if (!m_copiesHaveTitles)
        return select;
    // The join is found by its exact text, so a select that spells it differently keeps the outer
    // join. Only the first occurrence is changed.
    const QString outer = copiesJoinSelect();
    const qsizetype at = select.indexOf(outer);
    if (at < 0)
        return select;
    const qsizetype join = outer.indexOf(QLatin1String(" LEFT JOIN "));
    QString out = select;
    // 11 is the length of " LEFT JOIN ", which is swapped for " INNER JOIN " at the same position.
    out.replace(at + join, 11, QStringLiteral(" INNER JOIN "));
    return out;
}

QStringList SqlDialect::emptyTables(const QStringList& tables) const
{
    QStringList out;
    // One statement per table, in the order given, each from the dialect's emptyTable().
    for (const QString& t : tables)
        out << emptyTable(t);
    return out;
}

QString SqlDialect::pagedSelect(const QString& sql, bool, int offset, int limit) const
{
    // A select that limits itself already is wrapped so its own limit stays intact.
    const QString trimmed = sql.trimmed();
    // Example: "SELECT * FROM t LIMIT 5" with offset 10 and limit 20 becomes SELECT * FROM (SELECT
    // * FROM t LIMIT 5) AS paged_, then LIMIT 20 OFFSET 10 on a new line. hasOrderBy is not used
    // here.
    static const QRegularExpression ownLimit(QStringLiteral("\\bLIMIT\\s+\\d+\\s*$"),
                                             QRegularExpression::CaseInsensitiveOption);
    const bool limited = trimmed.contains(ownLimit);
    // Concatenation, not arg(): the statement may itself hold "%1"-like text.
    const QString base =
        limited ? QStringLiteral("SELECT * FROM (") + trimmed + QStringLiteral(") AS paged_") : trimmed;
    return base + QStringLiteral("\nLIMIT ") + QString::number(limit) + QStringLiteral(" OFFSET ") +
           QString::number(offset);
}

QString SqlDialect::indexedContains(const QString& key, const QString& column, const QString& text,
                                    const QString& searchTable) const
{
    Q_UNUSED(key);
    Q_UNUSED(searchTable);
    // The base form ignores the key and the search table and tests every row with LIKE '%text%'.
    return like(column, QLatin1Char('%') + text + QLatin1Char('%'));
}

QString SqlDialect::insertReturning(const QString& table, const QStringList& columns,
                                    const QStringList& returning) const
{
    QStringList marks;
    // One "?" is written per column. Example: columns A, B returning ID gives INSERT INTO t (A, B)
    // VALUES (?, ?) RETURNING ID. No columns gives the DEFAULT VALUES form.
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    const QString list = returning.join(QStringLiteral(", "));
    if (columns.isEmpty())
        return QStringLiteral("INSERT INTO %1 DEFAULT VALUES RETURNING %2").arg(table, list);
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING %4")
        .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")), list);
}

QString SqlDialect::insertUnlessPresent(const QString& table, const QStringList& columns,
                                        const QStringList& uniqueColumns) const
{
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    // The ON CONFLICT target needs a unique index over uniqueColumns. A duplicate writes no row
    // and reports 0 affected rows.
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT (%4) DO NOTHING")
        .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")),
             uniqueColumns.join(QStringLiteral(", ")));
}

} // namespace dedizo
