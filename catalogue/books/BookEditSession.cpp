/*
 * Edits one book and its copies through three datasets that it holds by reference: the book row,
 * that book's Copies_tab rows, and a finder for duplicate lookups. EditExisting or StartNext
 * positions the book, then OpenCopies loads its copies and records how many there were. Save
 * writes the book, stamps new copies with the book's id or corrects TotalCount by copies added
 * minus removed, and applies the copy changes in one transaction. If Save fails, it restores both
 * datasets to their state before the save.
 */
#include "catalogue/books/BookEditSession.h"

#include "acquisition/marc/Resource.h"
#include "core/DataModule.h"
#include "core/Dataset.h"
#include "core/DbUtils.h"
#include "core/ProgressService.h"
#include "core/QueryTexts.h"
#include "core/SqlDialects.h"
#include "core/StandardNumberKey.h"
#include "core/UserInfo.h"

#include <algorithm>

namespace dedizo {

namespace {
const QString kBookID = QStringLiteral("BookID");
} // namespace

BookEditSession::BookEditSession(Dataset& books, Dataset& copies, Dataset& finder)
    : m_books(books), m_copies(copies), m_finder(finder)
{
}

bool BookEditSession::isNew() const
{
    return m_books.state() == Dataset::State::Insert;
}

QVariant BookEditSession::bookId() const
{
    return m_books.value(kBookID);
}

void BookEditSession::OpenCopies()
{
    m_copies.close();
    // Batch mode keeps copy changes local until applyUpdates in Save.
    m_copies.setBatchMode(true);
    // A new book has no id yet, so "1<>1" opens an empty set that still has the columns for
    // appending copies.
    m_copies.sql() =
        QStringList{QStringLiteral("SELECT * FROM Copies_tab WHERE "),
                    isNew() ? QStringLiteral("1<>1")
                            : QStringLiteral("BookID = ") + QString::number(bookId().toLongLong()),
                    HasBookRoom() ? BookRoomCondition(QStringLiteral(" AND ")) : QString()};
    m_copies.open();
    // This count is the baseline that Save compares with to adjust TotalCount.
    m_copiesAtOpening = m_copies.recordCount();
}

int BookEditSession::totalCount() const
{
    // Returns 0 while copies are closed, as before the first OpenCopies.
    return m_copies.isOpen() ? m_copies.recordCount() : 0;
}

int BookEditSession::loanCount() const
{
    // Returns 0 when there is no current book row, for example after EditExisting found nothing.
    return m_books.isOpen() && m_books.currentRow() >= 0 ? m_books.value(QStringLiteral("LoanCount")).toInt()
                                                         : 0;
}

int BookEditSession::FindDuplicates(const QString& column, const QString& text)
{
    const QString value = text.trimmed();
    // Blank text runs no query and counts as no duplicate. Any match is left in the finder.
    if (value.isEmpty())
        return 0;
    // The ISBN-10 and the ISBN-13 of a book are one book: numbers compare
    // by their key, which the schema indexes.
    const QString condition = column.compare(QLatin1String("ISBNISSN"), Qt::CaseInsensitive) == 0
                                  ? standardNumberKeySql(m_finder.connection().dialect().kind(), column) +
                                        QStringLiteral(" = ") + QuoteSQL(standardNumberKey(value))
                                  : column + QStringLiteral(" = ") + QuoteSQL(value);
    OpenQuery(m_finder, BooksSelect(condition));
    return m_finder.recordCount();
}

bool BookEditSession::EditExisting(const QVariant& bookId)
{
    // Pending book edits and copy changes are discarded before reopening.
    if (m_books.isEditing())
        m_books.cancel();
    m_copies.cancelUpdates();
    OpenQuery(m_books, BooksSelect(QStringLiteral("BookID = ") + QString::number(bookId.toLongLong())));
    // When the book is missing, this returns false without reopening copies.
    if (m_books.isEmpty())
        return false;
    m_books.first();
    m_books.edit();
    OpenCopies();
    return true;
}

void BookEditSession::ApplyResource(const Resource& r, const QString& isbnText)
{
    Dataset& b = m_books;
    b.setValue(QStringLiteral("BookName"), r.title);
    // Older sources wrote a placeholder for a missing author; it is no author.
    b.setValue(QStringLiteral("Author"),
               r.responsibility == QStringLiteral("<无>") ? QString() : r.responsibility);
    b.setValue(QStringLiteral("Publisher"), r.publisher);
    b.setValue(QStringLiteral("PublishDate"), r.publicationDate);
    b.setValue(QStringLiteral("PublishPlace"), r.publicationPlace);
    // A typed ISBN takes precedence over the resource's standard number.
    if (isbnText.isEmpty())
        b.setValue(QStringLiteral("ISBNISSN"), r.standardNumber);
    b.setValue(QStringLiteral("BookType"), r.resourceType);
    // A zero or negative price is stored as null.
    if (r.price > Currency())
        b.setValue(QStringLiteral("BookPrice"), r.price.toDouble());
    else
        b.setValue(QStringLiteral("BookPrice"), QVariant());
    b.setValue(QStringLiteral("EditionTime"), r.edition);
    b.setValue(QStringLiteral("SeriesName"), r.series);
    b.setValue(QStringLiteral("BookFaceInfo"), r.physical);
    b.setValue(QStringLiteral("BookAddons"), r.accompanying);
    b.setValue(QStringLiteral("BookLanguage"), r.language);
    b.setValue(QStringLiteral("CateCode"), r.classNumber);
    b.setValue(QStringLiteral("ContentIntro"), r.summary);
    b.setValue(QStringLiteral("Keywords"), r.subjects);
    // Only a CLC number names a class of the library's classification (an LC
    // class RC71.3 is no CLC class R).
    const QString code = b.text(QStringLiteral("CateCode"));
    // With no class code, CateName is left as it was.
    if (!code.isEmpty())
        b.setValue(QStringLiteral("CateName"), r.classScheme.isEmpty() ? ClassNameForCode(code) : QVariant());
}

// Looks up a class name from the full code, its parent, and its first letter. The parent is cut at
// the last '.' or else the last '-'. Because each shorter code is a prefix of the longer one,
// descending order puts the most specific match first: TP312.8, then TP312, then T.
QString ClassNameForCode(const QString& code)
{
    if (code.isEmpty())
        return {};
    qsizetype cut = code.lastIndexOf(QLatin1Char('.'));
    if (cut < 0)
        cut = code.lastIndexOf(QLatin1Char('-'));
    const QString parent = cut < 0 ? QString() : code.left(cut);
    const QString first = code.left(1);
    return QueryValue(QStringLiteral("SELECT BookCateName FROM BookCate_tab WHERE (BookCateCode = %1) or "
                                     "(BookCateCode = %2) or (BookCateCode = %3) ORDER BY BookCateCode DESC")
                          .arg(QuoteSQL(code), QuoteSQL(parent), QuoteSQL(first)));
}

int BookEditSession::DeleteCopies(const QList<int>& rows, QList<int>* deleted)
{
    QList<int> sorted = rows;
    // Deleting from the highest row down keeps the indices still to be visited valid.
    std::sort(sorted.begin(), sorted.end());
    ProgressService& progress = progressService();
    progress.setTitle(QStringLiteral("正在删除记录..."));
    progress.setMax(int(sorted.size()));
    progress.Start();
    int skipped = 0;
    for (qsizetype i = sorted.size() - 1; i >= 0; --i) {
        // A stop request ends the loop early, and the remaining rows are left untouched.
        if (progress.IsStoped())
            break;
        const int row = sorted[i];
        m_copies.setCurrentRow(row);
        const QVariant copyId = m_copies.value(QStringLiteral("CopyID"));
        // A copy with a loan record is kept and counted as skipped. Only the rows actually removed
        // go into `deleted`, in descending order.
        if (!copyId.isNull() && ValueExists(QString::number(copyId.toLongLong()), QStringLiteral("CopyID"),
                                            QStringLiteral("LoanList_tab"), QString(), false)) {
            ++skipped;
        } else {
            m_copies.remove();
            if (deleted)
                deleted->append(row);
        }
        progress.StepIt();
    }
    if (progress.isShown())
        progress.setPosition(progress.Max());
    return skipped;
}

void BookEditSession::Save()
{
    // Captured before post, which ends the Insert state.
    const bool wasNew = isNew();
    Connection& c = mainConnection();
    // Asked before the transaction: no question waits while it holds the database.
    m_books.confirmNoConcurrentChange();
    const auto booksBefore = m_books.snapshot();
    const auto copiesBefore = m_copies.snapshot();
    try {
        inTransaction(c, [&] {
            if (wasNew)
                m_books.setValue(QStringLiteral("TotalCount"), m_copies.recordCount());
            m_books.post();
            const int id = int(bookId().toLongLong());
            if (m_pictureSaver)
                m_pictureSaver(id);
            if (wasNew) {
                // Loads every row so that recordCount covers all the copies to be stamped.
                m_copies.fetchAll();
                for (int row = 0; row < m_copies.recordCount(); ++row) {
                    m_copies.setCurrentRow(row);
                    m_copies.edit();
                    m_copies.setValue(kBookID, id);
                    m_copies.post();
                }
            } else if (const int diff = m_copies.recordCount() - m_copiesAtOpening; diff != 0) {
                c.execute(
                    QStringLiteral("UPDATE Books_tab SET TotalCount = TotalCount + (%1) WHERE BookID = %2")
                        .arg(diff)
                        .arg(id));
            }
            m_copies.applyUpdates();
        });
    } catch (...) {
        m_books.restore(*booksBefore);
        m_copies.restore(*copiesBefore);
        throw;
    }
    // The baseline moves forward so that a second Save does not apply the same difference again.
    m_copiesAtOpening = m_copies.recordCount();
}

void BookEditSession::StartNext()
{
    // The appended row is in the Insert state, so OpenCopies opens an empty copy set.
    m_books.append();
    OpenCopies();
}

} // namespace dedizo
