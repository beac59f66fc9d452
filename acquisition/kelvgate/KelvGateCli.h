#pragma once

#include "core/CliCommand.h"

namespace dedizo {

// dedizo-cli kelvgate [--data-dir DIR] [--url URL] [--key KEY] [--secret SECRET]:
// shows or sets where the online catalogue service is and the workstation's key and secret
// (kept scrambled in Config.ini, so they cannot be written there by hand).
int kelvGateCliCommand(const QStringList& args, cli::CliStreams& io);

} // namespace dedizo
