/*
 * Routes the Enter key in record editors. Watched fields are filtered here: Enter with a modifier
 * saves, and plain Enter goes to enterInField. Enter that reaches the window itself follows the
 * two flags set by setEnterFromWindow, both off by default.
 */
#include "core/ui/RecordEditor.h"

#include <QKeyEvent>
#include <QPlainTextEdit>

namespace dedizo {

RecordEditor::RecordEditor(QWidget* parent) : QDialog(parent)
{
}

void RecordEditor::watchEnter(QWidget* field)
{
    field->installEventFilter(this);
}

bool RecordEditor::isEnter(const QKeyEvent* key)
{
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

bool RecordEditor::savesOnEnter(const QKeyEvent* key)
{
    return isEnter(key) && (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
}

bool RecordEditor::enterInField(QWidget* field)
{
    if (qobject_cast<QPlainTextEdit*>(field))
        return false; // a new line in the text
    focusNextChild();
    return true;
}

bool RecordEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (savesOnEnter(key)) {
            // Returning true consumes the event, so the field never sees the key.
            saveByKey();
            return true;
        }
        if (isEnter(key))
            return enterInField(qobject_cast<QWidget*>(watched));
    }
    return QDialog::eventFilter(watched, event);
}

void RecordEditor::keyPressEvent(QKeyEvent* event)
{
    if (m_savesFromWindow && savesOnEnter(event)) {
        saveByKey();
        return;
    }
    // The !savesOnEnter check makes Enter with a modifier fall through to the dialog when saving
    // from the window is off.
    if (m_movesFromWindow && isEnter(event) && !savesOnEnter(event)) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace dedizo
