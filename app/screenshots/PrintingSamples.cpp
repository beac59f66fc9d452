/*
 * Registers one window for each printing utility, plus the label template designer and the printer
 * calibration form. Each utility form is set up with a utility kind, an optional list window and a
 * data source. Its inputs are then filled and preview is called, so the picture shows printed
 * output. The reader card form instead draws on a hidden reader list as its current-query source.
 * The designer loads the reader card template from the reports directory and selects its picture
 * items. The calibration form starts from a default sheet geometry with calibration values set.
 */
#include "app/screenshots/SampleWindows.h"
#include "app/screenshots/ScreenshotSamples.h"
#include "core/SharedData.h"
#include "printing/TemplateEditor.h"
#include "printing/designer/ui/PrinterCalibrationForm.h"
#include "printing/designer/ui/TemplateDesignerForm.h"
#include "printing/ui/PrintingUtilityForm.h"
#include "printing/ui/TemplateDesigner.h"
#include "readers/records/ui/ReadersForm.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>

namespace dedizo {

using namespace printing;

void registerPrintingSamples()
{
    // One picture per utility, each with its preview showing.
    addScreenshotWindow(QStringLiteral("TPrintingUtilityForm-BookBarCode"), [](QWidget* parent) {
        auto* form = new PrintingUtilityForm(parent);
        // No list window is passed because the Custom source takes its values from the form's own
        // fields.
        form->setup(PrintingUtility::BookBarCode, nullptr, PrintingDataSource::Custom);
        form->EditPrefix->setText(QStringLiteral("A"));
        // The start is entered as text, so its leading zeros stay as typed.
        form->EditStart->setText(QStringLiteral("0098"));
        form->EditStep->setText(QStringLiteral("2"));
        form->SpinCount->setValue(30);
        form->preview();
        return form;
    });
    addScreenshotWindow(QStringLiteral("TPrintingUtilityForm-BookLabel"), [](QWidget* parent) {
        auto* form = new PrintingUtilityForm(parent);
        form->setup(PrintingUtility::BookLabel, nullptr, PrintingDataSource::Text);
        // In Text mode each line of the memo is one label's text; the escaped quotes put literal
        // quotation marks into one entry.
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
        // The counters and label count are set before preview, which reads them from the fields.
        form->SpinLabelCount->setValue(20);
        form->preview();
        return form;
    });
    // The reader cards of the sample readers (one has a photograph) over the reader list.
    addScreenshotWindow(QStringLiteral("TPrintingUtilityForm-ReaderCard"), [](QWidget* parent) {
        auto* form = new PrintingUtilityForm(parent);
        // The reader list is a child of the form, so it is deleted with it; it stays hidden
        // because only its query feeds the cards.
        auto* list = new ReadersForm(form);
        list->hide();
        // CurrentQuery takes the rows from the list passed here, so the list must exist before
        // setup.
        form->setup(PrintingUtility::ReaderCard, list, PrintingDataSource::CurrentQuery);
        return form;
    });

    // The reader card as shipped, its photograph selected; nothing is saved.
    addScreenshotWindow(QStringLiteral("TemplateDesignerForm"), [](QWidget* parent) {
        auto* form = new TemplateDesignerForm(parent);
        LabelTemplate t;
        // When the template cannot be loaded, the designer is returned empty and no label fit is
        // done.
        if (loadLabelTemplate(ReportsDir() + QStringLiteral("ReaderCard.ptf"), t, nullptr)) {
            form->editor()->setTemplate(t);
            // select is called for every item of type Picture, in template order.
            for (int i = 0; i < t.items.size(); ++i)
                if (t.items[i].type == ItemType::Picture)
                    form->editor()->select(i);
            form->fitLabel();
        }
        return form;
    });
    addScreenshotWindow(QStringLiteral("PrinterCalibrationForm"), [](QWidget* parent) {
        auto* form = new PrinterCalibrationForm(SheetGeometry{}, parent);
        form->setCalibration({0.8, -1.2, 0.998, 1});
        return form;
    });
}

} // namespace dedizo
