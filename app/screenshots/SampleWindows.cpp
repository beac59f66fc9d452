/*
 * Calls every part's registration in one fixed order. Window factories keep this order, so it sets
 * the order of the standalone windows.
 */
#include "app/screenshots/SampleWindows.h"

namespace dedizo {

void registerScreenshotSamples()
{
    registerOperatorSamples();
    registerEditorSamples();
    registerReaderSamples();
    registerBooksSamples();
    registerLoanSamples();
    registerAcquisitionSamples();
    registerPrintingSamples();
    registerImportSamples();
    registerStockTakeSamples();
    registerSchoolYearSamples();
    registerNoticeSamples();
}

} // namespace dedizo
