// Config.ini: the INI reader and writer (IniFile) and what ConfigManager takes from it
// (the database to open, the proxy, the reader synchronisation, the client configuration
// window's DatabaseSettings). Writing one key leaves
// every other value as it was, and a written value reads back.
#include "../support/FuzzSupport.h"
#include "core/ConfigManager.h"
#include "core/DatabaseSettings.h"

#include <QRegularExpression>

#include <cstdint>

using namespace dedizo;

namespace {

// The section and key pairs of the text, as a reader would look them up.
QList<std::pair<QString, QString>> probes(const QString& text)
{
    QList<std::pair<QString, QString>> found{{QStringLiteral("Database"), QStringLiteral("DBType")},
                                             {QStringLiteral("Access"), QStringLiteral("FileName")}};
    QString section;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')))
            section = t.mid(1, t.size() - 2).trimmed();
        else if (const qsizetype eq = line.indexOf(QLatin1Char('=')); eq > 0 && found.size() < 32)
            found.append({section, line.left(eq).trimmed()});
    }
    return found;
}

QStringList readAll(const IniFile& ini, const QList<std::pair<QString, QString>>& keys)
{
    QStringList values;
    for (const auto& [section, key] : keys) {
        values << ini.readString(section, key, QStringLiteral("\x01none"));
        values << QString::number(ini.readInteger(section, key, -7));
        values << QString::number(ini.readFloat(section, key, -7.5));
    }
    return values;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString path = fuzz::scratchFile(bytes, "ini");
    const QString text = QString::fromUtf8(bytes);

    ConfigManager config(path);
    const CurrentDBInfo db = config.ReadCurrentDBInfo(QStringLiteral("/opt/dedizo/"));
    DEDIZO_FUZZ_CHECK(db.currentDBIsAccess == (db.kind == DbKind::File));
    DEDIZO_FUZZ_CHECK(!db.currentDBName.isEmpty() && !db.currentDBType.isEmpty());
    if (db.kind == DbKind::File)
        DEDIZO_FUZZ_CHECK(db.currentDBServer.isEmpty());
    // A password taken from ~/.pgpass or a service never comes from the file.
    if (db.kind == DbKind::PostgreSql && db.pgPasswordSource != PgPasswordSource::Stored)
        DEDIZO_FUZZ_CHECK(db.password.isEmpty());
    const ProxyInfo proxy = config.ReadProxyInfo();
    const ReaderSyncParams sync = config.ReadReaderSyncParams();

    // A setting written into a section of its own changes nothing else.
    IniFile ini(path);
    const QString section = QStringLiteral("FuzzSection");
    if (text.contains(section, Qt::CaseInsensitive))
        return 0;
    const auto keys = probes(text);
    const QStringList before = readAll(ini, keys);
    const QString value = text.right(24);
    DEDIZO_FUZZ_CHECK(ini.writeString(section, QStringLiteral("Key"), value));
    QString clean = value;
    clean.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    DEDIZO_FUZZ_CHECK(ini.readString(section, QStringLiteral("Key"), QString()) == clean.trimmed());
    DEDIZO_FUZZ_CHECK(readAll(ini, keys) == before);
    DEDIZO_FUZZ_CHECK(ini.remove(section, QStringLiteral("Key")));
    DEDIZO_FUZZ_CHECK(!ini.contains(section, QStringLiteral("Key")));
    DEDIZO_FUZZ_CHECK(readAll(ini, keys) == before);

    // The proxy and synchronisation settings written back read the same (passwords
    // scrambled on the way); values with a carriage return are made single-line.
    if (!text.contains(QLatin1Char('\r'))) {
        config.WriteProxyInfo(proxy);
        const ProxyInfo again = config.ReadProxyInfo();
        DEDIZO_FUZZ_CHECK(again.server == proxy.server && again.port == proxy.port &&
                          again.userName == proxy.userName && again.password == proxy.password);
        config.WriteReaderSyncParams(sync);
        const ReaderSyncParams syncAgain = config.ReadReaderSyncParams();
        DEDIZO_FUZZ_CHECK(syncAgain.dbSrcConnString == sync.dbSrcConnString &&
                          syncAgain.isShowOnStartup == sync.isShowOnStartup);

        // The client configuration window's settings written back read the same; a
        // password not to be stored leaves the file.
        const DatabaseSettings settings = DatabaseSettings::read(config);
        DEDIZO_FUZZ_CHECK(settings.write(config));
        const DatabaseSettings written = DatabaseSettings::read(config);
        DEDIZO_FUZZ_CHECK(written.kind == settings.kind);
        if (settings.kind == DbKind::File) {
            DEDIZO_FUZZ_CHECK(written.fileName == settings.fileName.trimmed());
        } else {
            DEDIZO_FUZZ_CHECK(written.server == settings.server.trimmed() &&
                              written.database == settings.database.trimmed() &&
                              written.user == settings.user.trimmed());
            const bool stored =
                settings.kind == DbKind::SqlServer || settings.passwordSource == PgPasswordSource::Stored;
            DEDIZO_FUZZ_CHECK(written.passwordSource == settings.passwordSource);
            DEDIZO_FUZZ_CHECK(stored ? written.password == settings.password : written.password.isEmpty());
            if (settings.kind == DbKind::PostgreSql)
                DEDIZO_FUZZ_CHECK(written.port == (settings.port > 0 ? settings.port : 5432));
            DEDIZO_FUZZ_CHECK(settings.passwordSource == PgPasswordSource::Service
                                  ? written.service == settings.service.trimmed()
                                  : written.service.isEmpty());
        }
    }
    return 0;
}
