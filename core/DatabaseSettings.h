#pragma once

#include "core/DbKind.h"

#include <QString>

namespace dedizo {

class ConfigManager;

// Where the PostgreSQL connection takes its password from.
enum class PgPasswordSource
{
    Stored,  // Config.ini's [PostgreSQL] Password (scrambled, the file readable by its owner only)
    PgPass,  // the user's password file: ~/.pgpass, or the file PGPASSFILE names
    Service, // a service of pg_service.conf (~/.pg_service.conf, PGSERVICEFILE): server, port,
             // user and password all come from there
};

// The Config.ini value of a source ("Config", "PgPass", "Service") and back; an unknown
// text reads as Stored.
QString pgPasswordSourceKey(PgPasswordSource source);
PgPasswordSource pgPasswordSourceFromKey(const QString& key);
// Service names the connection passes to libpq unquoted: letters, digits, "_", "-", ".".
bool isValidPgServiceName(const QString& name);

// The database a workstation works on, as the client configuration window edits it: the
// Database, Access, SQLServer and PostgreSQL sections of Config.ini.
struct DatabaseSettings
{
    DbKind kind = DbKind::File;
    QString fileName =
        QStringLiteral("DedIzo.DB"); // the file database; a bare name is in the program's folder
    QString server;
    int port = 0;
    QString database;
    QString user;
    QString password; // plain; written only for a stored password
    PgPasswordSource passwordSource = PgPasswordSource::Stored;
    QString service;

    static DatabaseSettings read(const ConfigManager& config);
    // Writes the settings; a password not to be stored is removed from the file.
    bool write(ConfigManager& config) const;
    // What keeps the settings from being saved ("请输入服务器。"), or an empty text.
    QString problem() const;
};

} // namespace dedizo
