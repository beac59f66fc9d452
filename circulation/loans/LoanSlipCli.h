#pragma once

#include "core/CliCommand.h"

namespace dedizo {

// dedizo-cli slip --card CARD [--date YYYY-MM-DD] (--escpos OUT.bin [--width 58|80] | --pdf OUT)
int slipCliCommand(const QStringList& arguments, cli::CliStreams& io);
// dedizo-cli history --card CARD [--format text|csv]
int historyCliCommand(const QStringList& arguments, cli::CliStreams& io);

} // namespace dedizo
