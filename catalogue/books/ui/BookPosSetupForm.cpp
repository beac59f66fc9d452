/*
 * Lets the user fill table rows with a barcode range and a shelf position. The update step passes
 * every row to UpdateShelfPositions in a single call. It then writes each row's returned count
 * into the read-only fourth column and their total into the sum label. addRow gives every row its
 * count item, and update depends on that item when it writes the results back.
 */
#include "catalogue/books/ui/BookPosSetupForm.h"

#include "catalogue/books/BooksMaintenance.h"
#include "core/Prompts.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace dedizo {

BookPosSetupForm::BookPosSetupForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("书刊架位设置"));
    auto* layout = new QVBoxLayout(this);
    GridRanges = new QTableWidget(0, 4, this);
    GridRanges->setHorizontalHeaderLabels({QStringLiteral("条码起始号"), QStringLiteral("条码结束号"),
                                           QStringLiteral("书刊架位"), QStringLiteral("更新记录数量")});
    GridRanges->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    layout->addWidget(GridRanges, 1);
    LblSum = new QLabel(QStringLiteral("合计更新：0"), this);
    LblSum->setAlignment(Qt::AlignRight);
    layout->addWidget(LblSum);
    auto* buttons = new QHBoxLayout;
    BtnAddRow = new QPushButton(QStringLiteral("增加行(&N)"), this);
    BtnUpdate = new QPushButton(QStringLiteral("更新(&U)"), this);
    BtnClose = new QPushButton(QStringLiteral("关闭(&C)"), this);
    buttons->addWidget(BtnAddRow);
    buttons->addStretch(1);
    for (QPushButton* b : {BtnAddRow, BtnUpdate, BtnClose})
        b->setAutoDefault(false);
    buttons->addWidget(BtnUpdate);
    buttons->addWidget(BtnClose);
    layout->addLayout(buttons);
    connect(BtnAddRow, &QPushButton::clicked, this, &BookPosSetupForm::addRow);
    connect(BtnUpdate, &QPushButton::clicked, this, &BookPosSetupForm::update);
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);
    addRow();
    resize(620, 360);
}

void BookPosSetupForm::addRow()
{
    const int row = GridRanges->rowCount();
    GridRanges->insertRow(row);
    auto* count = new QTableWidgetItem;
    // Only update fills the count column, so the cell is made read-only. update writes to
    // item(row, 3) without checking for null, so every row needs this item from here.
    count->setFlags(count->flags() & ~Qt::ItemIsEditable);
    GridRanges->setItem(row, 3, count);
    // Moves the cursor to the new row's first cell, ready for typing the start barcode.
    GridRanges->setCurrentCell(row, 0);
}

void BookPosSetupForm::update()
{
    // A cell still being typed into is taken over first.
    if (QWidget* editor = GridRanges->focusWidget(); editor && editor != GridRanges)
        GridRanges->setFocus();
    QList<ShelfRange> ranges;
    const auto text = [this](int row, int column) {
        const QTableWidgetItem* item = GridRanges->item(row, column);
        return item ? item->text() : QString();
    };
    for (int row = 0; row < GridRanges->rowCount(); ++row)
        ranges.append({text(row, 0), text(row, 1), text(row, 2), 0});
    if (ranges.isEmpty())
        return;
    // The counts are read back from `ranges` after this call, one for each table row, in the same
    // order.
    UpdateShelfPositions(ranges);
    int sum = 0;
    for (int row = 0; row < ranges.size(); ++row) {
        GridRanges->item(row, 3)->setText(QString::number(ranges[row].updateCount));
        sum += ranges[row].updateCount;
    }
    // Example: rows that changed 3 and 5 copies show those numbers in their own rows, and the
    // label then reads a total of 8.
    LblSum->setText(QStringLiteral("合计更新：%1").arg(sum));
    ShowInfo(QStringLiteral("更新完成！"));
}

} // namespace dedizo
