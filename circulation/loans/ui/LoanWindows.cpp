/*
 * Registers the circulation windows with the function-window table. Each entry pairs a number, a
 * form object name and a caption with a factory that builds the form under the parent it is given.
 * Of these factories, only the desk's uses the launch parameter. Registration also hands the
 * reader editor its loan-history handler.
 */
#include "circulation/loans/ui/LoanWindows.h"

#include "circulation/loans/ui/LoanAndReturnForm.h"
#include "circulation/loans/ui/LoanHistoryDialog.h"
#include "circulation/loans/ui/LoanListForm.h"
#include "circulation/loans/ui/LoanStatForm.h"
#include "core/ui/FunctionWindows.h"
#include "readers/records/ui/ReadersEditForm.h"

namespace dedizo {

void registerLoanWindows()
{
    // The reader editor's history action goes through this handler, so it opens showLoanHistory
    // for the reader.
    ReadersEditForm::setHistoryHandler(showLoanHistory);
    // The form is built first, then given the parameter, and only then returned to the caller.
    FunctionWindows::add({31, QStringLiteral("TLoanAndReturnForm"), QStringLiteral("借书还书续借"),
                          [](QWidget* parent, const QString& parameter) {
                              auto* desk = new LoanAndReturnForm(parent);
                              desk->applyParameter(parameter);
                              return desk;
                          }});
    FunctionWindows::add({32, QStringLiteral("TLoanListForm"), QStringLiteral("借阅记录查询"),
                          [](QWidget* parent, const QString&) { return new LoanListForm(parent); }});
    FunctionWindows::add({41, QStringLiteral("TExceedForm"), QStringLiteral("逾期记录查询"),
                          [](QWidget* parent, const QString&) { return new ExceedForm(parent); }});
    FunctionWindows::add({42, QStringLiteral("TLoanStatForm"), QStringLiteral("借阅记录统计"),
                          [](QWidget* parent, const QString&) { return new LoanStatForm(parent); }});
    // Opened only from the statistics window (Ctrl+Shift+F8); no rights row of its own.
    FunctionWindows::add({-1, QStringLiteral("TLoanListGeneratorForm"), QStringLiteral("借阅记录生成器"),
                          [](QWidget* parent, const QString&) { return new LoanListGeneratorForm(parent); }});
}

} // namespace dedizo
