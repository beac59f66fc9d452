/*
 * Keeps the import grid's rows as trimmed text lists, each with a state, messages, an import flag
 * and cell faults, and serves them to a Qt view behind three fixed columns. resetColumns must come
 * first: it sets the data column count, the single empty starting row and the width list that
 * measure writes into. Loading then runs inside one model reset, opened by beginLoading and closed
 * by endLoading, with appendSourceRows called once for each piece of the source. Edits, ticks and
 * state changes signal only the cells they touch, and setColumnField signals only its own header
 * section.
 */
#include "import/ui/ImportGridModel.h"

#include <QColor>
#include <QFont>

namespace dedizo {

namespace {

// Cap on a measured width: once a column reaches it, measure no longer calls the measuring
// function for that column.
constexpr int kMaxColumnWidth = 200;

// An empty list also counts as blank, so a row with no values at all is empty.
bool blank(const QStringList& values)
{
    for (const QString& v : values)
        if (!v.isEmpty())
            return false;
    return true;
}

// The faults of a row, in column order, one a line.
QString faultMessages(const QHash<int, QString>& faults)
{
    // The hash has no order, so the columns are sorted to list the messages left to right; faults
    // at columns 4 and 1 give the message of 1, then the one of 4.
    QList<int> columns = faults.keys();
    std::sort(columns.begin(), columns.end());
    QStringList messages;
    for (int c : std::as_const(columns))
        messages << faults.value(c);
    return messages.join(QLatin1Char('\n'));
}

} // namespace

ImportGridModel::ImportGridModel(QObject* parent) : QAbstractTableModel(parent)
{
}

void ImportGridModel::resetColumns(const QStringList& sourceNames, bool showSourceNames)
{
    beginResetModel();
    m_sourceNames = sourceNames;
    m_showSourceNames = showSourceNames;
    // Every column starts unassigned, and its header shows <不导入> until setColumnField is called.
    m_fields = QStringList(sourceNames.size(), QString());
    m_labels = m_fields;
    // Widths start at 0, so measure can only raise them.
    m_widths = QList<int>(sourceNames.size(), 0);
    if (showSourceNames)
        for (int c = 0; c < sourceNames.size(); ++c)
            measure(c, sourceNames[c]);
    m_rows.clear();
    // The grid always starts with one row; appendSourceRows fills this row before it adds others.
    m_rows.append(Row{{}, {}, ImportRecordState::Normal, true, {}});
    endResetModel();
}

void ImportGridModel::beginLoading()
{
    beginResetModel();
}

void ImportGridModel::appendSourceRows(QList<QStringList>& rows, qsizetype from, qsizetype to,
                                       const QHash<int, QHash<int, QString>>& faults)
{
    const int columns = dataColumnCount();
    for (qsizetype i = from; i < to; ++i) {
        // A new row is added unless the last row is blank and has no faults, so the starting row
        // or an all-blank source row is overwritten by the next one: source rows A, blank, B
        // become grid rows A and B.
        if (m_rows.isEmpty() || !rowIsEmpty(int(m_rows.size()) - 1) || !m_rows.last().faults.isEmpty())
            m_rows.append(Row{{}, {}, ImportRecordState::Normal, true, {}});
        // Faults are keyed by the index in `rows`, not by the grid row.
        if (const auto fault = faults.constFind(int(i)); fault != faults.cend()) {
            Row& row = m_rows.last();
            row.faults = *fault;
            row.state = ImportRecordState::Error;
            row.messages = faultMessages(row.faults);
        }
        // The values are moved out, so the caller's list keeps only empty entries for the rows
        // read.
        QStringList values = std::move(rows[i]);
        // Kept as read (shorter than the columns at will): cellText pads when asked.
        if (values.size() > columns)
            values.resize(columns);
        for (int c = 0; c < int(values.size()); ++c) {
            QString& v = values[c];
            if (!v.isEmpty()) {
                v = std::move(v).trimmed();
                measure(c, v);
            }
        }
        m_rows.last().values = std::move(values);
    }
}

void ImportGridModel::endLoading(bool untickHeader)
{
    // This is tested after blank rows were folded away, so it looks at the first surviving row.
    if (untickHeader && !m_rows.isEmpty() && !rowIsEmpty(0))
        m_rows.first().import = false;
    // The last row can be blank only when the last source row was blank or nothing was read; a
    // lone row stays, so the grid never ends up with no rows.
    if (m_rows.size() > 1 && rowIsEmpty(int(m_rows.size()) - 1))
        m_rows.removeLast();
    endResetModel();
}

void ImportGridModel::loadRows(QList<QStringList>&& rows, bool untickHeader)
{
    beginLoading();
    appendSourceRows(rows, 0, rows.size());
    rows.clear();
    endLoading(untickHeader);
}

void ImportGridModel::clear()
{
    beginResetModel();
    m_rows.clear();
    m_sourceNames.clear();
    m_fields.clear();
    m_labels.clear();
    m_widths.clear();
    m_showSourceNames = false;
    endResetModel();
}

QString ImportGridModel::cellText(int r, int dataColumn) const
{
    if (r < 0 || r >= m_rows.size())
        return {};
    // value() gives an empty string past the row's end, so a short row reads as empty there.
    return m_rows[r].values.value(dataColumn);
}

void ImportGridModel::setCellText(int r, int dataColumn, const QString& text)
{
    // Columns outside the data columns are refused; a short row is grown just far enough to reach
    // the column.
    if (r < 0 || r >= m_rows.size() || dataColumn < 0 || dataColumn >= dataColumnCount())
        return;
    Row& row = m_rows[r];
    if (row.values.size() <= dataColumn)
        row.values.resize(dataColumn + 1);
    row.values[dataColumn] = text;
    // Editing a faulted cell clears that fault, and the row goes back to Normal only when no fault
    // is left; an Error set by setState is not touched here.
    if (row.faults.remove(dataColumn)) {
        // The value typed in is read: the row shows what is still missing.
        row.messages = faultMessages(row.faults);
        if (row.faults.isEmpty())
            row.state = ImportRecordState::Normal;
    }
    emitRowChanged(r);
}

bool ImportGridModel::rowIsEmpty(int r) const
{
    return r < 0 || r >= m_rows.size() || blank(m_rows[r].values);
}

void ImportGridModel::appendEmptyRow()
{
    insertEmptyRow(int(m_rows.size()));
}

void ImportGridModel::insertEmptyRow(int at)
{
    // An out-of-range position inserts at the nearer end.
    at = qBound(0, at, int(m_rows.size()));
    beginInsertRows({}, at, at);
    m_rows.insert(at, Row{{}, {}, ImportRecordState::Normal, true, {}});
    endInsertRows();
}

void ImportGridModel::removeDataRow(int r)
{
    if (r < 0 || r >= m_rows.size())
        return;
    // The only row is reset in place instead of removed, keeping at least one row.
    if (m_rows.size() == 1) {
        m_rows[0] = Row{{}, {}, ImportRecordState::Normal, true, {}};
        emitRowChanged(0);
        return;
    }
    beginRemoveRows({}, r, r);
    m_rows.removeAt(r);
    endRemoveRows();
}

void ImportGridModel::toggleImport(int r)
{
    if (r >= 0 && r < m_rows.size())
        setImport(r, !m_rows[r].import);
}

void ImportGridModel::setImport(int r, bool import)
{
    if (r < 0 || r >= m_rows.size())
        return;
    m_rows[r].import = import;
    const QModelIndex at = index(r, ColImport);
    Q_EMIT dataChanged(at, at);
}

void ImportGridModel::setState(int r, ImportRecordState state, const QString& messages)
{
    if (r < 0 || r >= m_rows.size())
        return;
    m_rows[r].state = state;
    m_rows[r].messages = messages;
    const QModelIndex at = index(r, ColState);
    Q_EMIT dataChanged(at, at);
}

QString ImportGridModel::stateLine(int r) const
{
    if (r < 0 || r >= m_rows.size() || m_rows[r].state == ImportRecordState::Normal)
        return {};
    const Row& row = m_rows[r];
    if (row.messages.isEmpty())
        return ImportRecordStateText(row.state);
    QString line = row.messages;
    // Newlines become spaces so the state cell stays on one line.
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line;
}

void ImportGridModel::setColumnField(int dataColumn, const QString& field, const QString& label)
{
    if (dataColumn < 0 || dataColumn >= dataColumnCount())
        return;
    m_fields[dataColumn] = field;
    // The label is dropped with the field, so the header falls back to <不导入>.
    m_labels[dataColumn] = field.isEmpty() ? QString() : label;
    Q_EMIT headerDataChanged(Qt::Horizontal, FixedColumns + dataColumn, FixedColumns + dataColumn);
}

int ImportGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ImportGridModel::columnCount(const QModelIndex& parent) const
{
    // Before resetColumns or after clear there are no columns at all, not even the fixed ones.
    if (parent.isValid() || m_sourceNames.isEmpty())
        return 0;
    return FixedColumns + dataColumnCount();
}

QVariant ImportGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row& row = m_rows[index.row()];
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        if (column == ColNumber)
            return {}; // drawn by the view: the number moves with the row
        if (column == ColState) {
            if (row.state == ImportRecordState::Normal)
                return {};
            if (row.messages.isEmpty())
                return ImportRecordStateText(row.state);
            // The cell shows every message on its one line; the tip one a line.
            if (role == Qt::DisplayRole)
                return stateLine(index.row());
            return row.messages;
        }
        if (column == ColImport)
            return row.import ? QStringLiteral("是") : QStringLiteral("否");
        // View column 5 reads value 2; a column past the row's end reads as empty.
        return row.values.value(column - FixedColumns);
    case Qt::CheckStateRole:
        if (column == ColImport)
            return row.import ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::ForegroundRole:
        if (column == ColState) {
            switch (row.state) {
            case ImportRecordState::Success:
                return QColor(Qt::darkGreen);
            case ImportRecordState::Duplicate:
                return QColor(Qt::blue);
            case ImportRecordState::Error:
                return QColor(Qt::red);
            case ImportRecordState::Normal:
                break;
            }
        }
        return {};
    case Qt::TextAlignmentRole:
        if (column == ColState && !row.messages.isEmpty())
            return int(Qt::AlignLeft | Qt::AlignVCenter); // read from its start
        if (column < FixedColumns)
            return int(Qt::AlignCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant ImportGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    const int dataColumn = section - FixedColumns;
    if (role == Qt::DisplayRole) {
        switch (section) {
        case ColNumber:
            return QStringLiteral("序号");
        case ColState:
            return QStringLiteral("状态");
        case ColImport:
            return QStringLiteral("是否导入");
        default:
            break;
        }
        // An unassigned column shows <不导入>, an assigned one its label.
        const QString field = m_fields.value(dataColumn).isEmpty() ? notImportedText() : m_labels[dataColumn];
        if (m_showSourceNames)
            return QString(field + QLatin1Char('\n') + m_sourceNames.value(dataColumn));
        return field;
    }
    // dataColumn >= 0 keeps the fixed headers in normal weight.
    if (role == Qt::FontRole && dataColumn >= 0 && !m_fields.value(dataColumn).isEmpty()) {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    return {};
}

Qt::ItemFlags ImportGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // No editable or checkable flag is given, so edits and ticks only go through the model's own
    // setters.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void ImportGridModel::measure(int dataColumn, const QString& text)
{
    if (!m_measure)
        return;
    // A reference, so the new width is written straight back into m_widths.
    int& width = m_widths[dataColumn];
    if (width >= kMaxColumnWidth)
        return;
    // Adds 5 of padding and caps at the limit: a text measuring 120 gives 125, one measuring 198
    // gives 200. Widths never shrink.
    width = qMin(kMaxColumnWidth, qMax(width, m_measure(text) + 5));
}

void ImportGridModel::emitRowChanged(int r)
{
    // Covers the whole row, from the number column to the last data column.
    Q_EMIT dataChanged(index(r, 0), index(r, columnCount() - 1));
}

} // namespace dedizo
