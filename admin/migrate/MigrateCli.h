#pragma once

#include "core/CliCommand.h"

namespace dedizo {

// dedizo-cli migrate --from SOURCE [--to TARGET] [--dry-run] [--data-dir DIR]:
// copies a library's database into an empty one (see DatabaseMigration).
int migrateCliCommand(const QStringList& arguments, cli::CliStreams& io);

} // namespace dedizo
