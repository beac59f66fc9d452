/*
 * Implements the stocktake subcommand of the command-line tool: stockTakeCliCommand picks an
 * action from the first argument, and each action takes its options out of the argument list,
 * rejects leftovers, opens the library database and calls StockTakeSessions, StockTakeScanner or
 * the report functions. Exit codes are 0 on success, 2 for wrong arguments and 1 when the file,
 * the database or the session refuses; argument errors are checked before the database is opened.
 */
#include "circulation/stocktake/StockTakeCli.h"

#include "circulation/stocktake/CollectorFile.h"
#include "circulation/stocktake/StockTakeProgress.h"
#include "circulation/stocktake/StockTakeReport.h"
#include "circulation/stocktake/StockTakeScanner.h"
#include "circulation/stocktake/StockTakeSessions.h"
#include "core/AppPaths.h"
#include "core/CliArguments.h"
#include "core/CliDatabase.h"
#include "core/DataModule.h"
#include "core/DatabaseError.h"
#include "schema/SchemaVersion.h"

#include <QMap>
#include <memory>

namespace dedizo {

namespace {

const char kUsage[] =
    "usage: dedizo-cli stocktake start --name NAME [--room ROOM]... [--pos POS]...\n"
    "                               [--class-from A --class-to B] [--state STATE]... [--include-lost]\n"
    "       dedizo-cli stocktake scan --session N FILE     (FILE - reads standard input)\n"
    "       dedizo-cli stocktake report --session N [--format text|csv|json]\n"
    "       dedizo-cli stocktake close --session N [--mark-missing-lost]\n"
    "       dedizo-cli stocktake reopen --session N\n"
    "       dedizo-cli stocktake list\n"
    "Every form takes --data-dir DIR as the program does.\n"
    "start freezes the copies in scope (not lost or withdrawn unless --include-lost or a --state names\n"
    "them) and prints the session number. scan reads one barcode or shelf label a line (shelf labels\n"
    "start with the prefix of Config.ini [StockTake] ShelfPrefix, default SHELF:, e.g.\n"
    "SHELF:第一书室/A03; a collector's date and time may follow in other fields) and prints each\n"
    "answer, then the counts. report prints every category with its copies (barcode, title, call\n"
    "number, room, shelf). close --mark-missing-lost marks the copies still missing 遗失; reopen\n"
    "gives them back their states.\n";

// Exactly one --session value, a positive integer, is accepted; otherwise it prints the message
// and returns 0, which every caller turns into exit code 2.
int sessionNumber(QStringList& args, cli::CliStreams& io)
{
    bool missing = false;
    const QStringList values = cli::takeValues(args, QStringLiteral("--session"), &missing);
    bool ok = false;
    const int id = values.size() == 1 ? values.first().toInt(&ok) : 0;
    if (!ok || id <= 0) {
        io.err << "stocktake: --session N (a session number) is required\n";
        return 0;
    }
    return id;
}

// Runs after all known options are taken out, so anything left is an unknown argument; only the
// first one is named.
bool noneLeft(const QStringList& args, cli::CliStreams& io)
{
    if (args.isEmpty())
        return true;
    io.err << "stocktake: unexpected argument '" << args.first() << "'\n";
    return false;
}

int start(QStringList args, cli::CliStreams& io)
{
    bool missing = false;
    const QStringList names = cli::takeValues(args, QStringLiteral("--name"), &missing);
    StockTakeScope scope;
    scope.rooms = cli::takeValues(args, QStringLiteral("--room"), &missing);
    scope.positions = cli::takeValues(args, QStringLiteral("--pos"), &missing);
    const QStringList from = cli::takeValues(args, QStringLiteral("--class-from"), &missing);
    const QStringList to = cli::takeValues(args, QStringLiteral("--class-to"), &missing);
    scope.states = cli::takeValues(args, QStringLiteral("--state"), &missing);
    scope.includeLost = cli::takeFlag(args, QStringLiteral("--include-lost"));
    // --room, --pos and --state may repeat; --name must appear once and each class bound at most
    // once.
    if (missing || names.size() != 1 || from.size() > 1 || to.size() > 1) {
        io.err << "stocktake: start needs one --name NAME; every option needs its value\n";
        return 2;
    }
    // An absent bound becomes an empty string, as value(0) of an empty list gives one.
    scope.classFrom = from.value(0).trimmed();
    scope.classTo = to.value(0).trimmed();
    if (!noneLeft(args, io))
        return 2;
    cli::CommandDatabase db;
    if (!db.open(QStringLiteral("stocktake"), io, prepareLibraryDatabase))
        return 1;
    const int id = StockTakeSessions(db.connection()).start(names.first(), scope);
    // The session number goes to standard output alone on its line, the form later --session
    // arguments take.
    io.out << id << '\n';
    return 0;
}

int scan(QStringList args, cli::CliStreams& io)
{
    const int id = sessionNumber(args, io);
    if (id == 0)
        return 2;
    if (args.size() != 1) {
        io.err << "stocktake: scan needs one FILE (or - for standard input)\n";
        return 2;
    }
    QList<CollectorLine> lines;
    // Standard input is read as text and re-encoded as UTF-8, so the parser's encoding choice sees
    // UTF-8.
    if (args.first() == QLatin1String("-")) {
        lines = parseCollectorText(io.in.readAll().toUtf8());
    } else if (QString error; !readCollectorFile(args.first(), &lines, &error)) {
        io.err << "stocktake: " << error << '\n';
        return 1;
    }
    cli::CommandDatabase db;
    if (!db.open(QStringLiteral("stocktake"), io, prepareLibraryDatabase))
        return 1;
    StockTakeScanner scanner(db.connection(), id);
    QMap<int, int> counts;
    for (const CollectorLine& line : lines) {
        // Lines are scanned in file order, each with the collector's moment, which is invalid when
        // the line carried none.
        const ScanAnswer a = scanner.scan(line.code, line.at);
        if (a.verdict == ScanVerdict::Ignored)
            continue;
        io.out << a.line() << '\n';
        // Counts are keyed by the verdict's integer value; ShelfSet answers are printed and
        // counted but left out of the summary below, which shows 0 for verdicts never seen.
        ++counts[int(a.verdict)];
    }
    for (ScanVerdict v :
         {ScanVerdict::OnShelf, ScanVerdict::WrongPlace, ScanVerdict::OnLoan, ScanVerdict::LostFound,
          ScanVerdict::Duplicate, ScanVerdict::OutOfScope, ScanVerdict::Unknown})
        io.out << verdictLabel(v) << "：" << counts.value(int(v)) << '\n';
    // The totals come from the session's progress summed over all shelves after the scans.
    const ShelfProgress all = totalProgress(readShelfProgress(db.connection(), id));
    io.out << "应盘：" << all.expected << "  已盘：" << all.seen << "  未盘：" << all.missing() << '\n';
    return 0;
}

int report(QStringList args, cli::CliStreams& io)
{
    const int id = sessionNumber(args, io);
    if (id == 0)
        return 2;
    bool missing = false;
    const QStringList formats = cli::takeValues(args, QStringLiteral("--format"), &missing);
    // Without --format the report is text; a repeated --format or any other value is refused with
    // code 2.
    const QString format = formats.value(0, QStringLiteral("text"));
    if (missing || formats.size() > 1 ||
        !QStringList{QStringLiteral("text"), QStringLiteral("csv"), QStringLiteral("json")}.contains(
            format)) {
        io.err << "stocktake: --format is text, csv or json\n";
        return 2;
    }
    if (!noneLeft(args, io))
        return 2;
    cli::CommandDatabase db;
    if (!db.open(QStringLiteral("stocktake"), io, prepareLibraryDatabase))
        return 1;
    const StockTakeReport r = readStockTakeReport(db.connection(), id);
    io.out << (format == QLatin1String("csv")    ? stockTakeReportCsv(r)
               : format == QLatin1String("json") ? stockTakeReportJson(r)
                                                 : stockTakeReportText(r));
    return 0;
}

int close(QStringList args, cli::CliStreams& io)
{
    const int id = sessionNumber(args, io);
    if (id == 0)
        return 2;
    const bool mark = cli::takeFlag(args, QStringLiteral("--mark-missing-lost"));
    if (!noneLeft(args, io))
        return 2;
    cli::CommandDatabase db;
    if (!db.open(QStringLiteral("stocktake"), io, prepareLibraryDatabase))
        return 1;
    // close returns how many copies it marked lost; the number is shown only when marking was
    // asked.
    const int marked = StockTakeSessions(db.connection()).close(id, mark);
    io.out << "盘点已结束" << (mark ? QStringLiteral("，%1 册标记为遗失").arg(marked) : QString()) << '\n';
    return 0;
}

int reopen(QStringList args, cli::CliStreams& io)
{
    const int id = sessionNumber(args, io);
    if (id == 0)
        return 2;
    if (!noneLeft(args, io))
        return 2;
    cli::CommandDatabase db;
    if (!db.open(QStringLiteral("stocktake"), io, prepareLibraryDatabase))
        return 1;
    const int restored = StockTakeSessions(db.connection()).reopen(id);
    io.out << "盘点已重新开始，" << restored << " 册恢复原状态\n";
    return 0;
}

int list(QStringList args, cli::CliStreams& io)
{
    if (!noneLeft(args, io))
        return 2;
    cli::CommandDatabase db;
    if (!db.open(QStringLiteral("stocktake"), io, prepareLibraryDatabase))
        return 1;
    // One tab-separated line per session: number, name, state, start date, expected copies and the
    // scope's description.
    for (const StockTakeInfo& s : StockTakeSessions(db.connection()).list())
        io.out << s.id << '\t' << s.name << '\t' << s.state << '\t'
               << s.started.toString(QStringLiteral("yyyy/MM/dd")) << '\t' << s.expected << '\t'
               << s.scope.describe() << '\n';
    return 0;
}

} // namespace

int stockTakeCliCommand(const QStringList& arguments, cli::CliStreams& io)
{
    QStringList args = arguments;
    // No arguments at all prints the usage to standard error with code 2; --help or -h anywhere
    // prints it to standard output with code 0.
    if (args.isEmpty() || args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        (args.isEmpty() ? io.err : io.out) << kUsage;
        return args.isEmpty() ? 2 : 0;
    }
    AppPaths::initialise(args); // takes --data-dir
    const QString action = args.takeFirst();
    // Refusals of the session (StockTakeError) and database errors from any action end in a
    // message and code 1.
    try {
        if (action == QLatin1String("start"))
            return start(args, io);
        if (action == QLatin1String("scan"))
            return scan(args, io);
        if (action == QLatin1String("report"))
            return report(args, io);
        if (action == QLatin1String("close"))
            return close(args, io);
        if (action == QLatin1String("reopen"))
            return reopen(args, io);
        if (action == QLatin1String("list"))
            return list(args, io);
    } catch (const StockTakeError& e) {
        io.err << "stocktake: " << e.message() << '\n';
        return 1;
    } catch (const DatabaseError& e) {
        io.err << "stocktake: " << e.message() << '\n';
        return 1;
    }
    // Any other action is reported with the usage and code 2.
    io.err << "stocktake: unknown action '" << action << "'\n" << kUsage;
    return 2;
}

} // namespace dedizo
