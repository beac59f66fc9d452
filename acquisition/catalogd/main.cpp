// dedizo-catalogd: the online catalogue service for the workstations of one library or
// of a group of libraries.

#include "acquisition/catalogd/CatalogService.h"
#include "acquisition/catalogd/LibraryZServer.h"
#include "core/AppPaths.h"
#include "core/ConfigManager.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

using namespace dedizo;

// Runs one of two modes. With --library it serves the configured database through
// runLibraryZServer and never reaches the MARC-file code. Otherwise it loads MARC files into a
// CatalogStore and serves them through CatalogService on Qt's event loop. Bad arguments exit with
// 2; load or listen failures exit with 1.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("dedizo-catalogd"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Online catalogue service answering searches by ISBN/ISSN "
                       "or title from CNMARC/UNIMARC files."));
    parser.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("Port to listen on (0: any free one)."), QStringLiteral("N"),
                                  QStringLiteral("8001"));
    const QCommandLineOption listenOn(
        QStringLiteral("listen"),
        QStringLiteral("Address to listen on: 127.0.0.1 (the default) serves this computer only; "
                       "the computer's address on the library's network (or 0.0.0.0, every "
                       "interface) serves the workstations. Plain HTTP: put a TLS proxy in front "
                       "to serve beyond the library's network."),
        QStringLiteral("ADDRESS"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption accept(QStringLiteral("accept"),
                                    QStringLiteral("Workstation key and secret let in (repeatable); "
                                                   "without it any key is let in."),
                                    QStringLiteral("KEY:SECRET"));
    const QCommandLineOption load(QStringLiteral("load"),
                                  QStringLiteral("MARC file (ISO 2709 or line form) to answer from; "
                                                 "further files may follow."),
                                  QStringLiteral("FILE"));
    const QCommandLineOption library(
        QStringLiteral("library"),
        QStringLiteral("Serve the library's own database (the one Config.ini names) over Z39.50 and SRU "
                       "instead of MARC files."));
    const QCommandLineOption z3950(QStringLiteral("z3950"),
                                   QStringLiteral("With --library: YAZ listener address for Z39.50 and SRU "
                                                  "(default tcp:@:2100, every interface)."),
                                   QStringLiteral("ADDRESS"), QStringLiteral("tcp:@:2100"));
    const QCommandLineOption dataDir(QStringLiteral("data-dir"),
                                     QStringLiteral("With --library: the data folder holding Config.ini."),
                                     QStringLiteral("DIR"));
    parser.addOptions({port, listenOn, accept, load, library, z3950, dataDir});
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("More MARC files."),
                                 QStringLiteral("[FILE...]"));
    parser.process(app);

    // --library ignores --port, --listen, --accept and --load. A given data folder is passed to
    // AppPaths as a --data-dir argument, so Config.ini is read from there.
    if (parser.isSet(library)) {
        QStringList paths;
        if (parser.isSet(dataDir))
            paths << QStringLiteral("--data-dir") << parser.value(dataDir);
        AppPaths::initialise(paths);
        ConfigManager config(AppPaths::appPath() + QStringLiteral("Config.ini"));
        const CurrentDBInfo info = config.ReadCurrentDBInfo(AppPaths::appPath());
        std::printf("dedizo-catalogd: serving %s over Z39.50 and SRU at %s\n",
                    qUtf8Printable(info.currentDBName), qUtf8Printable(parser.value(z3950)));
        // Flushes now because runLibraryZServer blocks while the server runs.
        std::fflush(stdout);
        return runLibraryZServer(ConnectParams::fromDBInfo(info), parser.value(z3950));
    }

    // --load values come before positional files, and the files load in that order.
    QStringList files = parser.values(load) + parser.positionalArguments();
    if (files.isEmpty()) {
        std::fprintf(stderr, "dedizo-catalogd: no catalogue file; give --load FILE.iso\n");
        return 2;
    }
    bool portOk = false;
    // toUInt fails on anything that is not an unsigned number. Values above 65535 are refused
    // below, and 0 lets the service pick a free port, which is reported later from listen's return
    // value.
    const uint portNumber = parser.value(port).toUInt(&portOk);
    QHostAddress address;
    // --listen must be a literal IP address, since setAddress parses the text and does not resolve
    // host names.
    if (!portOk || portNumber > 65535 || !address.setAddress(parser.value(listenOn))) {
        std::fprintf(stderr, "dedizo-catalogd: bad --port or --listen value\n");
        return 2;
    }

    CatalogStore store;
    QElapsedTimer clock;
    clock.start();
    for (const QString& file : std::as_const(files)) {
        QString error;
        qsizetype skipped = 0;
        // The store's size before loading gives the number of records this file added, printed
        // below.
        const qsizetype before = store.size();
        QList<MarcReadIssue> issues;
        // The first file that cannot be loaded ends the program before anything listens.
        if (!store.loadFile(file, error, &skipped, &issues)) {
            std::fprintf(stderr, "dedizo-catalogd: %s\n", qUtf8Printable(error));
            return 1;
        }
        for (const MarcReadIssue& issue : std::as_const(issues)) {
            // For example, record 12 skipped at field 200 prints "FILE: record 12 field 200
            // skipped: reason"; without a field, the " field ..." part is left out.
            const QString where = issue.field.isEmpty() ? QString() : QStringLiteral(" field ") + issue.field;
            std::fprintf(stderr, "dedizo-catalogd: %s: record %d%s%s%s\n", qUtf8Printable(file), issue.record,
                         qUtf8Printable(where), issue.skipped ? " skipped: " : ": ",
                         qUtf8Printable(issue.reason));
        }
        std::fprintf(stderr, "dedizo-catalogd: %s: %lld records, %lld skipped\n", qUtf8Printable(file),
                     static_cast<long long>(store.size() - before), static_cast<long long>(skipped));
    }
    store.search(sfTitle, QStringLiteral("a")); // builds the title index before the first request

    CatalogService service(store);
    // Each pair splits at its first colon, so "ws1:a:b" gives key ws1 and secret a:b.
    for (const QString& pair : parser.values(accept)) {
        const qsizetype colon = pair.indexOf(QLatin1Char(':'));
        if (colon < 0) {
            std::fprintf(stderr, "dedizo-catalogd: --accept wants KEY:SECRET\n");
            return 2;
        }
        service.accept(pair.left(colon), pair.mid(colon + 1));
    }
    // Logs each download with a 1-based record number. The lambda captures store by reference,
    // which holds because both store and service live until main returns.
    service.downloaded = [&store](qsizetype position) {
        std::printf("download: record %lld (%lld in all)\n", static_cast<long long>(position + 1),
                    static_cast<long long>(store.downloads(position)));
        std::fflush(stdout);
    };
    // Returns the port actually bound, which differs from portNumber when that is 0; a return of 0
    // means listening failed.
    const quint16 listening = service.listen(address, quint16(portNumber));
    if (listening == 0) {
        std::fprintf(stderr, "dedizo-catalogd: cannot listen on %s port %u\n",
                     qUtf8Printable(address.toString()), portNumber);
        return 1;
    }
    std::printf("dedizo-catalogd: %lld records loaded in %lld ms, listening on port %u at %s\n",
                static_cast<long long>(store.size()), static_cast<long long>(clock.elapsed()),
                unsigned(listening), qUtf8Printable(address.toString()));
    std::fflush(stdout);
    // From here on, requests are handled on Qt's event loop until the application quits.
    return app.exec();
}
