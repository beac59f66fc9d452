/*
 * Keeps one installed search per source in two function-local static pointers, and hands out
 * either the installed one or a shared fallback that shows a message with the trimmed search text
 * and reports no record accepted.
 */
#include "acquisition/catalog/CatalogSearch.h"

#include "core/Prompts.h"

namespace dedizo {

namespace {

class NoCatalogSearch final : public CatalogSearch
{
public:
    bool Search(SearchField, const QString& text, Resource&) override
    {
        ShowInfo(QStringLiteral("未检索到 %1 的信息，请手工录入。").arg(text.trimmed()));
        return false;
    }
};

CatalogSearch*& slot(CatalogSource source)
{
    static CatalogSearch* online = nullptr;
    static CatalogSearch* window = nullptr;
    // Any source other than OnlineService shares the window slot.
    return source == CatalogSource::OnlineService ? online : window;
}

} // namespace

CatalogSearch& catalogSearch(CatalogSource source)
{
    static NoCatalogSearch none;
    CatalogSearch* s = slot(source);
    return s ? *s : none;
}

void setCatalogSearch(CatalogSource source, CatalogSearch* search)
{
    slot(source) = search;
}

} // namespace dedizo
