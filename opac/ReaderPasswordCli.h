#pragma once

#include "core/CliCommand.h"

namespace dedizo {

// dedizo-cli reader-password CARD [--clear] [--data-dir DIR]: sets the web catalogue password
// of the reader with the card (read from standard input: twice on a terminal without echo, one
// line from a pipe) or clears it, in the database Config.ini names.
int readerPasswordCliCommand(const QStringList& args, cli::CliStreams& io);

} // namespace dedizo
