/*
 * Computes stocktake progress from one grouped query: readShelfProgress counts each shelf's
 * expected and scanned copies, and roomProgress and totalProgress fold those rows into room and
 * overall sums without another query.
 */
#include "circulation/stocktake/StockTakeProgress.h"

#include "core/Connection.h"

#include <QMap>
#include <QSqlQuery>

namespace dedizo {

QList<ShelfProgress> readShelfProgress(Connection& connection, int sessionId)
{
    // The LEFT JOIN keeps unscanned items, so COUNT(*) counts every expected copy and
    // COUNT(s.ScanID) only those with a scan; a shelf of 5 items with 3 scans gives expected 5,
    // seen 3.
    QSqlQuery q = connection.select(
        QStringLiteral(
            "SELECT c.BookRoom, c.BookPos, COUNT(*), COUNT(s.ScanID) FROM StockTakeItem_tab i JOIN "
            "Copies_tab c ON c.CopyID = i.CopyID LEFT JOIN StockTakeScan_tab s ON s.TakeID = i.TakeID "
            "AND s.CopyID = i.CopyID WHERE i.TakeID = ? GROUP BY c.BookRoom, c.BookPos "
            "ORDER BY c.BookRoom, c.BookPos"),
        QVariantList{sessionId});
    QList<ShelfProgress> out;
    while (q.next())
        out << ShelfProgress{q.value(0).toString(), q.value(1).toString(), q.value(2).toInt(),
                             q.value(3).toInt()};
    return out;
}

QList<ShelfProgress> roomProgress(const QList<ShelfProgress>& shelves)
{
    QMap<QString, ShelfProgress> rooms;
    for (const ShelfProgress& s : shelves) {
        // Rooms are keyed case-folded, so "A" and "a" add up together; the last shelf's spelling
        // is kept, position stays empty, and the result is ordered by the folded key.
        ShelfProgress& r = rooms[s.room.toCaseFolded()];
        r.room = s.room;
        r.expected += s.expected;
        r.seen += s.seen;
    }
    return rooms.values();
}

ShelfProgress totalProgress(const QList<ShelfProgress>& shelves)
{
    ShelfProgress all;
    for (const ShelfProgress& s : shelves) {
        all.expected += s.expected;
        all.seen += s.seen;
    }
    return all;
}

} // namespace dedizo
