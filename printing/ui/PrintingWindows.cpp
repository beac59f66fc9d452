#include "printing/ui/PrintingWindows.h"

#include "catalogue/books/ui/BookCopyListForm.h"
#include "core/ui/ScreenshotSamples.h"
#include "printing/ui/PrintingUtilityForm.h"
#include "readers/records/ui/ReadersForm.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>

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
        openOver(kind == 0 ? PrintingUtility::BookBarCode : PrintingUtility::BookLabel,
                 qobject_cast<FatherForm*>(window));
    });
    ReadersForm::setToolHandler(ReadersForm::Tool::CardPrinting,
                                [](FatherForm* list) { openOver(PrintingUtility::ReaderCard, list); });

    // One picture per utility, each with its preview showing.
    addScreenshotWindow(QStringLiteral("TPrintingUtilityForm-BookBarCode"), [](QWidget* parent) {
        auto* form = new PrintingUtilityForm(parent);
        form->setup(PrintingUtility::BookBarCode, nullptr, PrintingDataSource::Custom);
        form->EditPrefix->setText(QStringLiteral("A"));
        form->EditStart->setText(QStringLiteral("0098"));
        form->EditStep->setText(QStringLiteral("2"));
        form->SpinCount->setValue(30);
        form->preview();
        return form;
    });
    addScreenshotWindow(QStringLiteral("TPrintingUtilityForm-BookLabel"), [](QWidget* parent) {
        auto* form = new PrintingUtilityForm(parent);
        form->setup(PrintingUtility::BookLabel, nullptr, PrintingDataSource::Text);
        form->MemoText->setPlainText(QStringLiteral("TP311.13/25\nI247.5/1234/2\nK825.6/56\nTP312/\"C 2\"/3\n"
                                                    "O13/12\nH319.4/108\nG633.3/7\nTP391.41/8"));
        form->preview();
        return form;
    });
    addScreenshotWindow(QStringLiteral("TPrintingUtilityForm-BookLabelSeries"), [](QWidget* parent) {
        auto* form = new PrintingUtilityForm(parent);
        form->setup(PrintingUtility::BookLabel, nullptr, PrintingDataSource::Custom);
        form->EditPrefix1->setText(QStringLiteral("TP"));
        form->EditStart1->setText(QStringLiteral("311"));
        form->EditStep1->setText(QStringLiteral("0"));
        form->EditStart2->setText(QStringLiteral("1"));
        form->SpinLabelCount->setValue(20);
        form->preview();
        return form;
    });
    // The reader cards of the sample readers (one has a photograph) over the reader list.
    addScreenshotWindow(QStringLiteral("TPrintingUtilityForm-ReaderCard"), [](QWidget* parent) {
        auto* form = new PrintingUtilityForm(parent);
        auto* list = new ReadersForm(form);
        list->hide();
        form->setup(PrintingUtility::ReaderCard, list, PrintingDataSource::CurrentQuery);
        return form;
    });
}

} // namespace dedizo::printing
