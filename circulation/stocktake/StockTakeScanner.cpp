/*
 * Records one stocktake scan at a time: a shelf label only sets the current shelf, while a barcode
 * is checked against the open session, looked up, judged and stored at most once per session and
 * barcode. judge picks the verdict from the copy's state, the scope and the current shelf; note,
 * returnCopy and makeAvailable record follow-up actions on a stored scan. The current shelf
 * persists between calls, so scans must arrive in the order they were taken.
 */
#include "circulation/stocktake/StockTakeScanner.h"

#include "circulation/loans/LoanService.h"
#include "circulation/stocktake/StockTakeSessions.h"
#include "core/Connection.h"
#include "core/SqlDialect.h"
#include "core/UserInfo.h"

#include <QSqlQuery>

namespace dedizo {

namespace {

const QString kLost = QStringLiteral("遗失");
const QString kWithdrawn = QStringLiteral("注销");
const QString kOnLoan = QStringLiteral("借出");

// Reads the session state and any earlier scan of this barcode in one statement; placeholders are
// TakeID, barcode, TakeID.
const QString kSessionAndFirstScan = QStringLiteral(
    "SELECT TakeState, (SELECT ScanResult FROM StockTakeScan_tab WHERE TakeID = ? AND BarCode = ?) "
    "FROM StockTake_tab WHERE TakeID = ?");

// %1 is the class expression; the subquery counts above zero when the copy is among the session's
// expected items.
const QString kCopy = QStringLiteral(
    "SELECT Copies_tab.CopyID, Copies_tab.BookBarCode, Copies_tab.BookState, Copies_tab.BookRoom, "
    "Copies_tab.BookPos, Copies_tab.BookCode, Books_tab.BookName, %1, (SELECT COUNT(*) FROM "
    "StockTakeItem_tab "
    "WHERE TakeID = ? AND CopyID = Copies_tab.CopyID) FROM Copies_tab JOIN Books_tab ON Books_tab.BookID = "
    "Copies_tab.BookID WHERE Copies_tab.BookBarCode = ?");

QVariant nullable(const QString& s)
{
    return s.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(s);
}

} // namespace

StockTakeScanner::StockTakeScanner(Connection& connection, int sessionId, StockTakeClock clock)
    : m_conn(connection), m_clock(std::move(clock)), m_prefix(ShelfLabel::prefix())
{
    // With no clock given, time comes from ConnectionNow; the lambda holds the connection by
    // reference, so it must outlive the scanner.
    if (!m_clock)
        m_clock = [&connection] { return ConnectionNow(connection); };
    m_info = StockTakeSessions(connection, m_clock).load(sessionId);
}

QDateTime StockTakeScanner::now()
{
    return m_clock();
}

ScanAnswer StockTakeScanner::scan(const QString& text, const QDateTime& scannedAt)
{
    ScanAnswer a;
    a.scanned = text.trimmed();
    a.shelf = m_shelf;
    // Blank input returns the current shelf with the default verdict and writes nothing.
    if (a.scanned.isEmpty())
        return a;
    // A shelf label changes what every later scan is judged against; it is not stored.
    if (const auto shelf = ShelfLabel::parse(a.scanned, m_prefix)) {
        m_shelf = *shelf;
        a.shelf = m_shelf;
        a.verdict = ScanVerdict::ShelfSet;
        return a;
    }
    const int id = m_info.id;
    {
        // Each select once, its values written in: one round trip to a server, not three.
        QSqlQuery q = m_conn.selectOnce(kSessionAndFirstScan, {id, a.scanned, id});
        if (!q.next())
            throw StockTakeError(QStringLiteral("没有编号为 %1 的盘点。").arg(id));
        if (q.value(0).toString() != StockTakeInfo::openState())
            throw StockTakeError(QStringLiteral("盘点“%1”已经结束，不能再扫描。").arg(m_info.name));
        // An earlier scan makes this a duplicate: the copy is still looked up to fill the answer,
        // but nothing is judged or written.
        if (!q.value(1).isNull()) {
            a.verdict = ScanVerdict::Duplicate;
            a.firstResult = q.value(1).toString();
        }
    }
    QString classNumber;
    bool expected = false;
    {
        QSqlQuery q = m_conn.selectOnce(kCopy.arg(StockTakeScope::classExpression()), {id, a.scanned});
        // No row means no copy has this barcode: copyId stays 0 and judge calls it unknown.
        if (q.next()) {
            a.copyId = q.value(0).toInt();
            a.barcode = q.value(1).toString();
            a.state = q.value(2).toString();
            a.room = q.value(3).toString();
            a.position = q.value(4).toString();
            a.callNumber = q.value(5).toString();
            a.title = q.value(6).toString();
            classNumber = q.value(7).toString();
            expected = q.value(8).toInt() > 0;
        }
    }
    a.expected = expected;
    if (a.verdict == ScanVerdict::Duplicate)
        return a;
    a = judge(a, expected, classNumber, scannedAt);
    const QDateTime at = scannedAt.isValid() ? scannedAt : now();
    const SqlDialect& d = m_conn.dialect();
    // The insert is skipped when the session already holds the barcode; a known copy is stored
    // under its stored barcode, an unknown one under the text as scanned with a null CopyID. An
    // offline scan keeps its own time.
    const int written = m_conn.execute(
        d.insertUnlessPresent(QStringLiteral("StockTakeScan_tab"),
                              {QStringLiteral("TakeID"), QStringLiteral("BarCode"), QStringLiteral("CopyID"),
                               QStringLiteral("ScanResult"), QStringLiteral("StateAtScan"),
                               QStringLiteral("ShelfRoom"), QStringLiteral("ShelfPos"),
                               QStringLiteral("ScanDate"), QStringLiteral("ScanTime"),
                               QStringLiteral("Operator")},
                              {QStringLiteral("TakeID"), QStringLiteral("BarCode")}),
        {id, a.copyId ? a.barcode : a.scanned,
         a.copyId ? QVariant(a.copyId) : QVariant(QMetaType(QMetaType::Int)), verdictLabel(a.verdict),
         nullable(a.state), nullable(m_shelf.room), nullable(m_shelf.position), d.dateValue(at.date()),
         at.time().toString(QStringLiteral("HH:mm:ss")), nullable(currentUser().UserCode)});
    if (written == 0) {
        // Another workstation stored it between the lookup and the write.
        QSqlQuery q = m_conn.select(kSessionAndFirstScan, {id, a.copyId ? a.barcode : a.scanned, id});
        // The answer is a duplicate even if this re-read finds no row, with an empty first result.
        a.firstResult = q.next() ? q.value(1).toString() : QString();
        a.verdict = ScanVerdict::Duplicate;
    }
    return a;
}

ScanAnswer StockTakeScanner::judge(ScanAnswer a, bool expected, const QString& classNumber,
                                   const QDateTime& scannedAt)
{
    if (a.copyId == 0) {
        a.verdict = ScanVerdict::Unknown;
        return a;
    }
    QString state = a.state;
    // Only scans with a given time are checked; a live scan takes the stored state as it is.
    if (state == kOnLoan && scannedAt.isValid() && lentAfter(a.copyId, scannedAt))
        state = QStringLiteral("可借"); // it stood on the shelf when it was seen
    a.state = state;
    // Lost or withdrawn takes precedence over on loan, and both over scope and place.
    if (state == kLost || state == kWithdrawn) {
        a.verdict = ScanVerdict::LostFound;
        return a;
    }
    if (state == kOnLoan) {
        a.verdict = ScanVerdict::OnLoan;
        return a;
    }
    const StockTakeScope& scope = m_info.scope;
    // An expected copy is never out of scope; an unexpected one is when its class or state fails
    // the scope.
    if (!expected && !scope.otherPartsMatch(classNumber, state)) {
        a.verdict = ScanVerdict::OutOfScope;
        return a;
    }
    // With a shelf set, a different room, ignoring case, makes any copy wrong; positions count
    // only when both are filled, so a label naming a room only accepts any position in it.
    bool wrongPlace = !expected && !scope.locationMatches(a.room, a.position);
    if (m_shelf.isSet()) {
        const bool otherRoom = m_shelf.room.compare(a.room, Qt::CaseInsensitive) != 0;
        const bool otherPosition = !m_shelf.position.isEmpty() && !a.position.isEmpty() &&
                                   m_shelf.position.compare(a.position, Qt::CaseInsensitive) != 0;
        wrongPlace = wrongPlace || otherRoom || otherPosition;
    }
    a.verdict = wrongPlace ? ScanVerdict::WrongPlace : ScanVerdict::OnShelf;
    return a;
}

bool StockTakeScanner::lentAfter(int copyId, const QDateTime& moment)
{
    QSqlQuery q = m_conn.select(
        QStringLiteral("SELECT LoanDate, LoanTime FROM LoanList_tab WHERE CopyID = ? AND IsReturn = 0"),
        QVariantList{copyId});
    if (!q.next())
        return false;
    // Only the first open loan row is read; an unreadable date or time gives an invalid moment and
    // false.
    const QDateTime lent(q.value(0).toDate(),
                         QTime::fromString(q.value(1).toString(), QStringLiteral("HH:mm:ss")));
    return lent.isValid() && lent > moment;
}

void StockTakeScanner::note(int copyId, const QString& action)
{
    // A scan stored without CopyID never matches, and an earlier action is overwritten.
    m_conn.execute(QStringLiteral("UPDATE StockTakeScan_tab SET Action = ? WHERE TakeID = ? AND CopyID = ?"),
                   {action, m_info.id, copyId});
}

LoanResult StockTakeScanner::returnCopy(int copyId)
{
    LoanService loans(m_conn);
    // Reader 0 means no open loan; nothing is changed.
    const int reader = loans.findBorrower(copyId);
    if (reader == 0)
        return {LoanResult::NotBorrowed, LoanService::notBorrowedText(), 0};
    const LoanResult r = loans.giveBack(copyId, reader);
    if (r.ok())
        note(copyId, QStringLiteral("已归还"));
    return r;
}

bool StockTakeScanner::makeAvailable(int copyId)
{
    bool done = false;
    // The update applies only while the copy is still lost or withdrawn, so a repeat call changes
    // nothing and returns false; state and note change in one transaction.
    inTransaction(m_conn, [&] {
        done = m_conn.execute(
                   QStringLiteral("UPDATE Copies_tab SET BookState = ? WHERE CopyID = ? AND BookState "
                                  "IN (?, ?)"),
                   {QStringLiteral("可借"), copyId, kLost, kWithdrawn}) > 0;
        if (done)
            note(copyId, QStringLiteral("已改为可借"));
    });
    return done;
}

} // namespace dedizo
