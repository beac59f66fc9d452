#pragma once

#include "core/CliCommand.h"

namespace dedizo {

// dedizo-cli readers ACTION ...: the readers' actions, one line each in its table.
int readersCliCommand(const QStringList& args, cli::CliStreams& io);

} // namespace dedizo
