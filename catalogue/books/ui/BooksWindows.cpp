#include "catalogue/books/ui/BooksWindows.h"

#include "catalogue/books/ui/BookCopyListForm.h"
#include "catalogue/books/ui/BooksForm.h"
#include "core/ui/FunctionWindows.h"

namespace dedizo {

void registerBooksWindows()
{
    FunctionWindows::add({11, QStringLiteral("TBooksForm"), QStringLiteral("书刊信息维护"),
                          [](QWidget* parent, const QString&) { return new BooksForm(parent); }});
    // After the books list, so that key 11 opens the list; the rights are those of 11.
    FunctionWindows::add(
        {11, QStringLiteral("TBookCopyListForm"), QStringLiteral("书刊复本列表"),
         [](QWidget* parent, const QString& bookId) { return new BookCopyListForm(parent, bookId); }});
}

} // namespace dedizo
