/*
 * Finds the shared data directory installed beside the program and copies its report files into
 * the application's writable Reports folder. A file that is already present there is left as it
 * is.
 */
#include "core/SharedData.h"

#include "core/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace dedizo {

QString SharedDataDir()
{
    // applicationDirPath needs a QCoreApplication instance, so without one only the build-time
    // source directory is tried.
    const QString exeDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    QStringList candidates;
    if (!exeDir.isEmpty())
        candidates << exeDir + QStringLiteral("/../share/dedizo");
#ifdef DEDIZO_SOURCE_SHARE_DIR
    candidates << QStringLiteral(DEDIZO_SOURCE_SHARE_DIR);
#endif
    for (const QString& c : candidates)
        if (QFileInfo(c).isDir())
            return QDir::cleanPath(QDir(c).absolutePath()) + QLatin1Char('/');
    return {};
}

QString ReportsDir()
{
    const QString target = AppPaths::appPath() + QStringLiteral("Reports/");
    QDir().mkpath(target);
    const QString shared = SharedDataDir();
    if (shared.isEmpty())
        return target;
    const QString source = shared + QStringLiteral("Reports");
    // When the shared Reports folder is the target itself, there is nothing to copy.
    if (QDir(source).absolutePath() == QDir(target).absolutePath())
        return target;
    QDirIterator it(source, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString relative = QDir(source).relativeFilePath(file);
        const QString copy = target + relative;
        // Existing copies are never overwritten, so a report edited by the user survives later
        // runs.
        if (QFileInfo::exists(copy))
            continue;
        QDir().mkpath(QFileInfo(copy).absolutePath());
        // A copy taken from a read-only installation keeps its read-only permissions, so the
        // owner's write bit is added to make the copy editable.
        if (QFile::copy(file, copy))
            QFile::setPermissions(copy, QFile::permissions(copy) | QFileDevice::WriteOwner);
    }
    return target;
}

} // namespace dedizo
