/*
 * Ranks books or readers by loan count over a date range and book room, showing the ranking in the
 * grid, its first rows as a horizontal bar chart and a loan summary in a side table. search opens
 * the ranking dataset, then fillChart reads up to kChartBars rows from it and replaces the chart,
 * and fillSummary runs its own summary query for the same range and room. The side table's
 * visibility is read from the config file at start and written back in done; a hidden action
 * toggles it. LoanListGeneratorForm fills a date range with generated loan records one day at a
 * time through LoanRecordGenerator and can delete them again.
 */
#include "circulation/loans/ui/LoanStatForm.h"

#include "catalogue/refdata/ui/DictionaryCombos.h"
#include "circulation/loans/LoanRecords.h"
#include "circulation/loans/ui/DateRangeChooser.h"
#include "core/AppPaths.h"
#include "core/DataModule.h"
#include "core/Dataset.h"
#include "core/DbUtils.h"
#include "core/IniFile.h"
#include "core/Prompts.h"
#include "core/RecordDatasets.h"
#include "core/ui/DataGrid.h"
#include "core/ui/FunctionWindows.h"

#include <QAction>
#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QCursor>
#include <QDateEdit>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolBar>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>
#include <stdexcept>

namespace dedizo {

namespace {

// Section and key in the config file that hold whether the summary table is shown.
const QString kUi = QStringLiteral("UI");
const QString kStatPanelVisible = QStringLiteral("StatPanelVisible");
// The chart shows the head of the ranking; the grid has every row.
constexpr int kChartBars = 15;

} // namespace

LoanStatForm::LoanStatForm(QWidget* parent) : FatherForm(newDataset(setUpBookLoanRanking), parent)
{
    setWindowTitle(QStringLiteral("借阅记录统计"));
    resize(1100, 720);
    // The filter, show-all and refresh actions are hidden; the form's own search panel reopens the
    // dataset.
    ActionShowDBFilter->setVisible(false);
    ActionShowAll->setVisible(false);
    ActionRefresh->setVisible(false);

    ShowStatGrid = new QAction(this);
    ShowStatGrid->setObjectName(QStringLiteral("ShowStatGrid"));
    // These actions have no text and appear in no toolbar; added to the form, their shortcuts
    // (Ctrl+Shift+F7 and F8) still work.
    ShowStatGrid->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F7));
    addAction(ShowStatGrid);
    LoanListGenerator = new QAction(this);
    LoanListGenerator->setObjectName(QStringLiteral("LoanListGenerator"));
    LoanListGenerator->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F8));
    addAction(LoanListGenerator);
    connect(ShowStatGrid, &QAction::triggered, this, [this] { setStatPanelVisible(!StatGrid->isVisible()); });
    connect(LoanListGenerator, &QAction::triggered, this, [this] {
        // The generator window is found by class name; if no such window is registered, nothing
        // opens.
        if (const FunctionWindow* w = FunctionWindows::byClassName(QStringLiteral("TLoanListGeneratorForm")))
            OpenFunctionWindow(*w, QString(), this);
    });

    // Search panel.
    auto* panel = new QWidget(this);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(8, 4, 8, 4);
    // The lambda casts the combo index to StatRange, so the five labels must stay in the enum's
    // order.
    m_range =
        new DateRangeChooser(panel, row,
                             {QStringLiteral("今天"), QStringLiteral("本周"), QStringLiteral("本月"),
                              QStringLiteral("本年"), QStringLiteral("自定义")},
                             QStringLiteral("从"), [](int range) {
                                 return statRangeDates(static_cast<StatRange>(range), ServerNow().date());
                             });
    CboRange = m_range->CboRange;
    EditFrom = m_range->EditFrom;
    EditTo = m_range->EditTo;
    CboCategory = new QComboBox(panel);
    CboCategory->addItems({QStringLiteral("书刊借阅排行"), QStringLiteral("读者借阅排行")});
    CboBookRoom = new QComboBox(panel);
    CboBookRoom->setMinimumWidth(110);
    BtnSearch = new QPushButton(QStringLiteral("查询 "), panel);
    row->addWidget(new QLabel(QStringLiteral("类别："), panel));
    row->addWidget(CboCategory);
    row->addWidget(new QLabel(QStringLiteral("书室："), panel));
    row->addWidget(CboBookRoom);
    row->addWidget(BtnSearch);
    row->addStretch();

    // Ranking grid over the chart on the left, summary on the right.
    auto* lay = static_cast<QVBoxLayout*>(layout());
    // The grid is taken out and put back inside the new body; body and then panel are inserted at
    // the grid's old index, so the panel ends up above the body.
    const int gridIndex = lay->indexOf(grid());
    lay->removeWidget(grid());
    auto* body = new QWidget(this);
    auto* bodyRow = new QHBoxLayout(body);
    bodyRow->setContentsMargins(0, 0, 0, 0);
    auto* left = new QVBoxLayout;
    left->addWidget(grid(), 1);
    ChartView = new QChartView(body);
    ChartView->setRenderHint(QPainter::Antialiasing);
    left->addWidget(ChartView);
    bodyRow->addLayout(left, 1);
    // A fixed table of 8 rows and 2 columns; fillSummary writes one line per row.
    StatGrid = new QTableWidget(8, 2, body);
    StatGrid->setHorizontalHeaderLabels({QStringLiteral("统计项目"), QStringLiteral("统计值")});
    StatGrid->verticalHeader()->hide();
    StatGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StatGrid->setColumnWidth(0, 220);
    StatGrid->setColumnWidth(1, 90);
    StatGrid->setFixedWidth(330);
    bodyRow->addWidget(StatGrid);
    lay->insertWidget(gridIndex, body, 1);
    lay->insertWidget(gridIndex, panel);

    connect(BtnSearch, &QPushButton::clicked, this, &LoanStatForm::search);

    // Index 2 is picked and rangeChanged fills the date edits before the first search reads them.
    CboRange->setCurrentIndex(2);
    rangeChanged();
    CboCategory->setCurrentIndex(0);
    FillBookRoomCombo(CboBookRoom);
    // With no stored value the summary table is shown.
    setStatPanelVisible(IniFile(AppPaths::configFile()).readBoolean(kUi, kStatPanelVisible, true));
    search();
}

