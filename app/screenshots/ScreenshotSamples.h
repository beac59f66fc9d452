#pragma once

#include <QList>
#include <QString>
#include <functional>

class QWidget;

namespace dedizo {

// Sample content for the program's screenshot mode (`dedizo --screenshots DIR`):
// a function window that shows nothing useful when empty has a filler under
// its class name (SampleWindows.cpp registers them all). The filler runs after the
// window is created and before its picture is taken.
using ScreenshotFiller = std::function<void(QWidget* window)>;

void addScreenshotSample(const QString& className, ScreenshotFiller fill);
// The filler for a class, or an empty function.
ScreenshotFiller screenshotSample(const QString& className);

// Windows that are no function windows (the login, editors, prompts, the lock
// screen) register how to make one for its picture; the picture is named by
// the class name. The window must close without asking anything.
using ScreenshotWindowFactory = std::function<QWidget*(QWidget* parent)>;
struct ScreenshotWindow
{
    QString className;
    ScreenshotWindowFactory create;
};
void addScreenshotWindow(const QString& className, ScreenshotWindowFactory create);
// In the order registered.
QList<ScreenshotWindow> screenshotWindows();

} // namespace dedizo
