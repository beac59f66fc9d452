#pragma once

#include "circulation/loans/LoanHistory.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTableView;

namespace dedizo {

// "借阅历史": a reader's whole loan history (returned and open, dates, days
// kept, lateness) with its totals, exported to .xlsx. Opened by F12 from the
// desk and from the reader editor.
class LoanHistoryDialog : public QDialog
{
    Q_OBJECT
public:
    LoanHistoryDialog(int readerId, const QDate& today, QWidget* parent = nullptr);

    LoanHistoryModel* model() const { return m_model; }
    // Asks for a file (Prompts) and writes the history to it.
    bool exportXlsx();

    QTableView* GridHistory = nullptr;
    QLabel* LblTotals = nullptr;
    QPushButton* BtnExport = nullptr;
    QPushButton* BtnClose = nullptr;

private:
    LoanHistoryModel* m_model = nullptr;
};

// Opens the history of `readerId` over `parent` (nothing without a reader).
void showLoanHistory(int readerId, QWidget* parent);

} // namespace dedizo
