#pragma once

#include <QString>

namespace dedizo {

// The program's shipped, read-only data (report templates and the like):
// "<prefix>/share/dedizo/" beside an installed program, the source tree's
// "data/share/" in a build folder. Empty when neither exists.
QString SharedDataDir();

// The report templates folder in the data folder ("<AppPath>Reports/").
// On first use the shipped templates are copied in; later calls add only
// shipped files that are missing, so the user's designs and changes stay.
QString ReportsDir();

} // namespace dedizo
