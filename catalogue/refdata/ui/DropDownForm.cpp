/*
 * A frameless, always-on-top pop-up table over a dataset, used as a picker under an input control.
 * Moving the table's current row moves the dataset's current row. Enter or a double-click marks a
 * choice and hides the pop-up; Escape or losing activation hides it without a choice. ShowDropDown
 * reopens the query, takes a single result directly when asked to, and otherwise runs a local
 * event loop until the hidden signal. It reports whether a row was chosen, leaving the dataset on
 * that row.
 */
#include "catalogue/refdata/ui/DropDownForm.h"

#include "catalogue/refdata/DropDownPlacement.h"
#include "core/Dataset.h"
#include "core/DatasetModel.h"
#include "core/DbUtils.h"

#include <QEventLoop>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>

namespace dedizo {

DropDownForm::DropDownForm(Dataset* query, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_query(query),
      m_model(new DatasetModel(query, this)), m_grid(new QTableView(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_grid);
    m_grid->setModel(m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->hide();
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 6);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    for (int i = 0; i < query->fieldCount(); ++i)
        m_grid->setColumnHidden(i, query->field(i).hidden);
    m_grid->resizeColumnsToContents();
    m_grid->installEventFilter(this);
    connect(m_grid, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            choose();
    });
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid())
                    m_query->setCurrentRow(current.row());
            });
    if (query->isOpen() && !query->isEmpty()) {
        // The cursor sits in the first shown column: in a hidden one (the
        // key most lookups start with) the arrow keys would not move it.
        int column = 0;
        // For fields [ID hidden, Code, Name] the loop stops at column 1. If every field is hidden,
        // it stops at the last column.
        while (column + 1 < query->fieldCount() && query->field(column).hidden)
            ++column;
        // A dataset with no current row (-1) starts on row 0.
        const int row = std::max(query->currentRow(), 0);
        m_grid->setCurrentIndex(m_model->index(row, column));
    }
    const qreal scale = logicalDpiX() / 96.0;
    // The base size is scaled by logical DPI over 96; at 144 DPI a 400×300 base becomes 600×450.
    resize(qRound(baseSize().width() * scale), qRound(baseSize().height() * scale));
}

void DropDownForm::popup(QWidget* control)
{
    QScreen* screen = control->screen();
    // Without a screen the work area falls back to 1024×768.
    const QRect workArea = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const QRect rect(control->mapToGlobal(QPoint(0, 0)), control->size());
    // DropDownPlacement fits the list against the control's global rectangle inside the work area,
    // keeping the current size.
    setGeometry(DropDownPlacement(rect, workArea, size()));
    show();
    raise();
    activateWindow();
    // Focus goes to the grid so the event filter sees Enter and Escape.
    m_grid->setFocus();
}

void DropDownForm::choose()
{
    // With an empty list a pick does nothing and the pop-up stays open.
    if (m_model->rowCount() == 0)
        return;
    const QModelIndex current = m_grid->currentIndex();
    // With no current index the first row is taken.
    m_query->setCurrentRow(current.isValid() ? current.row() : 0);
    m_chosen = true;
    hide();
}

bool DropDownForm::event(QEvent* event)
{
    // A deactivation counts only after the window has been active once, so one that arrives before
    // activation does not close the pop-up.
    if (event->type() == QEvent::WindowActivate)
        m_wasActive = true;
    else if (event->type() == QEvent::WindowDeactivate && m_wasActive && isVisible())
        hide();
    return QWidget::event(event);
}

bool DropDownForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            choose();
            return true;
        }
        if (key == Qt::Key_Escape) {
            hide();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DropDownForm::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Every way of hiding emits hidden, which is what ends ShowDropDown's loop.
    Q_EMIT hidden();
}

bool ShowDropDown(QWidget* control, Dataset& query, bool pickSingle)
{
    ReopenQuery(query);
    // With pickSingle and exactly one record, that record becomes current and no list is shown.
    if (pickSingle && query.recordCount() == 1) {
        query.first();
        return true;
    }
    // The picker lives on the stack and is destroyed on return; its parent is the control's
    // window.
    DropDownForm picker(&query, control->window());
    QEventLoop loop;
    QObject::connect(&picker, &DropDownForm::hidden, &loop, &QEventLoop::quit);
    picker.popup(control);
    // If popup did not make the list visible, hidden may never come, so the loop runs only while
    // it is shown.
    if (picker.isVisible())
        loop.exec();
    // The list took the keyboard; without a window manager nobody gives it back.
    if (control->isVisible())
        control->window()->activateWindow();
    // True only when choose ran; Escape or deactivation returns false.
    return picker.chosen();
}

} // namespace dedizo
