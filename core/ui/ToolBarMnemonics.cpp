#include "core/ui/ToolBarMnemonics.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QToolBar>

namespace dedizo {

namespace {

// Watches the key events of the bar's window: an Alt+letter that names an
// action of the bar is taken before the shortcut map sees it (so a menu
// title with the same letter does not make it ambiguous) and triggers the
// action when the key press arrives.
class ToolBarMnemonics : public QObject
{
public:
    explicit ToolBarMnemonics(QToolBar* bar) : QObject(bar), m_bar(bar) { qApp->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::AltModifier)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || !m_bar || widget->window() != m_bar->window() || !m_bar->isVisible())
            return false;
        QAction* action = actionFor(key->key());
        if (!action)
            return false;
        event->accept();
        if (type == QEvent::KeyPress && !key->isAutoRepeat())
            action->trigger();
        return true;
    }

private:
    QAction* actionFor(int key) const
    {
        const QKeySequence wanted(Qt::ALT | Qt::Key(key));
        for (QAction* a : m_bar->actions())
            if (!a->isSeparator() && a->isVisible() && a->isEnabled() &&
                QKeySequence::mnemonic(a->text()) == wanted)
                return a;
        return nullptr;
    }

    QPointer<QToolBar> m_bar;
};

} // namespace

void enableToolBarMnemonics(QToolBar* bar)
{
    static const char* const kDone = "dedizoMnemonics";
    if (!bar || bar->property(kDone).toBool())
        return;
    bar->setProperty(kDone, true);
    new ToolBarMnemonics(bar);
}

} // namespace dedizo
