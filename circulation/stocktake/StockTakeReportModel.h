#pragma once

#include "circulation/stocktake/StockTakeReport.h"

#include <QAbstractTableModel>

namespace dedizo {

// The report as one table: every copy of every category (category, barcode,
// title, call number, room, shelf, note), then the totals per room, shelf
// and class, and the sum. The report window shows it and the export writes
// it (.xlsx through GridExport, PDF).
class StockTakeReportModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit StockTakeReportModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    void setReport(const StockTakeReport& report);
    const StockTakeReport& report() const { return m_report; }
    // The category of a row ("缺失", …, "按书室合计").
    QString categoryOf(int row) const;
    // The first row of a category, -1 when it has no rows.
    int firstRowOf(const QString& category) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    StockTakeReport m_report;
    QList<QStringList> m_rows;
};

} // namespace dedizo
