/*
 * Lays out a loan slip as an HTML page and writes that page as a PDF through pdf::writeHtmlPdf.
 * loanSlipHtml builds the title, the reader line and two tables through itemTable: the day's
 * business, with a business column, and the open loans, with overdue marks. The same HTML is what
 * the desk's system printer prints.
 */
#include "circulation/loans/LoanSlipPdf.h"

#include "circulation/loans/LoanSlip.h"
#include "core/pdf/PdfReport.h"

namespace dedizo {

namespace {

// withBusiness chooses between the two lists: true adds the leading "业务" column, false adds the
// overdue mark.
QString itemTable(const QList<SlipItem>& items, bool withBusiness, const QDate& day)
{
    QStringList captions{QStringLiteral("书刊名称"), QStringLiteral("书刊条码"), QStringLiteral("应还日期")};
    if (withBusiness)
        captions.prepend(QStringLiteral("业务"));
    QList<QStringList> rows;
    for (const SlipItem& item : items) {
        QString due = item.due.toString(QStringLiteral("yyyy-MM-dd"));
        // Only open loans are marked overdue, and only when the due date is before the slip's day.
        // A loan due on the day itself is not late, and an invalid due date gives an empty cell
        // with no mark.
        if (!withBusiness && item.due.isValid() && item.due < day)
            due += QStringLiteral(" 已逾期");
        QStringList row{item.title, item.barcode, due};
        if (withBusiness)
            row.prepend(item.business);
        rows.append(row);
    }
    // An empty list shows "（无）" instead of a table with only captions.
    if (items.isEmpty())
        return QStringLiteral("<p>（无）</p>");
    return pdf::htmlTable(captions, rows);
}

} // namespace

QString loanSlipHtml(const LoanSlip& slip)
{
    // Without the library name parameter the heading falls back to the generic "图书馆".
    const QString library = slip.library.isEmpty() ? QStringLiteral("图书馆") : slip.library;
    QString html = QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body>");
    html += QStringLiteral("<h2 align=\"center\">%1</h2><h3 align=\"center\">借还凭条</h3>")
                .arg(library.toHtmlEscaped());
    // All text from the database is HTML-escaped, so a name containing "<" or "&" prints as
    // written.
    html += QStringLiteral("<p>读者：%1　证号：%2<br>时间：%3</p>")
                .arg(slip.readerName.toHtmlEscaped(), slip.cardId.toHtmlEscaped(),
                     slip.printedAt.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    html += QStringLiteral("<h4>本日借还（%1 笔）</h4>").arg(slip.today.size());
    html += itemTable(slip.today, true, slip.day);
    html += QStringLiteral("<h4>在借图书（%1 册）</h4>").arg(slip.open.size());
    html += itemTable(slip.open, false, slip.day);
    html += QStringLiteral("<p>请于应还日期前归还，谢谢！</p></body></html>");
    return html;
}

bool writeLoanSlipPdf(const LoanSlip& slip, const QString& path, QString* error)
{
    pdf::PdfReportOptions options;
    options.title = QStringLiteral("借还凭条 %1").arg(slip.readerName);
    options.fontPoints = 10;
    return pdf::writeHtmlPdf(path, loanSlipHtml(slip), options, error);
}

} // namespace dedizo
