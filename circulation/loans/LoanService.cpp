/*
 * Lends, renews and takes back copies against the loan, copy, reader and book tables, one
 * transaction per business. The public lend, renew and giveBack hand their single attempt to
 * waitingOutLocks, which repeats it while the database reports locked rows and answers Busy once
 * the wait limit has passed. Inside a transaction a refusal is thrown as Refused, so every write
 * made so far is undone before the result is returned. Each attempt reads businessDate once and
 * takes every stored date and time from it. giveBack and returnLoan both end in returnOpenLoan,
 * which closes the loan, frees the copy and takes one off the book's LoanCount.
 */
#include "circulation/loans/LoanService.h"

#include "core/Connection.h"
#include "core/DatabaseError.h"
#include "core/UserInfo.h"
#include "readers/records/CardExpiry.h"

#include <QElapsedTimer>
#include <QThread>

#include <QSqlQuery>

namespace dedizo {

namespace {

// The two BookState values: lending changes the first into the second only where the copy still
// holds the first, and a return writes the first back.
const QString kLendable = QStringLiteral("可借");
const QString kLent = QStringLiteral("借出");

// Ends a transaction with a refusal: rolls it back and carries the result out.
struct Refused
{
    LoanResult result;
};

// The database's word for rows another connection holds: SQLite's busy and
// locked results, PostgreSQL's lock timeout, deadlock and serialisation failure.
bool isLockWait(const DatabaseError& e)
{
    // A field value error is never taken for a lock wait, whatever its message contains.
    if (dynamic_cast<const FieldValueError*>(&e))
        return false;
    // Matched case-insensitively anywhere in the driver's message, so any message containing one
    // of these phrases counts as a lock.
    static const char* const words[] = {"database is locked", "database table is locked", "lock timeout",
                                        "deadlock detected", "could not serialize access"};
    for (const char* w : words)
        if (e.message().contains(QLatin1String(w), Qt::CaseInsensitive))
            return true;
    return false;
}

// Converts through the text form, so numbers delivered as strings or padded with spaces still
// count: " 5 " gives 5, while NULL, no row, "abc" or a decimal such as "2.0" give 0.
int toInt(const QVariant& v)
{
    bool ok = false;
    const int n = v.toString().trimmed().toInt(&ok);
    return ok ? n : 0;
}

} // namespace

QDateTime ConnectionNow(Connection& connection)
{
    // An empty query from the dialect means there is no database clock to ask; the workstation
    // clock is used then, and also when the answer is not a valid date-time.
    const QString sql = connection.dialect().currentDateTimeQuery();
    if (sql.isEmpty())
        return QDateTime::currentDateTime();
    const QDateTime dt = connection.scalar(sql).toDateTime();
    return dt.isValid() ? dt : QDateTime::currentDateTime();
}

LoanService::LoanService(Connection& connection, Clock clock) : m_conn(connection), m_clock(std::move(clock))
{
    // The default clock keeps a reference to the connection, so the connection must outlive the
    // service.
    if (!m_clock)
        m_clock = [&connection] { return ConnectionNow(connection); };
}

QString LoanService::operatorCode() const
{
    // Only a null m_operator falls back to the logged-in user; an empty but non-null code given to
    // setOperatorCode is written as it is.
    return m_operator.isNull() ? currentUser().UserCode : m_operator;
}

QDateTime LoanService::businessDate() const
{
    // Read once per business, so the date and the time written by one business come from the same
    // instant.
    QDateTime now = m_clock();
    if (m_temporaryDate.isValid())
        now.setDate(m_temporaryDate);
    return now;
}

QString LoanService::notLendableText(const QString& state)
{
    return QStringLiteral("该书刊为不可借状态，其当前状态为：%1。").arg(state);
}

QString LoanService::limitReachedText()
{
    return QStringLiteral("该读者借书数量已到限额。");
}

QString LoanService::notBorrowedText()
{
    return QStringLiteral("该读者未借阅该书刊。");
}

QString LoanService::renewLimitText()
{
    return QStringLiteral("该读者可续借次数已到限额。");
}

QString LoanService::busyText()
{
    return QStringLiteral("数据库正忙，请稍后重试。");
}

// A reader without a category yields no row and so 0: a LimitBooksCount of 0 makes lendOnce refuse
// even a reader with no open loans, because 0 >= 0.
int LoanService::categoryRule(int readerId, const QString& column)
{
    // The column is one of the four rule names, never user input.
    return toInt(m_conn.scalar(QStringLiteral("SELECT %1 FROM ReaderCate_tab WHERE ReaderCateID = "
                                              "(SELECT ReaderCateID FROM Readers_tab WHERE ReaderID = %2)")
                                   .arg(column)
                                   .arg(readerId)));
}

int LoanService::findBorrower(int copyId)
{
    // 0 also comes back for an unknown copy key.
    return toInt(m_conn.scalar(
        QStringLiteral("SELECT ReaderID FROM LoanList_tab WHERE IsReturn = 0 AND CopyID = %1").arg(copyId)));
}

int LoanService::findOpenLoan(int copyId, int readerId)
{
    return toInt(
        m_conn.scalar(QStringLiteral("SELECT LoanListID FROM LoanList_tab WHERE IsReturn = 0 AND CopyID = %1 "
                                     "AND ReaderID = %2")
                          .arg(copyId)
                          .arg(readerId)));
}

// COUNT always gives a row, so a reader with no open loans gives 0 rather than a missing value.
int LoanService::openLoanCount(int readerId)
{
    return toInt(m_conn.scalar(
        QStringLiteral("SELECT COUNT(LoanListID) FROM LoanList_tab WHERE IsReturn = 0 AND ReaderID = %1")
            .arg(readerId)));
}

QString LoanService::copyState(int copyId)
{
    return m_conn.scalar(QStringLiteral("SELECT BookState FROM Copies_tab WHERE CopyID = %1").arg(copyId))
        .toString();
}

// The timer starts once, so the limit covers all attempts together; every attempt reruns the
// business from its start, businessDate included. Refusals come back as results, not exceptions,
// so they end the loop at once, and errors that are not lock waits propagate unchanged.
LoanResult LoanService::waitingOutLocks(const std::function<LoanResult()>& business)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        try {
            return business();
        } catch (const DatabaseError& e) {
            if (!isLockWait(e))
                throw;
            // The file database has already waited its busy timeout; the other
            // program's transaction is short, so it is tried again.
            if (waited.elapsed() >= m_lockWaitLimit)
                return refusal(LoanResult::Busy, busyText());
            // Blocks the calling thread between attempts.
            QThread::msleep(100);
        }
    }
}

