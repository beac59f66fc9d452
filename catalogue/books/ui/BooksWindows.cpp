#include "catalogue/books/ui/BooksWindows.h"

#include "catalogue/books/DuplicateChecker.h"
#include "catalogue/books/ui/BookCopyListForm.h"
#include "catalogue/books/ui/BookFindForm.h"
#include "catalogue/books/ui/BookPosSetupForm.h"
#include "catalogue/books/ui/BooksEditForm.h"
#include "catalogue/books/ui/BooksForm.h"
#include "catalogue/books/ui/CopyCreatorForm.h"
#include "catalogue/books/ui/CopyEditForm.h"
#include "catalogue/books/ui/DuplicateFieldsDialog.h"
#include "core/Dataset.h"
#include "core/DbUtils.h"
#include "core/QueryTexts.h"
#include "core/RecordDatasets.h"
#include "core/ui/FunctionWindows.h"
#include "core/ui/ScreenshotSamples.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>

namespace dedizo {

namespace {

// A books dataset of the window `owner` on its first title, in edit state
// (the windows that work on the editor's datasets are pictured over it).
Dataset* firstTitle(QObject* owner)
{
    auto* books = new Dataset(nullptr, owner);
    setUpBooks(*books);
    OpenQuery(*books, BooksSelect());
    if (!books->isEmpty())
        books->edit();
    else
        books->append();
    return books;
}

// The copies of the first title, in a dataset of the window `owner`.
Dataset* firstTitlesCopies(QObject* owner)
{
    Dataset* books = firstTitle(owner);
    auto* copies = new Dataset(nullptr, owner);
    setUpCopies(*copies, *books);
    copies->setSql(QStringLiteral("SELECT * FROM Copies_tab WHERE BookID = ") +
                   QString::number(books->value(QStringLiteral("BookID")).toLongLong()));
    copies->open();
    copies->first();
    return copies;
}

// The datasets a sample window works on live as long as it: made for a
// holder first, handed to the window after.
template <class W, class Make> W* withOwnData(QWidget* parent, Make make)
{
    auto* holder = new QObject;
    W* window = make(holder);
    holder->setParent(window);
    return window;
}

void addSampleWindow(const QString& className, const QString& caption,
                     std::function<QDialog*(QWidget*)> create, ScreenshotFiller fill = {})
{
    FunctionWindows::add(
        {-1, className, caption, [create](QWidget* p, const QString&) { return create(p); }});
    if (fill)
        addScreenshotSample(className, std::move(fill));
}

} // namespace

void registerBooksWindows()
{
    FunctionWindows::add({11, QStringLiteral("TBooksForm"), QStringLiteral("书刊信息维护"),
                          [](QWidget* parent, const QString&) { return new BooksForm(parent); }});
    // After the books list, so that key 11 opens the list; the rights are those of 11.
    FunctionWindows::add(
        {11, QStringLiteral("TBookCopyListForm"), QStringLiteral("书刊复本列表"),
         [](QWidget* parent, const QString& bookId) { return new BookCopyListForm(parent, bookId); }});

    addSampleWindow(QStringLiteral("TBooksEditForm"), QStringLiteral("书刊信息修改"), [](QWidget* p) {
        return withOwnData<BooksEditForm>(
            p, [p](QObject* data) { return new BooksEditForm(firstTitle(data), p); });
    });
    addSampleWindow(
        QStringLiteral("TBooksEditForm.附加信息"), QStringLiteral("书刊信息修改"),
        [](QWidget* p) {
            return withOwnData<BooksEditForm>(
                p, [p](QObject* data) { return new BooksEditForm(firstTitle(data), p); });
        },
        [](QWidget* w) {
            auto* form = static_cast<BooksEditForm*>(w);
            form->PageControl->setCurrentIndex(1);
            if (auto* intro =
                    qobject_cast<QPlainTextEdit*>(form->fieldWidget(QStringLiteral("ContentIntro"))))
                intro->setPlainText(
                    QStringLiteral("本书以贾、史、王、薛四大家族的兴衰为背景，描写了封建社会的人情世态。"));
        });
    addSampleWindow(QStringLiteral("TBookFindForm"), QStringLiteral("书刊重复检查"), [](QWidget* p) {
        return withOwnData<BookFindForm>(p, [p](QObject* data) {
            auto* found = new Dataset(nullptr, data);
            setUpBookSearch(*found);
            OpenQuery(*found, BooksSelect());
            return new BookFindForm(found, p);
        });
    });
    addSampleWindow(
        QStringLiteral("TCopyCreatorForm"), QStringLiteral("添加复本条形码"),
        [](QWidget* p) {
            return withOwnData<CopyCreatorForm>(p, [p](QObject* data) {
                auto* form = new CopyCreatorForm(p);
                form->prepare(firstTitlesCopies(data), QStringLiteral("I242.4"));
                return form;
            });
        },
        [](QWidget* w) {
            auto* form = static_cast<CopyCreatorForm*>(w);
            form->EditStartBarCode->setText(QStringLiteral("A000007"));
            form->SpinCount->setValue(3);
        });
    addSampleWindow(QStringLiteral("TCopyEditForm"), QStringLiteral("修改复本信息"), [](QWidget* p) {
        return withOwnData<CopyEditForm>(
            p, [p](QObject* data) { return new CopyEditForm(firstTitlesCopies(data), p); });
    });
    addSampleWindow(
        QStringLiteral("TBookPosSetupForm"), QStringLiteral("书刊架位设置"),
        [](QWidget* p) { return new BookPosSetupForm(p); },
        [](QWidget* w) {
            auto* form = static_cast<BookPosSetupForm*>(w);
            form->GridRanges->setItem(0, 0, new QTableWidgetItem(QStringLiteral("A000001")));
            form->GridRanges->setItem(0, 1, new QTableWidgetItem(QStringLiteral("A000004")));
            form->GridRanges->setItem(0, 2, new QTableWidgetItem(QStringLiteral("文学一架")));
            form->GridRanges->item(0, 3)->setText(QStringLiteral("4"));
        });
    addSampleWindow(QStringLiteral("TDuplicateFieldsForm"), QStringLiteral("重复记录"), [](QWidget* p) {
        return withOwnData<DuplicateFieldsDialog>(p, [p](QObject* data) {
            auto* books = new Dataset(nullptr, data);
            setUpBooks(*books);
            OpenQuery(*books, BooksSelect());
            return new DuplicateFieldsDialog(books, BookFieldList(),
                                             {QStringLiteral("BookName"), QStringLiteral("Author")}, p);
        });
    });
}

} // namespace dedizo
