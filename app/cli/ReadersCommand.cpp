#include "app/cli/ReadersCommand.h"

#include "circulation/schoolyear/SchoolYearCli.h"


namespace dedizo {

namespace {

struct ReadersAction
{
    const char* name;
    const char* summary;
    cli::CliCommandFn run;
};

// Each action lives in the library of the part it serves; add it here.
const ReadersAction kReadersActions[] = {
    {"promote", "move every class up a grade by a plan (--auto or --plan FILE.csv), or undo the latest",
     promoteCliCommand},
    {"leavers", "list the leavers' open loans per class (PDF, .xlsx); move or delete the leavers",
     leaversCliCommand},
    {"clearance", "print clearance slips (离校证明) for the leavers without open loans", clearanceCliCommand},
};

void printActions(QTextStream& stream)
{
    stream << "usage: dedizo-cli readers <action> [arguments]   (dedizo-cli readers <action> "
              "--help)\n\nactions:\n";
    for (const auto& a : kReadersActions)
        stream << "  " << QString::fromLatin1(a.name).leftJustified(12) << a.summary << '\n';
}

} // namespace

int readersCliCommand(const QStringList& arguments, cli::CliStreams& io)
{
    QStringList args = arguments;
    if (args.isEmpty() || args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h")) {
        printActions(args.isEmpty() ? io.err : io.out);
        return args.isEmpty() ? 2 : 0;
    }
    const QString name = args.takeFirst();
    for (const auto& a : kReadersActions)
        if (name == QLatin1String(a.name))
            return a.run(args, io);
    io.err << "readers: unknown action '" << name << "'\n";
    printActions(io.err);
    return 2;
}

} // namespace dedizo
