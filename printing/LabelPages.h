#pragma once

#include "printing/LabelRenderer.h"

namespace dedizo::printing {

// The label pages of one run: which records fall on which page.
struct PageLayout
{
    int perPage = 1;
    int startPosition = 1; // cell of the first record on the first page (1-based)
    int records = 0;
    int pageCount() const;
    // The records of page `page` (0-based): [first, first + count).
    int firstRecord(int page) const;
    int recordCount(int page) const;
};
PageLayout pageLayout(const LabelTemplate& t, int recordCount, int startPosition);

// Paints page `page` of a run with its top-left corner at the painter's origin,
// `pixelsPerMm` device units to the millimetre.
bool paintLabelPage(QPainter& painter, double pixelsPerMm, const LabelTemplate& t,
                    const QList<PrintRecord>& records, const RenderContext& ctx, int startPosition, int page,
                    QString* error = nullptr);

} // namespace dedizo::printing
