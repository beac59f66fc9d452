#pragma once

#include "core/CliCommand.h"
#include "core/ConfigManager.h"

#include <functional>
#include <memory>

namespace dedizo {
class Connection;
class DataModule;
} // namespace dedizo

namespace dedizo::cli {

// The database Config.ini names, read as every command reads it once --data-dir has been taken
// (AppPaths::initialise): an old file database's name is moved first, and `problem` tells why a
// configuration names no usable database (an unknown kind, a file that is no database).
struct ConfiguredDatabase
{
    CurrentDBInfo info;
    QString problem;
};
ConfiguredDatabase readConfiguredDatabase();

// What a command asks of the database once connected: empty when it may go on, otherwise the
// refusal (for example prepareLibraryDatabase or libraryDatabaseProblem).
using DatabaseCheck = std::function<QString(Connection&)>;

// Connects `module` to the configured database and runs `check`. False with "COMMAND: why" on
// io.err when the configuration, the connection or the check refuses.
bool openConfiguredDatabase(DataModule& module, const QString& command, CliStreams& io,
                            const DatabaseCheck& check);

// A command's own connection to the configured database, made when the command needs it.
class CommandDatabase
{
public:
    CommandDatabase();
    ~CommandDatabase();

    // Connects as openConfiguredDatabase does; false with "COMMAND: why" on io.err.
    bool open(const QString& command, CliStreams& io, const DatabaseCheck& check);
    Connection& connection();

private:
    std::unique_ptr<DataModule> m_module;
};

} // namespace dedizo::cli
