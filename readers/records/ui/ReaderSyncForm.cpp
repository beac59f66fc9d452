/*
 * Lets the user run the reader synchronisation from a source given as connection text. The
 * constructor fills the text and the startup checkbox from the configuration file, and
 * chooseDatabase can rewrite the text through SyncSourceDialog. synchronise passes the parsed text
 * to SyncReaders, with BarProgress driving the window's bar. done writes both values back whenever
 * the dialog closes.
 */
#include "readers/records/ui/ReaderSyncForm.h"

#include "core/AppPaths.h"
#include "core/ConfigManager.h"
#include "core/ProgressService.h"
#include "core/Prompts.h"
#include "core/ui/ActionTags.h"
#include "readers/records/ReaderSync.h"
#include "readers/records/ui/SyncSourceDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace dedizo {

namespace {

// The progress of the run shown in the window's own bar.
class BarProgress final : public ProgressService
{
public:
    // Only points at the bar; the bar is a child of the form and outlives the run, which lasts one
    // call of synchronise.
    explicit BarProgress(QProgressBar* bar) : m_bar(bar) {}

protected:
    void present() override { refresh(); }
    // A run that ends early (a failure) leaves no bar standing half-way.
    void dismiss() override
    {
        // After a complete run the bar stays full.
        if (Position() < Max())
            m_bar->reset();
    }
    void refresh() override
    {
        // A maximum of 0 would give QProgressBar a 0..0 range, which it draws as a busy indicator;
        // a maximum of at least 1 keeps it a plain bar.
        m_bar->setMaximum(qMax(1, Max()));
        m_bar->setValue(Position());
        // Lets the bar repaint during the synchronous run, while clicks and keys are held back
        // until it ends.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }

private:
    QProgressBar* m_bar;
};

} // namespace

ReaderSyncForm::ReaderSyncForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("读者信息同步"));
    resize(560, 300);
    auto* heading = new QLabel(QStringLiteral("读者信息同步"), this);
    QFont f = heading->font();
    f.setPointSizeF(f.pointSizeF() * 1.4);
    f.setBold(true);
    heading->setFont(f);
    auto* note = new QLabel(QStringLiteral("此功能将同步其它系统数据库中的读者信息至当前系统中。\n"
                                           "需要在开发了相应数据同步接口后使用。"),
                            this);
    EditDBSrcConnString = new QLineEdit(this);
    BtnChooseDB = new QPushButton(QStringLiteral("选择数据库"), this);
    ChkShowOnStartup = new QCheckBox(QStringLiteral("系统启动时显示读者信息同步窗口"), this);
    ProgressSync = new QProgressBar(this);
    ProgressSync->setValue(0);
    BtnSync = new QPushButton(QStringLiteral("同步(&S)"), this);
    BtnCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    setActionTag(BtnSync, TagOperate);
    // With no auto-default button, Enter in the source field does not press 同步 by itself.
    for (QPushButton* b : {BtnChooseDB, BtnSync, BtnCancel})
        b->setAutoDefault(false);

    auto* source = new QHBoxLayout;
    source->addWidget(new QLabel(QStringLiteral("源数据库："), this));
    source->addWidget(EditDBSrcConnString, 1);
    source->addWidget(BtnChooseDB);
    auto* progress = new QHBoxLayout;
    progress->addWidget(new QLabel(QStringLiteral("同步进度："), this));
    progress->addWidget(ProgressSync, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BtnSync);
    buttons->addWidget(BtnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(note);
    layout->addSpacing(8);
    layout->addLayout(source);
    layout->addWidget(ChkShowOnStartup);
    layout->addLayout(progress);
    layout->addStretch(1);
    layout->addLayout(buttons);

    const ReaderSyncParams params = ConfigManager(AppPaths::configFile()).ReadReaderSyncParams();
    EditDBSrcConnString->setText(params.dbSrcConnString);
    ChkShowOnStartup->setChecked(params.isShowOnStartup);

    connect(BtnSync, &QPushButton::clicked, this, &ReaderSyncForm::synchronise);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnChooseDB, &QPushButton::clicked, this, &ReaderSyncForm::chooseDatabase);
}

void ReaderSyncForm::chooseDatabase()
{
    // The dialog starts from the current text; a cancelled dialog or an empty result leaves the
    // text as it was.
    SyncSourceDialog dialog(SyncSource::parse(EditDBSrcConnString->text()), this);
    if (dialog.exec() == QDialog::Accepted) {
        const QString text = dialog.source().toString();
        if (!text.isEmpty())
            EditDBSrcConnString->setText(text);
    }
}

void ReaderSyncForm::synchronise()
{
    const QString text = EditDBSrcConnString->text().trimmed();
    // A blank or whitespace-only source is refused before anything runs.
    if (text.isEmpty()) {
        ShowInfo(QStringLiteral("请指定源数据库。"));
        return;
    }
    BarProgress progress(ProgressSync);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The wait cursor is restored on both paths; after an exception the dialog stays open, because
    // accept is never reached.
    try {
        SyncReaders(SyncSource::parse(text), progress);
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw; // to the application's error handler; nothing was changed
    }
    QApplication::restoreOverrideCursor();
    ShowInfo(QStringLiteral("同步成功！"));
    // accept goes through done, so the source that was used is saved.
    accept();
}

// Every close (after a sync, 取消, Esc or the title bar) ends here, so the trimmed text and the
// checkbox are saved even when the user cancels.
void ReaderSyncForm::done(int result)
{
    ReaderSyncParams params;
    params.dbSrcConnString = EditDBSrcConnString->text().trimmed();
    params.isShowOnStartup = ChkShowOnStartup->isChecked();
    ConfigManager(AppPaths::configFile()).WriteReaderSyncParams(params);
    QDialog::done(result);
}

} // namespace dedizo
