/*
 * Runs the start-up steps on the configured database in a fixed order: a Jet file is offered for
 * conversion, then the configuration is checked, then a missing file database is created.
 */
#include "app/StartDatabase.h"

#include "app/cli/InitDbCommand.h"
#include "core/ConfigManager.h"
#include "core/ConfiguredDatabase.h"

namespace dedizo {

bool prepareConfiguredDatabase(ConfigManager& config, const QString& appPath, const QDate& today,
                               QString* error, const OldDatabaseConversion::SourceOpener& open)
{
    error->clear();
    const CurrentDBInfo info = config.ReadCurrentDBInfo(appPath);
    // A declined offer stops here; afterwards the configuration is read afresh rather than reusing
    // `info`, so the check sees it as it stands after the offer.
    if (info.currentDBIsAccess && !OldDatabaseConversion(info.currentDBName, open).offer(today))
        return false;
    *error = configuredDatabaseProblem(config, config.ReadCurrentDBInfo(appPath));
    return error->isEmpty() && ensureFileDatabase(appPath, error);
}

} // namespace dedizo
