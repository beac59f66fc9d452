/*
 * Reads, formats and sets reader card expiry dates. The reader's own ExpiryDate overrides the
 * category's. Setting a date writes the reader rows in chunks inside one transaction.
 */
#include "readers/records/CardExpiry.h"

#include "core/Connection.h"
#include "core/SqlDialect.h"

#include <QStringList>

namespace dedizo {

QDate readerCardExpiry(Connection& connection, int readerId)
{
    // The LEFT JOIN keeps readers without a category, whose own date is then the only one.
    const QVariant v = connection.scalar(
        QStringLiteral("SELECT COALESCE(Readers_tab.ExpiryDate, ReaderCate_tab.ExpiryDate) FROM Readers_tab "
                       "LEFT JOIN ReaderCate_tab ON ReaderCate_tab.ReaderCateID = Readers_tab.ReaderCateID "
                       "WHERE Readers_tab.ReaderID = %1")
            .arg(readerId));
    if (v.isNull())
        return {};
    // The file database keeps "yyyy-MM-dd" text, the servers a date.
    const QDate d = v.toDate();
    // When the value is text rather than a date, only its first ten characters are parsed, so a
    // trailing time part is ignored.
    return d.isValid() ? d : QDate::fromString(v.toString().left(10), Qt::ISODate);
}

QString cardExpiredText(const QDate& expiry)
{
    return QStringLiteral("该读者的借书证已过期（有效期至 %1），不能借书。")
        .arg(expiry.toString(QStringLiteral("yyyy-MM-dd")));
}

int setReaderCardExpiry(Connection& connection, const QList<int>& readerIds, const QDate& expiry)
{
    // Keys are numbers: written into the text, a few hundred a statement.
    constexpr qsizetype kChunk = 500;
    const QVariant value = connection.dialect().dateValue(expiry); // NULL for an invalid date
    int changed = 0;
    inTransaction(connection, [&] {
        for (qsizetype at = 0; at < readerIds.size(); at += kChunk) {
            QStringList keys;
            for (qsizetype i = at; i < qMin(at + kChunk, readerIds.size()); ++i)
                keys << QString::number(readerIds.at(i));
            // The date is bound as a parameter, while the keys are joined into the IN list as
            // numbers.
            changed += connection.execute(
                QStringLiteral("UPDATE Readers_tab SET ExpiryDate = ? WHERE ReaderID IN (%1)")
                    .arg(keys.join(QLatin1Char(','))),
                {value});
        }
    });
    return changed;
}

} // namespace dedizo
