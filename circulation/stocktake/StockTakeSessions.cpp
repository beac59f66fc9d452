/*
 * Keeps stock-taking sessions in StockTake_tab and their expected copies in StockTakeItem_tab.
 * start writes the session row, snapshots every copy then in scope into item rows and stores how
 * many there were. close can flag the unseen copies that are neither lent nor returned since the
 * start, record their prior state and set them to 遗失; reopen undoes exactly that marking. start,
 * close and reopen each run their statements inside one inTransaction call. The SQL fragments for
 * unseen and returned-since copies are public so other queries can share them.
 */
#include "circulation/stocktake/StockTakeSessions.h"

#include "circulation/loans/LoanService.h"
#include "core/Connection.h"
#include "core/SqlDialect.h"
#include "core/UserInfo.h"

#include <QSqlQuery>

namespace dedizo {

namespace {

// readInfo reads these columns by position, so adding or moving a column means changing both.
const QString kSelect = QStringLiteral(
    "SELECT TakeID, TakeName, TakeState, ScopeRooms, ScopePositions, ClassFrom, ClassTo, ScopeStates, "
    "ExpectedCount, StartDate, StartTime, CloseDate, CloseTime, MarkedLost, Operator FROM StockTake_tab");

// A NULL that still carries the string type, so the bound parameter stays typed as text.
QVariant nullText()
{
    return QVariant(QMetaType(QMetaType::QString));
}

// Empty text is stored as NULL, and readInfo reads NULL back as an empty list or string.
QVariant textOrNull(const QString& s)
{
    return s.isEmpty() ? nullText() : QVariant(s);
}

// A missing or invalid date gives a null QDateTime; this is how an open session's closing time
// reads back.
QDateTime dateAndTime(const QVariant& date, const QVariant& time)
{
    const QDate d = date.toDate();
    if (!d.isValid())
        return {};
    return QDateTime(d, QTime::fromString(time.toString(), QStringLiteral("HH:mm:ss")));
}

StockTakeInfo readInfo(const QSqlQuery& q)
{
    StockTakeInfo info;
    info.id = q.value(0).toInt();
    info.name = q.value(1).toString();
    info.state = q.value(2).toString();
    info.scope.rooms = StockTakeScope::splitList(q.value(3).toString());
    info.scope.positions = StockTakeScope::splitList(q.value(4).toString());
    info.scope.classFrom = q.value(5).toString();
    info.scope.classTo = q.value(6).toString();
    // A "*" entry stands for includeLost with no named states. It is taken out here, so it never
    // reaches the state tests.
    const QStringList states = StockTakeScope::splitList(q.value(7).toString());
    info.scope.includeLost = states.contains(QStringLiteral("*"));
    for (const QString& s : states)
        if (s != QLatin1String("*"))
            info.scope.states << s;
    info.expected = q.value(8).toInt();
    info.started = dateAndTime(q.value(9), q.value(10));
    info.closed = dateAndTime(q.value(11), q.value(12));
    // Any nonzero value counts as marked.
    info.markedLost = q.value(13).toInt() != 0;
    info.operatorCode = q.value(14).toString();
    return info;
}

QString timeText(const QDateTime& t)
{
    return t.time().toString(QStringLiteral("HH:mm:ss"));
}

} // namespace

// The default clock calls ConnectionNow on the same connection. The lambda holds the connection by
// reference, so the connection must outlive this object.
StockTakeSessions::StockTakeSessions(Connection& connection, StockTakeClock clock)
    : m_conn(connection), m_clock(std::move(clock))
{
    if (!m_clock)
        m_clock = [&connection] { return ConnectionNow(connection); };
}

QDateTime StockTakeSessions::now()
{
    return m_clock();
}

int StockTakeSessions::start(const QString& name, const StockTakeScope& scope)
{
    if (name.trimmed().isEmpty())
        throw StockTakeError(QStringLiteral("请输入盘点名称。"));
    const SqlDialect& d = m_conn.dialect();
    // includeLost with no named states is stored as the single entry "*", which readInfo turns
    // back into includeLost. With named states, includeLost is not stored, which matches condition
    // ignoring it in that case.
    QStringList states = scope.states;
    if (scope.includeLost && states.isEmpty())
        states << QStringLiteral("*");
    int id = 0;
    inTransaction(m_conn, [&] {
        // One instant supplies both the date column and the time column.
        const QDateTime at = now();
        // ExpectedCount is written as 0 here because the count is known only after the snapshot
        // insert below; insertReturningKey hands back TakeID as a result row.
        QSqlQuery q = m_conn.select(
            d.insertReturningKey(
                QStringLiteral("StockTake_tab"),
                {QStringLiteral("TakeName"), QStringLiteral("TakeState"), QStringLiteral("ScopeRooms"),
                 QStringLiteral("ScopePositions"), QStringLiteral("ClassFrom"), QStringLiteral("ClassTo"),
                 QStringLiteral("ScopeStates"), QStringLiteral("ExpectedCount"), QStringLiteral("StartDate"),
                 QStringLiteral("StartTime"), QStringLiteral("MarkedLost"), QStringLiteral("Operator")},
                QStringLiteral("TakeID")),
            {name.trimmed(), StockTakeInfo::openState(), textOrNull(StockTakeScope::joinList(scope.rooms)),
             textOrNull(StockTakeScope::joinList(scope.positions)), textOrNull(scope.classFrom.trimmed()),
             textOrNull(scope.classTo.trimmed()), textOrNull(StockTakeScope::joinList(states)), 0,
             d.dateValue(at.date()), timeText(at), 0, textOrNull(currentUser().UserCode)});
        if (q.next())
            id = q.value(0).toInt();
        // Releases the result set before further statements run on the same connection.
        q.finish();
        // The snapshot: one item row per copy in scope, holding its state at this moment. The
        // number of rows inserted becomes the expected count, so copies added to the collection
        // later are not expected.
        const int expected = m_conn.execute(
            QStringLiteral("INSERT INTO StockTakeItem_tab (TakeID, CopyID, StateAtStart, MarkedLost) "
                           "SELECT %1, Copies_tab.CopyID, Copies_tab.BookState, 0 FROM Copies_tab "
                           "JOIN Books_tab ON Books_tab.BookID = Copies_tab.BookID WHERE %2")
                .arg(id)
                .arg(scope.condition(d)),
            {});
        m_conn.execute(QStringLiteral("UPDATE StockTake_tab SET ExpectedCount = ? WHERE TakeID = ?"),
                       {expected, id});
    });
    return id;
}

// nullopt when no session has this number.
std::optional<StockTakeInfo> StockTakeSessions::find(int id)
{
    QSqlQuery q = m_conn.select(kSelect + QStringLiteral(" WHERE TakeID = ?"), QVariantList{id});
    if (!q.next())
        return std::nullopt;
    return readInfo(q);
}

StockTakeInfo StockTakeSessions::load(int id)
{
    if (const auto info = find(id))
        return *info;
    throw StockTakeError(QStringLiteral("没有编号为 %1 的盘点。").arg(id));
}

// Ordered by descending TakeID. loadSessions relies on this order when it picks the first open
// session.
QList<StockTakeInfo> StockTakeSessions::list(bool openOnly)
{
    QList<StockTakeInfo> out;
    QSqlQuery q = openOnly
                      ? m_conn.select(kSelect + QStringLiteral(" WHERE TakeState = ? ORDER BY TakeID DESC"),
                                      {StockTakeInfo::openState()})
                      : m_conn.select(kSelect + QStringLiteral(" ORDER BY TakeID DESC"));
    while (q.next())
        out << readInfo(q);
    return out;
}

// Correlated on alias i of StockTakeItem_tab. A copy counts as seen once any scan row of this
// session exists for it, from any workstation.
QString StockTakeSessions::unseenCondition()
{
    return QStringLiteral("NOT EXISTS (SELECT 1 FROM StockTakeScan_tab s WHERE s.TakeID = i.TakeID AND "
                          "s.CopyID = i.CopyID)");
}

// Three placeholders: start date, start date again, start time. A session started on day D at
// 09:30:00 counts a return on any later day, or on D at 09:30:00 or later, but not one on D at
// 09:29:59.
QString StockTakeSessions::returnedSinceLoans()
{
    return QStringLiteral(
        "l.IsReturn <> 0 AND (l.FactReturnDate > ? OR (l.FactReturnDate = ? AND l.FactReturnTime >= ?))");
}

// Correlated on i.CopyID. Any returned loan of the copy that passes returnedSinceLoans is enough.
QString StockTakeSessions::returnedSinceCondition()
{
    return QStringLiteral("EXISTS (SELECT 1 FROM LoanList_tab l WHERE l.CopyID = i.CopyID AND %1)")
        .arg(returnedSinceLoans());
}

// Values in the placeholder order returnedSinceLoans expects; the date is converted by the
// connection's dialect.
QVariantList StockTakeSessions::returnedSinceValues(Connection& c, const StockTakeInfo& info)
{
    const QVariant day = c.dialect().dateValue(info.started.date());
    return {day, day, timeText(info.started)};
}

// left(100) keeps the memo to at most 100 characters.
QString StockTakeSessions::markedLostMemo(const StockTakeInfo& info)
{
    return QStringLiteral("盘点“%1”（第 %2 号）未找到，标记遗失").arg(info.name).arg(info.id).left(100);
}

// The session is loaded inside the transaction, so the open check and the writes belong together.
// The order matters: item rows take StateBefore from the copy's current BookState before
// Copies_tab is set to 遗失, otherwise StateBefore would read 遗失.
int StockTakeSessions::close(int id, bool markMissingLost)
{
    int marked = 0;
    inTransaction(m_conn, [&] {
        const StockTakeInfo info = load(id);
        if (!info.isOpen())
            throw StockTakeError(QStringLiteral("盘点“%1”已经结束。").arg(info.name));
        const QDateTime at = now();
        if (markMissingLost) {
            // The copies still missing: expected, not seen, on no loan now and
            // not returned since the start (such a copy may stand on a shelf
            // counted before its return).
            marked = m_conn.execute(
                QStringLiteral(
                    "UPDATE StockTakeItem_tab SET MarkedLost = 1, StateBefore = (SELECT BookState FROM "
                    "Copies_tab WHERE Copies_tab.CopyID = StockTakeItem_tab.CopyID), Memo = ? "
                    "WHERE ItemID IN (SELECT i.ItemID FROM StockTakeItem_tab i JOIN Copies_tab c ON "
                    "c.CopyID = i.CopyID WHERE i.TakeID = ? AND %1 AND (c.BookState IS NULL OR "
                    "c.BookState NOT IN ('借出', '遗失', '注销')) AND NOT %2)")
                    .arg(unseenCondition(), returnedSinceCondition()),
                QVariantList{markedLostMemo(info), id} + returnedSinceValues(m_conn, info));
            // Only this session's marked items are set; reopen clears the flags, so an earlier
            // closing leaves none behind.
            m_conn.execute(
                QStringLiteral("UPDATE Copies_tab SET BookState = ? WHERE CopyID IN (SELECT CopyID FROM "
                               "StockTakeItem_tab WHERE TakeID = ? AND MarkedLost <> 0)"),
                {QStringLiteral("遗失"), id});
        }
        // The session's MarkedLost records that marking was chosen, even when no copy qualified.
        m_conn.execute(QStringLiteral("UPDATE StockTake_tab SET TakeState = ?, CloseDate = ?, CloseTime = ?, "
                                      "MarkedLost = ? WHERE TakeID = ?"),
                       {StockTakeInfo::closedState(), m_conn.dialect().dateValue(at.date()), timeText(at),
                        markMissingLost ? 1 : 0, id});
    });
    return marked;
}

int StockTakeSessions::reopen(int id)
{
    int restored = 0;
    inTransaction(m_conn, [&] {
        const StockTakeInfo info = load(id);
        if (info.isOpen())
            throw StockTakeError(QStringLiteral("盘点“%1”尚未结束。").arg(info.name));
        // A copy found or changed since (no longer "遗失") keeps its state.
        restored = m_conn.execute(
            QStringLiteral(
                "UPDATE Copies_tab SET BookState = (SELECT StateBefore FROM StockTakeItem_tab i WHERE "
                "i.TakeID = ? AND i.CopyID = Copies_tab.CopyID) WHERE BookState = ? AND CopyID IN "
                "(SELECT CopyID FROM StockTakeItem_tab WHERE TakeID = ? AND MarkedLost <> 0)"),
            {id, QStringLiteral("遗失"), id});
        // Flags, StateBefore and Memo are cleared on every marked item, restored or not, so a
        // later close starts from clean rows.
        m_conn.execute(
            QStringLiteral("UPDATE StockTakeItem_tab SET MarkedLost = 0, StateBefore = NULL, Memo = NULL "
                           "WHERE TakeID = ? AND MarkedLost <> 0"),
            {id});
        m_conn.execute(
            QStringLiteral("UPDATE StockTake_tab SET TakeState = ?, CloseDate = NULL, CloseTime = NULL, "
                           "MarkedLost = 0 WHERE TakeID = ?"),
            {StockTakeInfo::openState(), id});
    });
    return restored;
}

} // namespace dedizo
