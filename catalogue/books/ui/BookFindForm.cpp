/*
 * Shows a dataset of found titles that the caller has already filled, with a count label under the
 * grid. Activating a row makes that row current in the same dataset and closes the dialog with OK.
 * The caller then reads the chosen title from the dataset it passed in.
 */
#include "catalogue/books/ui/BookFindForm.h"

#include "core/Dataset.h"
#include "core/ui/DataGrid.h"

#include <QLabel>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>

namespace dedizo {

BookFindForm::BookFindForm(Dataset* found, QWidget* parent)
    : QDialog(parent), m_found(found), m_grid(new DataGrid(found, this))
{
    setWindowTitle(QStringLiteral("书刊重复检查"));
    auto* layout = new QVBoxLayout(this);
    auto* hint1 = new QLabel(
        QStringLiteral("如果当前要录入的图书在以下表格中存在，则双击图书进行修改，然后添加复本；"), this);
    auto* hint2 = new QLabel(QStringLiteral("如果不存在，关闭本窗口，手动点击“网络检索”。"), this);
    for (QLabel* l : {hint1, hint2})
        l->setStyleSheet(QStringLiteral("color: #1f4e9c"));
    layout->addWidget(hint1);
    layout->addWidget(hint2);
    layout->addWidget(m_grid, 1);
    LblStatus = new QLabel(QStringLiteral("找到记录：%1 条").arg(found->recordCount()), this);
    layout->addWidget(LblStatus);
    m_grid->applyFieldVisibility();
    connect(m_grid, &DataGrid::activatedRow, this, [this](int row) {
        // An empty dataset has no row to choose, so activating a row leaves the dialog open.
        if (m_found->isEmpty())
            return;
        m_found->setCurrentRow(row);
        accept();
    });
    resize(760, 360);
    m_grid->view()->setFocus();
}

void BookFindForm::placeOver(QWidget* editor)
{
    // The offsets are given for 96 dpi and scaled to the screen: at 144 dpi the scale is 1.5,
    // giving 270 × 217. With no screen the offsets are not scaled.
    const qreal scale = editor->screen() ? editor->screen()->logicalDotsPerInch() / 96.0 : 1.0;
    move(editor->frameGeometry().topLeft() + QPoint(int(180 * scale), int(145 * scale)));
}

} // namespace dedizo
