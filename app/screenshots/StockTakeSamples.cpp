#include "app/screenshots/SampleWindows.h"
#include "app/screenshots/ScreenshotSamples.h"
#include "circulation/loans/ui/DeskSound.h"
#include "circulation/stocktake/ShelfLabel.h"
#include "circulation/stocktake/StockTakeSessions.h"
#include "circulation/stocktake/ui/StockTakeForm.h"
#include "circulation/stocktake/ui/StockTakeReportForm.h"
#include "core/DataModule.h"

#include <QSqlQuery>

namespace dedizo {

namespace {

// A session over the room of the largest shelf of the sample data, that
// shelf scanned but for its last copy, with a mistyped barcode and a second
// scan in between: the window mid-session.
void fillMidSession(QWidget* window)
{
    auto* form = qobject_cast<StockTakeForm*>(window);
    if (!form)
        return;
    Connection& c = mainConnection();
    QSqlQuery q =
        c.select(QStringLiteral("SELECT BookRoom, BookPos, COUNT(*) FROM Copies_tab WHERE BookRoom IS NOT "
                                "NULL GROUP BY BookRoom, BookPos ORDER BY COUNT(*) DESC"));
    if (!q.next())
        return;
    const Shelf shelf{q.value(0).toString(), q.value(1).toString()};
    q.finish();
    StockTakeScope scope;
    scope.rooms = {shelf.room};
    const int id = StockTakeSessions(c).start(QStringLiteral("%1学期末盘点").arg(shelf.room), scope);
    form->selectSession(id);
    const auto silent = DeskSound::setTonePlayer({});
    form->scanText(ShelfLabel::text(shelf, ShelfLabel::prefix()));
    QStringList here;
    QSqlQuery copies =
        c.select(QStringLiteral("SELECT BookBarCode FROM Copies_tab WHERE BookRoom = ? AND "
                                "COALESCE(BookPos, '') = ? ORDER BY BookCode, CopyID"),
                 QVariantList{shelf.room, shelf.position.isEmpty() ? QStringLiteral("") : shelf.position});
    while (copies.next() && here.size() < 12)
        here << copies.value(0).toString();
    copies.finish();
    // All but the last copy of the shelf, with a mistyped barcode and a second scan in between.
    for (int i = 0; i + 1 < here.size(); ++i) {
        form->scanText(here[i]);
        if (i == 1)
            form->scanText(here[i] + QStringLiteral("X"));
        if (i == 2)
            form->scanText(here[0]);
    }
    DeskSound::setTonePlayer(silent);
}

} // namespace

void registerStockTakeSamples()
{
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
