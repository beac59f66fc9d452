/*
 * Registers function key 14 with the function windows; the factory ignores its text argument and
 * builds a StockTakeForm given only its parent.
 */
#include "circulation/stocktake/ui/StockTakeWindows.h"

#include "circulation/stocktake/ui/StockTakeForm.h"
#include "core/ui/FunctionWindows.h"

namespace dedizo {

void registerStockTakeWindows()
{
    FunctionWindows::add({14, QStringLiteral("TStockTakeForm"), QStringLiteral("书刊盘点"),
                          [](QWidget* parent, const QString&) { return new StockTakeForm(parent); }});
}

} // namespace dedizo
