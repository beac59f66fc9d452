/*
 * Turns Config.ini into a connected database for a subcommand. readConfiguredDatabase reads and
 * vets the configuration. openConfiguredDatabase connects a DataModule and then runs the caller's
 * check. CommandDatabase owns a DataModule that is made only when open runs. Every refusal goes to
 * io.err as "COMMAND: why" and comes back as false.
 */
#include "core/CliDatabase.h"

#include "core/AppPaths.h"
#include "core/ConfiguredDatabase.h"
#include "core/Connection.h"
#include "core/DataModule.h"

namespace dedizo::cli {

ConfiguredDatabase readConfiguredDatabase()
{
    const QString appPath = AppPaths::appPath();
    ConfigManager config(appPath + QStringLiteral("Config.ini"));
    ConfiguredDatabase configured{config.ReadCurrentDBInfo(appPath), {}};
    // This runs only for the file database, and before configuredDatabaseProblem judges the
    // configuration.
    if (configured.info.currentDBIsAccess)
        migrateOldFileDatabaseName(appPath);
    configured.problem = configuredDatabaseProblem(config, configured.info);
    return configured;
}

bool openConfiguredDatabase(DataModule& module, const QString& command, CliStreams& io,
                            const DatabaseCheck& check)
{
    const ConfiguredDatabase configured = readConfiguredDatabase();
    if (!configured.problem.isEmpty()) {
        io.err << command << ": " << configured.problem << '\n';
        return false;
    }
    QString error;
    if (!module.connectTo(ConnectParams::fromDBInfo(configured.info), &error)) {
        io.err << command << ": cannot connect to " << configured.info.currentDBName << ": " << error << '\n';
        return false;
    }
    // An empty check skips this step; a non-empty refusal fails the open even though the
    // connection was already made.
    if (check) {
        if (const QString refusal = check(module.connection()); !refusal.isEmpty()) {
            io.err << command << ": " << refusal << '\n';
            return false;
        }
    }
    return true;
}

CommandDatabase::CommandDatabase() = default;
CommandDatabase::~CommandDatabase() = default;

bool CommandDatabase::open(const QString& command, CliStreams& io, const DatabaseCheck& check)
{
    m_module = std::make_unique<DataModule>();
    return openConfiguredDatabase(*m_module, command, io, check);
}

// m_module is null until open() runs, so this must not be called before it.
Connection& CommandDatabase::connection()
{
    return m_module->connection();
}

} // namespace dedizo::cli
