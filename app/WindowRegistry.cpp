#include "app/Program.h"

#include "acquisition/kelvgate/ui/KelvMarcForm.h"
#include "acquisition/spiders/ui/CatalogBrowserForm.h"
#include "admin/ui/BackupWindows.h"
#include "admin/ui/FunctionWindowOpener.h"
#include "admin/ui/PasswordForms.h"
#include "app/AppArt.h"
#include "app/screenshots/ScreenshotSamples.h"
#include "catalogue/books/ui/BooksWindows.h"
#include "catalogue/generators/BatchGenerator.h"
#include "catalogue/generators/ui/BatchGenerateForm.h"
#include "catalogue/refdata/ui/RefdataWindows.h"
#include "circulation/categories/ui/CategoryWindows.h"
#include "circulation/loans/ui/LoanWindows.h"
#include "circulation/schoolyear/ui/SchoolYearWindows.h"
#include "circulation/notices/ui/NoticeWindows.h"
#include "circulation/stocktake/ui/StockTakeWindows.h"
#include "core/AppInfo.h"
#include "import/ui/ImportWindows.h"
#include "printing/designer/ui/DesignerWindows.h"
#include "printing/ui/PrintingWindows.h"
#include "readers/records/ui/ReaderWindows.h"

#include <QLabel>

namespace dedizo {

void registerFunctionWindows()
{
    // Each module registers its windows with one call here. A function key
    // without a registered window opens nothing.
    installOperatorHooks();               // the rights-applying opener and keys 52, 53, 54
    registerRefdataWindows();             // keys 12, 13, 51
    registerCategoryWindows();            // keys 22, 23
    registerReaderWindows();              // key 21 and the reader, card store and picture windows
    registerBooksWindows();               // key 11 and the copies list
    registerLoanWindows();                // keys 31, 32, 41, 42
    registerStockTakeWindows();           // key 14
    registerSchoolYearWindows();          // key 24
    registerNoticeWindows();              // key 33
    registerBackupWindows();              // key 55 and the backup window
    installCatalogBrowser();              // the book editor's catalogue search window
    registerKelvGateWindows();            // the editor's online catalogue source and its selection window
    printing::registerPrintingWindows();  // label and card printing over the copies and reader lists
    printing::registerTemplateDesigner(); // its "模板设计(&D)"
    registerImportWindows();              // the import entries of the books, readers and publishers lists
    setGeneratorHost(&generatorWindowHost());
    // The lock screen's picture shows the main window's own pictures, as at F9.
    addScreenshotSample(QStringLiteral("TLockScreenForm"), [](QWidget* window) {
        if (auto* lock = qobject_cast<LockScreenForm*>(window)) {
            lock->ImgMain->setPixmap(AppArt::mainBackground(lock->size()));
            lock->ImgWord->setPixmap(AppArt::mainWord(AppInfo::title()));
        }
    });
    addScreenshotWindow(QStringLiteral("BatchGenerateForm"), [](QWidget* parent) {
        return new BatchGenerateForm(QStringLiteral("生成书刊名称输入码"),
                                     QStringLiteral("根据书刊名称生成输入码（拼音首字母）。"), parent);
    });
}

} // namespace dedizo
