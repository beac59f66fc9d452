#pragma once

#include "circulation/stocktake/ShelfLabel.h"
#include "circulation/stocktake/StockTakeScope.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <stdexcept>

namespace dedizo {

// A refusal of the stock-taking (no such session, the session is closed, a
// session without a name): the text is for the user.
class StockTakeError : public std::runtime_error
{
public:
    explicit StockTakeError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    QString message() const { return m_message; }

private:
    QString m_message;
};

// One stock-taking session as StockTake_tab holds it.
struct StockTakeInfo
{
    int id = 0;
    QString name;
    QString state; // openState() or closedState()
    StockTakeScope scope;
    int expected = 0;
    QDateTime started;
    QDateTime closed;
    bool markedLost = false;
    QString operatorCode;

    bool isOpen() const { return state == openState(); }
    static QString openState() { return QStringLiteral("进行中"); }
    static QString closedState() { return QStringLiteral("已结束"); }
};

// The answer to one scan.
enum class ScanVerdict
{
    OnShelf,    // 在架: expected here
    WrongPlace, // 位置错误: belongs to another room or shelf
    OnLoan,     // 已借出: marked on loan, yet on the shelf
    LostFound,  // 已遗失/已注销: found
    Duplicate,  // 重复扫描: seen before in this session
    OutOfScope, // 不在本次盘点范围
    Unknown,    // 未知条码
    ShelfSet,   // a shelf label: the current shelf
    Ignored,    // an empty line or a stray Enter
};

// The Chinese label of a verdict, as the window, the reports and the command line show it.
QString verdictLabel(ScanVerdict verdict);
// The verdict of a stored label (StockTakeScan_tab.ScanResult).
ScanVerdict verdictOfLabel(const QString& label);

struct ScanAnswer
{
    ScanVerdict verdict = ScanVerdict::Ignored;
    QString scanned; // the text as scanned (trimmed)
    int copyId = 0;
    QString barcode; // as stored for a known copy
    QString title;
    QString callNumber;
    QString room; // where the copy belongs
    QString position;
    QString state;         // the copy's state when scanned
    Shelf shelf;           // the current shelf after this scan
    QString firstResult;   // Duplicate: what the first scan said
    bool expected = false; // the copy is one the session expects

    // One line: "在架  B0001《红楼梦》I247.5/1", "位置错误  B0002《…》应在 第二书室/B01".
    QString line() const;
    // Where the copy belongs: "第二书室/B01".
    QString home() const;
};

// The clock of the stock-taking (the database's; tests pin it).
using StockTakeClock = std::function<QDateTime()>;

} // namespace dedizo
