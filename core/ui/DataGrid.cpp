/*
 * Shows a Dataset in a table view and turns header clicks and value pickers into ORDER BY and
 * WHERE clauses that are written into the dataset's own SQL lines, after which the dataset is
 * closed and reopened. Each opening emits Dataset::opened, which hides fields marked hidden, sizes
 * the columns the first time, and refreshes the footer totals. The totals come from a SUM
 * statement built on the same SQL. It is read on the grid's connection, on a separate pooled
 * connection, or deferred on the event loop for a file database. m_footerRequest counts every read
 * started, so a result that arrives after a newer read began is dropped.
 */
#include "core/ui/DataGrid.h"

#include "core/Connection.h"
#include "core/DataModule.h"
#include "core/Dataset.h"
#include "core/DatasetModel.h"
#include "core/SQLBuilder.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPromise>
#include <QPushButton>
#include <QSqlQuery>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

namespace dedizo {

namespace {

// Overdue days get an icon: none below 1, a warning from 1, a stronger one from 30.
class OverdueDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // Reads the raw day count from EditRole and leaves the text as the base delegate formats it.
    // For example, 0 or null gets no icon, 5 gets the warning icon and 30 or more gets the
    // critical one.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QVariant v = index.data(Qt::EditRole);
        if (v.isNull())
            return;
        const int days = v.toInt();
        if (days < 1)
            return;
        const QStyle* style = QApplication::style();
        option->icon =
            style->standardIcon(days >= 30 ? QStyle::SP_MessageBoxCritical : QStyle::SP_MessageBoxWarning);
        option->features |= QStyleOptionViewItem::HasDecoration;
    }
};

// Row headers drawn as check boxes that follow (and toggle) the row selection.
class CheckBoxRowHeader : public QHeaderView
{
public:
    // Copies the row height from the view's current vertical header, so rows keep their height
    // when setMultiSelect swaps this header in.
    explicit CheckBoxRowHeader(QTableView* view) : QHeaderView(Qt::Vertical, view), m_view(view)
    {
        setSectionsClickable(true);
        setDefaultSectionSize(view->verticalHeader()->defaultSectionSize());
    }

protected:
    // Paints the ordinary section background, then a check box centred in the section whose state
    // is read from the selection model on each paint. For example, with an indicator side of 13
    // and a centre x of 20, the box's left edge is 20 - 6 + 1 = 15.
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override
    {
        QStyleOptionHeader header;
        initStyleOption(&header);
        header.rect = rect;
        header.section = logicalIndex;
        style()->drawControl(QStyle::CE_HeaderSection, &header, painter, this);
        QStyleOptionButton box;
        box.initFrom(this);
        const int side = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this);
        box.rect = QRect(rect.center().x() - side / 2 + 1, rect.center().y() - side / 2 + 1, side, side);
        // The selection model can be absent while the view has no model, which draws the box
        // unchecked.
        const bool selected = m_view->selectionModel() &&
                              m_view->selectionModel()->isRowSelected(logicalIndex, m_view->rootIndex());
        box.state = QStyle::State_Enabled | (selected ? QStyle::State_On : QStyle::State_Off);
        style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, this);
    }
    // Keeps the header wide enough for the box: the indicator width plus 10 pixels, or wider if
    // the base size asks for more.
    QSize sectionSizeFromContents(int logicalIndex) const override
    {
        QSize s = QHeaderView::sectionSizeFromContents(logicalIndex);
        s.setWidth(std::max(s.width(), style()->pixelMetric(QStyle::PM_IndicatorWidth) + 10));
        return s;
    }
    // Replaces the header's own press handling: a press on a section toggles that row in the
    // selection, and a press below the last section (index -1) does nothing. The viewport repaint
    // shows the new box state at once.
    void mousePressEvent(QMouseEvent* event) override
    {
        const int row = logicalIndexAt(event->position().toPoint());
        if (row < 0)
            return;
        const QModelIndex index = m_view->model()->index(row, 0);
        m_view->selectionModel()->select(index, QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
        viewport()->update();
    }

private:
    QTableView* m_view;
};

} // namespace

