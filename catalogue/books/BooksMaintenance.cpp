/*
 * Builds the books list's search conditions as SQL text and runs its maintenance statements on the
 * main connection: deleting titles and copies with their dependants, merging titles, finding
 * groups of duplicate titles and setting shelf positions over barcode ranges. The quick search
 * sends the copy columns through a BookID subquery on Copies_tab and every other column straight
 * to Books_tab, both through containsCondition. MergeBooks wraps its statements in one
 * transaction; the delete and shelf functions issue their statements one by one, inside whatever
 * transaction the caller has open.
 */
#include "catalogue/books/BooksMaintenance.h"

#include "catalogue/books/DuplicateChecker.h"
#include "core/DataModule.h"
#include "core/Dataset.h"
#include "core/DbUtils.h"
#include "core/ProgressService.h"
#include "core/QueryTexts.h"
#include "schema/ColumnCatalog.h"

#include <QSet>

namespace dedizo {

namespace {
// Joins the keys as "1, 2, 3" for use inside an SQL IN (...) list.
QString ids(const QList<int>& list)
{
    QStringList parts;
    for (int id : list)
        parts << QString::number(id);
    return parts.join(QStringLiteral(", "));
}
} // namespace

const QList<QuickSearchField>& QuickSearchFields()
{
    // Built once on first call; the order of the entries is the order the list offers them in,
    // each pairing a column with its caption.
    static const QList<QuickSearchField> fields{
        {QStringLiteral("BookName"), QStringLiteral("书刊名称")},
        {QStringLiteral("BookInputCode"), QStringLiteral("输入码")},
        {QStringLiteral("Keywords"), QStringLiteral("主题词")},
        {QStringLiteral("BookCode"), QStringLiteral("索书号")},
        {QStringLiteral("SeriesName"), QStringLiteral("丛编名")},
        {QStringLiteral("BookBarCode"), QStringLiteral("书刊条码")},
        {QStringLiteral("ISBNISSN"), QStringLiteral("ISBN\\ISSN")},
        {QStringLiteral("Author"), QStringLiteral("著者")},
        {QStringLiteral("CateCode"), QStringLiteral("书刊类别")},
        {QStringLiteral("BookType"), QStringLiteral("馆藏类型")},
        {QStringLiteral("Publisher"), QStringLiteral("出版单位")},
    };
    return fields;
}

QString DefaultQuickSearchCaption()
{
    // Must match one of the captions in QuickSearchFields() for the list to find its starting
    // field.
    return QStringLiteral("书刊条码");
}

namespace {

// column LIKE '%text%' on `table` (whose key is `key`), through the
// column's search index where the database has one. The rows are exactly
// those of the plain LIKE.
QString containsCondition(const QString& table, const QString& key, const QString& column,
                          const QString& text)
{
    Connection& c = mainConnection();
    const SqlDialect& d = c.dialect();
    // The column counts as indexed only when the catalogue's search table for it is this very
    // table; otherwise a plain LIKE with wildcards on both sides is used.
    const bool indexed = ColumnCatalog::searchTableOf(column).compare(table, Qt::CaseInsensitive) == 0;
    if (!indexed)
        return d.like(column, QLatin1Char('%') + text + QLatin1Char('%'));
    QString searchTable;
    // A narrowing search table is passed only when the dialect says this text can use it and the
    // table exists in the database; otherwise the search table stays empty for indexedContains.
    if (d.searchTableNarrows(text)) {
        const QString name = ColumnCatalog::searchTableName(table);
        if (c.tableExists(name))
            searchTable = name;
    }
    return d.indexedContains(key, column, text, searchTable);
}

} // namespace

QString QuickSearchCondition(const QString& column, const QString& text)
{
    if (text.isEmpty())
        return {};
    // Call number and barcode live on copies, so the condition selects the titles whose BookID
    // appears among the matching copies.
    if (column == QLatin1String("BookCode") || column == QLatin1String("BookBarCode"))
        return mainConnection().dialect().keyAmong(
            QStringLiteral("BookID"),
            QStringLiteral("SELECT BookID FROM Copies_tab WHERE ") +
                containsCondition(QStringLiteral("Copies_tab"), QStringLiteral("CopyID"), column, text));
    return containsCondition(QStringLiteral("Books_tab"), QStringLiteral("BookID"), column, text);
}

QString LentBooksCondition()
{
    // IsReturn = 0 marks a loan that is still outstanding.
    return QStringLiteral("BookID IN (SELECT BookID FROM LoanList_tab WHERE IsReturn = 0)");
}

bool CanDeleteBook(int bookId)
{
    return !ValueExists(QString::number(bookId), QStringLiteral("BookID"), QStringLiteral("LoanList_tab"),
                        QStringLiteral("IsReturn = 0"), false);
}

void DeleteBookDependants(int bookId)
{
    Connection& c = mainConnection();
    // All three deletes key on the title's BookID; pictures are matched by category 'Book' and
    // JoinID.
    c.execute(QStringLiteral("DELETE FROM Copies_tab WHERE BookID = %1").arg(bookId));
    c.execute(QStringLiteral("DELETE FROM LoanList_tab WHERE BookID = %1").arg(bookId));
    c.execute(
        QStringLiteral("DELETE FROM Pictures_tab WHERE PictureCate = 'Book' AND JoinID = %1").arg(bookId));
}

void MergeBooks(int target, const QList<int>& others)
{
    QList<int> moved;
    // Drops the target itself and repeated keys, so merging 5 into 5 or listing 7 twice moves
    // nothing extra; with nothing left the function returns without opening a transaction.
    for (int id : others)
        if (id != target && !moved.contains(id))
            moved << id;
    if (moved.isEmpty())
        return;
    const QString list = ids(moved);
    const QString t = QString::number(target);
    Connection& c = mainConnection();
    inTransaction(c, [&] {
        c.execute(QStringLiteral("UPDATE Copies_tab SET BookID = %1 WHERE BookID IN (%2)").arg(t, list));
        c.execute(QStringLiteral("UPDATE LoanList_tab SET BookID = %1 WHERE BookID IN (%2)").arg(t, list));
        // The counts are taken after both UPDATEs, so they include the moved copies and loans. For
        // example, a target with 2 copies that receives 3 gets TotalCount 5.
        const int copies =
            QueryValue(QStringLiteral("SELECT COUNT(*)FROM Copies_tab WHERE BookID = ") + t).toInt();
        const int loans =
            QueryValue(QStringLiteral("SELECT COUNT(*) FROM LoanList_tab WHERE IsReturn = 0 AND BookID = ") +
                       t)
                .toInt();
        c.execute(QStringLiteral("UPDATE Books_tab SET TotalCount = %1, LoanCount = %2 WHERE BookID = %3")
                      .arg(copies)
                      .arg(loans)
                      .arg(t));
        // The other titles are deleted only after their copies and loans point at the target, so
        // no copy is removed with them.
        c.execute(QStringLiteral("DELETE FROM Books_tab WHERE BookID IN (%1)").arg(list));
        c.execute(QStringLiteral("DELETE FROM Pictures_tab WHERE PictureCate = 'Book' AND JoinID IN (%1)")
                      .arg(list));
    });
}

QList<int> FindDuplicateBooks(Dataset& books, const QStringList& fields)
{
    QList<int> found;
    QSet<int> seen;
    ProgressService& progress = progressService();
    progress.setTitle(QStringLiteral("正在查找重复记录..."));
    progress.setMax(books.recordCount());
    progress.Start();
    // The user's room restriction, wrapped as a copies subquery so that only titles with a copy in
    // that room are grouped.
    const QString room = BookRoomCondition(
        QStringLiteral(" AND BookID IN(SELECT BookID FROM Copies_tab WHERE "), QStringLiteral(")"));
    Connection& c = mainConnection();
    for (int row = 0; row < books.recordCount(); ++row) {
        if (progress.IsStoped())
            break;
        books.setCurrentRow(row);
        const int id = books.value(QStringLiteral("BookID")).toInt();
        // A title already placed in a group is not searched again. With rows A, B and C where A
        // and C agree, the search at A yields {A, C}, both are recorded, and C is skipped when its
        // row is reached.
        if (!seen.contains(id)) {
            // The condition is built from the current row's values, which is why setCurrentRow
            // comes first.
            const QString where = DuplicateChecker::GetWhere(books, fields);
            QSqlQuery q = c.select(QStringLiteral("SELECT BookID FROM Books_tab WHERE ") + where + room);
            QList<int> group;
            while (q.next())
                group << q.value(0).toInt();
            // A group of one is only the title itself and is not recorded, so that title can still
            // be found from a later row.
            if (group.size() > 1)
                for (int g : std::as_const(group))
                    if (!seen.contains(g)) {
                        seen.insert(g);
                        found << g;
                    }
        }
        progress.StepIt();
    }
    // Moves the bar to its end, which also covers a walk stopped early.
    if (progress.isShown())
        progress.setPosition(progress.Max());
    return found;
}

bool CanDeleteCopy(int copyId)
{
    return !ValueExists(QString::number(copyId), QStringLiteral("CopyID"), QStringLiteral("LoanList_tab"),
                        QStringLiteral("IsReturn = 0"), false);
}

void DeleteCopyRecord(int copyId)
{
    Connection& c = mainConnection();
    c.execute(QStringLiteral("DELETE FROM LoanList_tab WHERE CopyID = %1").arg(copyId));
    // The count must be lowered before the copy row is deleted, because the subquery finds the
    // title through that copy.
    c.execute(
        QStringLiteral("UPDATE Books_tab SET TotalCount = TotalCount - 1 WHERE BookID IN (SELECT BookID FROM "
                       "Copies_tab WHERE CopyID = %1)")
            .arg(copyId));
    c.execute(QStringLiteral("DELETE FROM Copies_tab WHERE CopyID = %1").arg(copyId));
}

QString BarcodeRangeCondition(const QString& start, const QString& end)
{
    // Example: start "A100" and end blank give BookBarCode BETWEEN 'A100' AND 'A100', that single
    // barcode.
    QString a = start.trimmed();
    QString b = end.trimmed();
    if (a.isEmpty() && b.isEmpty())
        return {};
    if (a.isEmpty())
        a = b;
    if (b.isEmpty())
        b = a;
    return QStringLiteral("BookBarCode BETWEEN %1 AND %2").arg(QuoteSQL(a), QuoteSQL(b));
}

void UpdateShelfPositions(QList<ShelfRange>& ranges)
{
    Connection& c = mainConnection();
    const QString room = BookRoomCondition(QStringLiteral(" AND "));
    for (ShelfRange& r : ranges) {
        QString begin = r.begin.trimmed();
        QString end = r.end.trimmed();
        if (begin.isEmpty())
            begin = end;
        if (end.isEmpty())
            end = begin;
        // Reset before the empty-row skip so that a skipped range reports 0 rather than a count
        // from an earlier call.
        r.updateCount = 0;
        if (begin.isEmpty())
            continue; // an empty row names no copy
        // The values are bound as parameters; the room restriction is appended with its own
        // leading " AND ", and execute returns the number of rows changed.
        r.updateCount = c.execute(
            QStringLiteral("UPDATE Copies_tab SET BookPos = ? WHERE BookBarCode BETWEEN ? AND ?") + room,
            {r.position.trimmed(), begin, end});
    }
}

} // namespace dedizo
