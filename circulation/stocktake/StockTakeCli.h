#pragma once

#include "core/CliCommand.h"

namespace dedizo {

// dedizo-cli stocktake start|scan|report|close|reopen|list: the stock-taking
// for scripts and offline collectors, one line per result with the
// window's Chinese labels.
int stockTakeCliCommand(const QStringList& args, cli::CliStreams& io);

} // namespace dedizo
