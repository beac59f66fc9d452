/*
 * Flattens a StockTakeReport into rows of seven strings for a flat table: copy lines category by
 * category, then one row per room, shelf and class total with its counts in a single text cell,
 * then the overall sum. setReport rebuilds all rows inside a model reset; every other method only
 * reads them.
 */
#include "circulation/stocktake/StockTakeReportModel.h"

namespace dedizo {

namespace {

QString totalText(const StockTakeTotal& t)
{
    return QStringLiteral("应盘 %1  已盘 %2  缺失 %3  借出 %4")
        .arg(t.expected)
        .arg(t.seen)
        .arg(t.missing)
        .arg(t.onLoan);
}

} // namespace

void StockTakeReportModel::setReport(const StockTakeReport& report)
{
    beginResetModel();
    m_report = report;
    m_rows.clear();
    for (const StockTakeCategory& c : report.categories)
        for (const StockTakeLine& l : c.lines)
            m_rows << QStringList{c.name, l.barcode, l.title, l.callNumber, l.room, l.position, l.note};
    // Totals fill the first three columns (block name, group, counts as text) and leave four empty
    // cells, so every row has the same seven cells.
    const struct
    {
        QString name;
        const QList<StockTakeTotal>* rows;
    } blocks[] = {{QStringLiteral("按书室合计"), &m_report.byRoom},
                  {QStringLiteral("按书架合计"), &m_report.byShelf},
                  {QStringLiteral("按分类合计"), &m_report.byClass}};
    for (const auto& b : blocks)
        for (const StockTakeTotal& t : *b.rows)
            m_rows << QStringList{b.name, t.group, totalText(t), {}, {}, {}, {}};
    m_rows << QStringList{QStringLiteral("合计"), QString(), totalText(m_report.all), {}, {}, {}, {}};
    endResetModel();
}

QString StockTakeReportModel::categoryOf(int row) const
{
    // value() gives an empty string for an out-of-range row or column instead of asserting.
    return m_rows.value(row).value(0);
}

int StockTakeReportModel::firstRowOf(const QString& category) const
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].first() == category)
            return i;
    return -1;
}

int StockTakeReportModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int StockTakeReportModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 1 + int(stockTakeLineCaptions().size());
}

QVariant StockTakeReportModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    return m_rows.value(index.row()).value(index.column());
}

QVariant StockTakeReportModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    return (QStringList{QStringLiteral("类别")} + stockTakeLineCaptions()).value(section);
}

} // namespace dedizo
