#pragma once

#include "acquisition/marc/Resource.h"
#include "core/CliCommand.h"

namespace dedizo {

// dedizo-cli catalogue search --server S (--isbn X | --title T)
// dedizo-cli catalogue get --server S URL
int catalogueCliCommand(const QStringList& args, cli::CliStreams& io);
// dedizo-cli catalogue-db load FILE...
int catalogueDbCliCommand(const QStringList& args, cli::CliStreams& io);

// The online service for "--server online"; installed by whoever links it.
class CatalogSearchBackend
{
public:
    virtual ~CatalogSearchBackend() = default;
    virtual Resources search(int field, const QString& text) = 0;
    virtual Resource get(const QString& key) = 0;
};
void setOnlineCatalogBackend(CatalogSearchBackend* backend);

} // namespace dedizo
