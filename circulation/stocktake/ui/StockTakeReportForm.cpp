/*
 * Shows one stock-taking session's report in a dialog. The model is filled once at construction,
 * and a sort-filter proxy over it feeds the table; the category combo filters that proxy on column
 * 0. The toolbar's two export actions go through chooseAndExport, which asks for a path and then
 * writes either the full model to .xlsx or an HTML document rendered to PDF by writeStockTakePdf.
 * The heading label and the PDF take their figures from the same helper, so both show the same
 * numbers.
 */
#include "circulation/stocktake/ui/StockTakeReportForm.h"

#include "circulation/stocktake/StockTakeReportModel.h"
#include "core/GridExport.h"
#include "core/Prompts.h"
#include "core/pdf/PdfReport.h"
#include "core/ui/ActionTags.h"
#include "core/ui/ToolBarMnemonics.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace dedizo {

namespace {

// The session's scope on the first line; on the second, expected, seen, missing and on-loan copies
// from r.all and the number of barcodes scanned. The PDF turns the line break into <br>.
QString countsText(const StockTakeReport& r)
{
    return QStringLiteral("范围：%1\n应盘 %2 册，已盘 %3 册，缺失 %4 册，借出 %5 册；共扫描 %6 个条码")
        .arg(r.session.scope.describe())
        .arg(r.all.expected)
        .arg(r.all.seen)
        .arg(r.all.missing)
        .arg(r.all.onLoan)
        .arg(r.scanned);
}

} // namespace

StockTakeReportForm::StockTakeReportForm(Connection& connection, int sessionId, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("StockTakeReportForm"));
    setWindowTitle(QStringLiteral("盘点报告"));
    resize(1000, 640);
    m_model = new StockTakeReportModel(this);
    // The report is read only here, so the dialog keeps showing the session as it was when opened.
    m_model->setReport(readStockTakeReport(connection, sessionId));
    m_shown = new QSortFilterProxyModel(this);
    m_shown->setSourceModel(m_model);
    // The combo's data values are matched against column 0 of each model row, so category rows and
    // totals rows are told apart by what that column holds.
    m_shown->setFilterKeyColumn(0);

    ToolBar = new QToolBar(this);
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ActionXlsx = ToolBar->addAction(QStringLiteral("导出Excel(&X)"));
    ActionPdf = ToolBar->addAction(QStringLiteral("导出PDF(&P)"));
    ActionExit = ToolBar->addAction(QStringLiteral("关闭(&C)"));
    setActionTag(ActionXlsx, TagPrint);
    setActionTag(ActionPdf, TagPrint);
    enableToolBarMnemonics(ToolBar);
    connect(ActionXlsx, &QAction::triggered, this, [this] { chooseAndExport(false); });
    connect(ActionPdf, &QAction::triggered, this, [this] { chooseAndExport(true); });
    connect(ActionExit, &QAction::triggered, this, &QDialog::accept);

    const StockTakeReport& r = m_model->report();
    LblTitle = new QLabel(stockTakeTitle(r.session), this);
    LblTitle->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold;"));
    LblCounts = new QLabel(countsText(r), this);
    CboCategory = new QComboBox(this);
    // An empty data value stands for no filter, and the lambda below clears the expression for it.
    CboCategory->addItem(QStringLiteral("全部"), QString());
    for (const StockTakeCategory& c : r.categories)
        CboCategory->addItem(QStringLiteral("%1（%2）").arg(c.name).arg(c.lines.size()), c.name);
    // The three totals blocks follow the categories, and each name serves as both the shown text
    // and the filter value.
    for (const char* block : {"按书室合计", "按书架合计", "按分类合计"})
        CboCategory->addItem(QString::fromUtf8(block), QString::fromUtf8(block));
    connect(CboCategory, &QComboBox::currentIndexChanged, this, [this] {
        const QString name = CboCategory->currentData().toString();
        // The name is escaped and anchored so it must equal column 0 exactly: "A.B" then matches
        // only "A.B", not "AxB" or "A.BC".
        m_shown->setFilterRegularExpression(
            name.isEmpty() ? QString() : QStringLiteral("^%1$").arg(QRegularExpression::escape(name)));
    });
    auto* categoryRow = new QHBoxLayout;
    auto* categoryLabel = new QLabel(QStringLiteral("类别(&L)："), this);
    categoryLabel->setBuddy(CboCategory);
    categoryRow->addWidget(categoryLabel);
    categoryRow->addWidget(CboCategory);
    categoryRow->addStretch(1);

    Grid = new QTableView(this);
    Grid->setModel(m_shown);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->verticalHeader()->setDefaultSectionSize(22);
    Grid->horizontalHeader()->setStretchLastSection(true);
    Grid->setColumnWidth(0, 110);
    Grid->setColumnWidth(1, 110);
    Grid->setColumnWidth(2, 260);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ToolBar);
    layout->addWidget(LblTitle);
    layout->addWidget(LblCounts);
    layout->addLayout(categoryRow);
    layout->addWidget(Grid, 1);
    CboCategory->setFocus();
}

