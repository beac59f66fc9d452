#pragma once

#include "circulation/loans/LoanService.h"

#include <QDate>
#include <QList>
#include <QString>

namespace dedizo {

class Connection;

// The password of a card that has none of its own, as the library chooses it
// (Config.ini [Opac] DefaultPassword): none (such a card cannot log in), the birth date
// (yyyyMMdd) or the last six characters of the identity number.
enum class DefaultPasswordRule
{
    None,
    BirthDate,
    IdentityNumber,
};
DefaultPasswordRule defaultPasswordRuleFromText(const QString& text);

// The library sets or clears a reader's own password (dedizo-cli reader-password): the reader
// whose card it is, one and only one, gets the digest the web catalogue checks; an empty
// password clears it, so the library's default rule applies again. Empty when done, else why
// not, in the system's words.
QString SetReaderPassword(Connection& connection, const QString& cardId, const QString& password);

struct ReaderInfo
{
    int readerId = 0;
    QString name;
    QString cardId;
    QString category;
    int limitBooks = 0;
    int renewTimes = 0; // the category's ReLoanTimes
    bool ownPassword = false;
};

struct ReaderLoan
{
    int loanListId = 0;
    int copyId = 0;
    int bookId = 0;
    QString title;
    QString barcode;
    QDate loanDate;
    QDate due;
    QDate returned; // history only
    int renewed = 0;
    bool overdue(const QDate& today) const { return !returned.isValid() && due.isValid() && due < today; }
};

// A reader's own side of the web catalogue: logging in with the card and a password, the
// open loans and the history, renewals through the desk's LoanService (same rules, same
// messages) and the reader's own password, stored as a salted slow digest.
class ReaderAccount
{
public:
    static constexpr int kHistoryRows = 50;
    static constexpr int kMinPasswordLength = 6;
    static constexpr int kMaxPasswordLength = 64;
    // Written as the operator of the renewals the web catalogue makes.
    static QString operatorCode() { return QStringLiteral("OPAC"); }
    static QString wrongPasswordText() { return QStringLiteral("原密码不正确。"); }

    ReaderAccount(Connection& connection, DefaultPasswordRule rule, LoanService::Clock clock = {});

    // The reader's key when the card and password are right, else 0.
    int logIn(const QString& cardId, const QString& password);
    ReaderInfo reader(int readerId);
    QList<ReaderLoan> openLoans(int readerId);
    QList<ReaderLoan> history(int readerId);
    // Renews the reader's loan of the copy as the desk does.
    LoanResult renew(int readerId, int copyId);
    // Empty when changed, else why not (the old password must be right).
    QString changePassword(int readerId, const QString& oldPassword, const QString& newPassword);

    QDate today();

private:
    bool passwordMatches(int readerId, const QString& password);

    Connection& m_conn;
    DefaultPasswordRule m_rule;
    LoanService::Clock m_clock;
};

} // namespace dedizo
