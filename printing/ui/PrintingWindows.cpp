/*
 * Hooks the printing window into the copies list and the reader list. Each handler opens
 * PrintingUtilityForm over the list window it came from, with that form's default data source for
 * the utility. The handlers are in place only after registerPrintingWindows has run.
 */
#include "printing/ui/PrintingWindows.h"

#include "catalogue/books/ui/BookCopyListForm.h"
#include "printing/ui/PrintingUtilityForm.h"
#include "readers/records/ui/ReadersForm.h"

namespace dedizo::printing {

namespace {

void openOver(PrintingUtility utility, FatherForm* list)
{
    PrintingUtilityForm::ShowPrintingUtility(utility, list,
                                             PrintingUtilityForm::defaultSourceFor(utility, list));
}

} // namespace

void registerPrintingWindows()
{
    BookCopyListForm::setPrintHandler([](QWidget* window, int kind) {
        // Kind 0 opens barcode printing, and any other kind opens label printing.
        openOver(kind == 0 ? PrintingUtility::BookBarCode : PrintingUtility::BookLabel,
                 qobject_cast<FatherForm*>(window));
    });
    ReadersForm::setToolHandler(ReadersForm::Tool::CardPrinting,
                                [](FatherForm* list) { openOver(PrintingUtility::ReaderCard, list); });
}

} // namespace dedizo::printing
