#pragma once

#include "core/CliCommand.h"

namespace dedizo {

// dedizo-cli notices overdue: the overdue notices or due-date reminders of
// the library's wording as a PDF (and .xlsx), recorded as sent with --record.
int noticesCliCommand(const QStringList& args, cli::CliStreams& io);

} // namespace dedizo