void LoanStatForm::setStatPanelVisible(bool visible)
{
    StatGrid->setVisible(visible);
}

void LoanStatForm::rangeChanged()
{
    m_range->rangeChanged();
}

void LoanStatForm::search()
{
    const RoomChoice room{CboBookRoom->currentIndex(), CboBookRoom->currentText()};
    const QString roomCondition = loanRoomCondition(room);
    // Index 0 means books; fillChart makes the same test to choose the name field.
    const bool books = CboCategory->currentIndex() == 0;
    openRanking(*GetDataSet(), books ? Ranking::Books : Ranking::Readers, EditFrom->date(), EditTo->date(),
                roomCondition);
    fillChart();
    fillSummary();
}

namespace {

// Room for the names beside the bars; a longer name ends in "…" (its tooltip has it whole).
constexpr int kChartLabelLength = 16;

// Example: a 20-character name becomes its first 15 characters plus an ellipsis (16 in all), and
// at rank 3 the label reads "3. " followed by that text.
QString chartLabel(int rank, const QString& name)
{
    const QString shown =
        name.size() > kChartLabelLength ? name.left(kChartLabelLength - 1) + QChar(0x2026) : name;
    // The rank keeps two equal names apart (the axis merges equal labels).
    return QStringLiteral("%1. %2").arg(rank).arg(shown);
}

} // namespace

QStringList LoanStatForm::chartLabels() const
{
    QStringList labels;
    // Ranks are 1-based in m_chartNames order, so label i belongs to ranking row i.
    for (int i = 0; i < m_chartNames.size(); ++i)
        labels << chartLabel(i + 1, m_chartNames[i]);
    return labels;
}

QString LoanStatForm::chartToolTip(int index) const
{
    // An index outside the stored bars gives an empty tooltip.
    if (index < 0 || index >= m_chartNames.size())
        return {};
    return QStringLiteral("%1. %2：%3").arg(index + 1).arg(m_chartNames[index]).arg(m_chartCounts[index]);
}

