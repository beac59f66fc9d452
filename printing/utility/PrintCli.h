#pragma once

#include "core/CliCommand.h"

namespace dedizo {

// dedizo-cli print: batch label runs from the command line to a PDF file.
int printCliCommand(const QStringList& args, cli::CliStreams& io);

} // namespace dedizo
