/*
 * Holds one process-wide designer in a function-local static. Setting it replaces the previous
 * one, and templateDesigner returns a reference to it.
 */
#include "printing/ui/TemplateDesigner.h"

namespace dedizo::printing {

namespace {
TemplateDesigner& designerSlot()
{
    static TemplateDesigner designer;
    return designer;
}
} // namespace

void setTemplateDesigner(TemplateDesigner designer)
{
    designerSlot() = std::move(designer);
}

const TemplateDesigner& templateDesigner()
{
    return designerSlot();
}

} // namespace dedizo::printing
