#pragma once

#include <QAbstractTableModel>
#include <QDate>
#include <QList>
#include <QString>

namespace dedizo {

class Connection;

// One loan of a reader's history, returned or open.
struct LoanHistoryEntry
{
    int loanId = 0;
    QString title;
    QString barcode;
    QDate loanDate;
    QDate due;      // after the last renewal
    QDate returned; // invalid while open
    int renewals = 0;
    bool open = false;
    int daysKept = 0;  // from the loan to the return, or to today while open
    bool late = false; // returned after the due date, or open past it
};

struct LoanHistoryTotals
{
    int loans = 0;
    int open = 0;
    int late = 0;
};

// A reader's whole loan history, newest loan first, with its totals. Days
// kept and lateness are counted against `today` for the loans still open.
struct LoanHistory
{
    int readerId = 0;
    QString readerName;
    QString cardId;
    QDate today;
    QList<LoanHistoryEntry> entries;
    LoanHistoryTotals totals;

    // "共借阅 5 次，在借 2 册，逾期 1 次"
    QString totalsText() const;
};

// Reads the history of one reader: one select over the reader's loans (the
// (ReaderID, LoanDate) index), never the whole loan table.
LoanHistory readLoanHistory(Connection& connection, int readerId, const QDate& today);

// The history as a table for the windows, the .xlsx export and the command
// line: 借出日期, 书刊名称, 书刊条码, 应还日期, 归还日期, 续借次数, 借阅天数,
// 状态 (在借/已还), 是否逾期.
class LoanHistoryModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit LoanHistoryModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    void setHistory(const LoanHistory& history);
    const LoanHistory& history() const { return m_history; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The cell as text ("yyyy-MM-dd" dates, empty for none).
    QString cellText(int row, int column) const;

private:
    LoanHistory m_history;
};

// The history as lines for the command line: tab-separated text with the
// totals at the end, or CSV (RFC 4180, a header row).
QString loanHistoryText(const LoanHistory& history);
QString loanHistoryCsv(const LoanHistory& history);

// Writes the table to an .xlsx workbook; false with the message in `error`.
bool exportLoanHistoryXlsx(const LoanHistory& history, const QString& path, QString* error);

} // namespace dedizo
