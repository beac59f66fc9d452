/*
 * Keeps a list of function windows for the whole process, each with a key, a class name and a
 * create callback, and opens them through one handler that can be replaced. add replaces an entry
 * with the same class name where it stands, so each class name appears once. The path is
 * OpenFunctionByKey, then OpenFunctionWindow, then the installed handler; the default handler
 * builds the dialog, runs it modally and deletes it.
 */
#include "core/ui/FunctionWindows.h"

#include "core/ui/WidgetPrompts.h"

#include <memory>

namespace dedizo {

namespace {

QList<FunctionWindow>& registry()
{
    // A function-local static is built on first call, so adds made during other static
    // initialization do not depend on the order files are initialized in.
    static QList<FunctionWindow> windows;
    return windows;
}

// Until rights are in force: create, show modally, free.
int plainOpen(const FunctionWindow& window, const QString& parameter, QWidget* parent)
{
    std::unique_ptr<QDialog> dialog(window.create(parent, parameter));
    // A null dialog from create counts as Rejected; the unique_ptr deletes the dialog once the
    // modal run returns.
    return dialog ? execGivingBackKeyboard(*dialog) : QDialog::Rejected;
}

OpenFunctionWindowFn& handler()
{
    static OpenFunctionWindowFn h = plainOpen;
    return h;
}

} // namespace

void FunctionWindows::add(const FunctionWindow& window)
{
    QList<FunctionWindow>& list = registry();
    for (FunctionWindow& w : list) {
        if (w.className == window.className) {
            w = window;
            return;
        }
    }
    list.append(window);
}

const FunctionWindow* FunctionWindows::byKey(int key)
{
    for (const FunctionWindow& w : registry())
        if (w.key == key && key >= 0)
            return &w;
    return nullptr;
}

const FunctionWindow* FunctionWindows::byClassName(const QString& className)
{
    for (const FunctionWindow& w : registry())
        if (w.className == className)
            return &w;
    return nullptr;
}

QList<FunctionWindow> FunctionWindows::all()
{
    return registry();
}

void setOpenFunctionWindowHandler(OpenFunctionWindowFn h)
{
    // An empty function puts back the default opener instead of storing a handler that would throw
    // std::bad_function_call when called.
    handler() = h ? std::move(h) : OpenFunctionWindowFn(plainOpen);
}

int OpenFunctionWindow(const FunctionWindow& window, const QString& parameter, QWidget* parent)
{
    return handler()(window, parameter, parent);
}

bool OpenFunctionByKey(int key, const QString& parameter, QWidget* parent)
{
    const FunctionWindow* w = FunctionWindows::byKey(key);
    if (!w)
        return false;
    // The dialog's result is dropped; true only means a window with this key was found.
    OpenFunctionWindow(*w, parameter, parent);
    return true;
}

} // namespace dedizo
