#pragma once

#include <QDialog>

class QKeyEvent;

namespace dedizo {

// The base of the record editors (as KeePassXC's EditWidget is of its
// editors): in a field Enter moves on to the next field, Shift/Ctrl/Alt+Enter
// saves. The editor watches its fields with `watchEnter` and says what saving
// is; a field that does more on Enter (a lookup, a check) handles it in
// `enterInField`.
class RecordEditor : public QDialog
{
    Q_OBJECT
public:
    explicit RecordEditor(QWidget* parent = nullptr);

    // Writes the record (the editor's "保存").
    virtual void save() = 0;

protected:
    // Enter in `field` is handled here (with a combo box, watch its line edit).
    void watchEnter(QWidget* field);
    // Enter reaching the window itself (from a check box, a button or an
    // unwatched field): with Shift/Ctrl/Alt it saves when `saves`, without
    // them it moves on when `movesOn`; otherwise the dialog's own handling.
    void setEnterFromWindow(bool saves, bool movesOn)
    {
        m_savesFromWindow = saves;
        m_movesFromWindow = movesOn;
    }

    // Enter without Shift/Ctrl/Alt in a watched field; true when taken. The
    // base keeps it for a new line in a plain text field and moves on elsewhere.
    virtual bool enterInField(QWidget* field);
    // Shift/Ctrl/Alt+Enter; the base saves.
    virtual void saveByKey() { save(); }

    static bool isEnter(const QKeyEvent* key);
    static bool savesOnEnter(const QKeyEvent* key);

    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool m_savesFromWindow = false;
    bool m_movesFromWindow = false;
};

} // namespace dedizo
