/*
 * Registers screenshot windows of the book cataloguing windows, each built over datasets read from
 * the database. The book editor is pictured twice on the first title: once plainly and once on its
 * second tab with a sample introduction. Book search, copy creation, copy editing, shelf position
 * setup and duplicate-field choice follow. Datasets are created with an object from withOwnData as
 * their owner, and samples registered under the same class name fill in field values after the
 * window is built.
 */
#include "app/screenshots/SampleWindows.h"
#include "app/screenshots/ScreenshotSamples.h"
#include "catalogue/books/DuplicateChecker.h"
#include "catalogue/books/ui/BookFindForm.h"
#include "catalogue/books/ui/BookPosSetupForm.h"
#include "catalogue/books/ui/BooksEditForm.h"
#include "catalogue/books/ui/CopyCreatorForm.h"
#include "catalogue/books/ui/CopyEditForm.h"
#include "catalogue/books/ui/DuplicateFieldsDialog.h"
#include "core/Dataset.h"
#include "core/DbUtils.h"
#include "core/QueryTexts.h"
#include "core/RecordDatasets.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>

namespace dedizo {

namespace {

// A books dataset of `owner` on the first title, in edit state (the windows
// that work on the editor's datasets are pictured over it).
Dataset* firstTitle(QObject* owner)
{
    auto* books = new Dataset(nullptr, owner);
    setUpBooks(*books);
    OpenQuery(*books, BooksSelect());
    // An empty books table still gives an editable row: a new one is appended instead of editing
    // the first.
    if (!books->isEmpty())
        books->edit();
    else
        books->append();
    return books;
}

// The copies of the first title, in a dataset of `owner`.
Dataset* firstTitlesCopies(QObject* owner)
{
    Dataset* books = firstTitle(owner);
    auto* copies = new Dataset(nullptr, owner);
    setUpCopies(*copies, *books);
    // Copies are filtered by the BookID of the row firstTitle left current; the number is written
    // into the SQL text.
    copies->setSql(QStringLiteral("SELECT * FROM Copies_tab WHERE BookID = ") +
                   QString::number(books->value(QStringLiteral("BookID")).toLongLong()));
    copies->open();
    // first() puts the copy windows on the first copy of that title, when it has one.
    copies->first();
    return copies;
}

BooksEditForm* editorOnFirstTitle(QWidget* parent)
{
    return withOwnData<BooksEditForm>(
        [parent](QObject* data) { return new BooksEditForm(firstTitle(data), parent); });
}

} // namespace

void registerBooksSamples()
{
    // The same factory is registered under two names, so two pictures are saved; only the second
    // name gets the sample below that switches tabs.
    addScreenshotWindow(QStringLiteral("TBooksEditForm"), editorOnFirstTitle);
    addScreenshotWindow(QStringLiteral("TBooksEditForm.附加信息"), editorOnFirstTitle);
    addScreenshotSample(QStringLiteral("TBooksEditForm.附加信息"), [](QWidget* w) {
        // This sample is registered only under a name whose factory makes a BooksEditForm, which
        // the static cast relies on.
        auto* form = static_cast<BooksEditForm*>(w);
        form->PageControl->setCurrentIndex(1);
        // The introduction widget is looked up by column name; when it is not a QPlainTextEdit, no
        // text is set.
        if (auto* intro = qobject_cast<QPlainTextEdit*>(form->fieldWidget(QStringLiteral("ContentIntro"))))
            intro->setPlainText(
                QStringLiteral("本书以贾、史、王、薛四大家族的兴衰为背景，描写了封建社会的人情世态。"));
    });
    addScreenshotWindow(QStringLiteral("TBookFindForm"), [](QWidget* parent) {
        return withOwnData<BookFindForm>([parent](QObject* data) {
            auto* found = new Dataset(nullptr, data);
            setUpBookSearch(*found);
            OpenQuery(*found, BooksSelect());
            return new BookFindForm(found, parent);
        });
    });
    addScreenshotWindow(QStringLiteral("TCopyCreatorForm"), [](QWidget* parent) {
        return withOwnData<CopyCreatorForm>([parent](QObject* data) {
            auto* form = new CopyCreatorForm(parent);
            // The copies dataset of the first title is passed along with a fixed class number.
            form->prepare(firstTitlesCopies(data), QStringLiteral("I242.4"));
            return form;
        });
    });
    addScreenshotSample(QStringLiteral("TCopyCreatorForm"), [](QWidget* w) {
        auto* form = static_cast<CopyCreatorForm*>(w);
        form->EditStartBarCode->setText(QStringLiteral("A000007"));
        form->SpinCount->setValue(3);
    });
    addScreenshotWindow(QStringLiteral("TCopyEditForm"), [](QWidget* parent) {
        return withOwnData<CopyEditForm>(
            [parent](QObject* data) { return new CopyEditForm(firstTitlesCopies(data), parent); });
    });
    addScreenshotWindow(QStringLiteral("TBookPosSetupForm"),
                        [](QWidget* parent) { return new BookPosSetupForm(parent); });
    addScreenshotSample(QStringLiteral("TBookPosSetupForm"), [](QWidget* w) {
        auto* form = static_cast<BookPosSetupForm*>(w);
        // Row 0 gets new items in columns 0 to 2, while column 3 uses the item the grid already
        // holds, so the form must have created row 0 with an item in that column.
        form->GridRanges->setItem(0, 0, new QTableWidgetItem(QStringLiteral("A000001")));
        form->GridRanges->setItem(0, 1, new QTableWidgetItem(QStringLiteral("A000004")));
        form->GridRanges->setItem(0, 2, new QTableWidgetItem(QStringLiteral("文学一架")));
        form->GridRanges->item(0, 3)->setText(QStringLiteral("4"));
    });
    addScreenshotWindow(QStringLiteral("TDuplicateFieldsForm"), [](QWidget* parent) {
        return withOwnData<DuplicateFieldsDialog>([parent](QObject* data) {
            auto* books = new Dataset(nullptr, data);
            setUpBooks(*books);
            OpenQuery(*books, BooksSelect());
            // The books dataset, the full BookFieldList and the pair BookName and Author are
            // passed to the dialog.
            return new DuplicateFieldsDialog(books, BookFieldList(),
                                             {QStringLiteral("BookName"), QStringLiteral("Author")}, parent);
        });
    });
}

} // namespace dedizo
