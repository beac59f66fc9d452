#pragma once

#include <QDate>
#include <QList>
#include <QString>

namespace dedizo {

class Connection;

// The last day a reader's card lends: the reader's own expiry date, else the
// category's; an invalid date when neither has one (the card does not expire).
QDate readerCardExpiry(Connection& connection, int readerId);

// Whether a card of that expiry date is expired on `day` (it still lends on its last day).
inline bool cardExpiredOn(const QDate& expiry, const QDate& day)
{
    return expiry.isValid() && day.isValid() && expiry < day;
}

// "该读者的借书证已过期（有效期至 2024-01-30），不能借书。"
QString cardExpiredText(const QDate& expiry);

// Gives the readers `readerIds` their own expiry date `expiry` (an invalid
// date clears it, so the category's date counts again), in one transaction
// (or within the caller's). Returns the number of readers changed.
int setReaderCardExpiry(Connection& connection, const QList<int>& readerIds, const QDate& expiry);

} // namespace dedizo
