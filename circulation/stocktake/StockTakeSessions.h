#pragma once

#include "circulation/stocktake/StockTake.h"

#include <QList>
#include <optional>

namespace dedizo {

class Connection;

// Starting, listing, closing and re-opening stock-taking sessions. Several
// sessions may be open at once (one per room); a session keeps its detail
// after closing. Every change is one transaction.
class StockTakeSessions
{
public:
    explicit StockTakeSessions(Connection& connection, StockTakeClock clock = {});

    // Opens a session and freezes the copies it expects (those in scope now);
    // returns its number. Refuses an empty name.
    int start(const QString& name, const StockTakeScope& scope);

    std::optional<StockTakeInfo> find(int id);
    // The session or a StockTakeError "没有编号为 N 的盘点。".
    StockTakeInfo load(int id);
    // Newest first.
    QList<StockTakeInfo> list(bool openOnly = false);

    // Closes an open session. With `markMissingLost` the copies still missing
    // (expected, not seen, not on loan, not returned since the start) become
    // "遗失", each with the session named in its memo of the session's
    // records; returns how many were marked.
    int close(int id, bool markMissingLost);
    // Opens a closed session again and gives the copies its closing marked
    // lost the states they had (unless changed since); returns how many.
    int reopen(int id);

    // The condition (over StockTakeItem_tab AS i joined to Copies_tab) of the
    // expected copies of session `id` not seen: the missing ones and those on
    // loan. The start's date and time are given for the returns since.
    static QString unseenCondition();
    // "(returned since the start)" over i.CopyID; bind start date, date, time.
    static QString returnedSinceCondition();
    static QVariantList returnedSinceValues(Connection& c, const StockTakeInfo& info);
    // The same test over LoanList_tab AS l alone (the loans returned since the start).
    static QString returnedSinceLoans();

    // The note in the records of a copy marked lost.
    static QString markedLostMemo(const StockTakeInfo& info);

private:
    QDateTime now();

    Connection& m_conn;
    StockTakeClock m_clock;
};

} // namespace dedizo
