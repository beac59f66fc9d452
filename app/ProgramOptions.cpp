/*
 * Handles the information options before any Qt application exists. It scans argv in order, and
 * the first "--version", "--help" or "-h" it finds prints to stdout and returns exit code 0. When
 * none is present it returns -1, so the caller goes on starting the program. Matching uses plain
 * strcmp, so only exact spellings count: "--help=x" or "--VERSION" is ignored.
 */
#include "app/ProgramOptions.h"

#include "core/AppInfo.h"

#include <QString>
#include <cstdio>
#include <cstring>

namespace dedizo {

int handleInfoOptions(int argc, char** argv)
{
    // Index 0 is the program name, so the scan starts at 1. With "--help --version", only the help
    // is printed, because the first match returns.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("dedizo %s (%s)\n", qPrintable(AppInfo::version()),
                        AppInfo::title().toUtf8().constData());
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("%s %s\n\n", AppInfo::title().toUtf8().constData(), qPrintable(AppInfo::version()));
            std::printf(
                "usage: dedizo [-debug] [--data-dir DIR] [--open KEY [PARAMETER]] [--screenshots DIR]\n\n"
                "  -debug                  (first argument) the online catalogue client uses the local\n"
                "                          test server\n"
                "  --data-dir DIR          keep Config.ini and the file database DedIzo.DB in DIR\n"
                "                          (also DEDIZO_HOME); by default the program's folder, or\n"
                "                          ~/.local/share/DedIzo when that is not writable\n"
                "  --open KEY [PARAMETER]  open a function after the login, e.g. --open 31 Loan for\n"
                "                          the circulation desk, --open 11 Add to enter a new title\n"
                "  --screenshots DIR       open every window on sample data, save a PNG of each\n"
                "                          into DIR and quit\n"
                "  --version               print the version and quit\n"
                "  --help                  print this help and quit\n\n"
                "Command-line tools: dedizo-cli --help\n");
            return 0;
        }
    }
    return -1;
}

} // namespace dedizo
