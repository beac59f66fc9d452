#include "printing/designer/ui/DesignerWindows.h"

#include "core/SharedData.h"
#include "core/ui/ScreenshotSamples.h"
#include "printing/TemplateEditor.h"
#include "printing/designer/ui/PrinterCalibrationForm.h"
#include "printing/designer/ui/TemplateDesignerForm.h"
#include "printing/ui/TemplateDesigner.h"

namespace dedizo::printing {

void registerTemplateDesigner()
{
    setTemplateDesigner(&TemplateDesignerForm::designTemplate);

    // The reader card as shipped, its photograph selected; nothing is saved.
    addScreenshotWindow(QStringLiteral("TemplateDesignerForm"), [](QWidget* parent) {
        auto* form = new TemplateDesignerForm(parent);
        LabelTemplate t;
        if (loadLabelTemplate(ReportsDir() + QStringLiteral("ReaderCard.ptf"), t, nullptr)) {
            form->editor()->setTemplate(t);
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

} // namespace dedizo::printing
