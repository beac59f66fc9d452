/*
 * Applies a promotion plan and undoes it. In one transaction apply inserts a Promotion_tab header
 * and copies each affected reader's unit, class and category into PromotionMove_tab, before and
 * after, then updates the readers from the New columns. undoLatest runs the same restoreStatement
 * against the Old columns. readersOf reads the move records, and setPromotedExpiry uses them to
 * date the cards of readers who moved up. now() takes the injected clock when one is given, else
 * the server's time.
 */
#include "circulation/schoolyear/Promotion.h"

#include "core/Connection.h"
#include "core/SqlDialect.h"
#include "core/UserInfo.h"
#include "readers/records/CardExpiry.h"

#include <QSqlQuery>

namespace dedizo {

namespace {

QVariant textOrNull(const QString& s)
{
    // An empty string becomes a null QString variant, so Operator is stored as NULL.
    return s.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(s);
}

// The readers' values from the promotion's records, old or new.
QString restoreStatement(const QString& side)
{
    // Example: side "New" and column DeptName give "DeptName = (SELECT m.NewDeptName ... WHERE
    // m.PromotionID = ? AND m.ReaderID = Readers_tab.ReaderID)".
    auto value = [&](const QString& column, const QString& stored) {
        return QStringLiteral("%1 = (SELECT m.%2%3 FROM PromotionMove_tab m WHERE m.PromotionID = ? AND "
                              "m.ReaderID = Readers_tab.ReaderID)")
            .arg(column, side, stored);
    };
    // The statement has four placeholders, three in SET and one in WHERE, so callers bind the id
    // four times. Readers deleted since the promotion have no row to update and are skipped.
    return QStringLiteral("UPDATE Readers_tab SET %1, %2, %3 WHERE ReaderID IN (SELECT ReaderID FROM "
                          "PromotionMove_tab WHERE PromotionID = ?)")
        .arg(value(QStringLiteral("CorpName"), QStringLiteral("CorpName")),
             value(QStringLiteral("DeptName"), QStringLiteral("DeptName")),
             value(QStringLiteral("ReaderCateID"), QStringLiteral("ReaderCateID")));
}

} // namespace

Promotion::Promotion(Connection& c, PromotionClock clock) : m_conn(c), m_clock(std::move(clock))
{
}

QDateTime Promotion::now()
{
    return m_clock ? m_clock() : m_conn.serverNow();
}

int Promotion::apply(PromotionPlan& plan, const PromotionOptions& options)
{
    const SqlDialect& d = m_conn.dialect();
    int id = 0;
    int moved = 0;
    int changed = 0;
    inTransaction(m_conn, [&] {
        // The time is taken inside the transaction. The date goes through the dialect, and the
        // time is stored as HH:mm:ss text.
        const QDateTime at = now();
        QSqlQuery q =
            m_conn.select(d.insertReturningKey(QStringLiteral("Promotion_tab"),
                                               {QStringLiteral("PromoteDate"), QStringLiteral("PromoteTime"),
                                                QStringLiteral("ReaderCount"), QStringLiteral("Undone"),
                                                QStringLiteral("Operator")},
                                               QStringLiteral("PromotionID")),
                          {d.dateValue(at.date()), at.time().toString(QStringLiteral("HH:mm:ss")), 0, 0,
                           textOrNull(currentUser().UserCode)});
        if (q.next())
            id = q.value(0).toInt();
        // The insert query is released before the other statements run on the connection.
        q.finish();
        // First every move is recorded from the readers as they are, then the
        // readers take their new values: a class moving into one that moves
        // on itself is moved once.
        for (PromotionLine& line : plan.lines()) {
            const bool category = line.graduates() && options.graduateCategoryId > 0;
            // The graduates are recorded even where nothing of them changes:
            // the promotion knows its leavers after their class has new pupils.
            if (!line.moves() && !line.graduates()) {
                // Lines that neither move nor graduate record nothing and report 0 pupils.
                line.pupils = 0;
                continue;
            }
            const QString to = line.to.trimmed();
            QVariantList values{id};
            // Unchanged columns copy themselves into the New columns. The moving one (CorpName for
            // a line by unit, otherwise DeptName) becomes a placeholder bound to the trimmed
            // target.
            QString unit = QStringLiteral("CorpName"), cls = QStringLiteral("DeptName");
            QString cate = QStringLiteral("ReaderCateID");
            if (line.moves()) {
                (line.byUnit ? unit : cls) = QStringLiteral("?");
                values << to;
            }
            // The graduates' category id is inlined as a number; otherwise ReaderCateID copies
            // itself.
            if (category)
                cate = QString::number(options.graduateCategoryId);
            const QString sql =
                QStringLiteral(
                    "INSERT INTO PromotionMove_tab (PromotionID, ReaderID, OldCorpName, OldDeptName, "
                    "OldReaderCateID, NewCorpName, NewDeptName, NewReaderCateID, Graduated) SELECT ?, "
                    "ReaderID, CorpName, DeptName, ReaderCateID, %1, %2, %3, %4 FROM Readers_tab "
                    "WHERE COALESCE(CorpName, '') = ? AND COALESCE(DeptName, '') = ?")
                    .arg(unit, cls, cate)
                    .arg(line.graduates() ? 1 : 0);
            line.pupils = 0;
            // One insert runs per (unit, class) group, in the same placeholder order: id, the
            // target if moving, then unit and class. Groups of 30 and 28 readers give 58 pupils.
            for (const auto& group : line.groups)
                line.pupils += m_conn.execute(sql, values + QVariantList{group.first, group.second});
            moved += line.pupils;
            // Graduates that neither move nor change category count in moved but not in changed.
            if (line.moves() || category)
                changed += line.pupils;
        }
        // When no reader's values change, the records and the header are removed and 0 is
        // returned. A plan of graduates without a category therefore leaves no promotion behind.
        if (changed == 0) {
            m_conn.execute(QStringLiteral("DELETE FROM PromotionMove_tab WHERE PromotionID = ?"), {id});
            m_conn.execute(QStringLiteral("DELETE FROM Promotion_tab WHERE PromotionID = ?"), {id});
            id = 0;
            return;
        }
        m_conn.execute(restoreStatement(QStringLiteral("New")), {id, id, id, id});
        // ReaderCount includes the graduates recorded without any change.
        m_conn.execute(QStringLiteral("UPDATE Promotion_tab SET ReaderCount = ? WHERE PromotionID = ?"),
                       {moved, id});
    });
    return id;
}

PromotionInfo Promotion::latest()
{
    PromotionInfo info;
    QSqlQuery q = m_conn.select(
        QStringLiteral("SELECT PromotionID, PromoteDate, PromoteTime, ReaderCount, Undone, Operator FROM "
                       "Promotion_tab WHERE PromotionID = (SELECT MAX(PromotionID) FROM Promotion_tab)"));
    if (q.next()) {
        info.id = q.value(0).toInt();
        info.at = QDateTime(q.value(1).toDate(),
                            QTime::fromString(q.value(2).toString(), QStringLiteral("HH:mm:ss")));
        info.readers = q.value(3).toInt();
        info.undone = q.value(4).toInt() != 0;
        info.operatorCode = q.value(5).toString();
    }
    return info;
}

int Promotion::undoLatest()
{
    const PromotionInfo last = latest();
    if (last.id == 0)
        throw PromotionError(QStringLiteral("还没有做过学年升级，没有可撤销的升级。"));
    if (last.undone)
        throw PromotionError(QStringLiteral("上次学年升级已撤销，只能撤销最近一次升级。"));
    int restored = 0;
    inTransaction(m_conn, [&] {
        // The readers' values before the promotion are restored from the Old columns; only readers
        // still in Readers_tab count.
        restored =
            m_conn.execute(restoreStatement(QStringLiteral("Old")), {last.id, last.id, last.id, last.id});
        const QDateTime at = now();
        m_conn.execute(
            QStringLiteral("UPDATE Promotion_tab SET Undone = 1, UndoDate = ? WHERE PromotionID = ?"),
            {m_conn.dialect().dateValue(at.date()), last.id});
    });
    return restored;
}

QList<int> Promotion::readersOf(int promotionId, bool graduatesOnly)
{
    QList<int> ids;
    QSqlQuery q =
        m_conn.select(QStringLiteral("SELECT ReaderID FROM PromotionMove_tab WHERE PromotionID = ?%1 "
                                     "ORDER BY ReaderID")
                          .arg(graduatesOnly ? QStringLiteral(" AND Graduated = 1") : QString()),
                      QVariantList{promotionId});
    while (q.next())
        ids << q.value(0).toInt();
    return ids;
}

int Promotion::setIntakeExpiry(Connection& c, const QList<int>& readerIds, const QDate& expiry)
{
    // Delegates to setReaderCardExpiry on the connection given, not on this object's connection.
    return setReaderCardExpiry(c, readerIds, expiry);
}

int Promotion::setPromotedExpiry(int promotionId, const QDate& expiry)
{
    // Promoted readers are the recorded ones that are not graduates: recorded {3, 5, 8} with
    // graduate {5} gives {3, 8}.
    const QList<int> graduates = readersOf(promotionId, true);
    QList<int> promoted;
    for (int reader : readersOf(promotionId))
        if (!graduates.contains(reader))
            promoted << reader;
    return setIntakeExpiry(m_conn, promoted, expiry);
}

} // namespace dedizo