void LoanStatForm::fillChart()
{
    Dataset* ranking = GetDataSet();
    const QString nameField =
        CboCategory->currentIndex() == 0 ? QStringLiteral("BookName") : QStringLiteral("ReaderName");
    m_chartNames.clear();
    m_chartCounts.clear();
    int top = 0;
    // At most kChartBars rows are read; a ranking with fewer rows gives fewer bars, and an empty
    // one none.
    const int rows = std::min(ranking->recordCount(), kChartBars);
    for (int i = 0; i < rows; ++i) {
        // Field values are read at the dataset's current row, so the cursor is moved to each row
        // in turn.
        ranking->setCurrentRow(i);
        const int n = ranking->value(QStringLiteral("LoanCount")).toInt();
        m_chartCounts << n;
        top = std::max(top, n);
        m_chartNames << ranking->text(nameField);
    }
    // The cursor goes back to the first row so the grid's current row is the top of the ranking
    // again.
    if (rows > 0)
        ranking->first();
    // Horizontal bars: the first of the ranking on top, its name beside it.
    auto* chart = new QChart;
    auto* set = new QBarSet(CboCategory->currentText());
    const QStringList labels = chartLabels();
    QStringList categories;
    // A horizontal bar series draws its first category at the bottom, so values and labels are
    // added from the last row up and rank 1 sits on top. Example with rows 3: categories run rank
    // 3, rank 2, rank 1.
    for (int i = rows - 1; i >= 0; --i) {
        *set << m_chartCounts[i];
        categories << labels[i];
    }
    auto* series = new QHorizontalBarSeries;
    series->append(set);
    chart->addSeries(series);
    auto* names = new QBarCategoryAxis;
    names->append(categories);
    chart->addAxis(names, Qt::AlignLeft);
    series->attachAxis(names);
    auto* counts = new QValueAxis;
    // The axis spans at least 0..1, so an empty or all-zero ranking still gets a usable range.
    counts->setRange(0, std::max(top, 1));
    counts->setLabelFormat(QStringLiteral("%d"));
    if (top <= 5)
        counts->setTickCount(std::max(top, 1) + 1); // whole numbers only: no "0, 0, 0, 1"
    else
        counts->applyNiceNumbers();
    chart->addAxis(counts, Qt::AlignBottom);
    series->attachAxis(counts);
    chart->legend()->hide();
    // rows is captured so the hovered bar index maps back to its ranking index: with rows 3, bar 0
    // is ranking index 2, the third entry.
    connect(series, &QHorizontalBarSeries::hovered, this, [this, rows](bool on, int index) {
        if (on)
            QToolTip::showText(QCursor::pos(), chartToolTip(rows - 1 - index), ChartView);
        else
            QToolTip::hideText();
    });
    // setChart leaves the previous chart to the caller, so the old one is deleted once the new one
    // is shown.
    QChart* old = ChartView->chart();
    ChartView->setChart(chart);
    delete old;
}

void LoanStatForm::fillSummary()
{
    const RoomChoice room{CboBookRoom->currentIndex(), CboBookRoom->currentText()};
    // The summary uses the same dates and room as the ranking but is computed from its own query,
    // not from the ranking dataset.
    const auto rows =
        loanSummaryRows(computeLoanSummary(mainConnection(), EditFrom->date(), EditTo->date(), room));
    for (int i = 0; i < rows.size(); ++i) {
        StatGrid->setItem(i, 0, new QTableWidgetItem(rows[i].first));
        auto* value = new QTableWidgetItem(rows[i].second);
        value->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        StatGrid->setItem(i, 1, value);
    }
}

void LoanStatForm::resizeEvent(QResizeEvent* event)
{
    FatherForm::resizeEvent(event);
    // The chart is kept at 45% of the form's height on every resize; at 720 pixels that is 324.
    ChartView->setFixedHeight(height() * 45 / 100);
}

void LoanStatForm::done(int result)
{
    // The summary table's visibility is saved each time the form finishes, whatever the result
    // code.
    IniFile(AppPaths::configFile()).writeBoolean(kUi, kStatPanelVisible, StatGrid->isVisible());
    FatherForm::done(result);
}

