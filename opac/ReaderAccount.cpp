/*
 * Checks readers' passwords and reads their accounts and loans over the given connection. A card
 * logs in only when exactly one reader holds it. A stored digest, when present, is the only
 * password accepted; otherwise the library's default rule decides. Renewals go to a LoanService
 * built for each call with the same clock, and both password writers store a digest in ReaderPwd.
 */
#include "opac/ReaderAccount.h"

#include "admin/PasswordDigest.h"
#include "core/Connection.h"

#include <QSqlQuery>

namespace dedizo {

DefaultPasswordRule defaultPasswordRuleFromText(const QString& text)
{
    // Case and surrounding spaces are ignored, so " IdCard " selects IdentityNumber; any other
    // text, the empty one included, yields None.
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("birthdate"))
        return DefaultPasswordRule::BirthDate;
    if (t == QLatin1String("idcard"))
        return DefaultPasswordRule::IdentityNumber;
    return DefaultPasswordRule::None;
}

QString SetReaderPassword(Connection& connection, const QString& cardId, const QString& password)
{
    const QString card = cardId.trimmed();
    // Length is checked before the card is looked up, so an overlong password is refused even for
    // an unknown card; an empty password passes here and means clearing.
    if (password.size() > ReaderAccount::kMaxPasswordLength)
        return QStringLiteral("密码不能超过 %1 个字符。").arg(ReaderAccount::kMaxPasswordLength);
    QSqlQuery q = connection.select(QStringLiteral("SELECT ReaderID FROM Readers_tab WHERE CardID = ?"),
                                    QVariantList{card});
    QList<int> ids;
    // Every reader holding the card is collected, so a duplicated card number can be reported with
    // its count instead of one reader being picked.
    while (q.next())
        ids << q.value(0).toInt();
    q.finish();
    if (card.isEmpty() || ids.isEmpty())
        return QStringLiteral("没有借书证号为“%1”的读者。").arg(card);
    // Such a card cannot log in (ReaderAccount::logIn): a password would name nobody.
    if (ids.size() > 1)
        return QStringLiteral("借书证号“%1”属于 %2 位读者，请先更正借书证号。").arg(card).arg(ids.size());
    // An empty password is written as a typed NULL, leaving no digest, so passwordMatches falls
    // back to the default rule.
    connection.execute(
        QStringLiteral("UPDATE Readers_tab SET ReaderPwd = ? WHERE ReaderID = ?"),
        {password.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : PasswordDigest(password),
         ids.first()});
    return {};
}

ReaderAccount::ReaderAccount(Connection& connection, DefaultPasswordRule rule, LoanService::Clock clock)
    : m_conn(connection), m_rule(rule), m_clock(std::move(clock))
{
}

QDate ReaderAccount::today()
{
    // A clock given at construction wins; without one the date comes from the database's clock.
    return m_clock ? m_clock().date() : ConnectionNow(m_conn).date();
}

bool ReaderAccount::passwordMatches(int readerId, const QString& password)
{
    QSqlQuery q = m_conn.select(
        QStringLiteral("SELECT ReaderPwd, BirthDate, IDCard FROM Readers_tab WHERE ReaderID = ?"),
        QVariantList{readerId});
    if (!q.next())
        return false;
    const QString digest = q.value(0).toString();
    const QDate birth = q.value(1).toDate();
    const QString idCard = q.value(2).toString().trimmed();
    q.finish();
    // A reader's own digest replaces the default rule entirely, so the birth date or identity
    // number stops working once a password is set.
    if (!digest.isEmpty())
        return PasswordMatches(password, digest);
    switch (m_rule) {
    case DefaultPasswordRule::BirthDate:
        return birth.isValid() && password == birth.toString(QStringLiteral("yyyyMMdd"));
    case DefaultPasswordRule::IdentityNumber:
        // Only the last six characters count, compared without regard to case: an identity number
        // ending in 12345X accepts 12345x, and one shorter than six never matches.
        return idCard.size() >= 6 && password.compare(idCard.right(6), Qt::CaseInsensitive) == 0;
    case DefaultPasswordRule::None:
        break;
    }
    return false;
}

int ReaderAccount::logIn(const QString& cardId, const QString& password)
{
    const QString card = cardId.trimmed();
    // Empty or oversized input returns 0 before any query is run.
    if (card.isEmpty() || card.size() > 20 || password.isEmpty() || password.size() > kMaxPasswordLength)
        return 0;
    QSqlQuery q = m_conn.select(QStringLiteral("SELECT ReaderID FROM Readers_tab WHERE CardID = ?"),
                                QVariantList{card});
    QList<int> ids;
    while (q.next())
        ids << q.value(0).toInt();
    q.finish();
    // A card number held by two readers names nobody.
    if (ids.size() != 1)
        return 0;
    return passwordMatches(ids.first(), password) ? ids.first() : 0;
}

