/*
 * Reads, writes and checks the connection settings kept in the configuration, converting the kind
 * to and from its stored number and the password source to and from its stored key. `read` takes
 * the SQL Server fields for SQL Server and the PostgreSQL fields for any other kind, unscrambling
 * the password. `write` stores only the section of the chosen kind, trimming texts and scrambling
 * a password. `problem` reports the first missing or malformed entry as a message for the user, or
 * returns an empty text.
 */
#include "core/DatabaseSettings.h"

#include "core/ConfigManager.h"
#include "core/Scramble.h"

#include <QRegularExpression>

namespace dedizo {

namespace {

// Gives the number stored under DatabaseType; a value outside the three cases falls through to 0,
// the file database.
int configValueOf(DbKind kind)
{
    switch (kind) {
    case DbKind::File:
        return 0;
    case DbKind::SqlServer:
        return 1;
    case DbKind::PostgreSql:
        return 2;
    }
    return 0;
}

} // namespace

// Stored is written as "Config", which `pgPasswordSourceFromKey` reads back as Stored, as it does
// any key other than PgPass or Service.
QString pgPasswordSourceKey(PgPasswordSource source)
{
    switch (source) {
    case PgPasswordSource::PgPass:
        return QStringLiteral("PgPass");
    case PgPasswordSource::Service:
        return QStringLiteral("Service");
    case PgPasswordSource::Stored:
        break;
    }
    return QStringLiteral("Config");
}

PgPasswordSource pgPasswordSourceFromKey(const QString& key)
{
    if (key.compare(QLatin1String("PgPass"), Qt::CaseInsensitive) == 0)
        return PgPasswordSource::PgPass;
    if (key.compare(QLatin1String("Service"), Qt::CaseInsensitive) == 0)
        return PgPasswordSource::Service;
    return PgPasswordSource::Stored;
}

bool isValidPgServiceName(const QString& name)
{
    // Anchored at both ends and 1 to 63 characters long: an empty name fails, and so does "my
    // service" because of its space.
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9_.-]{1,63}$"));
    return valid.match(name).hasMatch();
}

DatabaseSettings DatabaseSettings::read(const ConfigManager& config)
{
    DatabaseSettings s;
    const int type = config.number(Setting::DatabaseType);
    // Only stored numbers 0 to 2 reach `dbKindFromConfigValue`; any other number, such as 7, opens
    // the file database.
    s.kind = type == 0 || type == 1 || type == 2 ? dbKindFromConfigValue(type) : DbKind::File;
    s.fileName = config.text(Setting::FileDatabaseName).trimmed();
    // A file database falls through and still reads the PostgreSQL fields, so they are kept when
    // the kind is changed later.
    if (s.kind == DbKind::SqlServer) {
        s.server = config.text(Setting::SqlServerServer);
        s.database = config.text(Setting::SqlServerDatabase);
        s.user = config.text(Setting::SqlServerUser);
        s.password = unscramble(config.text(Setting::SqlServerPassword));
        return s;
    }
    s.server = config.text(Setting::PostgresServer);
    s.port = config.number(Setting::PostgresPort);
    s.database = config.text(Setting::PostgresDatabase);
    s.user = config.text(Setting::PostgresUser);
    s.password = unscramble(config.text(Setting::PostgresPassword));
    s.passwordSource = pgPasswordSourceFromKey(config.text(Setting::PostgresPasswordFrom));
    s.service = config.text(Setting::PostgresService);
    return s;
}

bool DatabaseSettings::write(ConfigManager& config) const
{
    bool ok = config.setValue(Setting::DatabaseType, configValueOf(kind));
    if (kind == DbKind::File)
        return ok && config.setValue(Setting::FileDatabaseName, fileName.trimmed());
    if (kind == DbKind::SqlServer)
        return ok && config.setValue(Setting::SqlServerServer, server.trimmed()) &&
               config.setValue(Setting::SqlServerDatabase, database.trimmed()) &&
               config.setValue(Setting::SqlServerUser, user.trimmed()) &&
               config.setValue(Setting::SqlServerPassword, scramble(password));
    // The && chain stops at the first `setValue` that fails, so later keys keep their old values
    // and the result is false.
    ok = ok && config.setValue(Setting::PostgresServer, server.trimmed()) &&
         config.setValue(Setting::PostgresDatabase, database.trimmed()) &&
         config.setValue(Setting::PostgresUser, user.trimmed()) &&
         config.setValue(Setting::PostgresPort, port > 0 ? port : 5432) &&
         config.setValue(Setting::PostgresPasswordFrom, pgPasswordSourceKey(passwordSource));
    ok = ok && (passwordSource == PgPasswordSource::Service
                    ? config.setValue(Setting::PostgresService, service.trimmed())
                    : config.remove(Setting::PostgresService));
    // A password the connection does not use is not kept in the file.
    return ok && (passwordSource == PgPasswordSource::Stored
                      ? config.setValue(Setting::PostgresPassword, scramble(password))
                      : config.remove(Setting::PostgresPassword));
}

QString DatabaseSettings::problem() const
{
    if (kind == DbKind::File)
        return fileName.trimmed().isEmpty() ? QStringLiteral("请输入数据库文件。") : QString();
    // With a service, the server comes from the service file, so only the service name is checked
    // here; every other server case needs a server, and all of them need a database name.
    if (kind == DbKind::PostgreSql && passwordSource == PgPasswordSource::Service) {
        if (service.trimmed().isEmpty())
            return QStringLiteral("请输入 PostgreSQL 服务名。");
        if (!isValidPgServiceName(service.trimmed()))
            return QStringLiteral("服务名只能由字母、数字、“_”、“-”和“.”组成。");
    } else if (server.trimmed().isEmpty()) {
        return QStringLiteral("请输入服务器。");
    }
    if (database.trimmed().isEmpty())
        return QStringLiteral("请输入数据库名。");
    return {};
}

} // namespace dedizo
