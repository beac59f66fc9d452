#include "app/cli/ReadersCommand.h"

#include "circulation/schoolyear/SchoolYearCli.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <cstring>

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

// QuaZip, which the import links into this program, exports its own minizip
// functions; libxlsxwriter then binds to them and crashes writing a
// workbook. An action writing one runs again with the system's minizip
// loaded first (it reads no workbooks, so QuaZip is not needed there).
bool writesWorkbook(const QStringList& args)
{
    return args.contains(QStringLiteral("--xlsx")) &&
           qEnvironmentVariable("DEDIZO_MINIZIP_FIRST") != QLatin1String("1");
}

int runWithMinizipFirst(const QStringList& arguments)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString preload = env.value(QStringLiteral("LD_PRELOAD"));
    env.insert(QStringLiteral("LD_PRELOAD"),
               QStringLiteral("libminizip.so.1") +
                   (preload.isEmpty() ? QString() : QLatin1Char(':') + preload));
    env.insert(QStringLiteral("DEDIZO_MINIZIP_FIRST"), QStringLiteral("1"));
    QProcess again;
    again.setProcessEnvironment(env);
    again.setProcessChannelMode(QProcess::ForwardedChannels);
    again.setInputChannelMode(QProcess::ForwardedInputChannel);
    again.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("readers")} + arguments);
    if (!again.waitForFinished(-1) || again.exitStatus() != QProcess::NormalExit)
        return 1;
    return again.exitCode();
}

} // namespace

int readersCliCommand(const QStringList& arguments, cli::CliStreams& io)
{
    QStringList args = arguments;
    if (args.isEmpty() || args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h")) {
        printActions(args.isEmpty() ? io.err : io.out);
        return args.isEmpty() ? 2 : 0;
    }
    if (writesWorkbook(args))
        return runWithMinizipFirst(arguments);
    const QString name = args.takeFirst();
    for (const auto& a : kReadersActions)
        if (name == QLatin1String(a.name))
            return a.run(args, io);
    io.err << "readers: unknown action '" << name << "'\n";
    printActions(io.err);
    return 2;
}

} // namespace dedizo