// The model is a child of the grid and the view shows whole rows, one at a time by default, with
// no editing. Rows are the font height plus 8 pixels. The footer stays hidden until addFooter
// gives it fields.
DataGrid::DataGrid(Dataset* dataset, QWidget* parent)
    : QWidget(parent), m_dataset(dataset), m_model(new DatasetModel(dataset, this)),
      m_view(new QTableView(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_view->setModel(m_model);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setAlternatingRowColors(true);
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 8);
    m_view->horizontalHeader()->setSectionsMovable(true);
    m_view->horizontalHeader()->setSectionsClickable(true);
    m_view->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    m_view->horizontalHeader()->setHighlightSections(false);
    // Lets eventFilter turn Return and Enter into activatedRow.
    m_view->installEventFilter(this);
    layout->addWidget(m_view);

    m_footer = new QWidget(this);
    m_footerLayout = new QHBoxLayout(m_footer);
    m_footerLayout->setContentsMargins(6, 2, 6, 2);
    m_footer->hide();
    layout->addWidget(m_footer);

    connect(m_view->horizontalHeader(), &QHeaderView::sectionClicked, this, &DataGrid::headerClicked);
    connect(m_view->horizontalHeader(), &QHeaderView::customContextMenuRequested, this,
            &DataGrid::headerMenu);
    // A double-click reports the model row, which is also the dataset's row index.
    connect(m_view, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            Q_EMIT activatedRow(index.row());
    });
    // Moves the dataset's current record with the view. It does not do so while the dataset is
    // closed or being edited, so the record under edit is not switched.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid() && m_dataset->isOpen() && !m_dataset->isEditing())
                    m_dataset->setCurrentRow(current.row());
            });
    // Runs after every opening, including the reopenings that sorting and filtering cause.
    connect(m_dataset, &Dataset::opened, this, [this] {
        applyFieldVisibility();
        updateFooter();
    });
}

// Column i of the view is field i of the dataset. Each call gives the ExceedDays column a new
// delegate parented to the view.
void DataGrid::applyFieldVisibility()
{
    for (int i = 0; i < m_dataset->fieldCount(); ++i) {
        const DatasetField& f = m_dataset->field(i);
        m_view->setColumnHidden(i, f.hidden);
        if (f.name.compare(QLatin1String("ExceedDays"), Qt::CaseInsensitive) == 0)
            m_view->setItemDelegateForColumn(i, new OverdueDelegate(m_view));
    }
    // Widths are set only at the first opening that has fields. Later reopenings for sorting or
    // filtering keep the widths the user may have dragged.
    if (!m_fieldsApplied && m_dataset->fieldCount() > 0) {
        // Widths from the caption and the first rows held, measured with the
        // fonts alone: asking the style for every cell's size hint costs more
        // than opening the list, and the rest of the list is never read for it.
        const QFontMetrics cell = m_view->fontMetrics();
        const QFontMetrics caption = m_view->horizontalHeader()->fontMetrics();
        // For example, a focus frame margin of 2 gives 2*2 + 8 = 12 pixels of padding.
        const int padding =
            2 * m_view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_view) + 8;
        // At most 30 rows, or as many as the dataset has fetched so far.
        const int rows = std::min(m_dataset->fetchedCount(), 30);
        for (int i = 0; i < m_dataset->fieldCount(); ++i) {
            if (m_view->isColumnHidden(i))
                continue;
            // Room for the sort arrow beside the caption.
            int width = caption.horizontalAdvance(m_model->headerData(i, Qt::Horizontal).toString()) + 24;
            for (int r = 0; r < rows; ++r)
                width =
                    std::max(width, cell.horizontalAdvance(m_model->index(r, i).data().toString()) + padding);
            // For example, a short caption measuring 30 + 24 = 54 becomes 60, and a cell text 400
            // pixels wide is cut to 260.
            m_view->setColumnWidth(i, std::clamp(width, 60, 260));
        }
        m_fieldsApplied = true;
    }
}

