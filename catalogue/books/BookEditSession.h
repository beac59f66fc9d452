#pragma once

#include <QList>
#include <QString>
#include <functional>

namespace dedizo {

class Dataset;
struct Resource;

// The behaviour of the book record editor without its window: the edited
// title in the shared books dataset (insert or edit state, set by the
// caller), its copies in the shared copies dataset in batch mode, the
// duplicate checks, the catalogue record mapping, the deletion of copies and
// the save of the title with its copies in one transaction.
class BookEditSession
{
public:
    BookEditSession(Dataset& books, Dataset& copies, Dataset& finder);

    Dataset& books() const { return m_books; }
    Dataset& copies() const { return m_copies; }
    Dataset& finder() const { return m_finder; }
    bool isNew() const;
    QVariant bookId() const;

    // Loads the copies of the edited title (none for a new one), restricted to
    // the user's room, and remembers their number as the base of the count
    // correction on save.
    void OpenCopies();
    int copyCountAtOpening() const { return m_copiesAtOpening; }

    // The three counters under the copies grid.
    int totalCount() const;
    int loanCount() const;
    int remainCount() const { return totalCount() - loanCount(); }

    // Duplicate check: opens the finder on the titles whose column equals the
    // trimmed text exactly; returns the number found (0 for an empty text,
    // which opens nothing).
    int FindDuplicates(const QString& column, const QString& text);
    // Leaves the title being typed and edits the existing title `bookId`
    // instead (its copies loaded). False when it is not found.
    bool EditExisting(const QVariant& bookId);

    // Fills the title from a catalogue record: the standard number only while
    // `isbnText` (the ISBN edit) is empty, the price only when above 0, the
    // class name looked up from the class code.
    void ApplyResource(const Resource& resource, const QString& isbnText);

    // Deletes the copy rows (view rows of the copies dataset) from the last to
    // the first, pending until save. Copies that were ever lent stay; their
    // number is returned. `deleted` receives the rows removed. Stops when the
    // user stops the progress display.
    int DeleteCopies(const QList<int>& rows, QList<int>* deleted = nullptr);

    // Posts the title and writes its copies in one transaction: a new title
    // gets TotalCount = number of copies and hands its new BookID to them; an
    // edited title's TotalCount is corrected by the copies added or removed.
    // Any failure rolls back, puts both datasets back as they were and rethrows
    // (AbortSilently after a rule's message, DatabaseError otherwise).
    void Save();
    // After a save with "保存后继续新增": a fresh title with no copies.
    void StartNext();

    // Called inside the save transaction with the saved title's BookID (the cover picture).
    void setPictureSaver(std::function<void(int bookId)> saver) { m_pictureSaver = std::move(saver); }

private:
    Dataset& m_books;
    Dataset& m_copies;
    Dataset& m_finder;
    int m_copiesAtOpening = 0;
    std::function<void(int)> m_pictureSaver;
};

// The name of the most specific class matching a class code: the code
// itself, the code up to its last "." (or, without ".", its last "-"), or its
// first letter, whichever exists and sorts last. Empty when none does.
QString ClassNameForCode(const QString& classCode);

} // namespace dedizo
