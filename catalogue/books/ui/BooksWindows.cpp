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
#include "core/SharedDatasets.h"
#include "core/ui/FunctionWindows.h"
#include "core/ui/ScreenshotSamples.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>

namespace dedizo {

namespace {

// The first title in edit state with its copies (the windows that work on the
// editor's datasets are pictured over it).
void editFirstTitle()
{
    Dataset& books = DM1().BooksQuery;
    if (books.isEditing())
        books.cancel();
    OpenQuery(books, BooksSelect());
    if (!books.isEmpty())
        books.edit();
    else
        books.append();
}

void openFirstTitlesCopies()
{
    editFirstTitle();
    Dataset& copies = DM1().CopiesQuery;
    copies.close();
    copies.setSql(QStringLiteral("SELECT * FROM Copies_tab WHERE BookID = ") +
                  QString::number(DM1().BooksQuery.value(QStringLiteral("BookID")).toLongLong()));
    copies.open();
    copies.first();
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
    FunctionWindows::add({11, QStringLiteral("TBookCopyListForm"), QStringLiteral("书刊复本列表"),
                          [](QWidget* parent, const QString&) { return new BookCopyListForm(parent); }});

    addSampleWindow(QStringLiteral("TBooksEditForm"), QStringLiteral("书刊信息修改"), [](QWidget* p) {
        if (!DM1().BooksQuery.isEditing())
            editFirstTitle();
        return new BooksEditForm(&DM1().BooksQuery, p);
    });
    addSampleWindow(
        QStringLiteral("TBooksEditForm.附加信息"), QStringLiteral("书刊信息修改"),
        [](QWidget* p) {
            editFirstTitle();
            return new BooksEditForm(&DM1().BooksQuery, p);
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
        OpenQuery(DM1().BookFindQuery, BooksSelect());
        return new BookFindForm(&DM1().BookFindQuery, p);
    });
    addSampleWindow(
        QStringLiteral("TCopyCreatorForm"), QStringLiteral("添加复本条形码"),
        [](QWidget* p) {
            openFirstTitlesCopies();
            auto* form = new CopyCreatorForm(p);
            form->prepare(&DM1().CopiesQuery, QStringLiteral("I242.4"));
            return form;
        },
        [](QWidget* w) {
            auto* form = static_cast<CopyCreatorForm*>(w);
            form->EditStartBarCode->setText(QStringLiteral("A000007"));
            form->SpinCount->setValue(3);
        });
    addSampleWindow(QStringLiteral("TCopyEditForm"), QStringLiteral("修改复本信息"), [](QWidget* p) {
        openFirstTitlesCopies();
        return new CopyEditForm(&DM1().CopiesQuery, p);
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
        Dataset& books = DM1().BooksQuery;
        if (!books.isOpen())
            OpenQuery(books, BooksSelect());
        return new DuplicateFieldsDialog(&books, BookFieldList(),
                                         {QStringLiteral("BookName"), QStringLiteral("Author")}, p);
    });
}

} // namespace dedizo
