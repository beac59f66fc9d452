/*
 * Dialog for backing up and restoring the current database and for the exit reminder settings.
 * backup() checks the folder, calls BackupDatabase and remembers the folder only after success.
 * restore() picks a backup file, shows what will be replaced and asks, then stops the statistics
 * timers, replaces the database and restarts them. done() runs however the dialog closes and
 * stores the reminder choice.
 */
#include "admin/ui/BackupDBForm.h"

#include "admin/BackupSettings.h"
#include "admin/DatabaseBackup.h"
#include "admin/DatabaseRestore.h"
#include "admin/RestoreSummary.h"
#include "admin/Rights.h"
#include "core/ConfigManager.h"
#include "core/DataModule.h"
#include "core/DbUtils.h"
#include "core/FileDialogFolder.h"
#include "core/Prompts.h"
#include "core/UserInfo.h"
#include "core/ui/WaitCursor.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace dedizo {

namespace {

// The main window's statistics timer: it must not touch the database while
// the database is being replaced.
QList<QTimer*> runningStatisticsTimers()
{
    // Only timers that are active now are collected, so restarting them afterwards does not start
    // one that was already stopped.
    QList<QTimer*> timers;
    for (QWidget* w : QApplication::topLevelWidgets())
        for (QTimer* t : w->findChildren<QTimer*>(QStringLiteral("AppTimer")))
            if (t->isActive())
                timers << t;
    return timers;
}

} // namespace

BackupDBForm::BackupDBForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("数据库备份与恢复"));
    const CurrentDBInfo& db = DataModule::instance().dbInfo();
    // Decides later between a file restore and a PostgreSQL restore.
    m_fileDatabase = db.currentDBIsAccess;
    const BackupSettings settings = BackupSettings::read(ConfigManager::instance());

    auto* grpDatabase = new QGroupBox(QStringLiteral("当前数据库"), this);
    LblDatabase = new QLabel(QStringLiteral("%1：%2").arg(db.currentDBType, db.currentDBName), grpDatabase);
    LblDatabase->setToolTip(db.currentDBName);
    LblDatabase->setWordWrap(true);
    LblDatabase->setTextInteractionFlags(Qt::TextSelectableByMouse);
    (new QVBoxLayout(grpDatabase))->addWidget(LblDatabase);

    auto* grpPath = new QGroupBox(QStringLiteral("备份位置"), this);
    EditBackupPath = new QLineEdit(settings.backupPath, grpPath);
    EditBackupPath->setObjectName(QStringLiteral("EditBackupPath"));
    BtnChooseFolder = new QToolButton(grpPath);
    BtnChooseFolder->setText(QStringLiteral("…"));
    BtnChooseFolder->setToolTip(QStringLiteral("选择备份文件夹"));
    // For SQL Server the path is on the server, so the note warns that the folder must exist
    // there.
    LblNote = new QLabel(db.kind == DbKind::SqlServer
                             ? QStringLiteral("注意：将备份至服务器上的此位置，此文件夹必须存在才可以备份。")
                             : QStringLiteral("输入或选择一个备份文件夹。"),
                         grpPath);
    LblNote->setWordWrap(true);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(EditBackupPath, 1);
    pathRow->addWidget(BtnChooseFolder);
    auto* pathLayout = new QVBoxLayout(grpPath);
    pathLayout->addLayout(pathRow);
    pathLayout->addWidget(LblNote);

    ChkReminder = new QCheckBox(QStringLiteral("退出系统时提醒我备份"), this);
    ChkReminder->setChecked(settings.reminder);
    GrpReminderCount = new QGroupBox(this);
    CboReminderCount = new QComboBox(GrpReminderCount);
    for (int i = 1; i <= 99; ++i)
        CboReminderCount->addItem(QString::number(i), i);
    // The items hold 1 to 99, so a stored count of 5 selects index 4.
    CboReminderCount->setCurrentIndex(settings.reminderCount - 1);
    auto* countLayout = new QHBoxLayout(GrpReminderCount);
    auto* lblCount = new QLabel(QStringLiteral("每运行软件多少次后提醒我："), GrpReminderCount);
    lblCount->setBuddy(CboReminderCount);
    countLayout->addWidget(lblCount);
    countLayout->addWidget(CboReminderCount);
    countLayout->addWidget(new QLabel(QStringLiteral("次"), GrpReminderCount));
    countLayout->addStretch();
    // The count group is enabled only while the reminder box is checked, both here and through the
    // toggled connection.
    GrpReminderCount->setEnabled(settings.reminder);

    BtnBackup = new QPushButton(QStringLiteral("备份(&B)"), this);
    BtnRestore = new QPushButton(QStringLiteral("恢复(&R)"), this);
    BtnClose = new QPushButton(QStringLiteral("关闭(&C)"), this);
    // No button is auto-default, so Enter triggers only Backup, the one default button.
    for (QPushButton* b : {BtnBackup, BtnRestore, BtnClose})
        b->setAutoDefault(false);
    BtnBackup->setDefault(true);
    // Restoring replaces the whole database: the file database by a file,
    // PostgreSQL through pg_restore. SQL Server restores are the server's job.
    BtnRestore->setVisible(db.kind != DbKind::SqlServer);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnBackup);
    buttons->addWidget(BtnRestore);
    buttons->addWidget(BtnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grpDatabase);
    layout->addWidget(grpPath);
    layout->addWidget(ChkReminder);
    layout->addWidget(GrpReminderCount);
    layout->addStretch();
    layout->addLayout(buttons);
    setMinimumWidth(460);

    connect(ChkReminder, &QCheckBox::toggled, GrpReminderCount, &QWidget::setEnabled);
    connect(BtnChooseFolder, &QToolButton::clicked, this, &BackupDBForm::chooseFolder);
    connect(BtnBackup, &QPushButton::clicked, this, &BackupDBForm::backup);
    connect(BtnRestore, &QPushButton::clicked, this, &BackupDBForm::restore);
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);
}

