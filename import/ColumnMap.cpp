/*
 * Reads a map text such as "A=BookName,B=著者" item by item: each item is split at its first "=",
 * the left side is looked up among the source's columns and the right among the target's fields,
 * and the first item that fails stops the reading with that fault and name recorded.
 */
#include "import/ColumnMap.h"

namespace dedizo {

ColumnMap readColumnMap(const QString& map, const QStringList& columns, const QList<ImportField>& fields)
{
    ColumnMap m;
    m.fieldOfColumn = QStringList(columns.size());
    const auto refuse = [&m](ColumnMap::Fault fault, const QString& name) {
        m.fault = fault;
        m.faultName = name;
        return m;
    };
    // Empty items, as from ",," or a trailing comma, are skipped; an item of spaces alone is not
    // skipped and has no "=", so it fails as NoColumn with an empty name.
    for (const QString& item : map.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        // With no "=", left(-1) returns the whole item, so the fault names the whole item as the
        // column.
        const QString columnName = item.left(eq).trimmed();
        const QString fieldText = eq < 0 ? QString() : item.mid(eq + 1).trimmed();
        const qsizetype column = columns.indexOf(columnName);
        if (eq < 0 || column < 0)
            return refuse(ColumnMap::Fault::NoColumn, columnName);
        QString field;
        // A field name matches in any case, a label only exactly; when several fields match, the
        // last one in the list is taken.
        for (const ImportField& f : fields)
            if (f.name.compare(fieldText, Qt::CaseInsensitive) == 0 || f.label == fieldText)
                field = f.name;
        if (field.isEmpty())
            return refuse(ColumnMap::Fault::NoField, fieldText);
        // Fields are compared by the target's own name, so "A=Title,B=title" fails as Twice for
        // Title.
        if (m.fields.contains(field))
            return refuse(ColumnMap::Fault::Twice, field);
        m.fieldOfColumn[column] = field;
        m.fields << field;
    }
    return m;
}

} // namespace dedizo
