#include "circulation/loans/ui/LoanWindows.h"

#include "circulation/loans/ui/LoanAndReturnForm.h"
#include "core/ui/FunctionWindows.h"

namespace dedizo {

void registerLoanWindows()
{
    FunctionWindows::add({31, QStringLiteral("TLoanAndReturnForm"), QStringLiteral("借书还书续借"),
                          [](QWidget* parent, const QString& parameter) {
                              auto* desk = new LoanAndReturnForm(parent);
                              desk->applyParameter(parameter);
                              return desk;
                          }});
}

} // namespace dedizo
