#pragma once

#include <QString>
#include <QStringList>

namespace dedizo {

class Dataset;

// Call number "class code/sequence" for the next title of a class: one more
// than the largest number that follows "<code>/" in the call numbers of the
// copies (12A counts as 12), 1 when there is none. The same maximum rule on
// every kind of database. An empty code gives an empty call number.
QString SuggestCallNumber(const QString& classCode);

// What the copy creator puts into every new copy besides its barcode.
struct CopyFields
{
    QString BookCode; // call number
    QString BookRoom;
    QString BookPos;
    QString VolumeInfo;
    QString Price; // empty: no price
};

// The fields the creator starts with for the book open in the editor: with no
// copy yet the suggested call number from the book's class code, else the call
// number, room and shelf of the last copy; volume and price always empty.
CopyFields CopyCreatorDefaults(Dataset& copies, const QString& classCode);

// The copy creator's work on the editor's copies dataset (batch mode: nothing
// reaches the database before the book is saved).
class CopyCreator
{
public:
    struct Result
    {
        int added = 0;
        QStringList ignored; // duplicates, in list order
    };

    // Appends one copy per non-blank line. A barcode that exists in the
    // database or already in the dataset (letter case ignored, the lines added
    // before it included) is skipped and reported. Shows "书刊条码不能为空。"
    // and adds nothing when no line is left; shows the summary when anything
    // was skipped.
    static Result addCopies(Dataset& copies, const QStringList& lines, const CopyFields& fields);
    // The summary of a run with skipped barcodes.
    static QString summary(const Result& result);
};

// The trimmed barcodes of every row of `copies` except `exceptRow` (-1: none).
QStringList CopyBarcodes(Dataset& copies, int exceptRow = -1);

// The states a copy may be given in the copy editor: "借出" alone while it is lent.
QStringList CopyStates(const QString& currentState);

// Saves the copy editor's row (the current row of `copies`, in edit state):
// barcode and state required, the barcode trimmed and unique among the
// database's other copies and the dataset's other rows ("书刊条码已存在。").
// A refusal shows its message and throws AbortSilently; the row stays in edit.
void SaveCopyEdit(Dataset& copies, const QStringList& otherBarcodes);

} // namespace dedizo
