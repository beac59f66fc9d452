/*
 * Lays a data grid's columns out in the fixed order of loanColumnOrder and keeps that order each
 * time the grid's dataset opens. arrange walks the name list, finds each field in the dataset and
 * moves its header section to the next free visual slot. Columns not in the list end up after the
 * listed ones, in the relative order they already had. keepLoanColumnOrder is the only way in: it
 * hooks the dataset's opened signal and also arranges at once when the dataset is already open.
 */
#include "circulation/loans/ui/LoanColumns.h"

#include "core/Dataset.h"
#include "core/ui/DataGrid.h"

#include <QHeaderView>
#include <QTableView>

namespace dedizo {

namespace {

// Only visual positions change; logical indexes, and so the model's column numbers, stay as they
// are.
void arrange(DataGrid* grid)
{
    Dataset* loans = grid->dataset();
    QHeaderView* header = grid->view()->horizontalHeader();
    // Next visual slot to fill; it advances only for names that were actually placed.
    int place = 0;
    for (const QString& name : loanColumnOrder()) {
        const int logical = loans->fieldIndex(name);
        // A name the dataset lacks (negative index) or a field past the header's section count is
        // skipped and takes no slot, so the listed columns stay packed at the left.
        if (logical < 0 || logical >= header->count())
            continue;
        // The header may already have been reordered, so the section's current visual position is
        // looked up rather than assumed.
        const int from = header->visualIndex(logical);
        // Example: with place 2 and BookName at visual 5, moveSection(5, 2) puts it at 2 and
        // shifts the sections that were at 2..4 one step right.
        if (from != place)
            header->moveSection(from, place);
        ++place;
    }
}

} // namespace

const QStringList& loanColumnOrder()
{
    // Built once on first call and shared by every caller; the list's order is the visual order
    // arrange applies.
    static const QStringList order{QStringLiteral("LoanDate"),
                                   QStringLiteral("LoanTime"),
                                   QStringLiteral("ShouldReturnDate"),
                                   QStringLiteral("ExceedDays"),
                                   QStringLiteral("ISBNISSN"),
                                   QStringLiteral("BookName"),
                                   QStringLiteral("BookInputCode"),
                                   QStringLiteral("BookType"),
                                   QStringLiteral("CateCode"),
                                   QStringLiteral("CateName"),
                                   QStringLiteral("BookBarCode"),
                                   QStringLiteral("BookCode"),
                                   QStringLiteral("BookPrice"),
                                   QStringLiteral("Price"),
                                   QStringLiteral("ReaderName"),
                                   QStringLiteral("ReaderInputCode"),
                                   QStringLiteral("ReaderCode"),
                                   QStringLiteral("CardID"),
                                   QStringLiteral("ReaderCateName"),
                                   QStringLiteral("WorkPhone"),
                                   QStringLiteral("MobilePhone"),
                                   QStringLiteral("EMail"),
                                   QStringLiteral("Sex"),
                                   QStringLiteral("DeptName"),
                                   QStringLiteral("ReLoanTimes"),
                                   QStringLiteral("ReLoanDate"),
                                   QStringLiteral("IsReturn"),
                                   QStringLiteral("FactReturnDate"),
                                   QStringLiteral("FactReturnTime"),
                                   QStringLiteral("LoanOperator"),
                                   QStringLiteral("ReturnOperator")};
    return order;
}

void keepLoanColumnOrder(DataGrid* grid)
{
    // The grid is the connection's context, so the connection ends when the grid is destroyed;
    // each later open of the dataset runs arrange again.
    QObject::connect(grid->dataset(), &Dataset::opened, grid, [grid] { arrange(grid); });
    // An already open dataset will not emit opened for the current data, so arrange runs here as
    // well.
    if (grid->dataset()->isOpen())
        arrange(grid);
}

} // namespace dedizo
