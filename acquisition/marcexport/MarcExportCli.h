#pragma once

#include "core/CliCommand.h"

namespace dedizo {

// dedizo-cli marc-export [--format iso2709|marcxml|lines] [--flavour cnmarc|marc21]
//   [--where CONDITION | --barcodes FILE] [--data-dir DIR] OUT
int marcExportCliCommand(const QStringList& arguments, cli::CliStreams& io);

} // namespace dedizo
