#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace dedizo {

// "读者信息同步": replaces the readers and aligns the reader categories with
// the source system's database (see SyncReaders). The source is given as a
// connection description; "选择数据库" helps to compose one.
class ReaderSyncForm : public QDialog
{
    Q_OBJECT
public:
    explicit ReaderSyncForm(QWidget* parent = nullptr);

    QLineEdit* EditDBSrcConnString = nullptr;
    QPushButton* BtnChooseDB = nullptr;
    QCheckBox* ChkShowOnStartup = nullptr;
    QProgressBar* ProgressSync = nullptr;
    QPushButton* BtnSync = nullptr;
    QPushButton* BtnCancel = nullptr;

public Q_SLOTS:
    void synchronise();
    void chooseDatabase();

protected:
    void done(int result) override;
};

} // namespace dedizo
