/*
 * Lays out notice runs as HTML and as table rows. pageHtml turns one NoticeGroup into a reader's
 * letter or a class page. A letter is the rendered template alone. A class page has a heading, the
 * teacher line, the rendered template, a loan table and a receipt line. html joins the pages and
 * writePdf passes them to the PDF writer with the document's title. NoticeRowsModel flattens
 * readers into one row per loan, and writeNoticeXlsx exports that model.
 */
#include "circulation/notices/NoticeDocument.h"

#include "core/GridExport.h"
#include "core/pdf/PdfReport.h"

namespace dedizo {

namespace {

QString dueText(const QDate& d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

// The first block of a page after the first starts a new page.
QString pageBreak(bool newPage)
{
    return newPage ? QStringLiteral(" page-break-before: always;") : QString();
}

// One paragraph a line, spaces kept; a page break set on a block around the
// lines would be taken by every line.
QString textBlock(const QString& text, bool newPage)
{
    QString html;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        // An empty line becomes &nbsp; so its paragraph keeps a line's height. Other lines lose
        // any \r and are HTML-escaped.
        html += QStringLiteral("<p style=\"white-space: pre-wrap; font-size: 12pt; margin: 0;%1\">%2</p>")
                    .arg(pageBreak(newPage), line.isEmpty()
                                                 ? QStringLiteral("&nbsp;")
                                                 : QString(line).remove(QLatin1Char('\r')).toHtmlEscaped());
        // Cleared after the first paragraph, so a three-line letter gets a single break, before
        // its first line.
        newPage = false;
    }
    return html;
}

// Captions of NoticeRowsModel, in the order that data() switches over. columnCount and headerData
// take their size from this array.
const char* const kColumns[] = {"班级",     "读者姓名", "证卡编码", "书刊名称", "书刊条码",
                                "所在书室", "应还日期", "逾期天数", "催还次数"};

} // namespace

QString NoticeDocument::title() const
{
    return m_kind == NoticeKind::Overdue ? QStringLiteral("逾期催还通知") : QStringLiteral("到期还书提醒");
}

QStringList NoticeDocument::tableCaptions() const
{
    return {QStringLiteral("读者姓名"),
            QStringLiteral("证卡编码"),
            QStringLiteral("书刊名称"),
            QStringLiteral("书刊条码"),
            QStringLiteral("应还日期"),
            m_kind == NoticeKind::Overdue ? QStringLiteral("逾期天数") : QStringLiteral("距应还天数"),
            QStringLiteral("通知次数")};
}

QString NoticeDocument::pageHtml(int page) const
{
    const NoticeGroup& g = m_groups.at(page);
    // Page 0 starts the document, and every later page opens with a page break.
    const bool newPage = page > 0;
    if (m_layout == NoticeLayout::ByReader)
        return textBlock(m_text.render(g), newPage);
    // Readers without a class form one group of their own and are shown as （未填班级）.
    const QString className = g.className.isEmpty() ? QStringLiteral("（未填班级）") : g.className;
    QList<QStringList> rows;
    for (const NoticeReader& r : g.readers)
        for (const NoticeBook& b : r.books)
            rows.append(
                {r.name, r.card, b.title, b.barcode, dueText(b.due),
                 QString::number(m_kind == NoticeKind::Overdue ? b.daysOverdue
                                                               : std::max(qint64(0), g.today.daysTo(b.due))),
                 QStringLiteral("第 %1 次").arg(b.reminder)});
    // The heading's title and class are escaped together; the same class name is escaped again for
    // the teacher line.
    return QStringLiteral(
               "<h2 align=\"center\" style=\"%1\">%2</h2>"
               "<p style=\"font-size: "
               "12pt;\">班级：%3&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;班主任：________________</p>")
               .arg(pageBreak(newPage),
                    QString(title() + QStringLiteral("（%1）").arg(className)).toHtmlEscaped(),
                    className.toHtmlEscaped()) +
           textBlock(m_text.render(g), false) + QStringLiteral("<p></p>") +
           pdf::htmlTable(tableCaptions(), rows) +
           QStringLiteral("<p style=\"font-size: 12pt;\">共 %1 人 %2 "
                          "册。&nbsp;&nbsp;&nbsp;&nbsp;班主任签收：________________&nbsp;&nbsp;"
                          "日期：____________</p>")
               .arg(g.readers.size())
               .arg(g.bookCount());
}

QString NoticeDocument::html() const
{
    QString out;
    for (int i = 0; i < pageCount(); ++i)
        out += pageHtml(i);
    return out;
}

bool NoticeDocument::writePdf(const QString& path, QString* error) const
{
    pdf::PdfReportOptions options;
    options.title = title();
    options.fontPoints = 10;
    return pdf::writeHtmlPdf(path, html(), options, error);
}

void NoticeRowsModel::setReaders(const QList<NoticeReader>& readers)
{
    // m_rows holds pointers into m_readers' elements. It is rebuilt from the stored copy inside
    // one model reset, so views never see rows pointing into the old list.
    beginResetModel();
    m_readers = readers;
    m_rows.clear();
    for (const NoticeReader& r : m_readers)
        for (const NoticeBook& b : r.books)
            m_rows.append({&r, &b});
    endResetModel();
}

int NoticeRowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int NoticeRowsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(std::size(kColumns));
}

QVariant NoticeRowsModel::data(const QModelIndex& index, int role) const
{
    // Only display text is offered; a row past m_rows yields an empty value.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_rows.size())
        return {};
    const NoticeReader& r = *m_rows[index.row()].reader;
    const NoticeBook& b = *m_rows[index.row()].book;
    switch (index.column()) {
    case 0:
        return r.className;
    case 1:
        return r.name;
    case 2:
        return r.card;
    case 3:
        return b.title;
    case 4:
        return b.barcode;
    case 5:
        return b.room;
    case 6:
        // The due date and the counts are returned as QDate and int values, not as formatted text.
        return b.due;
    case 7:
        // Column 7 shows daysOverdue for both kinds; in a reminder run it is 0, because those
        // loans are not yet past due.
        return b.daysOverdue;
    case 8:
        return b.reminder;
    }
    return {};
}

QVariant NoticeRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Anything other than a horizontal display caption within range is left to the base class.
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
        section >= int(std::size(kColumns)))
        return QAbstractTableModel::headerData(section, orientation, role);
    return QString::fromUtf8(kColumns[section]);
}

bool writeNoticeXlsx(const QList<NoticeReader>& readers, const QString& path, QString* error)
{
    // source.model points at this local model, which lives only for the exportXlsx call.
    NoticeRowsModel model;
    model.setReaders(readers);
    GridExportSource source;
    source.model = &model;
    return exportXlsx(source, path, error);
}

} // namespace dedizo
