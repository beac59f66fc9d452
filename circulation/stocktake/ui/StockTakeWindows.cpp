#include "circulation/stocktake/ui/StockTakeWindows.h"

#include "circulation/stocktake/ShelfLabel.h"
#include "circulation/stocktake/StockTakeSessions.h"
#include "circulation/stocktake/ui/StockTakeForm.h"
#include "circulation/stocktake/ui/StockTakeReportForm.h"
#include "core/DataModule.h"
#include "core/ui/FunctionWindows.h"
#include "core/ui/ScreenshotSamples.h"

#include <QSqlQuery>

namespace dedizo {

namespace {

// A session over the room holding most copies of the sample data, half of
// one shelf scanned with a copy of another shelf and a mistyped barcode in
// between: the window mid-session.
void fillMidSession(QWidget* window)
{
    auto* form = qobject_cast<StockTakeForm*>(window);
    if (!form)
        return;
    Connection& c = mainConnection();
    QSqlQuery q = c.select(QStringLiteral("SELECT BookRoom, BookPos, COUNT(*) FROM Copies_tab WHERE BookRoom "
                                          "IS NOT NULL AND BookPos IS NOT NULL "
                                          "GROUP BY BookRoom, BookPos ORDER BY COUNT(*) DESC"));
    if (!q.next())
        return;
    const Shelf shelf{q.value(0).toString(), q.value(1).toString()};
    q.finish();
    StockTakeScope scope;
    scope.rooms = {shelf.room};
    const int id = StockTakeSessions(c).start(QStringLiteral("%1 学期末盘点").arg(shelf.room), scope);
    form->selectSession(id);
    const auto silent = DeskSound::setTonePlayer({});
    form->scanText(ShelfLabel::text(shelf, ShelfLabel::prefix()));
    QStringList here, elsewhere;
    QSqlQuery copies =
        c.select(QStringLiteral("SELECT BookBarCode, BookPos FROM Copies_tab WHERE BookRoom = ? "
                                "ORDER BY BookCode, CopyID"),
                 QVariantList{shelf.room});
    while (copies.next() && here.size() < 12)
        (copies.value(1).toString() == shelf.position ? here : elsewhere) << copies.value(0).toString();
    copies.finish();
    for (int i = 0; i < here.size(); ++i) {
        form->scanText(here[i]);
        if (i == 3 && !elsewhere.isEmpty())
            form->scanText(elsewhere.first());
        if (i == 6)
            form->scanText(here[i] + QStringLiteral("X"));
        if (i == 8)
            form->scanText(here[2]);
    }
    DeskSound::setTonePlayer(silent);
}

} // namespace

void registerStockTakeWindows()
{
    FunctionWindows::add({14, QStringLiteral("TStockTakeForm"), QStringLiteral("书刊盘点"),
                          [](QWidget* parent, const QString&) { return new StockTakeForm(parent); }});
    addScreenshotSample(QStringLiteral("TStockTakeForm"), fillMidSession);
    addScreenshotWindow(QStringLiteral("TStockTakeReportForm"), [](QWidget* parent) -> QWidget* {
        const QList<StockTakeInfo> sessions = StockTakeSessions(mainConnection()).list();
        const int id = sessions.isEmpty()
                           ? StockTakeSessions(mainConnection()).start(QStringLiteral("全馆盘点"), {})
                           : sessions.first().id;
        return new StockTakeReportForm(mainConnection(), id, parent);
    });
}

} // namespace dedizo
