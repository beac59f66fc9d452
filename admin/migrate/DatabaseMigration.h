#pragma once

#include "admin/migrate/MigrationEndpoint.h"
#include "admin/migrate/MigrationReport.h"

#include <functional>

namespace dedizo {

class CatalogueMigration;
class Connection;
class MigrationSource;

struct MigrationOptions
{
    // Everything is done and checked, then undone: the target stays as it was.
    bool dryRun = false;
};

// Reports a table's progress: rows written of the source's rows.
using MigrationProgress = std::function<void(const QString& table, qint64 written, qint64 total)>;

// Copies every library table of the column catalogue (and the card store)
// from a source into an empty target, keys kept, the target's counters moved
// past the largest key, pictures byte for byte, dates and amounts exact. All
// in one transaction on the target: the row counts and the library's rules
// are checked before it commits, and any failure leaves the target as it was.
class DatabaseMigration
{
public:
    // From one open source into an open target connection. Never throws.
    static MigrationReport run(MigrationSource& source, Connection& target,
                               const MigrationOptions& options = {}, const MigrationProgress& progress = {});
    // Between two endpoints. A file-database target that does not exist yet
    // (or is an empty file) is built under a name of its own and appears
    // under its name only when the migration succeeded.
    static MigrationReport run(const MigrationEndpoint& from, const MigrationEndpoint& to,
                               const MigrationOptions& options = {}, const MigrationProgress& progress = {});
    // From an open source (named `sourceName` in the report) to an endpoint.
    static MigrationReport run(MigrationSource& source, const QString& sourceName,
                               const MigrationEndpoint& to, const MigrationOptions& options = {},
                               const MigrationProgress& progress = {});

    // Why a target cannot take a migration (it holds a library's data, a
    // newer layout, or part of the tables); empty when it can.
    static QString targetProblem(Connection& target);

private:
    // `throwaway`: the target is deleted unless the migration succeeds.
    static MigrationReport runInto(MigrationSource& source, Connection& target,
                                   const MigrationOptions& options, const MigrationProgress& progress,
                                   bool throwaway, CatalogueMigration& catalogue);
    // `from`: the source's endpoint where known (its catalogue database is found by it).
    static MigrationReport runTo(MigrationSource& source, const QString& sourceName,
                                 const MigrationEndpoint* from, const MigrationEndpoint& to,
                                 const MigrationOptions& options, const MigrationProgress& progress);
};

} // namespace dedizo
