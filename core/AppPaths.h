#pragma once

#include <QString>
#include <QStringList>

namespace dedizo {

// The program's data folder ("AppPath"): where Config.ini and the file
// database live. By default the executable's folder; `--data-dir DIR` on the
// command line or DEDIZO_HOME name another. When the executable's folder is
// not writable (an installed program, a shared network folder), the per-user
// folder is used, the same one for dedizo and dedizo-cli; a Config.ini in the
// program's folder is then the workstation's configuration and is copied to
// the per-user folder when that has none yet.
class AppPaths
{
public:
    // Decides the data folder from the command line and environment; call once
    // at start-up. Removes a consumed "--data-dir DIR" from args.
    static void initialise(QStringList& args);
    static void setDataDir(const QString& dir);

    // Folder with a trailing separator.
    static QString appPath();
    static QString configFile() { return appPath() + QStringLiteral("Config.ini"); }

    // The per-user data folder, named the same for every program of the system.
    static QString userDataDir();
    // The read-only program folder's Config.ini that the configuration in use
    // comes from; empty when the configuration is the data folder's own.
    static QString configOrigin();

    // The choice of the data folder when neither --data-dir nor DEDIZO_HOME
    // decides: the program folder when writable, else `userDir`, taking over
    // the program folder's Config.ini (copied when `userDir` has none).
    static QString resolveDataDir(const QString& programDir, bool programDirWritable, const QString& userDir);
};

} // namespace dedizo
