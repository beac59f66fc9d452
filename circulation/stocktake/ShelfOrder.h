#pragma once

#include <QList>
#include <QString>

namespace dedizo {

// Shelf order of call numbers ("I247.5/12"): the class number before the
// "/" compares as text (I247.57 stands before I247.6), the book number
// after it by its numbers (9 before 12); letter case is ignored.
int compareCallNumbers(const QString& a, const QString& b);

// The positions in `callNumbers` (in the order the copies stand on the
// shelf, i.e. were scanned) of the fewest copies whose removal leaves the
// rest in order: everything outside one longest non-decreasing subsequence.
// A single book put in the wrong place is the only one named, not its
// neighbours. Empty call numbers are not judged.
QList<int> outOfOrderPositions(const QStringList& callNumbers);

} // namespace dedizo
