/*
 * Writes the leavers' papers. The open loans go to a PDF built as HTML, one section per class with
 * a page break between classes, and to an .xlsx exported from a QStandardItemModel. The clearance
 * slips are drawn with QPainter straight onto PDF pages, four to a page, and each class starts a
 * new page. Both PDFs group their input with byClass, which only merges neighbouring items, so
 * callers pass lists already ordered by class, as Leavers::openLoans and Leavers::cleared return
 * them.
 */
#include "circulation/schoolyear/LeaverDocuments.h"

#include "core/GridExport.h"
#include "core/pdf/PdfFile.h"
#include "core/pdf/PdfReport.h"

#include <QMap>
#include <QPainter>
#include <QStandardItemModel>

namespace dedizo {

namespace {

const QString kDateFormat = QStringLiteral("yyyy-MM-dd");

// Column order must match loanCells and the last five cells of the .xlsx rows.
QStringList loanCaptions()
{
    return {QStringLiteral("学生姓名"), QStringLiteral("证卡编码"), QStringLiteral("书刊名称"),
            QStringLiteral("书刊条码"), QStringLiteral("应还日期")};
}

QStringList loanCells(const LeaverLoan& l)
{
    return {l.readerName, l.cardId, l.title, l.barcode, l.due.toString(kDateFormat)};
}

// The items in class order, each class's items in their order.
template <class T> QList<QPair<QString, QList<T>>> byClass(const QList<T>& items)
{
    // Only runs of equal className are merged: classes A, B, A give three groups, and A is printed
    // twice.
    QList<QPair<QString, QList<T>>> classes;
    for (const T& item : items) {
        if (classes.isEmpty() || classes.last().first != item.className)
            classes.append({item.className, {}});
        classes.last().second.append(item);
    }
    return classes;
}

} // namespace

bool writeLeaverLoansPdf(const QList<LeaverLoan>& loans, const LeaverPapers& papers, const QString& path,
                         QString* error)
{
    QString html;
    const auto classes = byClass(loans);
    // An empty list still yields a one-section PDF saying the selected leavers have returned
    // everything.
    if (classes.isEmpty())
        html = QStringLiteral("<h2>%1 离校学生未还图书</h2><p>所选班级的离校学生都已还清图书。</p>")
                   .arg(papers.libraryName.toHtmlEscaped());
    bool first = true;
    for (const auto& [className, items] : classes) {
        // A reader is keyed by card id plus name, so two readers sharing a name count separately.
        // For example, 2 readers holding 3 loans print "2 人，3 册".
        QSet<QString> readers;
        for (const LeaverLoan& l : items)
            readers << l.cardId + QLatin1Char('\n') + l.readerName;
        QList<QStringList> rows;
        for (const LeaverLoan& l : items)
            rows << loanCells(l);
        // Each class after the first begins on a new page.
        if (!first)
            html += QStringLiteral("<div style=\"page-break-before: always\"></div>");
        first = false;
        // The first arg call fills %1 and %2 with the escaped names; the later calls fill %3, %4
        // and %5 in turn.
        html +=
            QStringLiteral("<h2>%1 离校学生未还图书</h2><p>班级：%2　　未还：%3 人，%4 册　　日期：%5</p>")
                .arg(papers.libraryName.toHtmlEscaped(), className.toHtmlEscaped())
                .arg(readers.size())
                .arg(items.size())
                .arg(papers.date.toString(kDateFormat));
        html += pdf::htmlTable(loanCaptions(), rows);
        html += QStringLiteral("<p>请班主任提醒以上学生在离校前把图书还到图书馆。</p>");
    }
    pdf::PdfReportOptions options;
    options.title = QStringLiteral("离校学生未还图书");
    options.fontPoints = 10;
    return pdf::writeHtmlPdf(path, html, options, error);
}

bool writeLeaverLoansXlsx(const QList<LeaverLoan>& loans, const QString& path, QString* error)
{
    // Six columns: the class, then the five loan captions.
    QStandardItemModel model(0, 6);
    model.setHorizontalHeaderLabels(QStringList{QStringLiteral("班级")} + loanCaptions());
    for (const LeaverLoan& l : loans) {
        QList<QStandardItem*> row{new QStandardItem(l.className), new QStandardItem(l.readerName),
                                  new QStandardItem(l.cardId),    new QStandardItem(l.title),
                                  new QStandardItem(l.barcode),   new QStandardItem()};
        // The due cell holds the QDate itself rather than text formatted with kDateFormat, as the
        // PDF uses.
        row.last()->setData(l.due, Qt::DisplayRole);
        model.appendRow(row);
    }
    GridExportSource source;
    source.model = &model;
    return exportXlsx(source, path, error);
}

// The lines are the same for every slip apart from the reader's own fields; "无未还图书" is printed
// unchecked, so only cleared leavers should be passed.
QStringList clearanceSlipLines(const ClearedLeaver& leaver, const LeaverPapers& papers)
{
    return {QStringLiteral("姓名：%1").arg(leaver.readerName),
            QStringLiteral("班级：%1").arg(leaver.className),
            QStringLiteral("证卡编码：%1").arg(leaver.cardId), QStringLiteral("借阅情况：无未还图书"),
            QStringLiteral("该生借阅的图书已全部归还，特此证明。")};
}

bool writeClearanceSlipsPdf(const QList<ClearedLeaver>& leavers, const LeaverPapers& papers,
                            const QString& path, QString* error)
{
    pdf::PdfFile file(path);
    file.setTitle(QStringLiteral("离校证明"));
    // When the file cannot be opened, the message comes from PdfFile::begin.
    if (!file.begin(error))
        return false;
    QPainter& p = file.painter();
    const QRectF page = file.pageRect();
    const double mm = file.pixelsPerMm();
    const int perPage = 4;
    // Each slip takes a quarter of the page height: a 1000-pixel page gives slips 250 pixels tall.
    const double slipHeight = page.height() / perPage;
    const QFont title = pdf::PdfFile::textFont(16, true);
    const QFont body = pdf::PdfFile::textFont(11);
    const QFont small = pdf::PdfFile::textFont(10);
    int onPage = 0;
    bool firstPage = true;
    const auto classes = byClass(leavers);
    // With no leavers the file still gets one page, carrying a notice.
    if (classes.isEmpty()) {
        p.setFont(body);
        p.drawText(page, Qt::AlignTop | Qt::AlignHCenter,
                   QStringLiteral("所选班级没有可出具离校证明的学生。"));
    }
    for (const auto& [className, slips] : classes) {
        // Each class from a new page: the slips go to its class teacher.
        if (!firstPage && !file.newPage()) {
            if (error)
                *error = QStringLiteral("无法写入文件 %1").arg(path);
            return false;
        }
        firstPage = false;
        onPage = 0;
        for (const ClearedLeaver& leaver : slips) {
            // After the fourth slip the next one opens a page and starts again at the top.
            if (onPage == perPage) {
                file.newPage();
                onPage = 0;
            }
            // A slip's top is onPage slip heights below the page top, so the third slip (onPage 2)
            // starts two heights down.
            const QRectF slip(page.left(), page.top() + onPage * slipHeight, page.width(), slipHeight);
            // The frame sits 4 mm inside the slip, and the text area sits another 8 mm inside it
            // sideways and 5 mm top and bottom.
            const QRectF frame = slip.adjusted(4 * mm, 4 * mm, -4 * mm, -4 * mm);
            p.setPen(QPen(Qt::black, 0.3 * mm));
            p.drawRect(frame);
            // A dashed cutting line runs across the page above every slip except the first on a
            // page.
            if (onPage > 0) {
                p.setPen(QPen(Qt::gray, 0.2 * mm, Qt::DashLine));
                p.drawLine(QPointF(page.left(), slip.top()), QPointF(page.right(), slip.top()));
            }
            p.setPen(Qt::black);
            const QRectF inner = frame.adjusted(8 * mm, 5 * mm, -8 * mm, -5 * mm);
            p.setFont(title);
            p.drawText(QRectF(inner.left(), inner.top(), inner.width(), 9 * mm),
                       Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("离校证明"));
            p.setFont(body);
            // The body starts 12 mm below the 9 mm title box. The five 7 mm lines end 47 mm below
            // the inner top.
            double y = inner.top() + 12 * mm;
            for (const QString& line : clearanceSlipLines(leaver, papers)) {
                p.drawText(QRectF(inner.left(), y, inner.width(), 7 * mm), Qt::AlignLeft | Qt::AlignVCenter,
                           line);
                y += 7 * mm;
            }
            p.setFont(small);
            // The library name and, below it, the date fill the bottom 14 mm of the text area,
            // right-aligned.
            p.drawText(QRectF(inner.left(), inner.bottom() - 14 * mm, inner.width(), 7 * mm),
                       Qt::AlignRight | Qt::AlignVCenter, papers.libraryName);
            p.drawText(QRectF(inner.left(), inner.bottom() - 7 * mm, inner.width(), 7 * mm),
                       Qt::AlignRight | Qt::AlignVCenter,
                       papers.date.toString(QStringLiteral("yyyy年M月d日")));
            ++onPage;
        }
    }
    return file.finish(error);
}

} // namespace dedizo
