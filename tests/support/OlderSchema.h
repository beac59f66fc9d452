#pragma once

#include "core/Connection.h"
#include "schema/SchemaDdl.h"

namespace dedizo::test {

// Overdue notices came later: their tables, function and rights rows.
inline void dropOverdueNotices(Connection& c)
{
    for (const char* table : {"NoticeSent_tab", "NoticeText_tab"})
        c.execute(QStringLiteral("DROP TABLE ") + QLatin1String(table));
    c.execute(QStringLiteral("DELETE FROM UserAccredit_tab WHERE FunID IN (SELECT FunID FROM UserFun_tab "
                             "WHERE FunKey = 33)"));
    c.execute(QStringLiteral("DELETE FROM UserFun_tab WHERE FunKey = 33"));
}

// Makes the database of `c` look as layout version 5 left it: readers and
// their categories without the card's expiry date, the views without it. On
// the file database the two tables lose their date triggers too (SQLite drops
// no column a trigger names); the upgrade makes them again.
inline void removeCardExpiry(Connection& c)
{
    QStringList views = viewRecreateStatements(c.kind());
    for (QString& sql : views)
        sql.remove(QStringLiteral(", Readers_tab.ExpiryDate"));
    const qsizetype drops = 3;
    for (qsizetype i = 0; i < drops; ++i)
        c.execute(views.at(i));
    for (const char* table : {"Readers_tab", "ReaderCate_tab"}) {
        if (c.kind() == DbKind::File)
            for (const char* trigger : {"dates_insert", "dates_update"})
                c.execute(QStringLiteral("DROP TRIGGER IF EXISTS %1_%2")
                              .arg(QLatin1String(table), QLatin1String(trigger)));
        c.execute(QStringLiteral("ALTER TABLE %1 DROP COLUMN ExpiryDate").arg(QLatin1String(table)));
    }
    for (qsizetype i = drops; i < views.size(); ++i)
        c.execute(views.at(i));
}

// Makes the database of `c` look as a program before the layout versions
// left it: no version table, the operators' password column of 20
// characters, no stock-taking, no card expiry, no school-year promotion and no overdue notices.
inline void makeSchemaVersionOne(Connection& c)
{
    removeCardExpiry(c);
    c.execute(QStringLiteral("DROP TABLE SchemaVersion_tab"));
    // Stock-taking came later: its tables, function and rights rows.
    // So did the school year's promotion (function 24).
    for (const char* table :
         {"StockTakeScan_tab", "StockTakeItem_tab", "StockTake_tab", "PromotionMove_tab", "Promotion_tab"})
        c.execute(QStringLiteral("DROP TABLE ") + QLatin1String(table));
    dropOverdueNotices(c);
    c.execute(QStringLiteral("DELETE FROM UserAccredit_tab WHERE FunID IN (SELECT FunID FROM UserFun_tab "
                             "WHERE FunKey IN (14, 24))"));
    c.execute(QStringLiteral("DELETE FROM UserFun_tab WHERE FunKey IN (14, 24)"));
    if (c.kind() == DbKind::PostgreSql) {
        c.execute(QStringLiteral("ALTER TABLE Users_tab DROP CONSTRAINT len__Users_tab__UserPwd"));
        c.execute(QStringLiteral("ALTER TABLE Users_tab ADD CONSTRAINT len__Users_tab__UserPwd CHECK "
                                 "(char_length(UserPwd) <= 20)"));
        return;
    }
    c.execute(QStringLiteral("CREATE TABLE users_old AS SELECT * FROM Users_tab"));
    c.execute(QStringLiteral("DROP TABLE Users_tab"));
    for (QString sql : tableCreateStatements(QStringLiteral("Users_tab"), DbKind::File))
        c.execute(
            sql.replace(QStringLiteral("length(UserPwd) <= 128"), QStringLiteral("length(UserPwd) <= 20")));
    c.execute(QStringLiteral("INSERT INTO Users_tab SELECT * FROM users_old"));
    c.execute(QStringLiteral("DROP TABLE users_old"));
}

// A digest as long as a salted slow one.
inline QString slowDigestSizedText()
{
    return QStringLiteral("$argon2id$v=19$m=65536,t=2,p=1$") + QString(22, QLatin1Char('s')) +
           QLatin1Char('$') + QString(43, QLatin1Char('h'));
}

} // namespace dedizo::test
