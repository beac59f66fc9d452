/*
 * Reads and changes the readers leaving the school. LeaverSelection::condition turns a selection
 * into a WHERE fragment over readers aliased r. Every Leavers method splices that fragment into
 * its SQL and binds the class names it appends. graduatesOf builds a selection from a promotion
 * plan's graduating lines. kOpenLoan marks readers who still hold an unreturned loan; cleared and
 * deleteCleared exclude them with NOT, which keeps such readers out of the slips and out of
 * deletion.
 */
#include "circulation/schoolyear/Leavers.h"

#include "circulation/schoolyear/PromotionPlan.h"
#include "core/Connection.h"

#include <QSqlQuery>

namespace dedizo {

namespace {

// Correlated on r.ReaderID, so it only works inside queries that alias Readers_tab as r.
const QString kOpenLoan =
    QStringLiteral("EXISTS (SELECT 1 FROM LoanList_tab l WHERE l.ReaderID = r.ReaderID AND l.IsReturn = 0)");

} // namespace

LeaverSelection graduatesOf(Connection& c, const PromotionPlan& plan)
{
    LeaverSelection selection;
    for (const PromotionLine& line : plan.lines()) {
        if (!line.graduates())
            continue;
        for (const auto& [unit, cls] : line.groups) {
            // A line not by unit adds its class once, as a whole class. A line by unit is resolved
            // to reader ids now, because r.DeptName IN would also match classes of that name in
            // other units.
            if (!line.byUnit) {
                if (!selection.classes.contains(cls))
                    selection.classes << cls;
                continue;
            }
            // COALESCE lets an empty unit or class match rows where the column is NULL.
            QSqlQuery q =
                c.select(QStringLiteral("SELECT ReaderID FROM Readers_tab WHERE COALESCE(CorpName, '') = ? "
                                        "AND COALESCE(DeptName, '') = ?"),
                         QVariantList{unit, cls});
            while (q.next())
                selection.readerIds << q.value(0).toInt();
        }
    }
    return selection;
}

// Example: classes {"初三1班"} and ids {5, 7} give "(r.DeptName IN (?) OR r.ReaderID IN (5, 7))" with
// "初三1班" appended to values. Ids are inlined; class names are trimmed and bound.
QString LeaverSelection::condition(QVariantList* values) const
{
    QStringList parts;
    if (!classes.isEmpty()) {
        QStringList marks;
        for (const QString& cls : classes) {
            // Values are appended after any already in the list, so the caller's earlier
            // placeholders must come first in the SQL.
            marks << QStringLiteral("?");
            *values << cls.trimmed();
        }
        parts << QStringLiteral("r.DeptName IN (%1)").arg(marks.join(QStringLiteral(", ")));
    }
    if (!readerIds.isEmpty()) {
        QStringList ids;
        for (int id : readerIds)
            ids << QString::number(id);
        parts << QStringLiteral("r.ReaderID IN (%1)").arg(ids.join(QStringLiteral(", ")));
    }
    // An empty selection becomes "1 = 0": every query then reads, moves or deletes nothing.
    if (parts.isEmpty())
        return QStringLiteral("1 = 0");
    // The parentheses keep the OR from splitting when the caller adds "AND ..." after it.
    return QLatin1Char('(') + parts.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

QList<LeaverLoan> Leavers::openLoans(const LeaverSelection& selection)
{
    QVariantList values;
    const QString where = selection.condition(&values);
    // Ordering by DeptName first is what lets the leaver documents group rows by class. The column
    // order follows the fields of LeaverLoan.
    QSqlQuery q = m_conn.select(
        QStringLiteral("SELECT r.DeptName, r.ReaderName, r.CardID, b.BookName, c.BookBarCode, "
                       "l.ShouldReturnDate FROM LoanList_tab l JOIN Readers_tab r ON r.ReaderID = l.ReaderID "
                       "JOIN Copies_tab c ON c.CopyID = l.CopyID JOIN Books_tab b ON b.BookID = c.BookID "
                       "WHERE l.IsReturn = 0 AND %1 ORDER BY r.DeptName, r.ReaderName, r.ReaderID, "
                       "l.ShouldReturnDate, c.BookBarCode")
            .arg(where),
        values);
    QList<LeaverLoan> loans;
    while (q.next())
        loans << LeaverLoan{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                            q.value(3).toString(), q.value(4).toString(), q.value(5).toDate()};
    return loans;
}

QList<ClearedLeaver> Leavers::cleared(const LeaverSelection& selection)
{
    QVariantList values;
    const QString where = selection.condition(&values);
    // A reader is returned when it matches the selection and holds no unreturned loan.
    QSqlQuery q = m_conn.select(QStringLiteral("SELECT r.ReaderID, r.ReaderName, r.DeptName, r.CardID FROM "
                                               "Readers_tab r WHERE %1 AND NOT %2 ORDER BY r.DeptName, "
                                               "r.ReaderName, r.ReaderID")
                                    .arg(where, kOpenLoan),
                                values);
    QList<ClearedLeaver> out;
    while (q.next())
        out << ClearedLeaver{q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(),
                             q.value(3).toString()};
    return out;
}

int Leavers::categoryNamed(const QString& name, bool* made)
{
    if (made)
        *made = false;
    // The trimmed name is quoted by the dialect and inlined; an existing category is returned with
    // *made left false.
    const QVariant id =
        m_conn.scalar(QStringLiteral("SELECT ReaderCateID FROM ReaderCate_tab WHERE ReaderCateName = %1")
                          .arg(m_conn.dialect().quote(name.trimmed())));
    if (id.isValid() && !id.isNull())
        return id.toInt();
    int made_id = 0;
    // Otherwise a category is inserted with all four limits 0, and its generated key is returned.
    // The key stays 0 if no row comes back, though *made is still set true.
    inTransaction(m_conn, [&] {
        QSqlQuery q = m_conn.select(
            m_conn.dialect().insertReturningKey(
                QStringLiteral("ReaderCate_tab"),
                {QStringLiteral("ReaderCateName"), QStringLiteral("LimitBooksCount"),
                 QStringLiteral("LimitDays"), QStringLiteral("ReLoanTimes"), QStringLiteral("ReLoanDays")},
                QStringLiteral("ReaderCateID")),
            {name.trimmed(), 0, 0, 0, 0});
        if (q.next())
            made_id = q.value(0).toInt();
    });
    if (made)
        *made = true;
    return made_id;
}

int Leavers::moveToCategory(const LeaverSelection& selection, int categoryId)
{
    // The category id goes first because "SET ReaderCateID = ?" precedes the condition's
    // placeholders.
    QVariantList values{categoryId};
    const QString where = selection.condition(&values);
    int moved = 0;
    inTransaction(m_conn, [&] {
        // The condition is wrapped in a subquery over Readers_tab aliased r so its r. columns
        // resolve. The result is the number of rows updated.
        moved = m_conn.execute(
            QStringLiteral(
                "UPDATE Readers_tab SET ReaderCateID = ? WHERE ReaderID IN (SELECT r.ReaderID FROM "
                "Readers_tab r WHERE %1)")
                .arg(where),
            values);
    });
    return moved;
}

int Leavers::deleteCleared(const LeaverSelection& selection)
{
    QVariantList values;
    const QString where = selection.condition(&values);
    // The same subquery and the same values serve all three deletes.
    const QString cleared =
        QStringLiteral("SELECT r.ReaderID FROM Readers_tab r WHERE %1 AND NOT %2").arg(where, kOpenLoan);
    int deleted = 0;
    inTransaction(m_conn, [&] {
        // Photographs and loan rows go before the readers. The subquery selects from Readers_tab,
        // so once the readers are deleted it would find nothing.
        m_conn.execute(
            QStringLiteral("DELETE FROM Pictures_tab WHERE PictureCate = 'Reader' AND JoinID IN (%1)")
                .arg(cleared),
            values);
        m_conn.execute(QStringLiteral("DELETE FROM LoanList_tab WHERE ReaderID IN (%1)").arg(cleared),
                       values);
        // Only the reader count is returned; the rows removed by the first two deletes are not
        // counted.
        deleted = m_conn.execute(
            QStringLiteral("DELETE FROM Readers_tab WHERE ReaderID IN (%1)").arg(cleared), values);
    });
    return deleted;
}

} // namespace dedizo
