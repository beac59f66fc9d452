#pragma once

#include "core/CliCommand.h"

namespace dedizo {

// dedizo-cli backup --to DIR [--data-dir DIR]: backs up the configured database.
int backupCliCommand(const QStringList& arguments, cli::CliStreams& io);
// dedizo-cli restore FILE [--data-dir DIR]: restores the file database (or a
// PostgreSQL database) from a backup; refused while any program uses it.
int restoreCliCommand(const QStringList& arguments, cli::CliStreams& io);

} // namespace dedizo
