#pragma once

#include "admin/migrate/MigrationReport.h"

namespace dedizo {

class Connection;

// The rules every library database keeps, read from the database: a title's
// TotalCount is its number of copies, its LoanCount its open loans, a copy
// is "借出" exactly while it has an open loan. (That every copy names a title
// is kept by the target's foreign key; the migration reports such copies of
// the source itself.) Each rule broken gives one entry naming the rows.
QList<InvariantBreach> checkLibraryInvariants(Connection& connection, int rowsNamed = 20);

} // namespace dedizo
