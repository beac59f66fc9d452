/*
 * Builds the SQL condition that matches records whose chosen fields agree with the current row of
 * a dataset, field by field according to each column's type and the connection's SQL dialect.
 * Callers run it through GetCount or in their own SELECT; given a list to fill, the trimmed text
 * values become "?" placeholders instead of quoted literals. BookFieldList supplies the fields a
 * book duplicate search may choose from.
 */
#include "catalogue/books/DuplicateChecker.h"

#include "core/DataModule.h"
#include "core/Dataset.h"
#include "core/DbUtils.h"
#include "core/SqlDialects.h"
#include "core/StandardNumberKey.h"
#include "schema/ColumnCatalog.h"

#include <QDateTime>

namespace dedizo {

QString DuplicateChecker::GetWhere(const Dataset& dataset, const QStringList& fields, QVariantList* bound)
{
    // Returns the quoted literal when no list is given; otherwise appends the value and returns a
    // placeholder, so the placeholders follow the order of `fields`.
    auto value = [bound](const QVariant& v, const QString& literal) {
        if (!bound)
            return literal;
        *bound << v;
        return QStringLiteral("?");
    };
    const SqlDialect& dialect = dataset.connection().dialect();
    QStringList parts;
    for (const QString& name : fields) {
        const int index = dataset.fieldIndex(name);
        // A name the dataset does not have adds no part instead of failing.
        if (index < 0)
            continue;
        const ColumnType type = dataset.field(index).type;
        const bool isText = type == ColumnType::Text || type == ColumnType::Memo;
        const QVariant stored = dataset.value(name);
        const QString text = stored.toString();
        // A blank text matches NULL or any all-space text, since " " and NULL both mean empty
        // here; other types match only NULL.
        if (stored.isNull() || text.trimmed().isEmpty()) {
            parts << (isText ? QStringLiteral("(%1 IS NULL OR RTRIM(%1) = '')").arg(name)
                             : name + QStringLiteral(" IS NULL"));
            continue;
        }
        switch (type) {
        case ColumnType::Bool:
            parts << name + (stored.toBool() ? QStringLiteral(" <> 0") : QStringLiteral(" = 0"));
            break;
        case ColumnType::DateTime: {
            // A value at exactly midnight is compared as a date literal; any other time as a full
            // date-time literal.
            const QDateTime dt = stored.toDateTime();
            parts << name + QStringLiteral(" = ") +
                         (dt.time() == QTime(0, 0) ? dialect.dateLiteral(dt.date())
                                                   : dialect.dateTimeLiteral(dt));
            break;
        }
        case ColumnType::Text:
        case ColumnType::Memo:
            if (name.compare(QLatin1String("ISBNISSN"), Qt::CaseInsensitive) == 0) {
                // The ISBN-10 and the ISBN-13 of a book are one book.
                const QString key = standardNumberKey(text.trimmed());
                // Both sides are reduced to the number's key, so the same book under its 10-digit
                // and 13-digit ISBN matches.
                parts << standardNumberKeySql(dialect.kind(), name) + QStringLiteral(" = ") +
                             value(key, QuoteSQL(key));
                break;
            }
            parts << QStringLiteral("RTRIM(LTRIM(%1)) = ").arg(name) +
                         value(text.trimmed(), QuoteSQL(text.trimmed()));
            break;
        default:
            // Numbers and other types go in as their unquoted text.
            parts << name + QStringLiteral(" = ") + text;
        }
    }
    return parts.join(QStringLiteral(" AND "));
}

int DuplicateChecker::GetCount(const QString& table, const QString& condition)
{
    return QueryValue(CountSQL(table, condition)).toInt();
}

QStringList BookFieldList()
{
    QStringList fields;
    const TableDef* view = ColumnCatalog::table(QStringLiteral("Books_view"));
    // Compared without letter case, so the key and the copy counts are left out however the
    // catalogue spells them.
    const QStringList excluded{QStringLiteral("BookID"), QStringLiteral("TotalCount"),
                               QStringLiteral("LoanCount"), QStringLiteral("RemainCount")};
    for (const ColumnDef& c : view->columns)
        if (!excluded.contains(c.name, Qt::CaseInsensitive))
            fields << c.name;
    return fields;
}

} // namespace dedizo
