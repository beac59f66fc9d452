#include "core/CursorRows.h"

#include "core/Connection.h"
#include "core/DirectRows.h"
#include "core/SqlDialect.h"

#include <QSqlQuery>
#include <algorithm>
#include <atomic>

namespace dedizo::CursorRows {

bool read(Connection& c, const QString& select, int columns, int chunk,
          const std::function<bool(QByteArray&&)>& row)
{
    static std::atomic<int> walks{0};
    const QString name = QStringLiteral("dedizo_walk_%1").arg(++walks);
    const SqlDialect& d = c.dialect();
    const QString declare = d.declareCursor(name, select);
    if (declare.isEmpty())
        return false;
    chunk = std::max(chunk, 1);
    const bool own = !c.inTransaction();
    if (own)
        c.beginTransaction();
    try {
        if (own && !d.readOnlyTransaction().isEmpty())
            c.execute(d.readOnlyTransaction());
        c.execute(declare);
        bool going = true;
        for (int got = chunk; going && got == chunk;) {
            got = 0;
            QSqlQuery q =
                c.select(d.fetchFromCursor(name, chunk), !DirectRows::wantsScrollable(d.driverName()));
            DirectRows::read(q, columns, [&](QByteArray&& packed) {
                ++got;
                going = row(std::move(packed));
                return going;
            });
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

} // namespace dedizo::CursorRows
