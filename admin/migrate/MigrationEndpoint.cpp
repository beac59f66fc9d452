/*
 * Turns SOURCE and TARGET text, or the program's Config.ini, into a MigrationEndpoint, and names
 * endpoints for reports. parse tries ODBC text first, then PostgreSQL key=value text, then an .ini
 * path handed to configured, and treats anything else as a file that isJetFile sorts into a Jet
 * source or a file database of ours.
 */
#include "admin/migrate/MigrationEndpoint.h"

#include "core/ConfigManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace dedizo {

namespace {

const QRegularExpression& serverText()
{
    static const QRegularExpression re(QStringLiteral("^\\s*(host|hostaddr|port|dbname|user|password)\\s*="),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression& odbcText()
{
    static const QRegularExpression re(QStringLiteral("^\\s*(odbc:|dsn\\s*=|driver\\s*=)"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

MigrationEndpoint fromServerText(const QString& text, QString* error)
{
    MigrationEndpoint e;
    e.kind = MigrationEndpoint::Kind::Server;
    e.params.kind = DbKind::PostgreSql;
    // Parts are split on ';' and each value is everything after the first '=', so a password may
    // contain '=' but not ';'. A part with no '=' becomes an unknown key and ends parsing with an
    // error; an empty key is skipped.
    for (const QString& part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString key = part.section(QLatin1Char('='), 0, 0).trimmed().toLower();
        const QString value = part.section(QLatin1Char('='), 1).trimmed();
        // A port that is not a number becomes 0, which displayText shows as the default port.
        if (key == QLatin1String("host") || key == QLatin1String("hostaddr"))
            e.params.server = value;
        else if (key == QLatin1String("port"))
            e.params.port = value.toInt();
        else if (key == QLatin1String("dbname"))
            e.params.database = value;
        else if (key == QLatin1String("user"))
            e.params.user = value;
        else if (key == QLatin1String("password"))
            e.params.password = value;
        else if (!key.isEmpty()) {
            *error = QStringLiteral("无法识别连接说明中的“%1”。").arg(key);
            return e;
        }
    }
    // Only the database name is required; an empty host is shown as localhost.
    if (e.params.database.isEmpty())
        *error = QStringLiteral("连接说明中没有数据库名（dbname=…）。");
    return e;
}

MigrationEndpoint fromFile(const QString& path)
{
    MigrationEndpoint e;
    // Relative paths are resolved against the current directory before the header is checked.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (isJetFile(absolute)) {
        e.kind = MigrationEndpoint::Kind::Jet;
        e.path = absolute;
        return e;
    }
    e.kind = MigrationEndpoint::Kind::FileDatabase;
    e.params.kind = DbKind::File;
    e.params.database = absolute;
    return e;
}

} // namespace

bool isJetFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // Bytes 4 to 18 of the header hold the signature; a missing, unreadable or too short file does
    // not match, so a target that does not exist yet is taken as a file database.
    const QByteArray signature = f.read(19).mid(4);
    return signature == "Standard Jet DB" || signature == "Standard ACE DB";
}

QString MigrationEndpoint::displayText() const
{
    switch (kind) {
    case Kind::FileDatabase:
        return QDir::toNativeSeparators(params.database);
    case Kind::Jet:
        return QDir::toNativeSeparators(path);
    case Kind::Odbc: {
        QString text = odbc;
        // Each password or pwd value up to the next ';' is masked, e.g. "DSN=lib;PWD=x" shows as
        // "ODBC DSN=lib;PWD=***".
        static const QRegularExpression password(QStringLiteral("((?:password|pwd)\\s*=)[^;]*"),
                                                 QRegularExpression::CaseInsensitiveOption);
        return QStringLiteral("ODBC ") + text.replace(password, QStringLiteral("\\1***"));
    }
    case Kind::Server:
        break;
    }
    const QString host = params.server.isEmpty() ? QStringLiteral("localhost") : params.server;
    return QStringLiteral("%1 %2@%3:%4")
        .arg(params.kind == DbKind::PostgreSql ? QStringLiteral("PostgreSQL") : QStringLiteral("SQL Server"),
             params.database, host)
        .arg(params.port > 0 ? params.port : (params.kind == DbKind::PostgreSql ? 5432 : 1433));
}

MigrationEndpoint MigrationEndpoint::parse(const QString& text, QString* error)
{
    error->clear();
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        *error = QStringLiteral("没有给出数据库。");
        return {};
    }
    // The ODBC test comes before the server one; an "odbc:" prefix is dropped and other ODBC text
    // is kept whole.
    if (odbcText().match(t).hasMatch()) {
        MigrationEndpoint e;
        e.kind = Kind::Odbc;
        e.odbc = t.startsWith(QLatin1String("odbc:"), Qt::CaseInsensitive) ? t.mid(5) : t;
        return e;
    }
    if (serverText().match(t).hasMatch())
        return fromServerText(t, error);
    if (t.endsWith(QLatin1String(".ini"), Qt::CaseInsensitive)) {
        if (!QFileInfo(t).isFile()) {
            *error = QStringLiteral("文件不存在：%1").arg(t);
            return {};
        }
        // Only the file's directory is passed on: the file read there is always named Config.ini.
        return configured(QFileInfo(t).absolutePath() + QLatin1Char('/'), error);
    }
    return fromFile(t);
}

MigrationEndpoint MigrationEndpoint::configured(const QString& appPath, QString* error)
{
    error->clear();
    ConfigManager config(appPath + QStringLiteral("Config.ini"));
    const CurrentDBInfo info = config.ReadCurrentDBInfo(appPath);
    // Every kind other than a file database becomes a server endpoint built from the stored
    // connection details.
    if (info.kind == DbKind::File)
        return fromFile(info.currentDBName);
    MigrationEndpoint e;
    e.kind = Kind::Server;
    e.params = ConnectParams::fromDBInfo(info);
    return e;
}

} // namespace dedizo
