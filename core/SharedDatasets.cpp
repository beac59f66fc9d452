/*
 * Builds the program-wide datasets: the constructor gives each its select text, marks the log and
 * the loan statistics read-only, and only then calls attachRules() to hook on the record rules.
 * There are two kinds of rule. After-insert rules fill defaults into a new record. Before-post
 * rules check it and throw to stop the save. The attach*Rules functions take any Dataset, so they
 * do not depend on this object's members. stampNew() and checkCardStore() are helpers that several
 * of those rules share.
 */
#include "core/SharedDatasets.h"

#include "core/DataModule.h"
#include "core/DbUtils.h"
#include "core/Prompts.h"
#include "core/RecordRules.h"
#include "core/UserInfo.h"

namespace dedizo {

namespace {

// RegDate and Operator of a new record.
void stampNew(Dataset& ds)
{
    // Only the date part of ServerNow() is kept. The readers, books, copies and bylaw insert rules
    // all call this.
    ds.setValue(QStringLiteral("RegDate"), ServerNow().date());
    ds.setValue(QStringLiteral("Operator"), currentUser().UserCode);
}

// Does nothing while the card store is disabled. Otherwise CardID must be filled and must be found
// in CardStore. If it is not found, the user sees an information message, focus moves back to
// CardID so it can be corrected, and AbortSilently is thrown to end the save.
void checkCardStore(Dataset& ds)
{
    if (!DataModule::instance().cardStoreEnabled())
        return;
    CheckNotEmpty(ds, QStringLiteral("CardID"));
    const QString card = ds.value(QStringLiteral("CardID")).toString();
    if (!ValueExists(card, QStringLiteral("CardID"), QStringLiteral("CardStore"), QString(), true)) {
        ShowInfo(QStringLiteral("无效的证卡编码。"));
        ds.requestFocus(QStringLiteral("CardID"));
        throw AbortSilently();
    }
}

} // namespace

SharedDatasets::SharedDatasets()
{
    UserQuery.setSql(QStringLiteral("Select * from Users_tab"));
    ParQuery.setSql(QStringLiteral("SELECT * FROM Par_tab"));
    ItemsQuery.setSql(QStringLiteral("SELECT * FROM Items_tab"));
    UserLogQuery.setSql(QStringLiteral("SELECT * FROM UserLog_tab"));
    // The log is read-only. So are the two statistics selects, which group LoanList_view rows into
    // one count per book or per reader.
    UserLogQuery.setReadOnly(true);
    ReadersQuery.setSql(QStringLiteral("SELECT * FROM Readers_view"));
    BooksQuery.setSql(QStringLiteral("SELECT * FROM Books_view"));
    ReaderCateQuery.setSql(QStringLiteral("SELECT * FROM ReaderCate_tab"));
    PublishersQuery.setSql(QStringLiteral("SELECT * FROM Publishers_tab"));
    BookCateQuery.setSql(QStringLiteral("SELECT * FROM BookCate_tab"));
    // Grouping by BookID as well as the shown name and type keeps two books with the same name and
    // type counted apart.
    BookLoanStatQuery.setSql(
        QStringLiteral("SELECT COUNT(*)AS LoanCount,BookName,BookType\nFROM LoanList_view\n"
                       "GROUP BY BookID,BookName,BookType"));
    BookLoanStatQuery.setReadOnly(true);
    ReaderLoanStatQuery.setSql(QStringLiteral(
        "SELECT COUNT(*)AS LoanCount,ReaderCode,CardID,ReaderName,Sex,ReaderCateName,DeptName\n"
        "FROM LoanList_view\nGROUP BY ReaderID,ReaderCode,CardID,ReaderName,Sex,ReaderCateName,DeptName"));
    ReaderLoanStatQuery.setReadOnly(true);
    BylawQuery.setSql(QStringLiteral("SELECT * FROM Bylaw_tab"));
    CopiesQuery.setSql(QStringLiteral("SELECT * FROM Copies_tab"));
    CopiesQuery.setBatchMode(true);
    BookFindQuery.setSql(QStringLiteral("SELECT * FROM Books_view"));
    PicturesQuery.setSql(QStringLiteral("SELECT * FROM Pictures_tab"));
    // These two get no select text here, only the read-only flag.
    BookCopyListQuery.setReadOnly(true);
    LoanListQuery.setReadOnly(true);
    attachRules();
}

void SharedDatasets::attachRules()
{
    // --- insert defaults ---
    UserQuery.addAfterInsertRule([](Dataset& ds) { ds.setValue(QStringLiteral("IsLock"), false); });
    // The reader, book, copy and publisher rules live in free functions that take any Dataset;
    // here they are attached to this module's datasets.
    attachReaderRules(ReadersQuery);
    attachBookRules(BooksQuery);
    BylawQuery.addAfterInsertRule(stampNew);
    // The copies rule keeps a reference to BooksQuery to read the current title. Both datasets
    // belong to this object, so that reference stays valid as long as CopiesQuery does.
    attachCopyRules(CopiesQuery, BooksQuery);
    attachPublisherRules(PublishersQuery);

    // --- save checks, in order; the first failure stops the save ---
    UserQuery.addBeforePostRule([](Dataset& ds) {
        CheckNotEmpty(ds, QStringLiteral("UserCode"));
        CheckUnique(ds, QStringLiteral("UserCode"), QStringLiteral("Users_tab"));
        CheckNotEmpty(ds, QStringLiteral("UserName"));
    });
    ItemsQuery.addBeforePostRule([](Dataset& ds) { CheckNotEmpty(ds, QStringLiteral("ItemName")); });
    ReaderCateQuery.addBeforePostRule([](Dataset& ds) {
        CheckNotEmpty(ds, QStringLiteral("ReaderCateName"));
        CheckUnique(ds, QStringLiteral("ReaderCateName"), QStringLiteral("ReaderCate_tab"));
    });
    BookCateQuery.addBeforePostRule([](Dataset& ds) {
        CheckNotEmpty(ds, QStringLiteral("BookCateCode"));
        CheckUnique(ds, QStringLiteral("BookCateCode"), QStringLiteral("BookCate_tab"));
        CheckNotEmpty(ds, QStringLiteral("BookCateName"));
    });
    BylawQuery.addBeforePostRule([](Dataset& ds) {
        CheckNotEmpty(ds, QStringLiteral("BylawTitle"));
        CheckUnique(ds, QStringLiteral("BylawTitle"), QStringLiteral("Bylaw_tab"));
        CheckNotEmpty(ds, QStringLiteral("BylawContent"));
    });
}

void attachReaderRules(Dataset& readers)
{
    // A new reader starts with Sex set to true and is stamped with the date and operator.
    readers.addAfterInsertRule([](Dataset& ds) {
        ds.setValue(QStringLiteral("Sex"), true);
        stampNew(ds);
        if (HasBookRoom())
            ds.setValue(QStringLiteral("HomePhone"), currentUser().BookRoom);
    });
    readers.addBeforePostRule([](Dataset& ds) {
        CheckNotEmpty(ds, QStringLiteral("ReaderName"));
        CheckUnique(ds, QStringLiteral("ReaderCode"), QStringLiteral("Readers_tab"));
        // The card store check runs before CardID uniqueness, so a card missing from the store is
        // reported first.
        checkCardStore(ds);
        CheckUnique(ds, QStringLiteral("CardID"), QStringLiteral("Readers_tab"));
        CheckNotEmpty(ds, QStringLiteral("ReaderCateID"), QStringLiteral("读者类别"));
        CheckNotEmpty(ds, QStringLiteral("Sex"));
    });
}

void attachBookRules(Dataset& books)
{
    books.addAfterInsertRule([](Dataset& ds) {
        // A new title starts with LoanCount 0.
        ds.setValue(QStringLiteral("LoanCount"), 0);
        stampNew(ds);
    });
    books.addBeforePostRule([](Dataset& ds) {
        CheckNotEmpty(ds, QStringLiteral("BookName"));
        CheckNotEmpty(ds, QStringLiteral("Author"));
        CheckNotEmpty(ds, QStringLiteral("BookType"));
    });
}

void attachCopyRules(Dataset& copies, const Dataset& books)
{
    // books is captured by reference, so the dataset passed as books must outlive copies.
    copies.addAfterInsertRule([&books](Dataset& ds) {
        const bool titleIsNew = books.state() == Dataset::State::Insert;
        // The ternary reads as (open and not inserting) ? BookID : 0. While the title is itself a
        // new, unsaved record, or BooksQuery is closed, the copy gets BookID 0.
        const QVariant bookId = books.isOpen() && !titleIsNew ? books.value(QStringLiteral("BookID")) : 0;
        // A NULL BookID read from an open title is also turned into 0.
        ds.setValue(QStringLiteral("BookID"), bookId.isNull() ? QVariant(0) : bookId);
        // A new copy starts in this fixed state text, and in the user's book room when
        // HasBookRoom() holds.
        ds.setValue(QStringLiteral("BookState"), QStringLiteral("可借"));
        stampNew(ds);
        if (HasBookRoom())
            ds.setValue(QStringLiteral("BookRoom"), currentUser().BookRoom);
    });
}

void attachPublisherRules(Dataset& publishers)
{
    // The publisher name must be filled and unique in Publishers_tab.
    publishers.addBeforePostRule([](Dataset& ds) {
        CheckNotEmpty(ds, QStringLiteral("PublisherName"));
        CheckUnique(ds, QStringLiteral("PublisherName"), QStringLiteral("Publishers_tab"));
    });
}

} // namespace dedizo
