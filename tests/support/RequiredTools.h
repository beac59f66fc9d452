// Outside programs some tests read their output with (LibreOffice, Gnumeric, python3-xlrd,
// poppler, zbar). scripts/install-deps.sh installs every one of them. A missing one skips the
// test on a developer's machine; with the CI environment variable set it fails it, since a test
// that skips there never runs anywhere.
#pragma once

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QtTest>

namespace dedizo::test {

inline bool runningInCi()
{
    const QByteArray ci = qgetenv("CI").trimmed().toLower();
    return !ci.isEmpty() && ci != "0" && ci != "false";
}

// The path of the first of `names` found on the PATH, or an empty text.
inline QString findTool(const QStringList& names)
{
    for (const QString& name : names) {
        const QString path = QStandardPaths::findExecutable(name);
        if (!path.isEmpty())
            return path;
    }
    return {};
}

inline bool haveTools(const QStringList& names)
{
    for (const QString& name : names)
        if (QStandardPaths::findExecutable(name).isEmpty())
            return false;
    return true;
}

// The system's python3, which imports the modules Debian packages install (python3-xlrd, ...);
// a python3 found first on the PATH (pyenv, a virtual environment) may not.
inline QString systemPython()
{
    const QString debian = QStringLiteral("/usr/bin/python3");
    return QFileInfo(debian).isExecutable() ? debian
                                            : QStandardPaths::findExecutable(QStringLiteral("python3"));
}

// Whether the system's python3 imports `module`.
inline bool pythonHasModule(const QString& module)
{
    const QString python = systemPython();
    if (python.isEmpty())
        return false;
    QProcess probe;
    probe.start(python, {QStringLiteral("-c"), QStringLiteral("import ") + module});
    return probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit &&
           probe.exitCode() == 0;
}

inline QByteArray missingToolMessage(const QString& what)
{
    return (what + (runningInCi()
                        ? QStringLiteral(" is not installed, and CI is set: run scripts/install-deps.sh")
                        : QStringLiteral(" is not installed")))
        .toUtf8();
}

} // namespace dedizo::test

// Ends the running test when `found` is false: a skip, or a failure when CI is set.
#define DEDIZO_REQUIRE_TOOL(found, what)                                                                     \
    do {                                                                                                     \
        if (!(found)) {                                                                                      \
            if (::dedizo::test::runningInCi())                                                               \
                QFAIL(::dedizo::test::missingToolMessage(what).constData());                                 \
            QSKIP(::dedizo::test::missingToolMessage(what).constData());                                     \
        }                                                                                                    \
    } while (false)
