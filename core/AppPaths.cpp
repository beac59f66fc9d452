#include "core/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace dedizo {

namespace {
QString g_dataDir;
QString g_configOrigin;

QString withSeparator(const QString& dir)
{
    QString d = QDir::cleanPath(QDir(dir).absolutePath());
    if (!d.endsWith(QLatin1Char('/')))
        d += QLatin1Char('/');
    return d;
}

QString defaultDataDir()
{
    const QString fromEnv = qEnvironmentVariable("DEDIZO_HOME");
    if (!fromEnv.isEmpty())
        return fromEnv;
    const QString exeDir =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    // An installed program (<prefix>/bin beside <prefix>/share/dedizo) never
    // writes beside its executable, even when it could (run as root).
    const bool installed = QFileInfo(exeDir + QStringLiteral("/../share/dedizo")).isDir();
    return AppPaths::resolveDataDir(exeDir, !installed && QFileInfo(exeDir).isWritable(),
                                    AppPaths::userDataDir());
}
} // namespace

QString AppPaths::userDataDir()
{
    // Not the application name: dedizo and dedizo-cli must share the folder.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/DedIzo");
}

QString AppPaths::configOrigin()
{
    return g_configOrigin;
}

QString AppPaths::resolveDataDir(const QString& programDir, bool programDirWritable, const QString& userDir)
{
    g_configOrigin.clear();
    if (programDirWritable)
        return programDir;
    const QString programConfig = QDir(programDir).filePath(QStringLiteral("Config.ini"));
    if (QFileInfo::exists(programConfig)) {
        QDir().mkpath(userDir);
        const QString userConfig = QDir(userDir).filePath(QStringLiteral("Config.ini"));
        if (!QFileInfo::exists(userConfig) && QFile::copy(programConfig, userConfig))
            // The copy keeps the source's read-only mode; it must take the
            // user's settings, and only the user reads it (it may hold passwords).
            QFile::setPermissions(userConfig, QFileDevice::WriteOwner | QFileDevice::ReadOwner);
        g_configOrigin = QDir::cleanPath(QFileInfo(programConfig).absoluteFilePath());
    }
    return userDir;
}

void AppPaths::initialise(QStringList& args)
{
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--data-dir") && i + 1 < args.size()) {
            setDataDir(args[i + 1]);
            args.remove(i, 2);
            return;
        }
        if (args[i].startsWith(QLatin1String("--data-dir="))) {
            setDataDir(args[i].mid(11));
            args.removeAt(i);
            return;
        }
    }
    setDataDir(defaultDataDir());
}

void AppPaths::setDataDir(const QString& dir)
{
    QDir().mkpath(dir);
    g_dataDir = withSeparator(dir);
}

QString AppPaths::appPath()
{
    if (g_dataDir.isEmpty())
        g_dataDir = withSeparator(defaultDataDir());
    return g_dataDir;
}

} // namespace dedizo
