#pragma once

#include "circulation/stocktake/StockTake.h"

#include <QList>

namespace dedizo {

class Connection;
struct LoanResult;

// Scanning into one open session from one workstation: each barcode or
// shelf label gets its answer at once. The first scan of a barcode in the
// session is stored (one row, unique per session and barcode, written
// "unless present"), so two workstations scanning one copy count it once;
// the later scan is told 重复扫描. The current shelf belongs to this scanner.
class StockTakeScanner
{
public:
    StockTakeScanner(Connection& connection, int sessionId, StockTakeClock clock = {});

    const StockTakeInfo& session() const { return m_info; }
    const Shelf& currentShelf() const { return m_shelf; }
    void setCurrentShelf(const Shelf& shelf) { m_shelf = shelf; }
    // The shelf-label prefix (ShelfLabel::prefix() unless set).
    void setShelfPrefix(const QString& prefix) { m_prefix = prefix; }
    QString shelfPrefix() const { return m_prefix; }

    // Answers one scan. `scannedAt`, when given (an offline collector's
    // time), is the moment the copy was seen: a copy lent after it is judged
    // as it stood then. Throws StockTakeError when the session was closed.
    ScanAnswer scan(const QString& text, const QDateTime& scannedAt = {});

    // The offer of 已借出: the loan of the copy is returned at the desk's
    // rules; the scan row notes it.
    LoanResult returnCopy(int copyId);
    // The offer of 已遗失/已注销: the copy becomes "可借" again; false when it
    // was no longer lost or withdrawn.
    bool makeAvailable(int copyId);

private:
    QDateTime now();
    ScanAnswer judge(ScanAnswer a, bool expected, const QString& classNumber, const QDateTime& scannedAt);
    bool lentAfter(int copyId, const QDateTime& moment);
    void note(int copyId, const QString& action);

    Connection& m_conn;
    StockTakeClock m_clock;
    StockTakeInfo m_info;
    Shelf m_shelf;
    QString m_prefix;
};

} // namespace dedizo
