/*
 * Shows one reader's loan history in a read-only table with a bold totals line, and exports the
 * same history to an .xlsx workbook. The constructor reads the history once from the main
 * connection for the given day and hands it to LoanHistoryModel; the title, table, totals and
 * export all use the model's copy. showLoanHistory is the entry point: it refuses reader id 0,
 * takes today from the server clock and runs the dialog modally. HistoryDelegate formats date
 * cells and colours rows.
 */
#include "circulation/loans/ui/LoanHistoryDialog.h"

#include "core/DataModule.h"
#include "core/DbUtils.h"
#include "core/Prompts.h"
#include "core/ui/WidgetPrompts.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace dedizo {

namespace {

// Dates in the program's form (as the desk's list shows them), and late loans in red.
class HistoryDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Any QDate value shows as yyyy/MM/dd whatever the locale; every other type keeps the default
    // text.
    QString displayText(const QVariant& value, const QLocale& locale) const override
    {
        if (value.metaType().id() == QMetaType::QDate)
            return value.toDate().toString(QStringLiteral("yyyy/MM/dd"));
        return QStyledItemDelegate::displayText(value, locale);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // The test reads column 8 of the cell's own row, so every cell of that row gets the colour
        // when that column holds any non-empty text, not only the cell in column 8.
        if (!index.siblingAtColumn(8).data().toString().isEmpty())
            option->palette.setColor(QPalette::Text, QColor(0xc6, 0x28, 0x28));
    }
};

} // namespace

LoanHistoryDialog::LoanHistoryDialog(int readerId, const QDate& today, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TLoanHistoryForm"));
    m_model = new LoanHistoryModel(this);
    // The history is read once here; nothing in the dialog reads it again, so it shows the state
    // as of opening.
    m_model->setHistory(readLoanHistory(mainConnection(), readerId, today));
    const LoanHistory& h = m_model->history();
    // The title shows the reader's name with the card id in brackets.
    setWindowTitle(QStringLiteral("借阅历史 - %1（%2）").arg(h.readerName, h.cardId));
    resize(900, 520);

    auto* lay = new QVBoxLayout(this);
    GridHistory = new QTableView(this);
    GridHistory->setObjectName(QStringLiteral("GridHistory"));
    GridHistory->setModel(m_model);
    GridHistory->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridHistory->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridHistory->verticalHeader()->hide();
    // The delegate is parented to the table and is deleted with it.
    GridHistory->setItemDelegate(new HistoryDelegate(GridHistory));
    // Widths are fitted after the model is set, so they match the loaded rows; column 1 then
    // stretches to take the spare width.
    GridHistory->resizeColumnsToContents();
    GridHistory->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    lay->addWidget(GridHistory, 1);

    auto* bottom = new QHBoxLayout;
    LblTotals = new QLabel(h.totalsText(), this);
    LblTotals->setObjectName(QStringLiteral("LblTotals"));
    LblTotals->setStyleSheet(QStringLiteral("font-weight: bold;"));
    bottom->addWidget(LblTotals, 1);
    BtnExport = new QPushButton(QStringLiteral("导出 Excel(&X)..."), this);
    BtnExport->setToolTip(QStringLiteral("导出为 .xlsx 工作簿"));
    BtnClose = new QPushButton(QStringLiteral("关闭(&C)"), this);
    bottom->addWidget(BtnExport);
    bottom->addWidget(BtnClose);
    lay->addLayout(bottom);
    connect(BtnExport, &QPushButton::clicked, this, &LoanHistoryDialog::exportXlsx);
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::accept);
}

// Returns false when the file prompt is cancelled (empty path) or the export fails; only a failure
// shows a warning, with the writer's error text.
bool LoanHistoryDialog::exportXlsx()
{
    const LoanHistory& h = m_model->history();
    const QString path =
        prompts().saveFileName(QStringLiteral("导出借阅历史"), QStringLiteral("Excel 工作簿|*.xlsx"),
                               QStringLiteral("借阅历史_%1.xlsx").arg(h.cardId));
    if (path.isEmpty())
        return false;
    QString error;
    if (!exportLoanHistoryXlsx(h, path, &error)) {
        ShowWarning(QStringLiteral("借阅历史未能导出：%1").arg(error));
        return false;
    }
    return true;
}

void showLoanHistory(int readerId, QWidget* parent)
{
    // A reader id of 0 means no card has been scanned, so a warning is shown and no dialog opens.
    if (readerId == 0) {
        ShowWarning(QStringLiteral("请先扫描读者证卡。"));
        return;
    }
    // The dialog lives on the stack for the modal run; today comes from the server's clock, not
    // the local one.
    LoanHistoryDialog dialog(readerId, ServerNow().date(), parent);
    execGivingBackKeyboard(dialog);
}

} // namespace dedizo
