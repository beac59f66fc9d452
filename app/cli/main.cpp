// dedizo-cli: command-line tools around the library database and catalogue data.
#include "acquisition/html/HtmlCli.h"
#include "acquisition/kelvgate/KelvGate.h"
#include "acquisition/kelvgate/KelvGateCli.h"
#include "acquisition/marc/MarcCli.h"
#include "acquisition/marcexport/MarcExportCli.h"
#include "acquisition/spiders/CatalogCli.h"
#include "admin/BackupCli.h"
#include "admin/migrate/MigrateCli.h"
#include "app/cli/InitDbCommand.h"
#include "app/cli/ReadersCommand.h"
#include "catalogue/inputcode/InputCodeCli.h"
#include "circulation/notices/NoticeCli.h"
#include "circulation/loans/LoanSlipCli.h"
#include "circulation/stocktake/StockTakeCli.h"
#include "core/AppInfo.h"
#include "core/CliCommand.h"
#include "import/ImportCli.h"
#include "opac/ReaderPasswordCli.h"
#include "printing/utility/PrintCli.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

using namespace dedizo::cli;

namespace {

// One row of the command table: the name given as first argument, its usage line and the function
// that receives the arguments after the name.
struct Subcommand
{
    const char* name;
    const char* summary;
    CliCommandFn run;
};

// "--server online" of dedizo-cli catalogue: the online catalogue service,
// configured in Config.ini as the program's client is.
class OnlineCatalog final : public dedizo::CatalogSearchBackend
{
public:
    // Converts the integer field to SearchField and returns every hit KelvGateSearchAll finds for
    // the text.
    dedizo::Resources search(int field, const QString& text) override
    {
        return dedizo::KelvGateSearchAll(dedizo::SearchField(field), text);
    }
    dedizo::Resource get(const QString&) override
    {
        // Fetching one record by key is refused with an exception; the message sends the user to
        // search, whose hits already carry whole records.
        throw std::runtime_error(
            "the online service gives whole records in the search; use catalogue search");
    }
};

// Ignores its arguments; main also calls it for the --version flag with an empty list.
int versionCommand(const QStringList&, CliStreams& io)
{
    io.out << dedizo::AppInfo::title() << ' ' << dedizo::AppInfo::version() << '\n';
    return 0;
}

// Each subcommand lives in the library of the part it serves; add it here.
const Subcommand kSubcommands[] = {
    {"version", "print the program version", versionCommand},
    {"init-db", "create the library tables in the configured database", dedizo::initDbCommand},
    {"inputcode", "print the input code (pinyin initials) of texts", dedizo::inputCodeCommand},
    {"isbn", "normalise standard numbers (ISBN, ISSN, CN)", dedizo::isbnCommand},
    {"price", "split catalogue price texts into amount, currency and note", dedizo::priceCommand},
    {"marc", "print the records of a MARC file (ISO 2709 or line form) as JSON", dedizo::marcCommand},
    {"html", "print the text of the elements of an HTML page that a selector matches",
     dedizo::htmlCliCommand},
    {"catalogue", "search an outside catalogue (--server S --isbn X | --title T) or get a hit",
     dedizo::catalogueCliCommand},
    {"marc-export", "write titles with their copies as MARC records (CNMARC 905 / MARC 21 852)",
     dedizo::marcExportCliCommand},
    {"catalogue-db", "load MARC files into the catalogue database (server D)", dedizo::catalogueDbCliCommand},
    {"backup", "back up the configured database into a folder (--to DIR)", dedizo::backupCliCommand},
    {"import", "import the rows of a spreadsheet, database or CNMARC file (books, readers, publishers)",
     dedizo::importCliCommand},
    {"restore", "restore the configured database from a backup file", dedizo::restoreCliCommand},
    {"migrate", "copy a library database (file, server, older Jet/Access file, ODBC) into an empty one",
     dedizo::migrateCliCommand},
    {"kelvgate", "show or set the online catalogue service (URL, key, secret)", dedizo::kelvGateCliCommand},
    {"print", "render labels or reader cards with a report template into a PDF file",
     dedizo::printCliCommand},
    {"reader-password", "set (from standard input) or clear a reader's web catalogue password",
     dedizo::readerPasswordCliCommand},
    {"readers", "the school year over the readers: roster, promotion, leavers and clearance slips",
     dedizo::readersCliCommand},
    {"stocktake", "stock-taking: start a session, scan barcodes and shelf labels, report, close, reopen",
     dedizo::stockTakeCliCommand},
    {"notices", "overdue notices per class or letters per reader (PDF, .xlsx), recorded as sent",
     dedizo::noticesCliCommand},
    {"slip", "write a reader's loan slip of a day for a receipt printer (ESC/POS) or as a PDF",
     dedizo::slipCliCommand},
    {"history", "print a reader's whole loan history with its totals (text or CSV)",
     dedizo::historyCliCommand},
};

// Writes to whatever stream it is given: stdout for --help, stderr on a usage error. The longest
// name is reader-password, 15 characters, so every name is padded to 17 and the summaries start in
// one column.
void printUsage(QTextStream& err)
{
    err << "usage: dedizo-cli <command> [arguments]   (dedizo-cli <command> --help for more)\n\n"
           "Every command that reads the database takes --data-dir DIR as the program does.\n\ncommands:\n";
    qsizetype width = 0;
    for (const auto& c : kSubcommands)
        width = qMax(width, qsizetype(std::strlen(c.name)));
    for (const auto& c : kSubcommands)
        err << "  " << QString::fromLatin1(c.name).leftJustified(width + 2) << c.summary << '\n';
}

} // namespace

int main(int argc, char** argv)
{
    // Commands that draw text (labels, notices, slips to PDF) need fonts, so a GUI application without a screen.
    std::unique_ptr<QCoreApplication> app;
    // The command name is read from argv directly because the application object, whose
    // arguments() is used below, does not exist yet. Only these four commands get a
    // QGuiApplication; every other command runs on a plain QCoreApplication.
    if (argc > 1 && (std::strcmp(argv[1], "print") == 0 || std::strcmp(argv[1], "readers") == 0 ||
                     std::strcmp(argv[1], "notices") == 0 || std::strcmp(argv[1], "slip") == 0)) {
        // The offscreen platform is set only when the user has chosen none, so these commands run
        // without a display while an explicit QT_QPA_PLATFORM is kept.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QTextStream in(stdin), out(stdout), err(stderr);
    // Static, so the object handed to setOnlineCatalogBackend stays alive until the program ends,
    // and it is installed before any command runs.
    static OnlineCatalog online;
    dedizo::setOnlineCatalogBackend(&online);
    CliStreams io{in, out, err};
    // mid(1) drops the program name; Qt's arguments() is used rather than argv.
    QStringList args = app->arguments().mid(1);
    // No command at all is a usage error: usage goes to stderr and the exit code is 2.
    if (args.isEmpty()) {
        printUsage(err);
        return 2;
    }
    if (args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h")) {
        printUsage(out);
        return 0;
    }
    // --version is answered before the table lookup, with the same output as the version command.
    if (args.first() == QLatin1String("--version"))
        return versionCommand({}, io);
    // takeFirst removes the command name, so each command receives only its own arguments.
    const QString name = args.takeFirst();
    // Names match exactly and case-sensitively; an unknown name prints usage to stderr and returns
    // 2.
    for (const auto& c : kSubcommands) {
        if (name == QLatin1String(c.name))
            return c.run(args, io);
    }
    err << "dedizo-cli: unknown command '" << name << "'\n";
    printUsage(err);
    return 2;
}
