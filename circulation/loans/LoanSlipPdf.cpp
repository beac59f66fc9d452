#include "circulation/loans/LoanSlipPdf.h"

#include "circulation/loans/LoanSlip.h"

namespace dedizo {

namespace {

QString cell(const QString& text)
{
    return QStringLiteral("<td>") + text.toHtmlEscaped() + QStringLiteral("</td>");
}

QString itemTable(const QList<SlipItem>& items, bool withBusiness, const QDate& day)
{
    QString html = QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\" width=\"100%\"><tr>");
    if (withBusiness)
        html += QStringLiteral("<th>业务</th>");
    html += QStringLiteral("<th>书刊名称</th><th>书刊条码</th><th>应还日期</th></tr>");
    for (const SlipItem& item : items) {
        html += QStringLiteral("<tr>");
        if (withBusiness)
            html += cell(item.business);
        QString due = item.due.toString(QStringLiteral("yyyy-MM-dd"));
        if (!withBusiness && item.due.isValid() && item.due < day)
            due += QStringLiteral(" 已逾期");
        html += cell(item.title) + cell(item.barcode) + cell(due) + QStringLiteral("</tr>");
    }
    if (items.isEmpty())
        html += QStringLiteral("<tr><td colspan=\"%1\">（无）</td></tr>").arg(withBusiness ? 4 : 3);
    return html + QStringLiteral("</table>");
}

} // namespace

QString loanSlipHtml(const LoanSlip& slip)
{
    const QString library = slip.library.isEmpty() ? QStringLiteral("图书馆") : slip.library;
    QString html = QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body>");
    html += QStringLiteral("<h2 align=\"center\">%1</h2><h3 align=\"center\">借还凭条</h3>").arg(library.toHtmlEscaped());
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
    (void)slip;
    (void)path;
    *error = QStringLiteral("PDF 输出尚未接入。");
    return false;
}

} // namespace dedizo
