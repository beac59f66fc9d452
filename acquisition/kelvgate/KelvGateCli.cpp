/*
 * Handles the kelvgate subcommand. It reads the [KelvGate] settings from Config.ini in the data
 * directory and replaces host, key or secret with any given as options. The URL is checked, and
 * the settings are written back only when at least one option was present. A successful run ends
 * by printing the URL and whether key and secret are non-empty, never their values.
 */
#include "acquisition/kelvgate/KelvGateCli.h"

#include "acquisition/kelvgate/KelvGate.h"
#include "core/AppPaths.h"
#include "core/CliArguments.h"
#include "core/ConfigManager.h"

#include <QUrl>

namespace dedizo {

int kelvGateCliCommand(const QStringList& arguments, cli::CliStreams& io)
{
    QStringList args = arguments;
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        io.out << "usage: dedizo-cli kelvgate [--data-dir DIR] [--url URL] [--key KEY] [--secret SECRET]\n"
                  "Sets the online catalogue service the book editor searches by ISBN (Config.ini\n"
                  "[KelvGate]; key and secret are stored scrambled). Without options prints the URL\n"
                  "and whether a key and a secret are set.\n";
        return 0;
    }
    AppPaths::initialise(args);
    ConfigManager config(AppPaths::appPath() + QStringLiteral("Config.ini"));
    // With debugMode false the host is the one stored in the file, not the fixed debug address.
    KelvGateSettings s = ReadKelvGateSettings(config, false);
    bool change = false;
    for (const char* option : {"--url", "--key", "--secret"}) {
        // The third character tells the options apart: 'u' for --url, 'k' for --key, anything else
        // for --secret.
        QString& target = option[2] == 'u' ? s.host : option[2] == 'k' ? s.key : s.secret;
        bool present = false;
        // The call fails when the option is given without a value; present records whether the
        // option appeared at all.
        if (!cli::takeOption(args, QString::fromLatin1(option), &target, &present)) {
            io.err << "kelvgate: " << option << " needs a value\n";
            return 2;
        }
        change = change || present;
    }
    if (!args.isEmpty()) {
        io.err << "kelvgate: unexpected argument '" << args.first() << "'\n";
        return 2;
    }
    if (change) {
        // The URL is checked in strict mode after the trailing '/' is added, and only when
        // something changed, so a bad stored URL still prints.
        const QUrl url(KelvGateHostUrl(s.host), QUrl::StrictMode);
        if (!url.isValid() ||
            (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
            io.err << "kelvgate: not an http URL: " << s.host << '\n';
            return 2;
        }
        WriteKelvGateSettings(config, s);
    }
    io.out << "url: " << KelvGateHostUrl(s.host) << '\n'
           << "key: " << (s.key.isEmpty() ? "not set" : "set") << '\n'
           << "secret: " << (s.secret.isEmpty() ? "not set" : "set") << '\n';
    return 0;
}

} // namespace dedizo
