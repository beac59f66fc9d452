/*
 * Drives the backup-and-restore window and the advanced management window as a user would, against
 * a fresh test database for each test. init builds the database, a config file beside it, scripted
 * prompts and a temporary folder, and fixes the clock. The scripted prompts record every message
 * and answer confirmations and file dialogs from queues. cleanup tears this down again so that no
 * state carries into the next test. Each test queues its answers first, clicks buttons, and then
 * reads the recorded prompts, the config values and row counts.
 */
#include "admin/DatabaseBackup.h"
#include "admin/ui/AdvManForm.h"
#include "admin/ui/BackupDBForm.h"
#include "admin/ui/BackupWindows.h"
#include "app/BackupReminder.h"
#include "core/ConfigManager.h"
#include "core/DbUtils.h"
#include "core/FileDialogFolder.h"
#include "core/SharedDatasets.h"
#include "core/UserInfo.h"
#include "core/ui/FunctionWindows.h"
#include "tests/admin/LoanLoad.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TestDatabase.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace dedizo;

// The backup window and the advanced management window, driven as a user
// drives them, on a database of the kind under test.
class TestBackupWindows : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDatabase> m_db;
    // Rebuilt in init for every test, so config values never carry over between tests.
    std::unique_ptr<ConfigManager> m_config;
    // Records each prompt shown; confirmAnswers and fileAnswers must be queued before the click
    // that asks.
    std::unique_ptr<test::ScriptedPrompts> m_prompts;
    // The folder for backups; it exists for the whole test and is removed in cleanup.
    std::unique_ptr<QTemporaryDir> m_folder;

    // Valid only between init and cleanup, while m_db exists.
    Connection& c() { return m_db->connection(); }
    // Runs a one-value query and reads it as an int; the tests use it for COUNT, MIN and single-id
    // lookups.
    int count(const QString& sql) { return c().scalar(sql).toInt(); }
    // The config section that holds the backup folder, the reminder flag, the reminder count and
    // the run counter.
    const QString section = QStringLiteral("Backup");

