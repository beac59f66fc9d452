#include "core/DatabaseSettings.h"

#include "core/ConfigManager.h"
#include "core/Scramble.h"

#include <QRegularExpression>

namespace dedizo {

namespace {

const QString kDatabase = QStringLiteral("Database");
const QString kAccess = QStringLiteral("Access");

QString sectionOf(DbKind kind)
{
    return kind == DbKind::SqlServer ? QStringLiteral("SQLServer") : QStringLiteral("PostgreSQL");
}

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
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9_.-]{1,63}$"));
    return valid.match(name).hasMatch();
}

DatabaseSettings DatabaseSettings::read(const ConfigManager& config)
{
    DatabaseSettings s;
    const int type = config.ReadInteger(kDatabase, QStringLiteral("DBType"), 0);
    s.kind = type == 0 || type == 1 || type == 2 ? dbKindFromConfigValue(type) : DbKind::File;
    s.fileName =
        config.ReadString(kAccess, QStringLiteral("FileName"), QStringLiteral("DedIzo.DB")).trimmed();
    const bool sqlServer = s.kind == DbKind::SqlServer;
    const QString section = sectionOf(s.kind);
    s.server = config.ReadString(section, QStringLiteral("Server"),
                                 sqlServer ? QStringLiteral("(local)") : QStringLiteral("localhost"));
    s.port = sqlServer ? 0 : config.ReadInteger(section, QStringLiteral("Port"), 5432);
    s.database = config.ReadString(section, QStringLiteral("DBName"), QStringLiteral("DedIzoDB"));
    s.user = config.ReadString(section, QStringLiteral("User"), QString());
    s.password = unscramble(config.ReadString(section, QStringLiteral("Password"), QString()));
    if (!sqlServer) {
        s.passwordSource =
            pgPasswordSourceFromKey(config.ReadString(section, QStringLiteral("PasswordFrom"), QString()));
        s.service = config.ReadString(section, QStringLiteral("Service"), QString());
    }
    return s;
}

bool DatabaseSettings::write(ConfigManager& config) const
{
    bool ok = config.WriteInteger(kDatabase, QStringLiteral("DBType"), configValueOf(kind));
    if (kind == DbKind::File)
        return ok && config.WriteString(kAccess, QStringLiteral("FileName"), fileName.trimmed());
    const QString section = sectionOf(kind);
    ok = ok && config.WriteString(section, QStringLiteral("Server"), server.trimmed()) &&
         config.WriteString(section, QStringLiteral("DBName"), database.trimmed()) &&
         config.WriteString(section, QStringLiteral("User"), user.trimmed());
    if (kind == DbKind::SqlServer)
        return ok && config.WriteString(section, QStringLiteral("Password"), scramble(password));
    ok = ok && config.WriteInteger(section, QStringLiteral("Port"), port > 0 ? port : 5432) &&
         config.WriteString(section, QStringLiteral("PasswordFrom"), pgPasswordSourceKey(passwordSource));
    ok = ok && (passwordSource == PgPasswordSource::Service
                    ? config.WriteString(section, QStringLiteral("Service"), service.trimmed())
                    : config.Delete(section, QStringLiteral("Service")));
    // A password the connection does not use is not kept in the file.
    return ok && (passwordSource == PgPasswordSource::Stored
                      ? config.WriteString(section, QStringLiteral("Password"), scramble(password))
                      : config.Delete(section, QStringLiteral("Password")));
}

QString DatabaseSettings::problem() const
{
    if (kind == DbKind::File)
        return fileName.trimmed().isEmpty() ? QStringLiteral("请输入数据库文件。") : QString();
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
