// dedizo-opac: the library's web catalogue for readers, on the library's network.

#include "core/AppPaths.h"
#include "core/ConfigManager.h"
#include "core/ConfiguredDatabase.h"
#include "core/Connection.h"
#include "opac/OpacServer.h"
#include "schema/SchemaVersion.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

using namespace dedizo;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("dedizo-opac"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "The library's web catalogue for readers: searches (words, ISBN, call number, barcode, "
        "pinyin initials), titles with their copies, new and popular titles, and the readers' own "
        "loans and renewals, served over HTTP from the database that Config.ini names. "
        "[Opac] DefaultPassword in Config.ini is the password of a card without its own: none "
        "(the default: such a card cannot log in), birthdate (yyyyMMdd) or idcard (the last six "
        "characters of the identity number)."));
    parser.addHelpOption();
    const QCommandLineOption dataDir(QStringLiteral("data-dir"),
                                     QStringLiteral("Data folder holding Config.ini (as the program's)."),
                                     QStringLiteral("DIR"));
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("Port to listen on (0: any free one)."), QStringLiteral("N"),
                                  QStringLiteral("8080"));
    const QCommandLineOption listenOn(
        QStringLiteral("listen"),
        QStringLiteral("Address to listen on: 127.0.0.1 (the default) serves this computer only; the "
                       "computer's address on the library's network (or 0.0.0.0) serves the readers. "
                       "Plain HTTP: put a TLS proxy in front to serve beyond the library's network."),
        QStringLiteral("ADDRESS"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption kiosk(
        QStringLiteral("kiosk"), QStringLiteral("Search kiosk: no reader login, a large search box, back to "
                                                "the start page after a minute without input."));
    const QCommandLineOption kioskIdle(
        QStringLiteral("kiosk-idle"),
        QStringLiteral("Seconds without input before a kiosk page returns to the "
                       "start page."),
        QStringLiteral("SECONDS"), QStringLiteral("60"));
    parser.addOptions({dataDir, port, listenOn, kiosk, kioskIdle});
    parser.process(app);

    // Config.ini is read from the folder AppPaths reports after it is initialised with the
    // arguments, without the program name. The parser's own --data-dir value is not read below.
    QStringList args = app.arguments().mid(1);
    AppPaths::initialise(args);
    const QString appPath = AppPaths::appPath();
    ConfigManager config(appPath + QStringLiteral("Config.ini"));
    const CurrentDBInfo info = config.ReadCurrentDBInfo(appPath);
    // A configuration problem ends the program with status 1 before any option value is checked;
    // bad option values give status 2.
    if (const QString problem = configuredDatabaseProblem(config, info); !problem.isEmpty()) {
        std::fprintf(stderr, "dedizo-opac: %s\n", qUtf8Printable(problem));
        return 1;
    }
    // All three values are checked before connecting. The port must be a whole number up to 65535,
    // because it is narrowed to quint16 at `listen`. The listen text must parse as an IP address,
    // and the idle time must be at least one second. Example: --port 70000 or --kiosk-idle 0 gives
    // status 2.
    bool portOk = false;
    const uint portNumber = parser.value(port).toUInt(&portOk);
    QHostAddress address;
    bool idleOk = false;
    const int idleSeconds = parser.value(kioskIdle).toInt(&idleOk);
    if (!portOk || portNumber > 65535 || !address.setAddress(parser.value(listenOn)) || !idleOk ||
        idleSeconds < 1) {
        std::fprintf(stderr, "dedizo-opac: bad --port, --listen or --kiosk-idle value\n");
        return 2;
    }

    // The server is built on this single connection.
    Connection connection(ConnectParams::fromDBInfo(info), QStringLiteral("opac"));
    QString error;
    if (!connection.open(&error)) {
        std::fprintf(stderr, "dedizo-opac: cannot connect to %s: %s\n", qUtf8Printable(info.currentDBName),
                     qUtf8Printable(error));
        return 1;
    }
    // The checks run in order: the connection opens, the database passes `libraryDatabaseProblem`,
    // then its schema must not be older. Each failure prints to standard error and gives status 1.
    if (const QString refusal = libraryDatabaseProblem(connection); !refusal.isEmpty()) {
        std::fprintf(stderr, "dedizo-opac: %s\n", qUtf8Printable(refusal));
        return 1;
    }
    // The web catalogue changes no layout: an older database is upgraded by the program.
    if (readSchemaState(connection).state == SchemaState::Older) {
        std::fprintf(
            stderr, "dedizo-opac: %s\n",
            qUtf8Printable(QStringLiteral("数据库的结构版本较旧，请先启动一次 DedIzo 主程序升级数据库。")));
        return 1;
    }

    OpacOptions options;
    options.kiosk = parser.isSet(kiosk);
    options.kioskIdleSeconds = idleSeconds;
    // A Config.ini without [Opac] DefaultPassword reads as "none".
    options.passwordRule = defaultPasswordRuleFromText(
        config.ReadString(QStringLiteral("Opac"), QStringLiteral("DefaultPassword"), QStringLiteral("none")));
    OpacServer server(connection, options);
    try {
        // The search index is read before listening, so no reader is served without it. An
        // exception while reading ends the program with status 1 and prints its message.
        server.readSearchIndex();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dedizo-opac: %s\n", e.what());
        return 1;
    }
    // `listen` returns the port actually bound, or 0 on failure. With --port 0, the printed number
    // is the one the system chose.
    const quint16 listening = server.listen(address, quint16(portNumber));
    if (listening == 0) {
        std::fprintf(stderr, "dedizo-opac: cannot listen on %s port %u\n", qUtf8Printable(address.toString()),
                     portNumber);
        return 1;
    }
    std::printf("dedizo-opac: listening on port %u at %s%s\n", unsigned(listening),
                qUtf8Printable(address.toString()), options.kiosk ? " (kiosk)" : "");
    // Flushed so that a process reading standard output through a pipe sees the listening line at
    // once.
    std::fflush(stdout);
    // Requests are served from the event loop until the application quits, and its exit code
    // becomes the program's.
    return app.exec();
}
