// The label template JSON (.ptf files and the designer's saves): a template that parses
// has a usable grid, writes back to JSON that parses again to the same JSON.
#include "../support/FuzzSupport.h"
#include "printing/LabelTemplate.h"

#include <cmath>
#include <cstdint>

using namespace dedizo;
using namespace dedizo::printing;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray json(reinterpret_cast<const char*>(data), qsizetype(size));
    LabelTemplate t;
    QString error;
    if (!parseLabelTemplate(json, t, &error)) {
        DEDIZO_FUZZ_CHECK(!error.isEmpty());
        return 0;
    }
    const SheetGeometry& g = t.sheet;
    DEDIZO_FUZZ_CHECK(g.columns >= 1 && g.rows >= 1 && g.labelWidth > 0 && g.labelHeight > 0);
    const int perPage = g.labelsPerPage();
    DEDIZO_FUZZ_CHECK(perPage >= g.columns * g.rows);
    for (int cell : {0, perPage / 2, perPage - 1}) {
        (void)g.cellX(cell);
        (void)g.cellY(cell);
    }

    LabelTemplate again;
    const QByteArray written = labelTemplateToJson(t);
    DEDIZO_FUZZ_CHECK(parseLabelTemplate(written, again, &error));
    DEDIZO_FUZZ_CHECK(again.items.size() == t.items.size());
    DEDIZO_FUZZ_CHECK(again.sheet.moreLayouts.size() == g.moreLayouts.size());
    DEDIZO_FUZZ_CHECK(labelTemplateToJson(again) == written);
    return 0;
}
