#pragma once

#include "import/ImportTarget.h"

#include <QStringList>

namespace dedizo {

// Where each column of a source goes, read from a map as the import commands
// take it: "A=BookName,B=著者" (a column's name, "=", a field's name in any
// case or its label), items separated by commas.
struct ColumnMap
{
    enum class Fault
    {
        None,
        NoColumn,
        NoField,
        Twice
    };

    QStringList fieldOfColumn; // one per column; empty: the column is not imported
    QStringList fields;        // the fields assigned, in the map's order
    Fault fault = Fault::None;
    QString faultName; // the column or field the fault is about

    bool ok() const { return fault == Fault::None; }
};

// Reads `map` against the source's `columns` and the target's `fields`; stops
// at the first fault (a column the source lacks, a field the target lacks, a
// field given twice).
ColumnMap readColumnMap(const QString& map, const QStringList& columns, const QList<ImportField>& fields);

} // namespace dedizo
