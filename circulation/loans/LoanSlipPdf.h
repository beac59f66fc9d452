#pragma once

#include <QString>

namespace dedizo {

struct LoanSlip;

// The slip as an HTML page: the reader's confirmation of the day's loans and
// the page a system printer prints.
QString loanSlipHtml(const LoanSlip& slip);
// The confirmation as a PDF file; false with the reason in `error`.
bool writeLoanSlipPdf(const LoanSlip& slip, const QString& path, QString* error);

} // namespace dedizo
