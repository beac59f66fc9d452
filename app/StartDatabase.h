#pragma once

#include "admin/migrate/OldDatabaseConversion.h"

#include <QDate>
#include <QString>

namespace dedizo {

class ConfigManager;

// What the program does with the configured database before it connects:
// the older edition's Jet file in the file database's place is named and
// offered for conversion, a configuration the program cannot use is
// refused, and a file database that does not exist yet is created. False
// when the program cannot go on: `error` holds what to show, or is empty
// when the user has been told already.
bool prepareConfiguredDatabase(ConfigManager& config, const QString& appPath, const QDate& today,
                               QString* error, const OldDatabaseConversion::SourceOpener& open = {});

} // namespace dedizo