bool DataGrid::eventFilter(QObject* watched, QEvent* event)
{
    // The key is consumed only when there is a current row. Other keys reach the view as usual.
    if (watched == m_view && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            m_view->currentIndex().isValid()) {
            Q_EMIT activatedRow(m_view->currentIndex().row());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- sorting

QString DataGrid::orderByList(const QList<SortColumn>& columns)
{
    // For example, [(Name, ascending), (RegDate, descending)] gives "Name, RegDate DESC", and an
    // empty list gives an empty string.
    QStringList parts;
    for (const SortColumn& c : columns)
        parts << (c.second == Qt::DescendingOrder ? c.first + QStringLiteral(" DESC") : c.first);
    return parts.join(QStringLiteral(", "));
}

QList<DataGrid::SortColumn> DataGrid::sqlSortColumns() const
{
    // Columns two joined tables share are named qualified (Copies_tab.RegDate).
    QList<SortColumn> columns;
    // m_sort keeps the names headerClicked stored; each one is passed through sqlName for the
    // statement.
    for (const SortColumn& c : m_sort)
        columns.append({m_dataset->sqlName(c.first), c.second});
    return columns;
}

void DataGrid::setSortColumns(const QList<SortColumn>& columns)
{
    // Clears the selection before the reopening, since the old row numbers point to other records
    // afterwards. The ORDER BY is written into the dataset's SQL lines in place before the
    // reopening reads them.
    m_sort = columns;
    m_view->clearSelection();
    SQLBuilder::OrderBy(m_dataset->sql(), orderByList(sqlSortColumns()));
    reopenWithSql();
    auto* header = m_view->horizontalHeader();
    if (m_sort.isEmpty()) {
        header->setSortIndicatorShown(false);
    } else {
        header->setSortIndicatorShown(true);
        // Only the first sort column gets the indicator. The loop prefers the last field whose SQL
        // name matches without case and whose own name has no dot, over the index fieldIndex
        // finds.
        int section = m_dataset->fieldIndex(m_sort.first().first);
        for (int i = 0; i < m_dataset->fieldCount(); ++i)
            if (m_dataset->field(i).sqlName.compare(m_sort.first().first, Qt::CaseInsensitive) == 0 &&
                !m_dataset->field(i).name.contains(QLatin1Char('.')))
                section = i;
        header->setSortIndicator(section, m_sort.first().second);
    }
}

// Without Shift the click leaves one sort column; with Shift it adds to or toggles within the
// list. For example, from [(A, asc)], a click on B gives [(B, asc)], a Shift-click on B gives [(A,
// asc), (B, asc)], and a click on A gives [(A, desc)].
void DataGrid::headerClicked(int section)
{
    if (section < 0 || section >= m_dataset->fieldCount())
        return;
    // A column two joined tables share is sorted by its qualified name.
    const QString field = m_dataset->field(section).sqlName;
    // A field with no SQL name cannot be sorted by, so the click is ignored.
    if (field.isEmpty())
        return;
    QList<SortColumn> sort = m_sort;
    // The modifiers are read when the click is handled, not from the click itself.
    const bool add = QApplication::keyboardModifiers() & Qt::ShiftModifier;
    int existing = -1;
    // The match is exact, including case.
    for (int i = 0; i < sort.size(); ++i)
        if (sort[i].first == field)
            existing = i;
    if (existing >= 0) {
        sort[existing].second =
            sort[existing].second == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        if (!add)
            sort = {sort[existing]};
    } else if (add) {
        sort.append({field, Qt::AscendingOrder});
    } else {
        sort = {{field, Qt::AscendingOrder}};
    }
    setSortColumns(sort);
}

void DataGrid::reopenWithSql()
{
    // Painting stops and the wait cursor shows while the dataset closes and reopens.
    m_view->setUpdatesEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        m_dataset->close();
        m_dataset->open();
    } catch (...) {
        QApplication::restoreOverrideCursor();
        m_view->setUpdatesEnabled(true);
        throw;
    }
    QApplication::restoreOverrideCursor();
    m_view->setUpdatesEnabled(true);
}

// ---------------------------------------------------------------- filters

QString DataGrid::literalFor(const QString& field, const QVariant& value) const
{
    // An unknown field is treated as text and quoted.
    const DataModule& dm = DataModule::instance();
    const int i = m_dataset->fieldIndex(field);
    const ColumnType type = i >= 0 ? m_dataset->field(i).type : ColumnType::Text;
    switch (type) {
    case ColumnType::Bool:
        // True takes the literal that DataModule gives for filters, and false is always written as
        // 0.
        return value.toBool() ? dm.filterTrueLiteral() : QStringLiteral("0");
    case ColumnType::DateTime: {
        const QString delimiter = dm.filterDateDelimiter();
        const QString text = mainConnection().dialect().dateLiteral(value.toDate());
        // The dialect writes the stored form; the delimiters are the connection's.
        return delimiter + text.mid(1, text.size() - 2) + delimiter;
    }
    case ColumnType::Key:
    case ColumnType::Int:
    case ColumnType::Small:
    case ColumnType::Money:
        // Whole and money values alike go through a double with 15 significant digits: 42 gives
        // "42" and 12.5 gives "12.5".
        return QString::number(value.toDouble(), 'g', 15);
    default:
        return SqlDialect::quote(value.toString());
    }
}

QList<DataGrid::FilterValue> DataGrid::distinctValues(const QString& field) const
{
    // Uses a copy of the dataset's statement with its select list replaced by the distinct column,
    // non-null and in order. It runs at once on the dataset's connection.
    const QString column = m_dataset->sqlName(field);
    QStringList lines = m_dataset->sql();
    SQLBuilder::SelectList(lines, QStringLiteral("DISTINCT ") + column);
    SQLBuilder::Where(lines, column + QStringLiteral(" IS NOT NULL"));
    SQLBuilder::OrderBy(lines, column);
    QSqlQuery q = m_dataset->connection().select(lines.join(QLatin1Char('\n')));
    const int index = m_dataset->fieldIndex(field);
    QList<FilterValue> values;
    while (q.next()) {
        QVariant raw = q.value(0);
        QVariant v = raw;
        // Converts each raw value to the type the field holds: a Bool from a nonzero number or the
        // text "true", and a DateTime from a QDate or from the first 10 characters as yyyy-MM-dd.
        // The result then compares equal to the values headerMenu stores in m_filters.
        if (index >= 0) {
            switch (m_dataset->field(index).type) {
            case ColumnType::Bool:
                v = raw.toInt() != 0 || raw.toString() == QLatin1String("true");
                break;
            case ColumnType::DateTime:
                v = raw.metaType().id() == QMetaType::QDate
                        ? raw.toDate()
                        : QDate::fromString(raw.toString().left(10), QStringLiteral("yyyy-MM-dd"));
                break;
            default:
                break;
            }
        }
        // The text is formatted as the grid shows the field, or is the plain value for an unknown
        // field.
        values.append({v, index >= 0 ? DatasetModel::displayText(*m_dataset, index, v) : v.toString()});
    }
    return values;
}

QString DataGrid::filterExpression() const
{
    // Values of one field are joined with OR and fields with AND. For example, Status [1, 2] and
    // Year [3] give "(Status = 1 OR Status = 2) AND Year = 3". No filters give an empty string.
    QStringList parts;
    for (const auto& [field, values] : m_filters) {
        QStringList alternatives;
        for (const QVariant& v : values)
            alternatives << m_dataset->sqlName(field) + QStringLiteral(" = ") + literalFor(field, v);
        parts << (alternatives.size() == 1
                      ? alternatives.first()
                      : QLatin1Char('(') + alternatives.join(QStringLiteral(" OR ")) + QLatin1Char(')'));
    }
    return parts.join(QStringLiteral(" AND "));
}

void DataGrid::setColumnFilter(const QString& field, const QVariantList& values)
{
    // Removes the first entry for the field, matched without case. The new values are appended, so
    // the changed field moves to the end, and an empty list just drops the field's filter.
    for (int i = 0; i < m_filters.size(); ++i) {
        if (m_filters[i].first.compare(field, Qt::CaseInsensitive) == 0) {
            m_filters.removeAt(i);
            break;
        }
    }
    if (!values.isEmpty())
        m_filters.append({field, values});
    m_view->clearSelection();
    // The whole filter is rebuilt from m_filters each time and written into the dataset's SQL
    // before the reopening.
    SQLBuilder::Where(m_dataset->sql(), filterExpression());
    reopenWithSql();
}

void DataGrid::clearFilter()
{
    // Only empties the list. The dataset's statement keeps its WHERE until setColumnFilter next
    // writes filterExpression.
    m_filters.clear();
}

void DataGrid::headerMenu(const QPoint& pos)
{
    // Only visible fields with an SQL name get the value picker.
    const int section = m_view->horizontalHeader()->logicalIndexAt(pos);
    if (section < 0 || section >= m_dataset->fieldCount() || m_dataset->field(section).hidden)
        return;
    const QString field = m_dataset->field(section).sqlName;
    if (field.isEmpty())
        return;
    // A modal popup on the stack that owns its list and buttons. The values are queried each time
    // it opens.
    QDialog popup(this, Qt::Popup);
    auto* layout = new QVBoxLayout(&popup);
    auto* list = new QListWidget(&popup);
    QVariantList current;
    // Values already filtered for this field start checked.
    for (const auto& f : std::as_const(m_filters))
        if (f.first == field)
            current = f.second;
    for (const FilterValue& v : distinctValues(field)) {
        auto* item = new QListWidgetItem(v.text, list);
        item->setData(Qt::UserRole, v.value);
        // The comparison is between QVariants, which works because distinctValues converts values
        // to the field's type.
        item->setCheckState(current.contains(v.value) ? Qt::Checked : Qt::Unchecked);
    }
    layout->addWidget(list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &popup);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, &popup, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &popup, &QDialog::reject);
    layout->addWidget(buttons);
    popup.move(m_view->horizontalHeader()->mapToGlobal(pos));
    // Cancel, or a click outside the popup, leaves the filter as it is.
    if (popup.exec() != QDialog::Accepted)
        return;
    QVariantList chosen;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            chosen << list->item(i)->data(Qt::UserRole);
    // With nothing checked, setColumnFilter removes this field's filter.
    setColumnFilter(field, chosen);
}