LoanListGeneratorForm::LoanListGeneratorForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("借阅记录生成器"));
    auto* lay = new QVBoxLayout(this);
    auto* note = new QLabel(QStringLiteral("此功能只支持网络版，使用前建议先备份数据库。"), this);
    note->setStyleSheet(QStringLiteral("color: #c62828;"));
    lay->addWidget(note);
    auto* form = new QFormLayout;
    // Both dates start at the local machine's date, not the server's.
    EditFrom = new QDateEdit(QDate::currentDate(), this);
    EditTo = new QDateEdit(QDate::currentDate(), this);
    for (QDateEdit* e : {EditFrom, EditTo}) {
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    }
    // Puts two widgets on one row with the "到" label between them.
    auto pair = [this](QWidget* a, QWidget* b) {
        auto* w = new QWidget(this);
        auto* h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(a);
        h->addWidget(new QLabel(QStringLiteral("到"), w));
        h->addWidget(b);
        return w;
    };
    // Spin boxes take 0 to 9999 and start at the given value.
    auto spin = [this](int v) {
        auto* s = new QSpinBox(this);
        s->setRange(0, 9999);
        s->setValue(v);
        return s;
    };
    EditReadersMin = spin(20);
    EditReadersMax = spin(30);
    EditCopiesMin = spin(2);
    EditCopiesMax = spin(5);
    form->addRow(QStringLiteral("日期："), pair(EditFrom, EditTo));
    form->addRow(QStringLiteral("每日借阅人数："), pair(EditReadersMin, EditReadersMax));
    form->addRow(QStringLiteral("每人借阅册数："), pair(EditCopiesMin, EditCopiesMax));
    Progress = new QProgressBar(this);
    Progress->setValue(0);
    form->addRow(QStringLiteral("进度："), Progress);
    lay->addLayout(form);
    BtnGenerate = new QPushButton(QStringLiteral("生成(&G)"), this);
    lay->addWidget(BtnGenerate);
    lay->addWidget(new QLabel(QStringLiteral("删除生成器生成的全部借阅记录。"), this));
    BtnDelete = new QPushButton(QStringLiteral("删除(&D)"), this);
    lay->addWidget(BtnDelete);
    connect(BtnGenerate, &QPushButton::clicked, this, &LoanListGeneratorForm::generate);
    connect(BtnDelete, &QPushButton::clicked, this, &LoanListGeneratorForm::removeGenerated);
}

void LoanListGeneratorForm::generate()
{
    QDate from = EditFrom->date();
    QDate to = EditTo->date();
    // A reversed range is swapped, so the loop always runs forward.
    if (from > to)
        std::swap(from, to);
    BtnGenerate->setEnabled(false);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Restore's destructor resets the cursor and re-enables the button on every way out of
    // generate, including the error return and any exception that is not caught here.
    struct Restore
    {
        QPushButton* button;
        ~Restore()
        {
            QGuiApplication::restoreOverrideCursor();
            button->setEnabled(true);
        }
    } restore{BtnGenerate};
    // One step per day, both ends included: from the 1st to the 3rd, daysTo is 2, so the range is
    // 0..3.
    Progress->setRange(0, int(from.daysTo(to)) + 1);
    Progress->setValue(0);
    LoanRecordGenerator generator(mainConnection());
    try {
        for (QDate day = from; day <= to; day = day.addDays(1)) {
            // Each call covers a single day (from and to both equal to day), so the bar advances
            // once per day.
            generator.generate(day, day, EditReadersMin->value(), EditReadersMax->value(),
                               EditCopiesMin->value(), EditCopiesMax->value());
            Progress->setValue(Progress->value() + 1);
            // Pending events are handled here so the bar repaints during the loop.
            QApplication::processEvents();
        }
    } catch (const std::runtime_error& e) {
        ShowError(QString::fromUtf8(e.what()));
        return;
    }
    ShowInfo(QStringLiteral("任务完成！"));
}

void LoanListGeneratorForm::removeGenerated()
{
    if (!Confirm(QStringLiteral("确定要删除吗？")))
        return;
    // A fresh generator deletes the records it generated once the user confirms.
    LoanRecordGenerator(mainConnection()).removeGenerated();
    ShowInfo(QStringLiteral("删除完成！"));
}

} // namespace dedizo
