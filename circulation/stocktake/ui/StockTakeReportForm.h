#pragma once

#include <QDialog>

class QAction;
class QComboBox;
class QLabel;
class QSortFilterProxyModel;
class QTableView;
class QToolBar;

namespace dedizo {

class Connection;
class StockTakeReportModel;
struct StockTakeReport;

// "盘点报告": what a session found, every category with its copies and the
// totals per room, shelf and class; one category at a time or all. Exported
// to .xlsx (GridExport) and PDF through the file choosers of Prompts.
class StockTakeReportForm : public QDialog
{
    Q_OBJECT
public:
    StockTakeReportForm(Connection& connection, int sessionId, QWidget* parent = nullptr);
    ~StockTakeReportForm() override;

    const StockTakeReport& report() const;
    // The rows shown (the category chosen, or all).
    int shownRows() const;
    bool exportXlsx(const QString& path, QString* error) const;
    bool exportPdf(const QString& path, QString* error) const;

    QToolBar* ToolBar = nullptr;
    QAction* ActionXlsx = nullptr;
    QAction* ActionPdf = nullptr;
    QAction* ActionExit = nullptr;
    QLabel* LblTitle = nullptr;
    QLabel* LblCounts = nullptr;
    QComboBox* CboCategory = nullptr;
    QTableView* Grid = nullptr;

private:
    void chooseAndExport(bool pdf);

    StockTakeReportModel* m_model = nullptr;
    QSortFilterProxyModel* m_shown = nullptr;
};

// Writes the report as a PDF (A4, the categories and totals as tables).
bool writeStockTakePdf(const StockTakeReport& report, const QString& path, QString* error);

} // namespace dedizo
