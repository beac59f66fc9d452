/*
 * Implements the "catalogue" and "catalogue-db" command-line commands. Both read Config.ini
 * through configured, which builds the library connection parameters and the catalogue settings.
 * The search and get actions pick a source by server id: the installed online backend, an ad-hoc
 * target, or an indexed server of a CatalogDownloader. They then print the hits as JSON. The load
 * action reads MARC files and appends their records to the catalogue database's BookInfo table.
 * Exit codes are 2 for usage errors, 1 for failures and 0 for success.
 */
#include "acquisition/spiders/CatalogCli.h"

#include "acquisition/marc/MarcFile.h"
#include "acquisition/marc/MarcRecord.h"
#include "acquisition/spiders/CatalogDownloader.h"
#include "acquisition/spiders/CatalogueDatabase.h"
#include "core/AppPaths.h"
#include "core/ConfigManager.h"
#include "core/DataModule.h"

#include <QScopeGuard>
#include <nlohmann/json.hpp>

namespace dedizo {

namespace {

// Stays null until setOnlineCatalogBackend is called; "--server online" then reports that the
// service is unavailable.
CatalogSearchBackend* g_online = nullptr;

struct Setup
{
    CatalogSettings settings;
    ConnectParams library;
    // Held by shared_ptr so it outlives the ConfigManager instance installed while the command
    // runs.
    std::shared_ptr<ConfigManager> config; // the run's configuration while the command runs
};

// Everything is read from Config.ini under the application path that AppPaths::initialise sets up
// from the arguments. The catalogue database parameters are then derived from the library's
// connection.
Setup configured(QStringList& args)
{
    AppPaths::initialise(args);
    const QString appPath = AppPaths::appPath();
    Setup s;
    s.config = std::make_shared<ConfigManager>(appPath + QStringLiteral("Config.ini"));
    ConfigManager& config = *s.config;
    s.library = ConnectParams::fromDBInfo(config.ReadCurrentDBInfo(appPath));
    s.settings = CatalogSettings::read(config);
    s.settings.catalogueDatabase = catalogueDatabaseParams(s.library);
    return s;
}

// Removes both the option and its value, so later checks only see what is left. When the option is
// last, with no value, it returns empty and leaves the option in place, and the "unexpected
// argument" check then reports it.
QString takeOption(QStringList& args, const QString& name)
{
    const int at = args.indexOf(name);
    if (at < 0 || at + 1 >= args.size())
        return {};
    const QString value = args.at(at + 1);
    args.remove(at, 2);
    return value;
}

void printJson(QTextStream& out, const nlohmann::ordered_json& json)
{
    // Invalid UTF-8 in a record is replaced instead of making dump throw.
    out << QString::fromStdString(json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace)) << '\n';
}

const char kUsage[] =
    "usage: dedizo-cli catalogue search --server S (--isbn X | --title T) [--data-dir DIR]\n"
    "       dedizo-cli catalogue get --server S URL [--data-dir DIR]\n"
    "Searches an outside catalogue and prints the records as JSON. S is a server of the\n"
    "catalogue browser (A, B, D, Z1, Z2 ... as Config.ini configures them), \"online\" for\n"
    "the online catalogue service, or an ad-hoc target z3950:HOST:PORT/DATABASE or sru:URL.\n"
    "A search prints every hit; \"get\" prints the full record of a hit's URL.\n";

} // namespace

void setOnlineCatalogBackend(CatalogSearchBackend* backend)
{
    g_online = backend;
}