void BackupDBForm::chooseFolder()
{
    const QString folder = prompts().existingFolder(QStringLiteral("选择备份文件夹"));
    if (!folder.isEmpty())
        EditBackupPath->setText(folder);
}

void BackupDBForm::backup()
{
    const QString folder = EditBackupPath->text().trimmed();
    // An empty refusal means the folder can be used; otherwise the message is shown and the path
    // field gets the focus.
    if (const QString refusal = CheckBackupFolder(folder); !refusal.isEmpty()) {
        ShowInfo(refusal);
        EditBackupPath->setFocus();
        return;
    }
    BackupOutcome outcome;
    {
        WaitCursor busy;
        // Any exception becomes the outcome's error, so it is reported the same way as a returned
        // failure.
        try {
            outcome = BackupDatabase(mainConnection(), folder, ServerNow());
        } catch (const std::exception& e) {
            outcome.error = QString::fromUtf8(e.what());
        }
    }
    if (!outcome.ok) {
        ShowError(outcome.error);
        return;
    }
    // The folder is saved only after a successful backup.
    BackupSettings::writeBackupPath(ConfigManager::instance(), folder);
    ShowInfo(QStringLiteral("数据库备份成功！"));
    accept();
}

void BackupDBForm::restore()
{
    const bool file = m_fileDatabase;
    // The file dialog starts in the backup folder.
    setFileDialogFolder(EditBackupPath->text().trimmed());
    const QString chosen = prompts().openFileName(QStringLiteral("选择要恢复的备份文件"),
                                                  file ? QStringLiteral("数据库文件 (*.DB *.db)")
                                                       : QStringLiteral("PostgreSQL 备份文件 (*.dump)"));
    if (chosen.isEmpty())
        return;
    // One timestamp serves both the question, which names the file that will keep the current
    // database, and the restore itself, so the name shown is the name used.
    const QDateTime now = ServerNow();
    if (file) {
        // What the backup holds beside what would be replaced, before anything is touched.
        if (const QString problem = CheckFileDatabaseBackup(chosen); !problem.isEmpty()) {
            ShowError(problem);
            return;
        }
        if (!Confirm(Caption::question(),
                     RestoreQuestion(chosen, ReadFileBackupSummary(chosen),
                                     ReadDatabaseSummary(mainConnection()),
                                     BeforeRestoreFileName(mainConnection().params().database, now))))
            return;
    } else if (!Confirm(QStringLiteral(
                            "数据库 %1 中现有的全部数据将被备份文件 %2（%3）中的数据替换，确定要恢复吗？")
                            .arg(mainConnection().params().database, QDir::toNativeSeparators(chosen),
                                 BackupDate(chosen).toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"))))) {
        return;
    }
    BackupOutcome outcome;
    // The timers are collected before the wait cursor, so exactly these are stopped and later
    // restarted. They restart after a failure too, because the exception is caught inside the
    // block.
    const QList<QTimer*> timers = runningStatisticsTimers();
    {
        WaitCursor busy;
        for (QTimer* t : timers)
            t->stop();
        try {
            outcome = file ? RestoreFileDatabase(mainConnection(), chosen, now)
                           : RestorePostgres(mainConnection(), chosen);
            // The data is reopened only when the connection survived the restore and a user is
            // logged in.
            if (mainConnection().isOpen() && currentUser().isLoggedIn())
                OpenAccTable();
        } catch (const std::exception& e) {
            // An error text already set by the restore is kept in place of the exception's.
            if (outcome.error.isEmpty())
                outcome.error = QString::fromUtf8(e.what());
        }
        for (QTimer* t : timers)
            t->start();
    }
    if (!outcome.ok) {
        ShowError(outcome.error);
        return;
    }
    // keptFile is set only when the previous database was saved aside.
    ShowInfo(outcome.keptFile.isEmpty()
                 ? QStringLiteral("数据库恢复成功！")
                 : QStringLiteral("数据库恢复成功！\r\n恢复前的数据库已保存为 %1（保留最近三份）。")
                       .arg(QDir::toNativeSeparators(outcome.keptFile)));
    accept();
}

// QDialog's accept and reject both end in done(), so the reminder settings are written however the
// dialog closes; the backup path is not written here.
void BackupDBForm::done(int result)
{
    BackupSettings settings;
    settings.reminder = ChkReminder->isChecked();
    settings.reminderCount = CboReminderCount->currentData().toInt();
    settings.writeReminder(ConfigManager::instance());
    QDialog::done(result);
}

} // namespace dedizo
