#pragma once

#include "admin/migrate/MigrationEndpoint.h"
#include "admin/migrate/MigrationReport.h"

#include <functional>
#include <memory>

namespace dedizo {

class MigrationSource;

// The catalogue database moved with the library: table BookInfo, the
// records the catalogue browser's "服务器 D" copy-catalogues from. It lives
// in "tempdbs.DB" beside a file database, on a server in the database named
// as the library's with "tempdbs" for "DedIzoDB" (the library's own database
// when its name has none), and in an older edition's file as a table of the
// library's. It goes where the target library keeps it, keys kept, into an
// empty catalogue only; its row count is checked. Its own database's
// transaction commits after the library's, and a catalogue created for the
// migration goes again when the migration fails.
class CatalogueMigration
{
public:
    // `from`: the library source's endpoint, when known; `target`: the
    // library target's connection parameters as its final name gives them.
    CatalogueMigration(const MigrationEndpoint* from, const ConnectParams& target);
    ~CatalogueMigration();

    // Before the library's transaction: finds the source's catalogue, and
    // opens (or creates) the target's, refusing one that holds rows; begins
    // its transaction. Throws DatabaseError.
    void prepare(MigrationSource& library, Connection& target, MigrationReport& report);
    // Inside the library's transaction: copies the rows and counts them.
    void copy(Connection& target, MigrationReport& report);
    // After the library's transaction committed: commits the catalogue's
    // own and gives a new catalogue file its name.
    void commit();
    // On failure, with the library target still open: undoes what prepare
    // and copy made.
    void abandon(Connection& target);

private:
    struct State;
    std::unique_ptr<State> m;
};

} // namespace dedizo
