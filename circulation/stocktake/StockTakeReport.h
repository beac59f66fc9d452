#pragma once

#include "circulation/stocktake/StockTake.h"

#include <QList>

namespace dedizo {

class Connection;

struct StockTakeLine
{
    QString barcode;
    QString title;
    QString callNumber;
    QString room;
    QString position;
    QString note;
};

struct StockTakeCategory
{
    QString name;
    QList<StockTakeLine> lines;
};

// Counts of one room, shelf or class.
struct StockTakeTotal
{
    QString group;
    int expected = 0;
    int seen = 0;
    int missing = 0;
    int onLoan = 0;
};

// What a session found: the copies of each category and the totals per
// room, shelf and class. Missing: expected, not seen, not on loan (and not
// returned since the start: such a copy is listed with the loans, as it may
// stand on a shelf counted before its return).
struct StockTakeReport
{
    StockTakeInfo session;
    QList<StockTakeCategory> categories; // in kCategoryNames order, empty ones too
    QList<StockTakeTotal> byRoom;
    QList<StockTakeTotal> byShelf;
    QList<StockTakeTotal> byClass;
    StockTakeTotal all;
    int scanned = 0; // barcodes scanned (first scans)

    const StockTakeCategory& category(const QString& name) const;
    static const QStringList& categoryNames();
};

// Reads the report of session `id` (throws StockTakeError for no such session).
StockTakeReport readStockTakeReport(Connection& connection, int id);

// The report as text (one line per copy, tab-separated), CSV or JSON.
QString stockTakeReportText(const StockTakeReport& report);
QString stockTakeReportCsv(const StockTakeReport& report);
QString stockTakeReportJson(const StockTakeReport& report);

// The column captions of a copy line and of a total.
QStringList stockTakeLineCaptions();
QStringList stockTakeTotalCaptions();
// "第 3 号盘点“一室年度盘点”（进行中）".
QString stockTakeTitle(const StockTakeInfo& info);

} // namespace dedizo
