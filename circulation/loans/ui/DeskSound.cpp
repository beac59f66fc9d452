#include "circulation/loans/ui/DeskSound.h"

#include "core/AppPaths.h"
#include "core/IniFile.h"

#include <QApplication>

namespace dedizo::DeskSound {

namespace {

const QString kSection = QStringLiteral("UI");
const QString kKey = QStringLiteral("DeskBeep");

std::function<void()>& player()
{
    static std::function<void()> p = [] { QApplication::beep(); };
    return p;
}

} // namespace

bool isEnabled()
{
    return IniFile(AppPaths::configFile()).readBoolean(kSection, kKey, true);
}

void setEnabled(bool on)
{
    IniFile(AppPaths::configFile()).writeBoolean(kSection, kKey, on);
}

void warn()
{
    if (isEnabled() && player())
        player()();
}

std::function<void()> setPlayer(std::function<void()> p)
{
    std::swap(player(), p);
    return p;
}

} // namespace dedizo::DeskSound
