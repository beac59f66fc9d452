#pragma once

#include "schema/ColumnCatalog.h"

#include <QVariant>
#include <functional>

namespace dedizo {

class SqlDialect;

// A value read from a source as the target's column takes it: whole numbers
// as integers, booleans as 0/1, dates as the day (the kind's stored form),
// amounts as their exact decimal text, text as text, pictures as bytes.
// A value that fits nothing raises DatabaseError naming `where()`.
QVariant migratedValue(const ColumnDef& column, const QVariant& value, const SqlDialect& dialect,
                       const std::function<QString()>& where);

} // namespace dedizo
