#pragma once

#include "acquisition/marc/Resource.h"

#include <QString>

namespace dedizo {

// A source of catalogue records for the book editor: a search by standard
// number or by title that fills `resource` and returns true when the user
// accepted a record. A source reports its own messages when it finds nothing.
class CatalogSearch
{
public:
    virtual ~CatalogSearch() = default;
    virtual bool Search(SearchField field, const QString& text, Resource& resource) = 0;
};

// The two sources the editor may use: the online catalogue service (searches
// by ISBN while its toggle is on) and the catalogue search window (everything else).
enum class CatalogSource
{
    OnlineService,
    SearchWindow
};

// The installed source, or a stand-in that finds nothing and says
// "未检索到 %s 的信息，请手工录入。" with the search text.
CatalogSearch& catalogSearch(CatalogSource source);
// Installs `search` (not owned); nullptr restores the stand-in.
void setCatalogSearch(CatalogSource source, CatalogSearch* search);

} // namespace dedizo
