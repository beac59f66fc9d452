#pragma once

#include <QString>
#include <QStringList>

namespace dedizo {

class Dataset;

// The duplicate condition of imports and of the books list's duplicate
// search: records whose chosen fields agree with the current row.
class DuplicateChecker
{
public:
    // One part per field, joined with " AND ": text fields compared trimmed
    // (blank matches NULL or blanks), ISBN/ISSN by the key of the number
    // (standardNumberKey: ISBN-10 and ISBN-13 alike), booleans as <> 0 / = 0, dates as
    // literals of the database kind, other values as they are; NULL as IS NULL.
    // With `bound`, text values are left to "?" marks and appended to
    // `bound` in order (for a statement run many times); the other values
    // and the NULL tests stay in the text, as the database kind writes them.
    static QString GetWhere(const Dataset& dataset, const QStringList& fields, QVariantList* bound = nullptr);
    // SELECT COUNT(*) FROM table WHERE condition, as a number.
    static int GetCount(const QString& table, const QString& condition);
    // That statement's text.
    static QString CountSQL(const QString& table, const QString& condition)
    {
        return QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, condition);
    }
    // The field names joined with ", ".
    static QString GetOrderBy(const QStringList& fields) { return fields.join(QStringLiteral(", ")); }
};

// The book fields an import or a duplicate search may use: every column of
// Books_view but the key and the copy counts, in the catalogue's order.
QStringList BookFieldList();

} // namespace dedizo
