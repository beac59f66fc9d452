/*
 * Dispatches `dedizo-cli readers` to the school-year tools. The first argument picks a row of a
 * name table by exact match, and the rest goes to that row's function. An empty or unknown name
 * prints the table as usage and returns 2.
 */
#include "app/cli/ReadersCommand.h"

#include "circulation/schoolyear/SchoolYearCli.h"
#include "import/RosterCli.h"

#include <cstring>

namespace dedizo {

namespace {

// One row of the dispatch table: the name typed after `readers`, the line shown in usage, and the
// function that gets the remaining arguments.
struct ReadersSubcommand
{
    const char* name;
    const char* summary;
    cli::CliCommandFn run;
};

// Each tool lives in the library of the part it serves; add it here.
const ReadersSubcommand kReadersSubcommands[] = {
    {"roster", "lay a school's roster over the readers: preview or apply new, changed and missing pupils",
     rosterCliCommand},
    {"promote", "move every class up a grade by a plan (--auto or --plan FILE.csv), or undo the latest",
     promoteCliCommand},
    {"leavers", "list the leavers' open loans per class (PDF, .xlsx); move or delete the leavers",
     leaversCliCommand},
    {"clearance", "print clearance slips (离校证明) for the leavers without open loans", clearanceCliCommand},
};

void printUsage(QTextStream& stream)
{
    stream
        << "usage: dedizo-cli readers <subcommand> [arguments]   (dedizo-cli readers <subcommand> --help)\n\n"
           "subcommands:\n";
    // Summaries line up in one column. With roster, promote, leavers and clearance the widest name
    // is 9 characters, so every name is padded to 11.
    qsizetype width = 0;
    for (const auto& c : kReadersSubcommands)
        width = qMax(width, qsizetype(std::strlen(c.name)));
    for (const auto& c : kReadersSubcommands)
        stream << "  " << QString::fromLatin1(c.name).leftJustified(width + 2) << c.summary << '\n';
}

} // namespace

int readersCliCommand(const QStringList& arguments, cli::CliStreams& io)
{
    if (arguments.isEmpty()) {
        printUsage(io.err);
        return 2;
    }
    const QString name = arguments.first();
    // Help is recognised only as the first argument; after a subcommand name it goes to that tool.
    if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
        printUsage(io.out);
        return 0;
    }
    for (const auto& c : kReadersSubcommands)
        if (name == QLatin1String(c.name))
            return c.run(arguments.mid(1), io);
    io.err << "dedizo-cli readers: unknown subcommand '" << name << "'\n";
    printUsage(io.err);
    return 2;
}

} // namespace dedizo
