/*
 * Keeps the two screenshot registries. Fillers are held in a hash by class name, and a later
 * filler for the same name replaces the earlier one. Window factories are held in a list in
 * registration order; registering a name again replaces its factory but keeps its position.
 */
#include "app/screenshots/ScreenshotSamples.h"

#include <QHash>

namespace dedizo {

namespace {
// A function-local static is built on first use, so registration works whenever it is called
// during start-up.
QHash<QString, ScreenshotFiller>& fillers()
{
    static QHash<QString, ScreenshotFiller> map;
    return map;
}
QList<ScreenshotWindow>& windows()
{
    static QList<ScreenshotWindow> list;
    return list;
}
} // namespace

void addScreenshotSample(const QString& className, ScreenshotFiller fill)
{
    fillers().insert(className, std::move(fill));
}

ScreenshotFiller screenshotSample(const QString& className)
{
    // An unregistered class name yields a default-constructed, empty function.
    return fillers().value(className);
}

void addScreenshotWindow(const QString& className, ScreenshotWindowFactory create)
{
    // A linear search by name, so a repeated name keeps its first position in the order.
    for (ScreenshotWindow& w : windows()) {
        if (w.className == className) {
            w.create = std::move(create);
            return;
        }
    }
    windows().append({className, std::move(create)});
}

QList<ScreenshotWindow> screenshotWindows()
{
    // Returns a copy of the list, so later registrations do not change a list already handed out.
    return windows();
}

} // namespace dedizo
