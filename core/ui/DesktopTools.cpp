/*
 * Provides the desktop helpers behind the windows' tool and help actions: starting the first
 * helper program found on the search path, and handing files and web addresses to the desktop.
 * Documents and addresses go through one replaceable opener, with QDesktopServices as the default.
 * In OEM mode, help opens a document beside the program and the supplier site comes from the
 * configuration file. Each failure is reported in an error box and returned as false.
 */
#include "core/ui/DesktopTools.h"

#include "core/AppPaths.h"
#include "core/ConfigManager.h"
#include "core/Prompts.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace dedizo {

namespace {

// Tries the names in order and stops at the first one that is found and starts; a program that is
// found but fails to start moves on to the next name, and the error box appears only after every
// name fails.
bool startFirstFound(const QStringList& programs, const QString& what)
{
    for (const QString& p : programs) {
        const QString path = QStandardPaths::findExecutable(p);
        if (!path.isEmpty() && QProcess::startDetached(path, {}))
            return true;
    }
    ShowError(QStringLiteral("没有找到%1程序。").arg(what));
    return false;
}

// A function-local static, so setUrlOpener and openWithDesktop always share one opener, created on
// first use.
UrlOpener& urlOpener()
{
    static UrlOpener opener;
    return opener;
}

// Hands an address or document to the desktop; says so when nothing takes it.
bool openWithDesktop(const QUrl& url)
{
    const UrlOpener& opener = urlOpener();
    // An empty opener means the default, QDesktopServices.
    const bool opened = opener ? opener(url) : QDesktopServices::openUrl(url);
    if (!opened) {
        // Local files are named with native separators in the message; other addresses are shown
        // as they are.
        const QString what = url.isLocalFile() ? QDir::toNativeSeparators(url.toLocalFile()) : url.toString();
        ShowError(QStringLiteral("无法打开“%1”：系统中没有可以打开它的程序（如浏览器）。").arg(what));
    }
    return opened;
}

bool isOEM()
{
    // Without a configuration file the answer is false and no ConfigManager is built.
    return QFileInfo::exists(AppPaths::configFile()) && ConfigManager(AppPaths::configFile()).isOEM();
}

} // namespace

UrlOpener setUrlOpener(UrlOpener opener)
{
    // Returns the previous opener so a caller can put it back later; an empty opener restores the
    // default through the check in openWithDesktop.
    UrlOpener previous = urlOpener();
    urlOpener() = std::move(opener);
    return previous;
}

bool RunProgram(const QString& target, const QString& parameters)
{
    // Only a target that has parameters and is executable is started directly; anything else,
    // including a program given without parameters, is opened by the desktop.
    if (!parameters.isEmpty() && QFileInfo(target).isExecutable()) {
        if (QProcess::startDetached(target, QProcess::splitCommand(parameters)))
            return true;
        ShowError(QStringLiteral("无法运行“%1”。").arg(QDir::toNativeSeparators(target)));
        return false;
    }
    const QUrl url = target.contains(QLatin1String("://")) ? QUrl(target) : QUrl::fromLocalFile(target);
    return openWithDesktop(url);
}

bool runCalculator()
{
    return startFirstFound({QStringLiteral("gnome-calculator"), QStringLiteral("kcalc"),
                            QStringLiteral("galculator"), QStringLiteral("mate-calc"),
                            QStringLiteral("qalculate-gtk"), QStringLiteral("xcalc")},
                           QStringLiteral("计算器"));
}

bool runTextEditor()
{
    return startFirstFound({QStringLiteral("gnome-text-editor"), QStringLiteral("gedit"),
                            QStringLiteral("kate"), QStringLiteral("kwrite"), QStringLiteral("mousepad"),
                            QStringLiteral("pluma"), QStringLiteral("xed"), QStringLiteral("leafpad")},
                           QStringLiteral("记事本"));
}

void ShowHelp(const QString& topic)
{
    // In OEM mode the topic is ignored and the manual document is opened instead.
    if (isOEM()) {
        RunProgram(AppPaths::appPath() + QStringLiteral("LibHelp.doc"));
        return;
    }
    openWithDesktop(helpUrl(topic));
}

QUrl helpUrl(const QString& topic)
{
    // The topic is percent-encoded, so "a b" gives the query "topic=a%20b".
    QUrl url(QStringLiteral("https://www.dedizo.com/vqlt-docs/"));
    // "topic=" stays even when the topic is empty.
    url.setQuery(QStringLiteral("topic=") + QString::fromLatin1(QUrl::toPercentEncoding(topic)));
    return url;
}

void openSupplierSite()
{
    QString site;
    if (isOEM())
        site = ConfigManager(AppPaths::configFile()).text(Setting::OemOfficialWeb);
    if (site.isEmpty())
        site = QStringLiteral("https://www.dedizo.com/");
    if (!site.contains(QLatin1String("://")))
        site.prepend(QStringLiteral("http://"));
    openWithDesktop(QUrl(site));
}

} // namespace dedizo
