#include "printing/designer/ui/DesignerWindows.h"

#include "printing/designer/ui/TemplateDesignerForm.h"
#include "printing/ui/TemplateDesigner.h"

namespace dedizo::printing {

void registerTemplateDesigner()
{
    setTemplateDesigner(&TemplateDesignerForm::designTemplate);
}

} // namespace dedizo::printing
