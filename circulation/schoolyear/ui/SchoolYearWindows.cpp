/*
 * Adds the school-year promotion window to FunctionWindows under key 24; its factory ignores the
 * string argument and builds a SchoolYearForm with the given parent.
 */
#include "circulation/schoolyear/ui/SchoolYearWindows.h"

#include "circulation/schoolyear/ui/SchoolYearForm.h"
#include "core/ui/FunctionWindows.h"

namespace dedizo {

void registerSchoolYearWindows()
{
    FunctionWindows::add({24, QStringLiteral("TSchoolYearForm"), QStringLiteral("学年升级"),
                          [](QWidget* parent, const QString&) { return new SchoolYearForm(parent); }});
}

} // namespace dedizo
