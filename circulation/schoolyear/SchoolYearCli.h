#pragma once

#include "core/CliCommand.h"

namespace dedizo {

// dedizo-cli readers promote | leavers | clearance (the school year).
int promoteCliCommand(const QStringList& args, cli::CliStreams& io);
int leaversCliCommand(const QStringList& args, cli::CliStreams& io);
int clearanceCliCommand(const QStringList& args, cli::CliStreams& io);

} // namespace dedizo
