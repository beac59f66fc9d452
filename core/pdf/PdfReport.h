#pragma once

#include <QList>
#include <QPageLayout>
#include <QString>
#include <QStringList>

namespace dedizo::pdf {

// A report laid out from HTML by QTextDocument (headings, paragraphs, tables) and written as a
// PDF whose text reads back as typed. A page break: <div style="page-break-before: always">.
struct PdfReportOptions
{
    QString title;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    double fontPoints = 9;
    QString styleSheet; // added to the default one (table cells, headings)
};

bool writeHtmlPdf(const QString& path, const QString& html, const PdfReportOptions& options = {},
                  QString* error = nullptr);

// A bordered table of escaped texts, the full width of the page.
QString htmlTable(const QStringList& captions, const QList<QStringList>& rows);

} // namespace dedizo::pdf
