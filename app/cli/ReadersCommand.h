#pragma once

#include "core/CliCommand.h"

namespace dedizo {

// dedizo-cli readers <subcommand> …: the school-year tools over the readers,
// one entry each in the table of ReadersCommand.cpp.
int readersCliCommand(const QStringList& arguments, cli::CliStreams& io);

} // namespace dedizo
