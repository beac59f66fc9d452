#pragma once

#include "acquisition/marc/Resource.h"
#include "core/Connection.h"

namespace dedizo {

// The catalogue database's table BookInfo: created when missing and filled
// from catalogue records (the catalogue browser's "服务器 D" reads it).
class CatalogueDatabase
{
public:
    // Opens the catalogue database, creating it when it does not exist yet: the
    // file database's "tempdbs.DB" file, or the server database (created through
    // `library`, the library database's connection). Throws DatabaseError.
    static std::unique_ptr<Connection> openOrCreate(const ConnectParams& catalogue, Connection* library);
    static void createBookInfo(Connection& connection);
    // The columns of BookInfo, the key "id" first.
    static QStringList columns();
    // Appends the records (one row each, texts cut to the column sizes) in one
    // transaction; returns the number of rows written.
    static int addRecords(Connection& connection, const Resources& records);
};

} // namespace dedizo