// ---------------------------------------------------------------- footer

void DataGrid::addFooter(const QStringList& fields, const QString& format)
{
    // format is a printf-style pattern applied to a double. An empty field list hides the footer.
    m_footerFields = fields;
    m_footerFormat = format;
    m_footer->setVisible(!fields.isEmpty());
    updateFooter();
}

QString DataGrid::summaryStatement(bool beforeOpening) const
{
    // Gives no statement while the dataset is closed, unless it is built ahead of the opening, or
    // when the footer has no fields.
    if ((!beforeOpening && !m_dataset->isOpen()) || m_footerFields.isEmpty())
        return {};
    QStringList sums;
    // Before the opening the fields are not known yet: their names stand for themselves.
    for (const QString& f : std::as_const(m_footerFields))
        sums << QStringLiteral("SUM(%1)").arg(beforeOpening ? f : m_dataset->sqlName(f));
    QStringList lines = m_dataset->sql();
    // For example, fields Amount and Fee give the select list "SUM(Amount), SUM(Fee)". The WHERE
    // is kept, so the totals follow the filters, and the ORDER BY is dropped since the single row
    // needs none.
    SQLBuilder::SelectList(lines, sums.join(QStringLiteral(", ")));
    SQLBuilder::OrderBy(lines, QString());
    return lines.join(QLatin1Char('\n'));
}

