#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace dedizo {

class ConfigManager;

// "小票打印机设置": where this workstation's loan slips go (a receipt printer
// spoken to in ESC/POS on a device or a CUPS raw queue, or any system printer),
// the paper's characters a line, and whether a slip prints by itself when the
// next reader comes. Opened from the desk's tools menu, next to its beep.
class SlipPrinterForm : public QDialog
{
    Q_OBJECT
public:
    explicit SlipPrinterForm(ConfigManager& config, QWidget* parent = nullptr);

    QComboBox* CboKind = nullptr;
    QLineEdit* EditTarget = nullptr;
    QComboBox* CboColumns = nullptr;
    QCheckBox* ChkAutomatic = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* BtnCancel = nullptr;

private:
    void updateFields();
    void save();

    ConfigManager& m_config;
};

} // namespace dedizo
