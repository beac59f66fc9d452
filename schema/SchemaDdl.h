#pragma once

#include "core/DbKind.h"

#include <QStringList>

namespace dedizo {

// CREATE statements of the library database for one kind: every table with
// its key, types and defaults, the lookup indexes and the three views.
QStringList schemaCreateStatements(DbKind kind);

// The index of Books_tab's ISBN/ISSN key (standardNumberKeySql) on `kind`,
// part of the statements above; also what brings an older database there.
QStringList standardNumberIndexStatements(DbKind kind);

// The statement that creates the optional card store table on `kind`.
QString cardStoreCreateStatement(DbKind kind);

} // namespace dedizo
