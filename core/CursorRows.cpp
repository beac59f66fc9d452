/*
 * Reads a select through a named server-side cursor in chunks: the dialect writes the declare,
 * fetch and close statements, and an empty declare means nothing is read. Outside a transaction
 * the walk opens its own, read-only where the dialect allows, commits it on success and rolls it
 * back on any exception.
 */
#include "core/CursorRows.h"

#include "core/Connection.h"
#include "core/DirectRows.h"
#include "core/SqlDialect.h"

#include <QSqlQuery>
#include <algorithm>
#include <atomic>

namespace dedizo::CursorRows {

bool read(Connection& c, const QString& select, int chunk, const std::function<int(QSqlQuery&)>& readChunk)
{
    // A process-wide atomic counter gives each walk its own cursor name, dedizo_walk_1,
    // dedizo_walk_2 and so on.
    static std::atomic<int> walks{0};
    const QString name = QStringLiteral("dedizo_walk_%1").arg(++walks);
    const SqlDialect& d = c.dialect();
    const QString declare = d.declareCursor(name, select);
    if (declare.isEmpty())
        return false;
    // Fetching goes on while a chunk comes back full: with chunk 100 and 250 rows the reads give
    // 100, 100, 50. A chunk of 0 would let a reader returning 0 loop forever.
    chunk = std::max(chunk, 1);
    const bool own = !c.inTransaction();
    if (own)
        c.beginTransaction();
    try {
        if (own && !d.readOnlyTransaction().isEmpty())
            c.execute(d.readOnlyTransaction());
        if (own && !d.cursorReadsWholeResult().isEmpty())
            c.execute(d.cursorReadsWholeResult());
        c.execute(declare);
        for (int got = chunk; got == chunk;) {
            QSqlQuery q =
                c.select(d.fetchFromCursor(name, chunk), !DirectRows::wantsScrollable(d.driverName()));
            got = readChunk(q);
        }
        c.execute(d.closeCursor(name));
    } catch (...) {
        if (own)
            c.rollback();
        throw;
    }
    if (own)
        c.commit();
    return true;
}

bool read(Connection& c, const QString& select, int columns, int chunk,
          const std::function<bool(QByteArray&&)>& row)
{
    return read(c, select, chunk, [&](QSqlQuery& q) {
        int got = 0;
        bool going = true;
        DirectRows::read(q, columns, [&](QByteArray&& packed) {
            ++got;
            going = row(std::move(packed));
            return going;
        });
        // -1 never equals a chunk of at least one, so a false from `row` ends the walk after this
        // chunk.
        return going ? got : -1;
    });
}

} // namespace dedizo::CursorRows