int catalogueCliCommand(const QStringList& arguments, cli::CliStreams& io)
{
    QStringList args = arguments;
    // A bare command prints the usage to the error stream and exits 2. An explicit help request
    // prints it to the output stream and exits 0.
    if (args.isEmpty() || args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        (args.isEmpty() ? io.err : io.out) << kUsage;
        return args.isEmpty() ? 2 : 0;
    }
    const QString action = args.takeFirst();
    // Configuration is read before the options are taken, since AppPaths::initialise gets the
    // argument list first.
    Setup setup = configured(args);
    const QString server = takeOption(args, QStringLiteral("--server"));
    const QString isbn = takeOption(args, QStringLiteral("--isbn"));
    const QString title = takeOption(args, QStringLiteral("--title"));
    if (server.isEmpty()) {
        io.err << "catalogue: --server S is required\n";
        return 2;
    }
    QString key;
    if (action == QLatin1String("search")) {
        // Equal emptiness means both options or neither were given; a search needs exactly one.
        if (isbn.isEmpty() == title.isEmpty()) {
            io.err << "catalogue search: give either --isbn X or --title T\n";
            return 2;
        }
    } else if (action == QLatin1String("get")) {
        if (args.size() != 1) {
            io.err << "catalogue get: give the URL of one hit\n";
            return 2;
        }
        key = args.takeFirst();
    } else {
        io.err << "catalogue: unknown action '" << action << "'\n" << kUsage;
        return 2;
    }
    if (!args.isEmpty()) {
        io.err << "catalogue: unexpected argument '" << args.first() << "'\n";
        return 2;
    }
    // For "get", the field and the text are unused, because the key path ignores them.
    const int field = isbn.isEmpty() ? sfTitle : sfStandardNumber;
    ConfigManager::setInstance(setup.config.get());
    // The instance is cleared on every return and on exceptions, so the ConfigManager owned by
    // setup is never left installed after it is destroyed.
    const auto resetConfig = qScopeGuard([] { ConfigManager::setInstance(nullptr); });
    const QString text = isbn.isEmpty() ? title : isbn;

    try {
        Resources hits;
        if (server.compare(QLatin1String("online"), Qt::CaseInsensitive) == 0) {
            if (!g_online) {
                io.err << "catalogue: the online catalogue service is not available in this build\n";
                return 1;
            }
            if (key.isEmpty())
                hits = g_online->search(field, text);
            else
                hits = {g_online->get(key)};
        } else {
            std::unique_ptr<CatalogDownloader> downloader;
            // An ad-hoc target replaces the whole configured target list, so it becomes the only
            // target at index kFirstTarget (Z1).
            if (const auto adHoc = CatalogTarget::fromAdHoc(server)) {
                setup.settings.targets = {*adHoc};
                downloader =
                    std::make_unique<CatalogDownloader>(setup.settings, CatalogDownloader::kFirstTarget);
            } else {
                downloader = std::make_unique<CatalogDownloader>(setup.settings);
                const int index = downloader->indexOfId(server);
                if (index < 0) {
                    io.err << "catalogue: unknown server '" << server
                           << "' (A, B, D, Z1 ..., online, z3950:HOST:PORT/DB or sru:URL)\n";
                    return 2;
                }
                downloader->SetServer(index);
            }
            CatalogSpider* spider = downloader->GetActiveSpider();
            if (key.isEmpty()) {
                spider->Search(field, text, hits);
            } else {
                Resource r;
                spider->GetItem(key, r);
                // Server D returns full records from the search, so a get there that yields no
                // title is reported as an error instead of printing an empty record.
                if (r.title.isEmpty() && downloader->server() == CatalogDownloader::kServerD) {
                    io.err << "catalogue get: server D hands out its records complete in the search\n";
                    return 1;
                }
                hits = {r};
            }
        }
        if (!key.isEmpty()) {
            // "get" prints one object, and hits.value(0) gives an empty Resource if the list is
            // empty. "search" prints an array, which is "[]" when nothing is found.
            printJson(io.out, resourceToJson(hits.value(0)));
        } else {
            nlohmann::ordered_json list = nlohmann::ordered_json::array();
            for (const Resource& r : std::as_const(hits))
                list.push_back(resourceToJson(r));
            printJson(io.out, list);
        }
    } catch (const CatalogError& e) {
        io.err << e.message() << '\n';
        return 1;
    } catch (const std::exception& e) {
        io.err << "catalogue: " << QString::fromUtf8(e.what()) << '\n';
        return 1;
    }
    return 0;
}

int catalogueDbCliCommand(const QStringList& arguments, cli::CliStreams& io)
{
    QStringList args = arguments;
    if (args.isEmpty() || args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        (args.isEmpty() ? io.err : io.out)
            << "usage: dedizo-cli catalogue-db load FILE... [--data-dir DIR]\n"
               "Adds the MARC records of the files (ISO 2709 or line form, CNMARC/UNIMARC) to the\n"
               "table BookInfo of the catalogue database (\"tempdbs\" beside the library database;\n"
               "tempdbs.DB beside DedIzo.DB for the file database), creating both when missing.\n"
               "The catalogue browser reads it as \"服务器 D\".\n";
        return args.isEmpty() ? 2 : 0;
    }
    if (args.takeFirst() != QLatin1String("load")) {
        io.err << "catalogue-db: the only action is 'load'\n";
        return 2;
    }
    const Setup setup = configured(args);
    if (args.isEmpty()) {
        io.err << "catalogue-db load: give one or more MARC files\n";
        return 2;
    }
    try {
        std::unique_ptr<Connection> library;
        // For a server database the library connection is opened first and passed to openOrCreate.
        // For the file database no connection is opened and null is passed.
        if (setup.library.kind != DbKind::File) {
            library = std::make_unique<Connection>(setup.library, QStringLiteral("cli-catalogue-library"));
            QString error;
            if (!library->open(&error)) {
                io.err << "catalogue-db: cannot connect to " << setup.library.database << ": " << error
                       << '\n';
                return 1;
            }
        }
        auto conn = CatalogueDatabase::openOrCreate(setup.settings.catalogueDatabase, library.get());
        CatalogueDatabase::createBookInfo(*conn);
        int total = 0;
        for (const QString& path : std::as_const(args)) {
            MarcFileContents contents;
            QString error;
            // An unreadable file ends the command with 1, and records from files already loaded
            // stay in the database.
            if (!readMarcFile(path, contents, error)) {
                io.err << "catalogue-db: " << error << '\n';
                return 1;
            }
            Resources records;
            for (const Marc& marc : std::as_const(contents.records)) {
                // A record that fails conversion is reported and skipped, and the rest of the file
                // still loads.
                try {
                    records.append(marcToResource(marc));
                } catch (const std::exception& e) {
                    io.err << path << ": " << QString::fromUtf8(e.what()) << '\n';
                }
            }
            for (const MarcReadIssue& issue : std::as_const(contents.issues)) {
                // Each reading issue is printed as "path: record N field F skipped: reason". The
                // field part appears only when a field is known, and "skipped" only when the
                // record was dropped.
                io.err << path << ": record " << issue.record;
                if (!issue.field.isEmpty())
                    io.err << " field " << issue.field;
                io.err << (issue.skipped ? " skipped: " : ": ") << issue.reason << '\n';
            }
            // The total sums what addRecords reports for each file.
            total += CatalogueDatabase::addRecords(*conn, records);
        }
        io.out << total << " records loaded into " << setup.settings.catalogueDatabase.database << '\n';
    } catch (const std::exception& e) {
        io.err << "catalogue-db: " << QString::fromUtf8(e.what()) << '\n';
        return 1;
    }
    return 0;
}

} // namespace dedizo