void DataGrid::calculateSummary()
{
    ++m_footerRequest; // what a background read brings back is older
    // The values are cleared first, so a closed dataset leaves each label showing "…".
    m_aheadSql.clear();
    m_footerValues.clear();
    const QString sql = summaryStatement();
    if (sql.isEmpty())
        return;
    QSqlQuery q = m_dataset->connection().select(sql);
    // No row at all gives every total as 0, the same as a SUM of no rows, which is null.
    const bool hasRow = q.next();
    for (int i = 0; i < m_footerFields.size(); ++i) {
        const QVariant v = hasRow ? q.value(i) : QVariant();
        // Keys are lowercased so showFooter finds them whatever the case of the field name.
        m_footerValues.insert(m_footerFields[i].toLower(), v.isNull() ? QVariant(0) : v);
    }
}

namespace {

// The first row of `sql` read on a new connection to the database of
// `params`, closed again; nothing when it cannot be read there.
QVariantList readOnOwnConnection(const ConnectParams& params, const QString& sql, int columns)
{
    // The counter is shared by every thread, so each call opens its connection under a name no
    // other call uses at the same time.
    static QAtomicInt serial;
    const QString name = QStringLiteral("grid-footer-%1").arg(serial.fetchAndAddRelaxed(1));
    Connection c(params, name);
    QString error;
    if (!c.open(&error))
        return {};
    QVariantList out;
    try {
        QSqlQuery q = c.select(sql);
        const bool hasRow = q.next();
        for (int i = 0; i < columns; ++i)
            out << (hasRow ? q.value(i) : QVariant());
    } catch (...) {
        out.clear();
    }
    c.close();
    return out;
}

} // namespace

