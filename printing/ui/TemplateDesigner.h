#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace dedizo::printing {

// The template designer behind "模板设计(&D)" of the printing window. It gets
// the user's copy of the template (the ".ptfc" file, already created from the
// shipped design) and edits it in place; it returns true when it saved. The
// printing window refreshes its buttons and preview after it returns either way.
// Without one installed the button opens nothing.
using TemplateDesigner = std::function<bool(QWidget* parent, const QString& templatePath)>;

void setTemplateDesigner(TemplateDesigner designer);
const TemplateDesigner& templateDesigner();

} // namespace dedizo::printing
