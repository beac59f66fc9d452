/*
 * Works out which records of a label run fall on which page, when the first page starts at a
 * chosen cell. The first page holds `perPage - (startPosition - 1)` records and every later page
 * holds `perPage`. `paintLabelPage` uses this to paint one page's slice.
 */
#include "printing/LabelPages.h"

#include <QPainter>

#include <algorithm>

namespace dedizo::printing {

int PageLayout::pageCount() const
{
    if (records <= 0)
        return 0;
    const int first = perPage - (startPosition - 1);
    // Example: perPage 10, startPosition 4, records 25: the first page holds 7, so there are 1 +
    // (18 + 9) / 10 = 3 pages.
    return records <= first ? 1 : 1 + (records - first + perPage - 1) / perPage;
}

int PageLayout::firstRecord(int page) const
{
    if (page <= 0)
        return 0;
    // Same example: page 1 starts at record 7 and page 2 at 17.
    return perPage - (startPosition - 1) + (page - 1) * perPage;
}

int PageLayout::recordCount(int page) const
{
    const int first = firstRecord(page);
    const int capacity = page == 0 ? perPage - (startPosition - 1) : perPage;
    // Same example: the counts are 7, 10 and 8; a page past the end clamps to 0 records.
    return std::clamp(records - first, 0, capacity);
}

PageLayout pageLayout(const LabelTemplate& t, int recordCount, int startPosition)
{
    PageLayout l;
    // `perPage` is at least 1, so the clamp below has a valid range.
    l.perPage = std::max(1, t.sheet.labelsPerPage());
    l.startPosition = std::clamp(startPosition, 1, l.perPage);
    l.records = recordCount;
    return l;
}

bool paintLabelPage(QPainter& painter, double pixelsPerMm, const LabelTemplate& t,
                    const QList<PrintRecord>& records, const RenderContext& ctx, int startPosition, int page,
                    QString* error)
{
    const PageLayout l = pageLayout(t, int(records.size()), startPosition);
    const QList<PrintRecord> slice = records.mid(l.firstRecord(page), l.recordCount(page));
    // Millimetres times 25.4 gives dots per inch. Only page 0 starts at `startPosition`, and the
    // slice fits on one page, so the `newPage` callback, which would stop the run, is not reached.
    return renderLabels(
        painter, pixelsPerMm * 25.4, t, slice, ctx, page == 0 ? l.startPosition : 1, [] { return false; },
        error);
}

} // namespace dedizo::printing
