#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace dedizo {

class Dataset;
class PicManager;

// A node of the reader list's tree: its caption and the condition that
// becomes the list's user condition (empty: every reader in the user's room).
struct ReaderTreeNode
{
    QString text;
    QString condition;
    QList<ReaderTreeNode> children;
};

// "全部读者" with its groups: "读者类别" (one node per category), "工作单位",
// "所在部门" and, for a user without a book room, "所在书室" (one node per
// value of the pick lists; a room user's lists are the values of the room's readers).
ReaderTreeNode BuildReaderTree();

// The condition that finds the reader of a scanned card number, for
// ReadersSelect: "CardID = '<number>'". A plain equality, so both kinds answer
// from the CardID index (the file database compares without regard to case).
QString ReaderCardCondition(const QString& cardId);

// The reader has a loan not yet returned (such a reader cannot be deleted).
bool ReaderHasOpenLoans(int readerId);
// Deletes what belongs to a reader being deleted, before its row: the
// photograph and the loan history.
void DeleteReaderDependents(int readerId);

// What looks wrong in a reader's values without being refused (a misread or
// mistyped number is corrected later; the save goes on): an 18-character
// identity number whose check character is not the one its first 17 digits
// give, a birth date after `today`. Empty when nothing looks wrong.
QStringList ReaderValueWarnings(const QString& idCard, const QDate& birthDate, const QDate& today);

// Saves the reader in the current row of `readers` (insert or edit state)
// and its photograph in one transaction on the main connection: post (the
// record rules run), then photo->Update(ReaderID). On any failure everything
// is rolled back and the row is back in its insert or edit state with the
// values it had, so the editor can stay open; the failure is rethrown
// (AbortSilently for a refused record rule, DatabaseError otherwise).
void SaveReader(Dataset& readers, PicManager* photo);

} // namespace dedizo
