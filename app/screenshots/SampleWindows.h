#pragma once

#include <QObject>

class QWidget;

namespace dedizo {

// The screenshot mode's sample windows and sample content
// (`dedizo --screenshots DIR`): the windows that are no function windows
// (editors, prompts, the lock screen) with the data they show, and the
// fillers of function windows that show nothing useful when empty. Nothing
// here runs in an ordinary start; the sample rows some of them add go to the
// screenshot run's throw-away database.
void registerScreenshotSamples();

// Each part's samples (registered by registerScreenshotSamples).
void registerBooksSamples();
void registerReaderSamples();
void registerLoanSamples();
void registerOperatorSamples();
void registerAcquisitionSamples();
void registerPrintingSamples();
void registerImportSamples();
void registerEditorSamples();
void registerStockTakeSamples();
void registerSchoolYearSamples();
void registerNoticeSamples();

// A window whose datasets live as long as it: `make` builds the window with
// datasets it parents to the holder it is given; the holder then goes to the
// window (after its own members, so they may refer to the datasets).
template <class W, class Make> W* withOwnData(Make make)
{
    auto* holder = new QObject;
    W* window = make(holder);
    holder->setParent(window);
    return window;
}

} // namespace dedizo
