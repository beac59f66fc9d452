/*
 * Writes HTML reports as PDF. writeHtmlPdf lays the HTML out with QTextDocument onto a QPdfWriter
 * that writes to a QSaveFile, commits the file and mends its text maps, deleting the file if
 * mending fails. htmlTable builds the table markup such reports use.
 */
#include "core/pdf/PdfReport.h"

#include "core/pdf/PdfTextMaps.h"

#include <QFile>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>

namespace dedizo::pdf {

bool writeHtmlPdf(const QString& path, const QString& html, const PdfReportOptions& options, QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("无法写入文件 %1：%2").arg(path, file.errorString());
        return false;
    }
    {
        // The writer is destroyed at the end of this block, which completes the PDF, before the
        // file is committed below.
        QPdfWriter writer(&file);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), options.orientation,
                                         QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter));
        // At 150 pixels per inch, A4 portrait with 12 mm margins is 186 mm wide, about 1098
        // pixels, and that becomes the document's page width.
        writer.setResolution(150);
        writer.setTitle(options.title);
        writer.setCreator(QStringLiteral("DedIzo"));
        QTextDocument doc;
        // The options' style sheet follows the defaults so its rules can override them; fontPoints
        // 9 gives "td, th { font-size: 9pt; }".
        doc.setDefaultStyleSheet(QStringLiteral("th { background: #e0e0e0; } td, th { font-size: %1pt; } %2")
                                     .arg(options.fontPoints)
                                     .arg(options.styleSheet));
        doc.setHtml(html);
        // A page size makes the document paginated: printed as laid out, without page numbers.
        doc.setPageSize(writer.pageLayout().paintRectPixels(writer.resolution()).size());
        doc.print(&writer);
    }
    if (file.error() != QFileDevice::NoError || !file.commit()) {
        if (error)
            *error = QStringLiteral("无法写入文件 %1：%2").arg(path, file.errorString());
        return false;
    }
    if (!mendPdfTextMaps(path, error)) {
        QFile::remove(path);
        return false;
    }
    return true;
}

QString htmlTable(const QStringList& captions, const QList<QStringList>& rows)
{
    QString html =
        QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" width=\"100%\"><tr>");
    for (const QString& c : captions)
        html += QStringLiteral("<th>%1</th>").arg(c.toHtmlEscaped());
    html += QStringLiteral("</tr>");
    for (const QStringList& row : rows) {
        html += QStringLiteral("<tr>");
        for (const QString& v : row)
            html += QStringLiteral("<td>%1</td>").arg(v.toHtmlEscaped());
        html += QStringLiteral("</tr>");
    }
    return html + QStringLiteral("</table>");
}

} // namespace dedizo::pdf