// Another connection sees what this one sees when no transaction of this
// one holds rows not yet committed.
bool DataGrid::startBackgroundSummary(const QString& sql)
{
    Connection& c = m_dataset->connection();
    // Returns false when the connection is closed, holds statements, or is inside a transaction;
    // the caller then reads synchronously.
    if (c.inTransaction() || c.holdsStatements() || !c.isOpen())
        return false;
    // The request number is captured here, so a later calculateSummary or start makes this result
    // stale.
    const quint64 request = ++m_footerRequest;
    if (c.isFileDatabase()) {
        // The file database reads in this program: a second connection starts
        // with an empty page cache and competes with the rows for the
        // processor, taking about twice as long. The list's own connection
        // reads the totals once the first rows are shown.
        QTimer::singleShot(0, this, [this, request] {
            if (request != m_footerRequest || !m_dataset->isOpen())
                return; // opened again meanwhile, or closed
            calculateSummary();
            showFooter();
            Q_EMIT footerChanged();
        });
        return true;
    }
    const ConnectParams params = c.params();
    const int columns = int(m_footerFields.size());
    auto promise = std::make_shared<QPromise<QVariantList>>();
    auto* watcher = new QFutureWatcher<QVariantList>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, request, sql] {
        // Detaching the watcher takes it out of the children that waitForBackgroundSummary waits
        // for.
        watcher->setParent(nullptr);
        watcher->deleteLater();
        if (request != m_footerRequest)
            return; // the list was opened again meanwhile
        m_aheadSql.clear();
        // resultCount guards against reading a result the promise never added.
        QVariantList values = watcher->future().resultCount() > 0 ? watcher->result() : QVariantList();
        // An empty list means the pooled connection could not open or read, so the totals are read
        // on the dataset's connection instead.
        if (values.isEmpty()) { // not readable there: read here
            calculateSummary();
        } else {
            for (int i = 0; i < m_footerFields.size(); ++i)
                m_footerValues.insert(m_footerFields[i].toLower(),
                                      values.value(i).isNull() ? QVariant(0) : values.value(i));
        }
        showFooter();
        Q_EMIT footerChanged();
    });
    // The watcher follows the future and the promise is started before the task is queued, so
    // finished comes only after the task calls finish.
    watcher->setFuture(promise->future());
    promise->start();
    // The task copies the parameters and the statement and touches nothing of the grid, so it can
    // outlive the read that started it.
    QThreadPool::globalInstance()->start([promise, params, sql, columns] {
        promise->addResult(readOnOwnConnection(params, sql, columns));
        promise->finish();
    });
    return true;
}

void DataGrid::waitForBackgroundSummary()
{
    // Waits only for pooled reads still in flight. Finished watchers have already removed
    // themselves.
    for (auto* watcher : findChildren<QFutureWatcher<QVariantList>*>(Qt::FindDirectChildrenOnly))
        watcher->waitForFinished();
}

DataGrid::~DataGrid()
{
    // No read of this grid's totals outlives it (nor holds its database open).
    waitForBackgroundSummary();
}

// Starts the totals before the dataset opens, using raw field names, and only when m_footerAhead
// is set. m_aheadSql records the statement so updateFooter can reuse the read when the opened
// statement matches.
void DataGrid::readFooterAhead()
{
    m_aheadSql.clear();
    // On the file database the reading runs in this program, where reading
    // the totals alongside would slow the first rows down; a server reads
    // them in a process of its own.
    if (!m_footerAhead || m_dataset->isOpen() || m_dataset->connection().isFileDatabase())
        return;
    const QString sql = summaryStatement(true);
    if (!sql.isEmpty() && startBackgroundSummary(sql))
        m_aheadSql = sql;
}

