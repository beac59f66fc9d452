#pragma once

#include "core/Connection.h"

#include <QString>

namespace dedizo {

// One side of a migration, as given on the command line or found by the
// program: a file database of ours, a database server, the older Windows
// edition's Jet/Access file, or an ODBC data source with the same tables.
struct MigrationEndpoint
{
    enum class Kind
    {
        FileDatabase, // params.database is the file's path
        Server,       // PostgreSQL (or SQL Server) through params
        Jet,          // path: a .DB/.MDB written by Microsoft Jet
        Odbc,         // odbc: an ODBC connection string or "DSN=name"
    };
    Kind kind = Kind::FileDatabase;
    ConnectParams params;
    QString path;
    QString odbc;

    // How reports name it (passwords left out).
    QString displayText() const;

    // Reads SOURCE/TARGET text:
    //   host=…;port=…;dbname=…;user=…[;password=…]  a PostgreSQL database
    //   …/Config.ini                                 the database that Config.ini names
    //   odbc:DSN=name | DSN=… | DRIVER={…};…         an ODBC data source
    //   any other text                               a file: Jet/Access by its header, else ours
    // Empty `error` when it could be read.
    static MigrationEndpoint parse(const QString& text, QString* error);
    // The database that the Config.ini in `appPath` (with a trailing separator) names.
    static MigrationEndpoint configured(const QString& appPath, QString* error);
};

// Whether `path` is a file written by Microsoft Jet or ACE (Access).
bool isJetFile(const QString& path);

} // namespace dedizo
