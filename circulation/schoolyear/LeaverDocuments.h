#pragma once

#include "circulation/schoolyear/Leavers.h"

#include <QDate>
#include <QList>
#include <QString>

namespace dedizo {

// The leavers' papers: the open loans per class for the class teachers (PDF
// and .xlsx) and the clearance slips (离校证明) of those without loans,
// several to a page, each class from a new page. False with a message in
// `error` when the file cannot be written.
struct LeaverPapers
{
    QString libraryName; // the library's name (使用单位) on every page and slip
    QDate date;          // the date printed
};

bool writeLeaverLoansPdf(const QList<LeaverLoan>& loans, const LeaverPapers& papers, const QString& path,
                         QString* error);
bool writeLeaverLoansXlsx(const QList<LeaverLoan>& loans, const QString& path, QString* error);
bool writeClearanceSlipsPdf(const QList<ClearedLeaver>& leavers, const LeaverPapers& papers,
                            const QString& path, QString* error);

// The text of one slip, line by line (what the PDF prints in its frame).
QStringList clearanceSlipLines(const ClearedLeaver& leaver, const LeaverPapers& papers);

} // namespace dedizo