void DataGrid::updateFooter()
{
    if (m_footerFields.isEmpty())
        return;
    const QString sql = summaryStatement();
    // Short lists are totalled synchronously. For example, with a threshold of 1000, 200 records
    // are summed at once and 5000 in the background.
    if (!sql.isEmpty() && m_dataset->recordCount() >= m_backgroundFooterFrom) {
        m_footerValues.clear();
        if (!m_aheadSql.isEmpty() && sql == m_aheadSql) {
            // footerChanged is emitted later by the read already running.
            showFooter(); // read since before the opening; "…" until they arrive
            return;
        }
        // The statement changed since the read ahead, so the old result is not waited for. The new
        // start makes it stale.
        m_aheadSql.clear();
        if (startBackgroundSummary(sql)) {
            showFooter(); // "…" until the totals arrive
            return;
        }
    }
    // footerChanged is emitted here only for the synchronous path; background reads emit it when
    // they finish.
    calculateSummary();
    showFooter();
    Q_EMIT footerChanged();
}

void DataGrid::showFooter()
{
    for (const QString& f : std::as_const(m_footerFields)) {
        // Labels are made on first use, one per lowercased field, and then reused.
        QLabel*& label = m_footerLabels[f.toLower()];
        if (!label) {
            label = new QLabel(m_footer);
            m_footerLayout->addWidget(label);
        }
        const QVariant value = m_footerValues.value(f.toLower());
        const double v = value.toDouble();
        // A missing value shows "…". Without a format a whole total shows no decimals and any
        // other shows two: 1200.0 gives "1200" and 3.456 gives "3.46".
        const QString number = !value.isValid()           ? QStringLiteral("…")
                               : m_footerFormat.isEmpty() ? QString::number(v, 'f', v == qRound64(v) ? 0 : 2)
                                                          : QString::asprintf(qPrintable(m_footerFormat), v);
        // Each label reads the field's display label, then 合计： (total), then the number.
        label->setText(QStringLiteral("%1合计：%2").arg(m_dataset->displayLabel(f), number));
    }
}

// ---------------------------------------------------------------- selection and columns

QList<int> DataGrid::selectedRows() const
{
    // Sorted ascending, because selectedRows lists rows in the order they were selected.
    QList<int> rows;
    for (const QModelIndex& i : m_view->selectionModel()->selectedRows())
        rows << i.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

void DataGrid::setMultiSelect(bool on, bool withCheckBoxes)
{
    m_view->setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    // The check box header is installed once, on the first call that asks for it. Turning
    // multi-select off later keeps it but allows a single row again.
    if (on && withCheckBoxes && !dynamic_cast<CheckBoxRowHeader*>(m_view->verticalHeader())) {
        m_view->setVerticalHeader(new CheckBoxRowHeader(m_view));
        // Repaints the boxes whenever the selection changes from the table itself, not only from
        // header clicks.
        connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged,
                m_view->verticalHeader()->viewport(), qOverload<>(&QWidget::update));
    }
}

void DataGrid::setColumnVisible(const QString& field, bool visible)
{
    // Fields the dataset marks hidden, and unknown names, are left as they are.
    const int i = m_dataset->fieldIndex(field);
    if (i >= 0 && !m_dataset->field(i).hidden)
        m_view->setColumnHidden(i, !visible);
}

void DataGrid::showColumnChooser()
{
    // Lists the visible fields by label and hides or shows a column as soon as its entry is
    // toggled. The menu opens below the left end of the header.
    QMenu menu(this);
    for (int i = 0; i < m_dataset->fieldCount(); ++i) {
        const DatasetField& f = m_dataset->field(i);
        if (f.hidden)
            continue;
        QAction* a = menu.addAction(f.label);
        a->setCheckable(true);
        a->setChecked(!m_view->isColumnHidden(i));
        connect(a, &QAction::toggled, this, [this, i](bool on) { m_view->setColumnHidden(i, !on); });
    }
    menu.exec(m_view->horizontalHeader()->mapToGlobal(QPoint(0, m_view->horizontalHeader()->height())));
}

} // namespace dedizo
