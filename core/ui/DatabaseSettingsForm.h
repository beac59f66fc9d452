#pragma once

#include "core/DatabaseSettings.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace dedizo {

class ConfigManager;

// "客户端配置": the database this workstation works on (the file database, SQL Server or
// PostgreSQL) and, for PostgreSQL, where its password comes from: stored in Config.ini,
// the user's ~/.pgpass, or a PostgreSQL service name (pg_service.conf). OK checks the
// settings (through Prompts) and writes Config.ini; they take effect at the next start.
class DatabaseSettingsForm : public QDialog
{
    Q_OBJECT
public:
    explicit DatabaseSettingsForm(ConfigManager& config, QWidget* parent = nullptr);

    QComboBox* CboKind = nullptr;
    QLineEdit* EditFileName = nullptr;
    QPushButton* BtnBrowse = nullptr;
    QLineEdit* EditServer = nullptr;
    QSpinBox* SpinPort = nullptr;
    QLineEdit* EditDatabase = nullptr;
    QLineEdit* EditUser = nullptr;
    QComboBox* CboPasswordFrom = nullptr;
    QLineEdit* EditPassword = nullptr;
    QLineEdit* EditService = nullptr;
    QLabel* LblHint = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* BtnCancel = nullptr;

    DatabaseSettings settings() const;

private:
    void showSettings(const DatabaseSettings& s);
    void updateFields();
    void save();

    ConfigManager& m_config;
};

} // namespace dedizo
