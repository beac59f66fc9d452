#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace dedizo {

class Connection;

// The readers leaving: whole classes (DeptName as stored) or chosen readers.
struct LeaverSelection
{
    QStringList classes;
    QList<int> readerIds;

    bool isEmpty() const { return classes.isEmpty() && readerIds.isEmpty(); }
    // "r.DeptName IN (?, ?) OR r.ReaderID IN (1, 2)" over readers aliased r, with its values.
    QString condition(QVariantList* values) const;
};

class PromotionPlan;

// The readers of the plan's graduating lines: their classes, or for a line
// by unit its readers.
LeaverSelection graduatesOf(Connection& c, const PromotionPlan& plan);

// A loan a leaver still holds.
struct LeaverLoan
{
    QString className;
    QString readerName;
    QString cardId;
    QString title;
    QString barcode;
    QDate due;
};

// A leaver without open loans, who gets a clearance slip.
struct ClearedLeaver
{
    int readerId = 0;
    QString readerName;
    QString className;
    QString cardId;
};

// What becomes of leavers: the open loans of those who still hold books
// (per class, for the class teachers), the others cleared; moving them to
// a category, or deleting the cleared ones with their loan history. A
// leaver with open loans is never deleted.
class Leavers
{
public:
    explicit Leavers(Connection& c) : m_conn(c) {}

    // Open loans of the selection, by class, reader and due date.
    QList<LeaverLoan> openLoans(const LeaverSelection& selection);
    // Leavers without open loans, by class and name.
    QList<ClearedLeaver> cleared(const LeaverSelection& selection);
    // The readers' category named `name`, made with no loans allowed (0
    // books, 0 days) when the library has none of that name.
    int categoryNamed(const QString& name, bool* made = nullptr);
    // Moves every leaver of the selection to the category; returns how many.
    int moveToCategory(const LeaverSelection& selection, int categoryId);
    // Deletes the leavers without open loans (their photographs and loan
    // history with them) in one transaction; returns how many. Those with
    // open loans stay.
    int deleteCleared(const LeaverSelection& selection);

private:
    Connection& m_conn;
};

} // namespace dedizo
