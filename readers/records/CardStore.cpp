/*
 * Maintains the CardStore table of card numbers that may be issued, through the main connection.
 * enable and disable create or drop the table and set the data module's flag to match. The other
 * calls change its rows one statement at a time.
 */
#include "readers/records/CardStore.h"

#include "core/DataModule.h"
#include "core/DatabaseError.h"

namespace dedizo::CardStore {

bool isEnabled()
{
    return DataModule::instance().cardStoreEnabled();
}

void enable()
{
    Connection& c = mainConnection();
    // Checking first lets enable be called again without failing on an existing table; disable
    // does the same in reverse.
    if (!c.tableExists(QStringLiteral("CardStore")))
        c.execute(QStringLiteral("CREATE TABLE CardStore(CardID varchar(20) PRIMARY KEY)"));
    DataModule::instance().setCardStoreEnabled(true);
}

void disable()
{
    Connection& c = mainConnection();
    if (c.tableExists(QStringLiteral("CardStore")))
        c.execute(QStringLiteral("DROP TABLE CardStore"));
    DataModule::instance().setCardStoreEnabled(false);
}

void clear()
{
    mainConnection().execute(QStringLiteral("DELETE FROM CardStore"));
}

void add(const QString& cardId)
{
    // The file database does not hold text columns to their size; check here for every kind.
    if (cardId.isEmpty())
        throw DatabaseError(QStringLiteral("卡号不能为空。"));
    // The length counts UTF-16 code units of the QString; a duplicate is left to the table's
    // primary key to refuse.
    if (cardId.size() > MaxCardLength)
        throw DatabaseError(QStringLiteral("卡号“%1”超过 %2 个字符。").arg(cardId).arg(MaxCardLength));
    mainConnection().execute(QStringLiteral("INSERT INTO CardStore (CardID) VALUES (?)"), {cardId});
}

void remove(const QString& cardId)
{
    mainConnection().execute(QStringLiteral("DELETE FROM CardStore WHERE CardID = ?"), {cardId});
}

void rename(const QString& oldId, const QString& newId)
{
    Connection& c = mainConnection();
    // If adding the new number fails, the removal of the old one is rolled back too. A missing old
    // number is not an error.
    inTransaction(c, [&] {
        remove(oldId);
        add(newId);
    });
}

int paste(const QString& text)
{
    int added = 0;
    // Not in a transaction, so numbers added before a failing line stay stored; trimmed also
    // strips the '\r' of CRLF line ends.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QString card = line.trimmed();
        if (card.isEmpty())
            continue;
        add(card);
        ++added;
    }
    return added;
}

} // namespace dedizo::CardStore