private slots:
    // Registration happens once for the whole case, because the FunctionWindows lookups below
    // depend on it.
    void initTestCase() { registerBackupWindows(); }
    void init()
    {
        m_db = std::make_unique<test::TestDatabase>();
        m_config = std::make_unique<ConfigManager>(m_db->tempPath() + QStringLiteral("/Config.ini"));
        ConfigManager::setInstance(m_config.get());
        m_prompts = std::make_unique<test::ScriptedPrompts>();
        m_folder = std::make_unique<QTemporaryDir>();
        // A fixed clock makes backup file names and the times quoted in the restore question
        // predictable; it also makes two backups in one test fall in the same second.
        setClockOverride(QDateTime(QDate(2024, 3, 5), QTime(14, 5, 9)));
    }
    void cleanup()
    {
        // The order of these steps matters: AccQuery is closed and the config instance unset
        // before the objects they point into are destroyed.
        setClockOverride(QDateTime());
        currentUser().clear();
        DM1().AccQuery.close();
        m_prompts.reset();
        ConfigManager::setInstance(nullptr);
        m_config.reset();
        m_db.reset();
        m_folder.reset();
    }

    void registeredUnderKey55()
    {
        // Key 55 finds TAdvManForm, and TBackupDBForm reports the same key, so both windows depend
        // on one rights entry.
        QCOMPARE(FunctionWindows::byKey(55)->className, QStringLiteral("TAdvManForm"));
        const FunctionWindow* backup = FunctionWindows::byClassName(QStringLiteral("TBackupDBForm"));
        QVERIFY(backup);
        QCOMPARE(backup->key, 55);
    }

    void opensWithTheSettings_data()
    {
        QTest::addColumn<bool>("reminder");
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("shown");
        // A stored value of -1 means no count is written, and the default 3 is shown. A stored 0
        // is shown as 1 and 500 as 99, the limits of the combo's 99 entries.
        QTest::newRow("off, default") << false << -1 << 3;
        QTest::newRow("on, 7") << true << 7 << 7;
        QTest::newRow("0 shows 1") << true << 0 << 1;
        QTest::newRow("500 shows 99") << true << 500 << 99;
    }
    void opensWithTheSettings()
    {
        QFETCH(bool, reminder);
        QFETCH(int, stored);
        QFETCH(int, shown);
        m_config->WriteBoolean(section, QStringLiteral("Reminder"), reminder);
        if (stored >= 0)
            m_config->WriteInteger(section, QStringLiteral("ReminderCount"), stored);
        m_config->WriteString(section, QStringLiteral("BackupPath"), QStringLiteral("/srv/备份"));
        BackupDBForm form;
        QCOMPARE(form.windowTitle(), QStringLiteral("数据库备份与恢复"));
        const CurrentDBInfo& info = m_db->dataModule().dbInfo();
        QCOMPARE(form.LblDatabase->text(), info.currentDBType + QStringLiteral("：") + info.currentDBName);
        QCOMPARE(form.LblDatabase->toolTip(), info.currentDBName);
        QCOMPARE(form.EditBackupPath->text(), QStringLiteral("/srv/备份"));
        QCOMPARE(form.LblNote->text(), QStringLiteral("输入或选择一个备份文件夹。"));
        QCOMPARE(form.ChkReminder->isChecked(), reminder);
        QCOMPARE(form.GrpReminderCount->isEnabled(), reminder);
        QCOMPARE(form.CboReminderCount->count(), 99);
        QCOMPARE(form.CboReminderCount->currentText(), QString::number(shown));
        QVERIFY(!form.BtnRestore->isHidden());
        // Clicking the check box switches the count group on or off at once, before anything is
        // saved.
        form.ChkReminder->click();
        QCOMPARE(form.GrpReminderCount->isEnabled(), !reminder);
    }

    void backupRefusesBadFoldersThenSucceeds()
    {
        BackupDBForm form;
        form.show();
        // A path made only of blanks counts as no folder at all.
        form.EditBackupPath->setText(QStringLiteral("  "));
        form.BtnBackup->click();
        QCOMPARE(m_prompts->lastText(), QStringLiteral("请选择或输入数据库备份文件夹。"));
        // A path inside the temporary folder that was never created, which gives the "does not
        // exist" message.
        form.EditBackupPath->setText(m_folder->filePath(QStringLiteral("只在服务器上")));
        form.BtnBackup->click();
        QCOMPARE(m_prompts->lastText(), QStringLiteral("您设置的数据库备份文件夹不存在。"));
        QVERIFY(form.isVisible());
        // Reading back the default "none" proves that a failed backup leaves BackupPath unwritten.
        QCOMPARE(m_config->ReadString(section, QStringLiteral("BackupPath"), QStringLiteral("none")),
                 QStringLiteral("none"));

        form.EditBackupPath->setText(m_folder->path());
        form.BtnBackup->click();
        QCOMPARE(m_prompts->lastText(), QStringLiteral("数据库备份成功！"));
        // Only a successful backup accepts the dialog, saves the folder, and writes exactly one
        // file.
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(m_config->ReadString(section, QStringLiteral("BackupPath"), QString()), m_folder->path());
        QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files).size(), 1);
    }

    void secondBackupInTheSameSecondKeepsTheWindowOpen()
    {
        {
            BackupDBForm first;
            first.EditBackupPath->setText(m_folder->path());
            // backup() is called directly, without showing the window, to make a first file in the
            // same second under the fixed clock.
            first.backup();
            QCOMPARE(m_prompts->lastText(), QStringLiteral("数据库备份成功！"));
        }
        // Removing the saved folder lets the test show that the failed second backup does not
        // write it back.
        m_config->Delete(section, QStringLiteral("BackupPath"));
        BackupDBForm second;
        second.show();
        second.EditBackupPath->setText(m_folder->path());
        second.BtnBackup->click();
        // The file name taken by the first backup makes the second one fail with an error icon,
        // and the window stays open for another try.
        QCOMPARE(m_prompts->shown.last().icon, Prompts::Icon::Error);
        QVERIFY(m_prompts->lastText().contains(QStringLiteral("已存在")));
        QVERIFY(second.isVisible());
        QCOMPARE(m_config->ReadString(section, QStringLiteral("BackupPath"), QStringLiteral("none")),
                 QStringLiteral("none"));
    }

    // Ticking the reminder with the count 3: the closings of the program go 1, 2, 0.
    void reminderSettingsDriveTheClosingReminder()
    {
        {
            BackupDBForm form;
            form.show();
            form.ChkReminder->setChecked(true);
            // The combo's entries start at 1, so index 2 selects a count of 3. Escape closes the
            // window, and the config read afterwards shows that the choices were still kept.
            form.CboReminderCount->setCurrentIndex(2);
            QTest::keyClick(&form, Qt::Key_Escape);
            QVERIFY(!form.isVisible());
        }
        QCOMPARE(m_config->ReadBoolean(section, QStringLiteral("Reminder"), false), true);
        QCOMPARE(m_config->ReadInteger(section, QStringLiteral("ReminderCount"), 0), 3);
        const QList<bool> due{false, false, true, false, false, true};
        const QList<int> counter{1, 2, 0, 1, 2, 0};
        // Each call of backupReminderDue stands for one closing of the program. With a count of 3
        // the counter runs 1, 2 and then 0, and the reminder is due exactly when it wraps to 0.
        for (int run = 0; run < due.size(); ++run) {
            QCOMPARE(backupReminderDue(*m_config), due.at(run));
            QCOMPARE(m_config->ReadInteger(section, QStringLiteral("RunningTimes"), -1), counter.at(run));
        }
    }

    void restoreThroughTheWindow()
    {
        // The backup holds 3 titles and 6 copies. The second seeding brings the live database to 5
        // titles and 10 copies, the two columns the restore question compares.
        test::seedLibrary(c(), 3, 2);
        const BackupOutcome backup = BackupDatabase(c(), m_folder->path(), ServerNow());
        QVERIFY2(backup.ok, qPrintable(backup.error));
        test::seedLibrary(c(), 2, 2);
        // The restore runs with a logged-in user.
        currentUser().UserCode = QStringLiteral("Admin");
        // The main window's statistics timer stops for the restore and runs again after it.
        QWidget mainWindow;
        // A plain widget with a running timer named AppTimer; the test checks afterwards that this
        // timer is active again.
        auto* timer = new QTimer(&mainWindow);
        timer->setObjectName(QStringLiteral("AppTimer"));
        timer->setInterval(120000);
        timer->start();
        mainWindow.show();

        BackupDBForm form;
        form.show();
        form.EditBackupPath->setText(m_folder->path());
        // An empty file answer means the dialog was cancelled, so no prompt appears and the data
        // stays at 5 titles.
        m_prompts->fileAnswers.enqueue(QString()); // cancelled: nothing happens
        form.BtnRestore->click();
        QVERIFY(m_prompts->shown.isEmpty());
        // The file dialog starts in the backup folder the window shows.
        QCOMPARE(takeFileDialogFolder(), m_folder->path());
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Books_tab")), 5);

        // Asked first: the backup beside the current database; "no" changes nothing.
        m_prompts->fileAnswers.enqueue(backup.file);
        // Declining the confirmation must leave the database unchanged and the window open.
        m_prompts->confirmAnswers.enqueue(false);
        form.BtnRestore->click();
        QCOMPARE(m_prompts->shown.size(), 1);
        const QString question = m_prompts->shown.first().text;
        QCOMPARE(m_prompts->shown.first().icon, Prompts::Icon::Question);
        // A file database shows the counts side by side and names the copy it keeps before
        // restoring, built from the fixed clock. A server database is named instead.
        if (m_db->kind() == DbKind::File) {
            QVERIFY2(question.contains(QStringLiteral("备份（2024/03/05 14:05:09）")), qPrintable(question));
            QVERIFY2(question.contains(QStringLiteral("书刊种数\t3\t5")), qPrintable(question));
            QVERIFY2(question.contains(QStringLiteral("复本数\t6\t10")), qPrintable(question));
            QVERIFY2(question.contains(QStringLiteral("DedIzo-before-restore-20240305-140509.DB")),
                     qPrintable(question));
        } else {
            // Replacing a server database is confirmed by its name and the backup's date.
            QVERIFY(question.contains(m_db->params().database));
            QVERIFY2(question.contains(QStringLiteral("2024/03/05 14:05:09")), qPrintable(question));
        }
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Books_tab")), 5);
        QVERIFY(form.isVisible());

        // Clearing the record makes lastText refer to this attempt only.
        m_prompts->clear();
        m_prompts->fileAnswers.enqueue(backup.file);
        m_prompts->confirmAnswers.enqueue(true);
        form.BtnRestore->click();
        QVERIFY2(m_prompts->lastText().startsWith(QStringLiteral("数据库恢复成功！")),
                 qPrintable(m_prompts->lastText()));
        if (m_db->kind() == DbKind::File)
            QVERIFY2(m_prompts->lastText().contains(QStringLiteral("恢复前的数据库已保存为")),
                     qPrintable(m_prompts->lastText()));
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QVERIFY(c().isOpen());
        // After the restore the data is back at the backup's 3 titles, the timer runs again, and
        // AccQuery is reopened with rows.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Books_tab")), 3);
        QVERIFY(timer->isActive());
        QVERIFY(DM1().AccQuery.isOpen());
        QVERIFY(!DM1().AccQuery.isEmpty());
    }

    void restoreRefusesAFileOfAnotherKind()
    {
        test::seedLibrary(c(), 3, 2);
        // A file with a .DB name that holds only five bytes of text.
        const QString bogus = m_folder->filePath(QStringLiteral("notes.DB"));
        {
            QFile f(bogus);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("hello");
        }
        BackupDBForm form;
        form.show();
        m_prompts->fileAnswers.enqueue(bogus);
        // The confirmation is queued in case the window asks; either way an error must come and
        // the 3 seeded titles must remain.
        m_prompts->confirmAnswers.enqueue(true);
        form.BtnRestore->click();
        QCOMPARE(m_prompts->shown.last().icon, Prompts::Icon::Error);
        QVERIFY(form.isVisible());
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Books_tab")), 3);
    }

    // --- advanced management ---

    void advancedManagementPage()
    {
        AdvManForm form;
        QCOMPARE(form.windowTitle(), QStringLiteral("高级管理工具"));
        const QStringList actions{"DeleteBooks",      "DeleteReaders",   "DeleteLoanList",    "DeleteCopies",
                                  "DeletePublishers", "DeleteBookCates", "DeleteReaderCates", "DeleteBylaws",
                                  "DeleteDataDicts",  "DeleteUsers",     "DeleteUserLog"};
        QStringList inOrder;
        // findChildren returns children in creation order, so this list checks the order of the
        // Delete buttons as well as their names.
        for (QPushButton* b : form.findChildren<QPushButton*>())
            if (b->objectName().startsWith(QLatin1String("Delete")))
                inOrder << b->objectName();
        QCOMPARE(inOrder, actions);
        QCOMPARE(form.button(QStringLiteral("DeleteCopies"))->text(), QStringLiteral("删除所有复本信息"));
        QStringList groups;
        for (QGroupBox* g : form.findChildren<QGroupBox*>())
            groups << g->title();
        // The group titles are compared in creation order too.
        QCOMPARE(groups, (QStringList{"主要数据", "其它数据", "次要数据"}));
        QStringList texts;
        for (QLabel* l : form.findChildren<QLabel*>())
            texts << l->text();
        QVERIFY(texts.contains(QStringLiteral("只删除所有书刊的复本信息。")));
        QVERIFY(texts.contains(
            QStringLiteral("以下项目包含系统自带的一些公共数据，建议保留，非特殊需要不要删除。")));
    }

    void clearingAsksFirst()
    {
        test::seedLibrary(c(), 2, 2);
        // The lowest copy id is lent. count fetches the copy's BookID because it reads any
        // single-value query.
        const int copy = count(QStringLiteral("SELECT MIN(CopyID) FROM Copies_tab"));
        test::lend(c(), copy,
                   count(QStringLiteral("SELECT BookID FROM Copies_tab WHERE CopyID = %1").arg(copy)));
        AdvManForm form;
        form.show();
        // The first click is declined, so the question is asked and the one loan row stays.
        m_prompts->confirmAnswers.enqueue(false);
        form.button(QStringLiteral("DeleteLoanList"))->click();
        QCOMPARE(m_prompts->lastText(), QStringLiteral("即将删除数据，确定吗？"));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM LoanList_tab")), 1);
        m_prompts->confirmAnswers.enqueue(true);
        form.button(QStringLiteral("DeleteLoanList"))->click();
        QCOMPARE(m_prompts->lastText(), QStringLiteral("数据删除成功。"));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM LoanList_tab")), 0);
        // Clearing the loan list also leaves no copy marked as lent.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Copies_tab WHERE BookState = '借出'")), 0);
        QTest::keyClick(&form, Qt::Key_Escape);
        QVERIFY(!form.isVisible());
    }
};

QTEST_MAIN(TestBackupWindows)
#include "tst_backupwindows.moc"
