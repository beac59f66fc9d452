#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace dedizo {

class Dataset;

// The books list's searches and maintenance, without its window.

struct QuickSearchField
{
    QString column;
    QString caption;
};
// The eleven quick search fields in their order.
const QList<QuickSearchField>& QuickSearchFields();
// The caption the list starts with ("书刊条码").
QString DefaultQuickSearchCaption();
// column LIKE '%text%'; the copy columns (call number, barcode) as the titles
// having such a copy. Empty for an empty text (every title).
QString QuickSearchCondition(const QString& column, const QString& text);
// Titles with a copy lent and not returned.
QString LentBooksCondition();

// A title may be deleted while none of its loans is outstanding.
bool CanDeleteBook(int bookId);
// The copies, loans and picture of a title (its own row is deleted by the caller,
// in the same transaction).
void DeleteBookDependants(int bookId);

// Moves the copies and loans of `others` to `target`, recounts the target's
// TotalCount and LoanCount and deletes the others with their pictures, in one
// transaction (rolled back on any error).
void MergeBooks(int target, const QList<int>& others);

// Walks the titles of `books` (every row, in list order) and returns the keys
// of every group of two or more titles (within the user's room) agreeing on
// `fields`. Stops early when the user stops the progress display.
QList<int> FindDuplicateBooks(Dataset& books, const QStringList& fields);

// --- copies list ---
// A copy may be deleted while it has no outstanding loan.
bool CanDeleteCopy(int copyId);
// Its loan records, one off its title's TotalCount, then the copy.
void DeleteCopyRecord(int copyId);
// "BookBarCode BETWEEN 'a' AND 'b'"; an empty end takes the other's value;
// empty when both are empty.
QString BarcodeRangeCondition(const QString& start, const QString& end);

// --- shelf positions ---
struct ShelfRange
{
    QString begin;
    QString end;
    QString position;
    int updateCount = 0;
};
// One UPDATE per range (no enclosing transaction), restricted to the user's
// room; the rows changed go into updateCount.
void UpdateShelfPositions(QList<ShelfRange>& ranges);

} // namespace dedizo
