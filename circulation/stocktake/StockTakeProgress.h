#pragma once

#include "circulation/stocktake/StockTakeReport.h"

namespace dedizo {

class Connection;

// Progress of a session per shelf (room and position) so far: the copies
// expected there and those seen; missing so far is the difference. One
// grouped statement; the window keeps the figures and adds its own scans.
struct ShelfProgress
{
    QString room;
    QString position;
    int expected = 0;
    int seen = 0;
    int missing() const { return expected - seen; }
};

QList<ShelfProgress> readShelfProgress(Connection& connection, int sessionId);
// The sums over rooms ("第一书室": expected, seen).
QList<ShelfProgress> roomProgress(const QList<ShelfProgress>& shelves);
// All shelves together.
ShelfProgress totalProgress(const QList<ShelfProgress>& shelves);

} // namespace dedizo
