#pragma once

#include "core/CliCommand.h"

#include <functional>

namespace dedizo {

// dedizo-cli init-db [--data-dir DIR]: creates schema and shipped data in the
// database that Config.ini of the data folder names.
int initDbCommand(const QStringList& args, cli::CliStreams& io);

// Creates the configured file database when it does not exist yet (first
// start of the program). True when nothing had to be done or it was created;
// false with a message when it cannot be created or, existing, cannot be
// written (a read-only file or folder: every save would fail later).
bool ensureFileDatabase(const QString& appPath, QString* error);

// Why the file database at `path` could not take writes: the file (when it
// exists) or its folder is read-only. Empty when it can. `writable` answers
// for a path (QFileInfo::isWritable by default).
QString fileDatabaseWriteProblem(const QString& path,
                                 const std::function<bool(const QString&)>& writable = {});

} // namespace dedizo
