#pragma once

#include "core/ui/FatherForm.h"

class QChartView;
class QComboBox;
class QDateEdit;
class QPushButton;
class QProgressBar;
class QSpinBox;
class QTableWidget;

namespace dedizo {

class DateRangeChooser;

// "借阅记录统计" (function key 42): loan rankings by title or reader for a
// period, a bar chart of the ranking and the summary figures. The bars lie
// across, so the names beside them can be read.
class LoanStatForm : public FatherForm
{
    Q_OBJECT
public:
    explicit LoanStatForm(QWidget* parent = nullptr);

    void rangeChanged();
    void search();
    void setStatPanelVisible(bool visible);

    QAction* ShowStatGrid = nullptr;      // Ctrl+Shift+F7
    QAction* LoanListGenerator = nullptr; // Ctrl+Shift+F8
    QComboBox* CboRange = nullptr;
    QDateEdit* EditFrom = nullptr;
    QDateEdit* EditTo = nullptr;
    QComboBox* CboCategory = nullptr;
    QComboBox* CboBookRoom = nullptr;
    QPushButton* BtnSearch = nullptr;
    QChartView* ChartView = nullptr;
    QTableWidget* StatGrid = nullptr;

    // The chart's bar labels, first in the ranking first ("1. 书名", long
    // names shortened), and the tooltip of bar `index` with the whole name.
    QStringList chartLabels() const;
    QString chartToolTip(int index) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void done(int result) override;

private:
    void fillChart();
    void fillSummary();
    DateRangeChooser* m_range = nullptr;
    QStringList m_chartNames; // whole names, first in the ranking first
    QList<int> m_chartCounts;
};

// "借阅记录生成器": made-up returned loans for chosen working days, and their removal.
class LoanListGeneratorForm : public QDialog
{
    Q_OBJECT
public:
    explicit LoanListGeneratorForm(QWidget* parent = nullptr);

    void generate();
    void removeGenerated();

    QDateEdit* EditFrom = nullptr;
    QDateEdit* EditTo = nullptr;
    QSpinBox* EditReadersMin = nullptr;
    QSpinBox* EditReadersMax = nullptr;
    QSpinBox* EditCopiesMin = nullptr;
    QSpinBox* EditCopiesMax = nullptr;
    QProgressBar* Progress = nullptr;
    QPushButton* BtnGenerate = nullptr;
    QPushButton* BtnDelete = nullptr;
};

} // namespace dedizo
