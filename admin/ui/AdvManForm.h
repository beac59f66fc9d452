#pragma once

#include <QDialog>
#include <QHash>

class QPushButton;

namespace dedizo {

// TAdvManForm ("高级管理工具", key 55): the page "数据删除工具" whose buttons
// empty whole groups of tables (see ClearButtons()). Each button runs its
// entries in one transaction after a confirmation.
class AdvManForm : public QDialog
{
    Q_OBJECT
public:
    explicit AdvManForm(QWidget* parent = nullptr);

    // Runs the button whose action name is `action` ("DeleteBooks", ...).
    void clear(const QString& action);
    QPushButton* button(const QString& action) const { return m_buttons.value(action); }

    QPushButton* BtnClose = nullptr;

private:
    QHash<QString, QPushButton*> m_buttons;
};

} // namespace dedizo