LoanResult LoanService::lend(int copyId, int readerId)
{
    return waitingOutLocks([&] { return lendOnce(copyId, readerId); });
}

LoanResult LoanService::renew(int copyId, int readerId)
{
    return waitingOutLocks([&] { return renewOnce(copyId, readerId); });
}

LoanResult LoanService::giveBack(int copyId, int readerId)
{
    return waitingOutLocks([&] { return giveBackOnce(copyId, readerId); });
}

LoanResult LoanService::lendOnce(int copyId, int readerId)
{
    const QDateTime now = businessDate();
    const SqlDialect& d = m_conn.dialect();
    LoanResult result;
    try {
        // The copy is claimed first; a refusal thrown further down undoes that claim as well, so a
        // refused loan leaves the copy lendable. copyState is read after the failed update, so the
        // message names the state the copy has now.
        inTransaction(m_conn, [&] {
            // The first statement writes: on the file database the write lock
            // is then taken (waiting out other writers) before anything is read.
            if (m_conn.execute(QStringLiteral("UPDATE Copies_tab SET BookState = ? WHERE CopyID = ? AND "
                                              "BookState = ?"),
                               {kLent, copyId, kLendable}) != 1)
                throw Refused{refusal(LoanResult::NotLendable, notLendableText(copyState(copyId)))};
            // Loans to one reader from several desks queue up on the reader's row.
            m_conn.execute(
                QStringLiteral("UPDATE Readers_tab SET ReaderCateID = ReaderCateID WHERE ReaderID = ?"),
                {readerId});
            if (const QDate expiry = readerCardExpiry(m_conn, readerId); cardExpiredOn(expiry, now.date()))
                throw Refused{refusal(LoanResult::CardExpired, cardExpiredText(expiry))};
            // Counted after the reader row is locked: with a limit of 3, a reader holding 3 open
            // loans is refused, one holding 2 gets a third.
            if (openLoanCount(readerId) >= categoryRule(readerId, QStringLiteral("LimitBooksCount")))
                throw Refused{refusal(LoanResult::LimitReached, limitReachedText())};
            // The BookID is copied into the loan row, so a later return knows which book's
            // LoanCount to lower.
            const int bookId = toInt(
                m_conn.scalar(QStringLiteral("SELECT BookID FROM Copies_tab WHERE CopyID = %1").arg(copyId)));
            // The due date counts LimitDays from the business date; with LimitDays 30 it falls 30
            // days after the loan date.
            const QDate due = now.date().addDays(categoryRule(readerId, QStringLiteral("LimitDays")));
            m_conn.execute(
                QStringLiteral("INSERT INTO LoanList_tab(CopyID, BookID, ReaderID, LoanDate, LoanTime, "
                               "ShouldReturnDate, LoanOperator) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                {copyId, bookId, readerId, d.dateValue(now.date()), timeText(now.time()), d.dateValue(due),
                 operatorCode()});
            // returnOpenLoan takes this off again, so a lend and its return leave LoanCount
            // unchanged.
            m_conn.execute(QStringLiteral("UPDATE Books_tab SET LoanCount = LoanCount + 1 WHERE BookID = ?"),
                           {bookId});
        });
    } catch (const Refused& r) {
        return r.result;
    }
    // Looked up after the commit by copy and reader, the pair the new row was inserted for.
    result.loanListId = findOpenLoan(copyId, readerId);
    return result;
}

