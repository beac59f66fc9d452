#pragma once

namespace dedizo::printing {

// Installs the template designer behind the printing window's
// "模板设计(&D)".
void registerTemplateDesigner();

} // namespace dedizo::printing