StockTakeReportForm::~StockTakeReportForm() = default;

const StockTakeReport& StockTakeReportForm::report() const
{
    return m_model->report();
}

// Counts proxy rows, so the result follows the category currently chosen.
int StockTakeReportForm::shownRows() const
{
    return m_shown->rowCount();
}

bool StockTakeReportForm::exportXlsx(const QString& path, QString* error) const
{
    GridExportSource source;
    // The source model is exported, not the proxy, so the .xlsx holds every row whatever the combo
    // shows.
    source.model = m_model;
    return exportGrid(source, ExportFormat::Xlsx, path, error);
}

bool StockTakeReportForm::exportPdf(const QString& path, QString* error) const
{
    return writeStockTakePdf(report(), path, error);
}

void StockTakeReportForm::chooseAndExport(bool pdf)
{
    // For session 7 this suggests "盘点报告-7.pdf" or "盘点报告-7.xlsx".
    const QString suggested =
        QStringLiteral("盘点报告-%1%2").arg(report().session.id).arg(pdf ? ".pdf" : ".xlsx");
    const QString path = prompts().saveFileName(
        pdf ? QStringLiteral("导出PDF") : QStringLiteral("导出Excel"),
        pdf ? QStringLiteral("PDF 文件 (*.pdf)") : QStringLiteral("Excel 2007 格式 (*.xlsx)"), suggested);
    // An empty path ends here and nothing is written.
    if (path.isEmpty())
        return;
    QString error;
    if (!(pdf ? exportPdf(path, &error) : exportXlsx(path, &error))) {
        ShowError(error);
        return;
    }
    ShowInfo(Caption::info(), QStringLiteral("盘点报告已导出到 %1").arg(path));
}

// Builds one HTML document and passes it to pdf::writeHtmlPdf. It holds the title and counts, then
// a heading per category with its line count, and a copies table when the category has lines. The
// three totals tables come last and are written even when they have no rows.
bool writeStockTakePdf(const StockTakeReport& r, const QString& path, QString* error)
{
    QString html = QStringLiteral("<h2>%1</h2><p>%2</p>")
                       .arg(stockTakeTitle(r.session).toHtmlEscaped(),
                            countsText(r).toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")));
    for (const StockTakeCategory& c : r.categories) {
        html += QStringLiteral("<h3>%1（%2）</h3>").arg(c.name.toHtmlEscaped()).arg(c.lines.size());
        // A category with no copies keeps only its heading.
        if (c.lines.isEmpty())
            continue;
        QList<QStringList> rows;
        for (const StockTakeLine& l : c.lines)
            rows << QStringList{l.barcode, l.title, l.callNumber, l.room, l.position, l.note};
        html += pdf::htmlTable(stockTakeLineCaptions(), rows);
    }
    const struct
    {
        const char* name;
        const QList<StockTakeTotal>* rows;
    } blocks[] = {{"按书室合计", &r.byRoom}, {"按书架合计", &r.byShelf}, {"按分类合计", &r.byClass}};
    for (const auto& b : blocks) {
        html += QStringLiteral("<h3>%1</h3>").arg(QString::fromUtf8(b.name));
        QList<QStringList> rows;
        for (const StockTakeTotal& t : *b.rows)
            rows << QStringList{t.group, QString::number(t.expected), QString::number(t.seen),
                                QString::number(t.missing), QString::number(t.onLoan)};
        html += pdf::htmlTable(stockTakeTotalCaptions(), rows);
    }
    pdf::PdfReportOptions options;
    options.title = stockTakeTitle(r.session);
    return pdf::writeHtmlPdf(path, html, options, error);
}

} // namespace dedizo