LoanResult LoanService::renewOnce(int copyId, int readerId)
{
    // These checks read outside the transaction; the update below checks the open state and the
    // limit again itself.
    const int loan = findOpenLoan(copyId, readerId);
    if (loan == 0)
        return refusal(LoanResult::NotBorrowed, notBorrowedText());
    const QDateTime now = businessDate();
    // A renewal is a loan for longer: an expired card gets none.
    if (const QDate expiry = readerCardExpiry(m_conn, readerId); cardExpiredOn(expiry, now.date()))
        return refusal(LoanResult::CardExpired, cardExpiredText(expiry));
    const int limit = categoryRule(readerId, QStringLiteral("ReLoanTimes"));
    const int times = toInt(m_conn.scalar(
        QStringLiteral("SELECT ReLoanTimes FROM LoanList_tab WHERE LoanListID = %1").arg(loan)));
    // With a ReLoanTimes rule of 2, a loan renewed twice is refused here and one renewed once
    // moves to 2.
    if (times >= limit)
        return refusal(LoanResult::RenewLimitReached, renewLimitText());
    // The days are added to the stored due date inside SQL, not to the business date: a loan due
    // on day X renewed with ReLoanDays 15 is due on day X+15, however early or late it is renewed.
    const int days = categoryRule(readerId, QStringLiteral("ReLoanDays"));
    const SqlDialect& d = m_conn.dialect();
    int changed = 0;
    inTransaction(m_conn, [&] {
        // Still open and still under the limit: a second desk renewing the
        // same loan at the same moment cannot pass the limit.
        changed = m_conn.execute(
            QStringLiteral("UPDATE LoanList_tab SET ShouldReturnDate = %1, ReLoanTimes = ReLoanTimes + 1, "
                           "ReLoanDate = ? WHERE LoanListID = ? AND IsReturn = 0 AND ReLoanTimes < ?")
                .arg(d.addDays(QStringLiteral("ShouldReturnDate"), QString::number(days))),
            {d.dateValue(now.date()), loan, limit});
    });
    // No row changed: if the pair no longer has this open loan it was returned meanwhile,
    // otherwise another renewal reached the limit first.
    if (changed != 1) {
        if (findOpenLoan(copyId, readerId) != loan)
            return refusal(LoanResult::NotBorrowed, notBorrowedText());
        return refusal(LoanResult::RenewLimitReached, renewLimitText());
    }
    LoanResult done;
    done.loanListId = loan;
    return done;
}

