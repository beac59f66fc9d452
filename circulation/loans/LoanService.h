#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

namespace dedizo {

class Connection;

// The outcome of one business at the desk. A refusal carries the warning the
// desk shows; nothing was written then.
struct LoanResult
{
    enum Outcome
    {
        Done,
        NotLendable,       // the copy is not "可借"
        LimitReached,      // the reader has as many open loans as the category allows
        NotBorrowed,       // no open loan of this copy by this reader (or it was just returned)
        RenewLimitReached, // the loan was renewed as often as the category allows
        AlreadyReturned,   // batch return: the row was returned before
        Busy,              // another program held the rows longer than the desk waits
        CardExpired,       // the reader's card (or its category's) expired before the business date
    };
    Outcome outcome = Done;
    QString message; // the warning text, empty when done
    int loanListId = 0;

    bool ok() const { return outcome == Done; }
};

// Lending, renewing and taking back copies: the rules of the reader's
// category, the one transaction per business and the guards that keep two
// desks from lending one copy twice, returning one loan twice or pushing a
// reader over the loan limit. Every write is conditioned inside the
// transaction on the state it was checked against (the copy still "可借",
// the loan still open) and the affected-row count decides; the reader's row
// is locked before its open loans are counted, so concurrent loans to one
// reader queue up. The service shows nothing; the desk speaks.
class LoanService
{
public:
    using Clock = std::function<QDateTime()>;

    // `clock` gives the database's date and time; by default the server clock
    // of `connection` (the workstation clock on the file database).
    explicit LoanService(Connection& connection, Clock clock = {});

    // The operator written into LoanOperator / ReturnOperator; the logged-in
    // user's code unless set.
    void setOperatorCode(const QString& code) { m_operator = code; }
    QString operatorCode() const;

    // A temporary business date: replaces the date part of the clock while
    // the time of day stays the clock's. An invalid date returns to the clock.
    void setTemporaryDate(const QDate& date) { m_temporaryDate = date; }
    // The date and time every business takes its values from (read once per business).
    QDateTime businessDate() const;

    // The desk's businesses wait out another program's lock on their rows (the
    // file database gives up after its busy timeout; the business is tried
    // again until `lockWaitLimit` has passed) and then answer Busy.
    LoanResult lend(int copyId, int readerId);
    LoanResult renew(int copyId, int readerId);
    LoanResult giveBack(int copyId, int readerId);
    // Returns one loan by its key (batch return of the loan records).
    LoanResult returnLoan(int loanListId);

    // How long a business keeps trying while the database reports its rows locked.
    void setLockWaitLimit(int milliseconds) { m_lockWaitLimit = milliseconds; }
    int lockWaitLimit() const { return m_lockWaitLimit; }

    // The reader's category rule (LimitBooksCount, LimitDays, ReLoanTimes,
    // ReLoanDays); no category, NULL or no number count as 0.
    int categoryRule(int readerId, const QString& column);
    // The reader who has the copy out, 0 when it is not on loan.
    int findBorrower(int copyId);
    // The open loan of the copy by the reader, 0 when there is none.
    int findOpenLoan(int copyId, int readerId);
    int openLoanCount(int readerId);

    // The warning texts of the desk.
    static QString notLendableText(const QString& state);
    static QString limitReachedText();
    static QString notBorrowedText();
    static QString renewLimitText();
    static QString busyText();

    // Text forms of the stored values.
    static QString timeText(const QTime& time) { return time.toString(QStringLiteral("HH:mm:ss")); }

private:
    QString copyState(int copyId);
    LoanResult refusal(LoanResult::Outcome outcome, const QString& message) const
    {
        return {outcome, message, 0};
    }
    LoanResult returnOpenLoan(int loanListId, int copyId, int bookId);
    LoanResult lendOnce(int copyId, int readerId);
    LoanResult renewOnce(int copyId, int readerId);
    LoanResult giveBackOnce(int copyId, int readerId);
    LoanResult waitingOutLocks(const std::function<LoanResult()>& business);

    Connection& m_conn;
    Clock m_clock;
    QString m_operator;
    QDate m_temporaryDate;
    int m_lockWaitLimit = 30000;
};

// The database's current date and time on `connection` (the workstation
// clock on the file database), or the clock pinned for tests.
QDateTime ConnectionNow(Connection& connection);

} // namespace dedizo
