/*
 * Configures each table's Dataset with its select and its record rules. After-insert rules fill
 * defaults on a new row, and before-post rules check the row before it is saved. The attach
 * functions hold the rule bodies shared by several set-ups and by datasets that a window or import
 * builds itself. stampNew gives new readers, books, copies and bylaws their registration date and
 * operator. Within one rule the checks run in the order written, so the first failing one stops
 * those after it.
 */
#include "core/RecordDatasets.h"

#include "core/DataModule.h"
#include "core/Dataset.h"
#include "core/DbUtils.h"
#include "core/Prompts.h"
#include "core/RecordRules.h"
#include "core/UserInfo.h"

namespace dedizo {

namespace {

// RegDate and Operator of a new record.
void stampNew(Dataset& ds)
{
    // Only the date part of ServerNow() is kept; the time of day is dropped.
    ds.setValue(QStringLiteral("RegDate"), ServerNow().date());
    ds.setValue(QStringLiteral("Operator"), currentUser().UserCode);
}

void checkCardStore(Dataset& ds)
{
    // With the card store off, the card is not looked up at all, though readers' CardID is still
    // checked for uniqueness afterwards.
    if (!DataModule::instance().cardStoreEnabled())
        return;
    CheckNotEmpty(ds, QStringLiteral("CardID"));
    const QString card = ds.value(QStringLiteral("CardID")).toString();
    // Looks the typed card up in CardStore's CardID column. When it is missing, the message is
    // shown, focus moves to CardID so it can be corrected, and AbortSilently ends the save with no
    // further box.
    if (!ValueExists(card, QStringLiteral("CardID"), QStringLiteral("CardStore"), QString(), true)) {
        ShowInfo(QStringLiteral("无效的证卡编码。"));
        ds.requestFocus(QStringLiteral("CardID"));
        throw AbortSilently();
    }
}

} // namespace

void setUpUsers(Dataset& users)
{
    users.setSql(QStringLiteral("Select * from Users_tab"));
    // A new user starts unlocked.
    users.addAfterInsertRule([](Dataset& ds) { ds.setValue(QStringLiteral("IsLock"), false); });
    users.addBeforePostRule([](Dataset& ds) {
        CheckNotEmpty(ds, QStringLiteral("UserCode"));
        // UserCode must be filled before its uniqueness in Users_tab is tested.
        CheckUnique(ds, QStringLiteral("UserCode"), QStringLiteral("Users_tab"));
        CheckNotEmpty(ds, QStringLiteral("UserName"));
    });
}

void setUpParameters(Dataset& par)
{
    par.setSql(QStringLiteral("SELECT * FROM Par_tab"));
}

void setUpDataItems(Dataset& items)
{
    items.setSql(QStringLiteral("SELECT * FROM Items_tab"));
    items.addBeforePostRule([](Dataset& ds) { CheckNotEmpty(ds, QStringLiteral("ItemName")); });
}

void setUpUserLog(Dataset& log)
{
    log.setSql(QStringLiteral("SELECT * FROM UserLog_tab"));
    log.setReadOnly(true);
}

void setUpReaders(Dataset& readers)
{
    readers.setSql(QStringLiteral("SELECT * FROM Readers_view"));
    attachReaderRules(readers);
}

void setUpBooks(Dataset& books)
{
    books.setSql(QStringLiteral("SELECT * FROM Books_view"));
    attachBookRules(books);
}

void setUpReaderCategories(Dataset& cates)
{
    cates.setSql(QStringLiteral("SELECT * FROM ReaderCate_tab"));
    cates.addBeforePostRule([](Dataset& ds) {
        CheckNotEmpty(ds, QStringLiteral("ReaderCateName"));
        CheckUnique(ds, QStringLiteral("ReaderCateName"), QStringLiteral("ReaderCate_tab"));
    });
}

void setUpPublishers(Dataset& publishers)
{
    publishers.setSql(QStringLiteral("SELECT * FROM Publishers_tab"));
    attachPublisherRules(publishers);
}

void setUpBookCategories(Dataset& classes)
{
    classes.setSql(QStringLiteral("SELECT * FROM BookCate_tab"));
    classes.addBeforePostRule([](Dataset& ds) {
        CheckNotEmpty(ds, QStringLiteral("BookCateCode"));
        CheckUnique(ds, QStringLiteral("BookCateCode"), QStringLiteral("BookCate_tab"));
        CheckNotEmpty(ds, QStringLiteral("BookCateName"));
    });
}

void setUpBookLoanRanking(Dataset& ranking)
{
    // One row per book in LoanList_view, where LoanCount is that book's number of loan rows: a
    // book lent three times shows 3. Grouping by BookID keeps two books with the same name apart.
    ranking.setSql(QStringLiteral("SELECT COUNT(*)AS LoanCount,BookName,BookType\nFROM LoanList_view\n"
                                  "GROUP BY BookID,BookName,BookType"));
    ranking.setReadOnly(true);
}

void setUpBylaws(Dataset& bylaws)
{
    bylaws.setSql(QStringLiteral("SELECT * FROM Bylaw_tab"));
    bylaws.addAfterInsertRule(stampNew);
    bylaws.addBeforePostRule([](Dataset& ds) {
        CheckNotEmpty(ds, QStringLiteral("BylawTitle"));
        CheckUnique(ds, QStringLiteral("BylawTitle"), QStringLiteral("Bylaw_tab"));
        CheckNotEmpty(ds, QStringLiteral("BylawContent"));
    });
}

void setUpCopies(Dataset& copies, const Dataset& books)
{
    copies.setSql(QStringLiteral("SELECT * FROM Copies_tab"));
    copies.setBatchMode(true);
    attachCopyRules(copies, books);
}

void setUpBookSearch(Dataset& books)
{
    books.setSql(QStringLiteral("SELECT * FROM Books_view"));
}

void setUpReadOnly(Dataset& list)
{
    list.setReadOnly(true);
}

// Only the one-argument set-ups fit this pointer; setUpCopies, which also needs the titles
// dataset, cannot be passed here.
std::unique_ptr<Dataset> newDataset(void (*setUp)(Dataset&))
{
    auto dataset = std::make_unique<Dataset>();
    setUp(*dataset);
    return dataset;
}

void attachReaderRules(Dataset& readers)
{
    readers.addAfterInsertRule([](Dataset& ds) {
        ds.setValue(QStringLiteral("Sex"), true);
        stampNew(ds);
        if (HasBookRoom())
            ds.setValue(QStringLiteral("HomePhone"), currentUser().BookRoom);
    });
    // The card store check runs before CardID's uniqueness test, so an unknown card is reported as
    // unknown rather than as a duplicate.
    readers.addBeforePostRule([](Dataset& ds) {
        CheckNotEmpty(ds, QStringLiteral("ReaderName"));
        CheckUnique(ds, QStringLiteral("ReaderCode"), QStringLiteral("Readers_tab"));
        checkCardStore(ds);
        CheckUnique(ds, QStringLiteral("CardID"), QStringLiteral("Readers_tab"));
        CheckNotEmpty(ds, QStringLiteral("ReaderCateID"), QStringLiteral("读者类别"));
        CheckNotEmpty(ds, QStringLiteral("Sex"));
    });
}

void attachBookRules(Dataset& books)
{
    books.addAfterInsertRule([](Dataset& ds) {
        // A new title starts with a loan count of zero.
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
    // books is captured by reference, so it must outlive the rules of copies.
    copies.addAfterInsertRule([&books](Dataset& ds) {
        const bool titleIsNew = books.state() == Dataset::State::Insert;
        // Example: books on a saved title with BookID 7 gives 7. Books inserting a new title,
        // closed, or with a null BookID gives 0, since no saved title is available yet.
        const QVariant bookId = books.isOpen() && !titleIsNew ? books.value(QStringLiteral("BookID")) : 0;
        ds.setValue(QStringLiteral("BookID"), bookId.isNull() ? QVariant(0) : bookId);
        ds.setValue(QStringLiteral("BookState"), QStringLiteral("可借"));
        stampNew(ds);
        if (HasBookRoom())
            ds.setValue(QStringLiteral("BookRoom"), currentUser().BookRoom);
    });
}

void attachPublisherRules(Dataset& publishers)
{
    publishers.addBeforePostRule([](Dataset& ds) {
        CheckNotEmpty(ds, QStringLiteral("PublisherName"));
        CheckUnique(ds, QStringLiteral("PublisherName"), QStringLiteral("Publishers_tab"));
    });
}

} // namespace dedizo
