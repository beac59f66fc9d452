#pragma once

#include "acquisition/marc/MarcRecord.h"

#include <QStringView>

namespace dedizo {

// MarcRecord::parsePriceDetail for text that lies elsewhere (a subfield of a line): read in
// place, copied only when it has to be changed.
PriceDetail parsePriceText(QStringView text, bool isIgnoreErrors);

} // namespace dedizo
