#pragma once

#include "core/ui/RecordEditor.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace dedizo {

class Dataset;

// TUserEditForm ("用户信息维护"): edits the current row of the users list's
// dataset `users`, which the list has put into insert or edit state.
class UserEditForm : public RecordEditor
{
    Q_OBJECT
public:
    explicit UserEditForm(Dataset* users, QWidget* parent = nullptr);

    // "保存(&S)": posts through the record rules and closes; a failed rule
    // keeps the window open with the field focused.
    void save() override;

    QLineEdit* EditUserCode = nullptr;
    QLineEdit* EditUserName = nullptr;
    QComboBox* CboTitle = nullptr;
    QComboBox* CboDept = nullptr;
    QCheckBox* ChkIsLock = nullptr;
    QLineEdit* EditMemo = nullptr;
    QLabel* LblNote = nullptr;
    QPushButton* BtnSave = nullptr;
    QPushButton* BtnCancel = nullptr;

private:
    void focusField(const QString& fieldName);

    Dataset* m_users;
};

} // namespace dedizo
