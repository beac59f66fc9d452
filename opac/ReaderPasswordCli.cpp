/*
 * Runs the reader-password command. It takes a card number and an optional --clear, opens the
 * configured database only when it belongs to the library and its schema is not older, reads the
 * new password from a terminal or a pipe, and hands it to SetReaderPassword. Exit status is 0 when
 * done, 2 for a wrong argument list and 1 for any other refusal or error.
 */
#include "opac/ReaderPasswordCli.h"

#include "core/AppPaths.h"
#include "core/CliArguments.h"
#include "core/CliDatabase.h"
#include "core/Connection.h"
#include "core/DataModule.h"
#include "opac/ReaderAccount.h"
#include "schema/SchemaVersion.h"

#include <termios.h>
#include <unistd.h>

namespace dedizo {

namespace {

// One line typed on the terminal without echo. The echo goes off before the prompt shows, and
// nothing typed is thrown away, so a password typed or pasted at once is never seen.
QString readHidden(const QString& prompt, cli::CliStreams& io)
{
    termios before{};
    // When standard input is not a terminal tcgetattr fails, and the line is read without changing
    // or restoring any settings.
    const bool quiet = tcgetattr(STDIN_FILENO, &before) == 0;
    if (quiet) {
        termios hidden = before;
        hidden.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &hidden);
    }
    io.err << prompt;
    io.err.flush();
    const QString line = io.in.readLine();
    if (quiet)
        tcsetattr(STDIN_FILENO, TCSANOW, &before);
    // The typed Enter was not echoed, so a newline is written to keep the next output on its own
    // line.
    io.err << '\n';
    io.err.flush();
    return line;
}

// The new password, or a null string after a refusal written to err.
QString newPassword(cli::CliStreams& io)
{
    QString password;
    if (isatty(STDIN_FILENO)) {
        password = readHidden(QStringLiteral("新密码："), io);
        // The second prompt appears only after a non-empty first entry, so an empty line goes
        // straight to the empty-password refusal below.
        if (!password.isEmpty() && readHidden(QStringLiteral("再输入一次："), io) != password) {
            io.err << "reader-password: 两次输入的密码不一致。\n";
            return {};
        }
    } else {
        password = io.in.readLine();
        if (password.endsWith(QLatin1Char('\r')))
            password.chop(1);
    }
    if (password.isEmpty()) {
        io.err << "reader-password: 密码不能为空（清除密码请用 --clear）。\n";
        return {};
    }
    return password;
}

} // namespace

int readerPasswordCliCommand(const QStringList& arguments, cli::CliStreams& io)
{
    QStringList args = arguments;
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        io.out << "usage: dedizo-cli reader-password CARD [--clear] [--data-dir DIR]\n"
                  "Sets the web catalogue password of the reader whose card number is CARD, in the\n"
                  "database that Config.ini names. The password is read from standard input: twice\n"
                  "without echo on a terminal, one line from a pipe.\n"
                  "  --clear  removes the reader's own password: Config.ini [Opac] DefaultPassword\n"
                  "           (none, birthdate or idcard) applies to the card again\n";
        return 0;
    }
    AppPaths::initialise(args); // takes --data-dir
    const bool clear = cli::takeFlag(args, QStringLiteral("--clear"));
    // After the flags are taken exactly one argument must remain, and one starting with -- is
    // treated as an unknown option, not a card.
    if (args.size() != 1 || args.first().startsWith(QLatin1String("--"))) {
        io.err << "reader-password: give one card number (dedizo-cli reader-password --help)\n";
        return 2;
    }
    const QString card = args.first();

    DataModule module;
    const auto currentLibrary = [](Connection& c) {
        if (QString refusal = libraryDatabaseProblem(c); !refusal.isEmpty())
            return refusal;
        // An Older schema is refused, so the command never writes into a structure the main
        // program has yet to upgrade.
        return readSchemaState(c).state == SchemaState::Older
                   ? QStringLiteral("数据库的结构版本较旧，请先启动一次 DedIzo 主程序升级数据库。")
                   : QString();
    };
    if (!cli::openConfiguredDatabase(module, QStringLiteral("reader-password"), io, currentLibrary))
        return 1;
    Connection& connection = module.connection();

    QString password;
    if (!clear) {
        password = newPassword(io);
        // newPassword has already written why it refused, so only the exit status is left to set.
        if (password.isEmpty())
            return 1;
    }
    try {
        if (const QString refusal = SetReaderPassword(connection, card, password); !refusal.isEmpty()) {
            io.err << "reader-password: " << refusal << '\n';
            return 1;
        }
    } catch (const std::exception& e) {
        io.err << "reader-password: " << e.what() << '\n';
        return 1;
    }
    io.out << (clear ? QStringLiteral("已清除借书证 %1 的网上密码。\n")
                     : QStringLiteral("已设置借书证 %1 的网上密码。\n"))
                  .arg(card.trimmed());
    return 0;
}

} // namespace dedizo
