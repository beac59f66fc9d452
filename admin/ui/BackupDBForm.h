#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace dedizo {

// TBackupDBForm ("数据库备份与恢复"): backs the database up into a folder,
// restores the file database (and a PostgreSQL database) from a backup, and
// keeps the settings of the backup reminder the main window runs at exit.
// The work is done by the services of admin/; the window asks and reports.
class BackupDBForm : public QDialog
{
    Q_OBJECT
public:
    explicit BackupDBForm(QWidget* parent = nullptr);

    void backup();                  // "备份(&B)"
    void restore();                 // "恢复(&R)"
    void chooseFolder();            // "选择备份文件夹"
    void done(int result) override; // writes the reminder settings

    QLabel* LblDatabase = nullptr;
    QLineEdit* EditBackupPath = nullptr;
    QToolButton* BtnChooseFolder = nullptr;
    QLabel* LblNote = nullptr;
    QCheckBox* ChkReminder = nullptr;
    QGroupBox* GrpReminderCount = nullptr;
    QComboBox* CboReminderCount = nullptr;
    QPushButton* BtnBackup = nullptr;
    QPushButton* BtnRestore = nullptr;
    QPushButton* BtnClose = nullptr;

private:
    bool m_fileDatabase = true;
};

} // namespace dedizo
