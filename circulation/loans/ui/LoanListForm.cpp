/*
 * LoanListForm shows loan records read-only with multi-row selection, a book-room chooser and a
 * batch-return action; ExceedForm reuses it with a due-date range and category panel. The
 * constructor labels the dataset, hooks the column order, sets the SQL to the day's condition and
 * then opens the list through bookRoomChanged; every later room change sets the room condition and
 * reopens. returnSelected turns the selected rows into LoanListID values, returns them through
 * batchReturn, refreshes and shows the summary. ExceedForm's search applies its own condition
 * through ApplyWhere on top of that.
 */
#include "circulation/loans/ui/LoanListForm.h"
#include "circulation/loans/ui/DateRangeChooser.h"
#include "circulation/loans/ui/LoanColumns.h"

#include "catalogue/refdata/ui/DictionaryCombos.h"
#include "circulation/loans/LoanService.h"
#include "core/DataModule.h"
#include "core/Dataset.h"
#include "core/DbUtils.h"
#include "core/ProgressService.h"
#include "core/Prompts.h"
#include "core/RecordDatasets.h"
#include "core/SQLBuilder.h"
#include "core/ui/ActionTags.h"
#include "core/ui/DataGrid.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace dedizo {

namespace {

// Packs the combo's index and text into a RoomChoice for loanRoomCondition.
RoomChoice roomChoice(const QComboBox* combo)
{
    return {combo->currentIndex(), combo->currentText()};
}

} // namespace

LoanListForm::LoanListForm(QWidget* parent) : FatherForm(newDataset(setUpReadOnly), parent)
{
    setWindowTitle(QStringLiteral("借阅记录查询"));
    resize(1000, 600);
    LoanListReturn = new QAction(QStringLiteral("归还(&H)"), this);
    LoanListReturn->setObjectName(QStringLiteral("LoanListReturn"));
    setActionTag(LoanListReturn, TagOperate);
    addToolAction(LoanListReturn);
    connect(LoanListReturn, &QAction::triggered, this, &LoanListForm::returnSelected);
    // Multi-select lets returnSelected act on several rows at once.
    grid()->setMultiSelect(true);

    TBarMain->addSeparator();
    TBarMain->addWidget(new QLabel(QStringLiteral("书室："), this));
    CboBookRoom = new QComboBox(this);
    CboBookRoom->setMinimumWidth(120);
    TBarMain->addWidget(CboBookRoom);

    applyLoanListLabels(*GetDataSet());
    // Hooked before the first open in bookRoomChanged, so the opened signal already lays out the
    // columns of the first list.
    keepLoanColumnOrder(grid());
    Dataset* loans = GetDataSet();
    // The dataset is closed before its SQL is replaced; it is opened again only at the end of the
    // constructor.
    loans->close();
    // The day's condition uses the server date and is built for the main connection's SQL dialect.
    loans->setSql(LoanListSelect(dayCondition(ServerNow().date(), mainConnection().dialect())));
    FillBookRoomCombo(CboBookRoom);
    // Connected only after the combo is filled, so filling it does not reopen the list; the
    // explicit call below does the first open once.
    connect(CboBookRoom, &QComboBox::currentIndexChanged, this, &LoanListForm::bookRoomChanged);
    bookRoomChanged();
}

void LoanListForm::bookRoomChanged()
{
    Dataset* loans = GetDataSet();
    // The room condition goes into the dataset's SQL, and the close and open make the list reload
    // with it.
    SQLBuilder::WhereAlways(loans->sql(), loanRoomCondition(roomChoice(CboBookRoom)));
    loans->close();
    loans->open();
}

void LoanListForm::returnSelected()
{
    const QList<int> rows = grid()->selectedRows();
    if (rows.isEmpty()) {
        ShowInfo(QStringLiteral("未选中任何记录。"));
        return;
    }
    // The prompt shows how many records will be returned; declining leaves everything unchanged.
    if (!Confirm(QStringLiteral("即将对 %1 条记录进行归还处理，确定吗？").arg(rows.size())))
        return;
    Dataset* loans = GetDataSet();
    const int keyColumn = loans->fieldIndex(QStringLiteral("LoanListID"));
    QList<int> ids;
    for (int row : rows)
        ids << loans->value(row, keyColumn).toInt();
    // The service's clock is the server's, so the return times it records come from the server.
    LoanService service(mainConnection(), [] { return ServerNow(); });
    const BatchReturnResult result = batchReturn(service, ids, progressService());
    grid()->view()->clearSelection();
    // The list is reloaded after the batch so it shows the rows' current state; the summary is
    // shown last.
    loans->refresh();
    ShowInfo(batchReturnSummary(result));
}

ExceedForm::ExceedForm(QWidget* parent) : LoanListForm(parent)
{
    setWindowTitle(QStringLiteral("逾期记录查询"));
    auto* panel = new QWidget(this);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(8, 4, 8, 4);
    // DateRangeChooser builds the range combo and date edits in this row; the lambda casts the
    // combo index to ExceedRange, so the four labels must stay in the enum's order.
    m_range = new DateRangeChooser(
        panel, row,
        {QStringLiteral("今天"), QStringLiteral("三日内"), QStringLiteral("本周"), QStringLiteral("自定义")},
        QStringLiteral("应还日期从"),
        [](int range) { return exceedRangeDates(static_cast<ExceedRange>(range), ServerNow().date()); });
    CboRange = m_range->CboRange;
    EditFrom = m_range->EditFrom;
    EditTo = m_range->EditTo;
    CboCategory = new QComboBox(panel);
    CboCategory->addItems({QStringLiteral("全部"), QStringLiteral("到期"), QStringLiteral("超期")});
    BtnSearch = new QPushButton(QStringLiteral("查询 "), panel);
    row->addWidget(new QLabel(QStringLiteral("类别："), panel));
    row->addWidget(CboCategory);
    row->addWidget(BtnSearch);
    row->addStretch();
    // The cast relies on FatherForm's layout being a QVBoxLayout; the panel goes directly above
    // the grid.
    auto* lay = static_cast<QVBoxLayout*>(layout());
    lay->insertWidget(lay->indexOf(grid()), panel);

    connect(BtnSearch, &QPushButton::clicked, this, &ExceedForm::search);
    // The first range is chosen and rangeChanged fills the date edits before search reads them.
    CboRange->setCurrentIndex(0);
    CboCategory->setCurrentIndex(0);
    rangeChanged();
    search();
}

void ExceedForm::rangeChanged()
{
    m_range->rangeChanged();
}

void ExceedForm::search()
{
    // The category index is cast to ExceedCategory, so the combo's three items must match the
    // enum's order.
    ApplyWhere(exceedCondition(static_cast<ExceedCategory>(CboCategory->currentIndex()), EditFrom->date(),
                               EditTo->date(), mainConnection().dialect()));
}

} // namespace dedizo