LoanResult LoanService::giveBackOnce(int copyId, int readerId)
{
    QSqlQuery q =
        m_conn.select(QStringLiteral("SELECT LoanListID, BookID FROM LoanList_tab WHERE IsReturn = 0 "
                                     "AND CopyID = %1 AND ReaderID = %2")
                          .arg(copyId)
                          .arg(readerId));
    if (!q.next())
        return refusal(LoanResult::NotBorrowed, notBorrowedText());
    const int loan = q.value(0).toInt();
    const int bookId = q.value(1).toInt();
    // Ends the read before the return's transaction starts writing.
    q.finish();
    return returnOpenLoan(loan, copyId, bookId);
}

LoanResult LoanService::returnLoan(int loanListId)
{
    QSqlQuery q = m_conn.select(
        QStringLiteral("SELECT CopyID, BookID, IsReturn FROM LoanList_tab WHERE LoanListID = %1")
            .arg(loanListId));
    if (!q.next())
        return refusal(LoanResult::NotBorrowed, notBorrowedText());
    const int copyId = q.value(0).toInt();
    const int bookId = q.value(1).toInt();
    // Both readings are tried so the flag counts whether the driver delivers it as a number or as
    // a boolean: "1" passes toInt, a true boolean passes toBool.
    const bool returned = toInt(q.value(2)) != 0 || q.value(2).toBool();
    q.finish();
    if (returned)
        return refusal(LoanResult::AlreadyReturned, {});
    const LoanResult r = returnOpenLoan(loanListId, copyId, bookId);
    // The loan was open when read but closed by someone else before the update, which the batch
    // reports like a loan returned before.
    if (r.outcome == LoanResult::NotBorrowed)
        return refusal(LoanResult::AlreadyReturned, {});
    return r;
}

LoanResult LoanService::returnOpenLoan(int loanListId, int copyId, int bookId)
{
    const QDateTime now = businessDate();
    const SqlDialect& d = m_conn.dialect();
    try {
        inTransaction(m_conn, [&] {
            // Only an open loan is closed: a second return of the same loan
            // changes nothing and takes nothing off LoanCount.
            if (m_conn.execute(
                    QStringLiteral("UPDATE LoanList_tab SET IsReturn = 1, FactReturnDate = ?, "
                                   "FactReturnTime = ?, ReturnOperator = ? WHERE LoanListID = ? AND "
                                   "IsReturn = 0"),
                    {d.dateValue(now.date()), timeText(now.time()), operatorCode(), loanListId}) != 1)
                throw Refused{refusal(LoanResult::NotBorrowed, notBorrowedText())};
            // The copy becomes lendable whatever state it held, once the loan row was actually
            // closed.
            m_conn.execute(QStringLiteral("UPDATE Copies_tab SET BookState = ? WHERE CopyID = ?"),
                           {kLendable, copyId});
            m_conn.execute(QStringLiteral("UPDATE Books_tab SET LoanCount = LoanCount - 1 WHERE BookID = ?"),
                           {bookId});
        });
    } catch (const Refused& r) {
        return r.result;
    }
    LoanResult done;
    done.loanListId = loanListId;
    return done;
}

} // namespace dedizo