ReaderInfo ReaderAccount::reader(int readerId)
{
    ReaderInfo r;
    QSqlQuery q = m_conn.select(
        QStringLiteral("SELECT r.ReaderID, r.ReaderName, r.CardID, c.ReaderCateName, c.LimitBooksCount, "
                       "c.ReLoanTimes, r.ReaderPwd FROM Readers_tab r LEFT JOIN ReaderCate_tab c ON "
                       "c.ReaderCateID = r.ReaderCateID WHERE r.ReaderID = ?"),
        QVariantList{readerId});
    // An unknown reader yields a ReaderInfo with readerId 0 and empty fields.
    if (q.next()) {
        r.readerId = q.value(0).toInt();
        r.name = q.value(1).toString();
        r.cardId = q.value(2).toString();
        r.category = q.value(3).toString();
        r.limitBooks = q.value(4).toInt();
        r.renewTimes = q.value(5).toInt();
        r.ownPassword = !q.value(6).toString().isEmpty();
    }
    q.finish();
    return r;
}

namespace {

// Reads columns in the order kLoanColumns selects them; a book or copy missing from the left joins
// gives an empty title or barcode.
QList<ReaderLoan> loansOf(QSqlQuery& q)
{
    QList<ReaderLoan> out;
    while (q.next()) {
        ReaderLoan l;
        l.loanListId = q.value(0).toInt();
        l.copyId = q.value(1).toInt();
        l.bookId = q.value(2).toInt();
        l.title = q.value(3).toString();
        l.barcode = q.value(4).toString();
        l.loanDate = q.value(5).toDate();
        l.due = q.value(6).toDate();
        l.returned = q.value(7).toDate();
        l.renewed = q.value(8).toInt();
        out << l;
    }
    q.finish();
    return out;
}

const QString kLoanColumns = QStringLiteral(
    "SELECT l.LoanListID, l.CopyID, l.BookID, b.BookName, c.BookBarCode, l.LoanDate, l.ShouldReturnDate, "
    "l.FactReturnDate, l.ReLoanTimes FROM (LoanList_tab l LEFT JOIN Books_tab b ON b.BookID = l.BookID) "
    "LEFT JOIN Copies_tab c ON c.CopyID = l.CopyID ");

} // namespace

QList<ReaderLoan> ReaderAccount::openLoans(int readerId)
{
    QSqlQuery q = m_conn.select(
        kLoanColumns + QStringLiteral("WHERE l.IsReturn = 0 AND l.ReaderID = ? ORDER BY l.ShouldReturnDate, "
                                      "l.LoanListID"),
        QVariantList{readerId});
    return loansOf(q);
}

QList<ReaderLoan> ReaderAccount::history(int readerId)
{
    // Only the newest kHistoryRows (50) returned loans are fetched, newest first, through the
    // dialect's paging.
    QSqlQuery q =
        m_conn.select(m_conn.dialect().pagedSelect(
                          kLoanColumns + QStringLiteral("WHERE l.ReaderID = ? AND l.IsReturn <> 0 "
                                                        "ORDER BY l.LoanDate DESC, l.LoanListID DESC"),
                          true, 0, kHistoryRows),
                      QVariantList{readerId});
    return loansOf(q);
}

LoanResult ReaderAccount::renew(int readerId, int copyId)
{
    LoanService service(m_conn, m_clock);
    service.setOperatorCode(operatorCode());
    // A web request does not wait as long as the desk for a lock.
    service.setLockWaitLimit(5000);
    return service.renew(copyId, readerId);
}

QString ReaderAccount::changePassword(int readerId, const QString& oldPassword, const QString& newPassword)
{
    // The old password is checked as a login would be, so a reader still on the default rule gives
    // the birth date or identity digits as the old one.
    if (!passwordMatches(readerId, oldPassword))
        return wrongPasswordText();
    if (newPassword.size() < kMinPasswordLength || newPassword.size() > kMaxPasswordLength)
        return QStringLiteral("新密码应为 %1 至 %2 个字符。").arg(kMinPasswordLength).arg(kMaxPasswordLength);
    m_conn.execute(QStringLiteral("UPDATE Readers_tab SET ReaderPwd = ? WHERE ReaderID = ?"),
                   {PasswordDigest(newPassword), readerId});
    return {};
}

} // namespace dedizo
