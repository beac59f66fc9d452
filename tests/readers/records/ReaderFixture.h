/*
 * Seeds and queries the database for the reader tests. start() opens an administrator session,
 * points the data folder at the database's temp path and pins the clock; end() clears the clock
 * and then ends the session, so the two must be paired, which the test classes do in init and
 * cleanup. The helpers insert categories, readers, loans and photographs through the fixture's
 * connection and read results back with scalar queries. Each insert helper returns the new key by
 * taking the MAX of the key column.
 */
#pragma once

#include "core/AppPaths.h"
#include "core/DatabaseError.h"
#include "core/DbUtils.h"
#include "readers/pictures/PicManager.h"
#include "tests/support/TestSession.h"

#include <QPainter>
#include <QSqlQuery>
#include <QtTest>

namespace dedizo::test {

// The data the reader tests start from: a fresh database with the shipped
// category "普通读者", the administrator logged in, Config.ini in a temp folder.
class ReaderFixture
{
public:
    // Filled by startAdminSession and released by endSession. Every helper goes through its
    // connection, so the helpers only work between start() and end().
    std::unique_ptr<TestDatabase> db;
    // Records each prompt shown and hands out queued answers; the tests read shown, lastText and
    // the answer queues from it.
    std::unique_ptr<ScriptedPrompts> prompts;

    void start()
    {
        startAdminSession(db, prompts);
        AppPaths::setDataDir(db->tempPath());
        // A fixed clock keeps any date the code under test takes from it repeatable. end() passes
        // a null QDateTime to clear it.
        setClockOverride(QDateTime(QDate(2026, 9, 1), QTime(9, 30)));
    }
    void end()
    {
        setClockOverride(QDateTime());
        endSession(db, prompts);
    }

    Connection& c() { return db->connection(); }
    // A NULL scalar converts to 0, so MAX over an empty table gives 0 rather than failing.
    int count(const QString& sql) { return c().scalar(sql).toInt(); }
    int lastId(const QString& table, const QString& key)
    {
        // Relies on the newest row having the highest key. The table and key names are spliced
        // into the SQL text, not bound.
        return count(QStringLiteral("SELECT MAX(%1) FROM %2").arg(key, table));
    }
    // The lowest category ID is taken as the shipped category, since the fresh database starts
    // with only that one.
    int defaultCategory() { return count(QStringLiteral("SELECT MIN(ReaderCateID) FROM ReaderCate_tab")); }
    int addCategory(const QString& name)
    {
        // Every added category gets the same limits (3 books, 14 days, no renewals); only its name
        // varies.
        c().execute(QStringLiteral("INSERT INTO ReaderCate_tab (ReaderCateName, LimitBooksCount, LimitDays, "
                                   "ReLoanTimes, ReLoanDays) VALUES (?, 3, 14, 0, 0)"),
                    {name});
        return lastId(QStringLiteral("ReaderCate_tab"), QStringLiteral("ReaderCateID"));
    }
    struct Reader
    {
        QString name;
        QString code;
        QString card;
        QString dept;
        QString room;
        // Zero means addReader falls back to defaultCategory().
        int category = 0;
        QString memo;
        QString corp;
    };
    int addReader(const Reader& r)
    {
        const int cate = r.category ? r.category : defaultCategory();
        // Empty strings are bound as NULL, not '', so unset optional columns stay NULL. The name
        // and category are always bound as they are.
        auto v = [](const QString& s) { return s.isEmpty() ? QVariant() : QVariant(s); };
        // The room is written to HomePhone, the column the room conditions in the tree filter on;
        // Sex is always 1.
        c().execute(
            QStringLiteral("INSERT INTO Readers_tab (ReaderName, ReaderCode, CardID, DeptName, HomePhone, "
                           "ReaderCateID, Sex, Memo, CorpName) VALUES (?, ?, ?, ?, ?, ?, 1, ?, ?)"),
            {r.name, v(r.code), v(r.card), v(r.dept), v(r.room), cate, v(r.memo), v(r.corp)});
        return lastId(QStringLiteral("Readers_tab"), QStringLiteral("ReaderID"));
    }
    void addLoan(int readerId, bool returned)
    {
        // Every loan points at copy 1 and book 1. Only ReaderID and IsReturn vary, and IsReturn 0
        // marks a loan still out.
        c().execute(QStringLiteral(
                        "INSERT INTO LoanList_tab (CopyID, BookID, ReaderID, IsReturn) VALUES (1, 1, ?, ?)"),
                    {readerId, returned ? 1 : 0});
    }
    void addPhoto(int readerId, const QSize& size = QSize(40, 50))
    {
        PicManager pic(QStringLiteral("Reader"));
        pic.setPicture(image(size));
        // PicManager::Update is run inside inTransaction on the fixture's connection, so the
        // picture row is committed before the helper returns.
        inTransaction(c(), [&] { pic.Update(readerId); });
    }
    int photoRows(int readerId)
    {
        // Counts only rows with PictureCate 'Reader', the category both addPhoto and storedPicture
        // use.
        return count(
            QStringLiteral("SELECT COUNT(*) FROM Pictures_tab WHERE PictureCate = 'Reader' AND JoinID = %1")
                .arg(readerId));
    }
    QString readerText(int readerId, const QString& column)
    {
        // The column name is inserted as SQL text, so callers pass a literal column name. A NULL
        // value comes back as an empty string.
        return c()
            .scalar(
                QStringLiteral("SELECT %1 FROM Readers_tab WHERE ReaderID = %2").arg(column).arg(readerId))
            .toString();
    }
    static QImage image(const QSize& size)
    {
        // Dark cyan with a yellow top-left block. For the default 40 × 50 the block is 13 × 16,
        // because width/3 and height/3 use integer division.
        QImage img(size, QImage::Format_RGB32);
        img.fill(Qt::darkCyan);
        QPainter p(&img);
        p.fillRect(0, 0, size.width() / 3, size.height() / 3, Qt::yellow);
        return img;
    }
};

} // namespace dedizo::test
