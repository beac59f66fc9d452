/*
 * Fills a combo box from ReaderCate_tab and shows the list as a table when it drops down. reload
 * rebuilds the model. It puts the category name in column 0, which the closed box displays, and
 * stores each row's ReaderCateID under Qt::UserRole on that first item. categoryId and
 * setCategoryId read and match that stored id, and showPopup widens the table to fit its columns.
 * Until reload has run the model is empty, so setCategoryId selects nothing and categoryId returns
 * 0.
 */
#include "readers/records/ui/ReaderCateCombo.h"

#include "core/Dataset.h"
#include "core/DbUtils.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>

namespace dedizo {

ReaderCateCombo::ReaderCateCombo(QWidget* parent) : QComboBox(parent), m_model(new QStandardItemModel(this))
{
    auto* view = new QTableView(this);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(true);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    setModel(m_model);
    setView(view);
    setModelColumn(0);
}

void ReaderCateCombo::reload()
{
    // Remembered because clear() below drops every row, and the selection with them; it is put
    // back at the end.
    const int current = categoryId();
    Dataset cates;
    // The name and the four loan rules: what a choice at the desk turns on.
    OpenQuery(cates,
              QStringLiteral("SELECT ReaderCateID, ReaderCateName, LimitBooksCount, LimitDays, ReLoanTimes, "
                             "ReLoanDays FROM ReaderCate_tab"));
    cates.fetchAll();
    m_model->clear();
    QStringList headers;
    QList<int> columns;
    int nameColumn = -1;
    for (int i = 0; i < cates.fieldCount(); ++i) {
        const DatasetField& f = cates.field(i);
        // Only visible, labelled fields become columns; columns maps each model column to its
        // dataset field index.
        if (f.hidden || f.label.isEmpty())
            continue;
        if (f.name.compare(QLatin1String("ReaderCateName"), Qt::CaseInsensitive) == 0)
            nameColumn = int(columns.size());
        columns << i;
        headers << f.label;
    }
    // The name first: it is what the box shows.
    if (nameColumn > 0) {
        // At 0 the name is already first and at -1 there is none, so nothing moves; at 2, columns
        // [a, b, name] become [name, a, b].
        columns.move(nameColumn, 0);
        headers.move(nameColumn, 0);
    }
    m_model->setHorizontalHeaderLabels(headers);
    const int keyIndex = cates.fieldIndex(QStringLiteral("ReaderCateID"));
    for (int row = 0; row < cates.recordCount(); ++row) {
        QList<QStandardItem*> items;
        for (int c : std::as_const(columns)) {
            const QVariant v = cates.value(row, c);
            items << new QStandardItem(v.isNull() ? QString() : v.toString());
        }
        // The id goes on column 0's item whether or not the ReaderCateID column itself is shown.
        items.first()->setData(cates.value(row, keyIndex).toInt(), Qt::UserRole);
        m_model->appendRow(items);
    }
    cates.close();
    // An id that is no longer in the table leaves nothing selected.
    setCategoryId(current);
}

int ReaderCateCombo::categoryId() const
{
    return currentIndex() >= 0 ? m_model->item(currentIndex(), 0)->data(Qt::UserRole).toInt() : 0;
}

void ReaderCateCombo::setCategoryId(int id)
{
    for (int row = 0; row < m_model->rowCount(); ++row)
        if (id > 0 && m_model->item(row, 0)->data(Qt::UserRole).toInt() == id) {
            setCurrentIndex(row);
            return;
        }
    setCurrentIndex(-1);
}

void ReaderCateCombo::showPopup()
{
    auto* table = qobject_cast<QTableView*>(view());
    table->resizeColumnsToContents();
    int width = table->verticalHeader()->width() + 4;
    for (int c = 0; c < m_model->columnCount(); ++c)
        width += table->columnWidth(c);
    table->setMinimumWidth(qMax(width, this->width()));
    QComboBox::showPopup();
}

} // namespace dedizo
