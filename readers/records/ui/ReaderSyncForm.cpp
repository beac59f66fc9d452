#include "readers/records/ui/ReaderSyncForm.h"

#include "core/AppPaths.h"
#include "core/ConfigManager.h"
#include "core/ProgressService.h"
#include "core/Prompts.h"
#include "core/ui/ActionTags.h"
#include "readers/records/ReaderSync.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace dedizo {

namespace {

// The progress of the run shown in the window's own bar.
class BarProgress final : public ProgressService
{
public:
    explicit BarProgress(QProgressBar* bar) : m_bar(bar) {}

protected:
    void present() override { refresh(); }
    void refresh() override
    {
        m_bar->setMaximum(qMax(1, Max()));
        m_bar->setValue(Position());
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }

private:
    QProgressBar* m_bar;
};

// Composes a connection description: the kind, then file or server details.
class SourceDialog : public QDialog
{
public:
    explicit SourceDialog(const SyncSource& source, QWidget* parent) : QDialog(parent)
    {
        setWindowTitle(QStringLiteral("选择数据库"));
        kind = new QComboBox(this);
        kind->addItems({QStringLiteral("文件数据库 (SQLite)"), QStringLiteral("PostgreSQL"),
                        QStringLiteral("ODBC 连接字符串")});
        server = new QLineEdit(source.server, this);
        port = new QSpinBox(this);
        port->setRange(0, 65535);
        port->setValue(source.port);
        database =
            new QLineEdit(source.driver == QLatin1String("QODBC") ? source.odbc : source.database, this);
        user = new QLineEdit(source.user, this);
        password = new QLineEdit(source.password, this);
        password->setEchoMode(QLineEdit::Password);
        auto* browse = new QPushButton(QStringLiteral("浏览..."), this);
        auto* dbRow = new QHBoxLayout;
        dbRow->addWidget(database, 1);
        dbRow->addWidget(browse);
        auto* form = new QFormLayout;
        form->addRow(QStringLiteral("数据库类型："), kind);
        form->addRow(QStringLiteral("服务器："), server);
        form->addRow(QStringLiteral("端口："), port);
        form->addRow(QStringLiteral("数据库/文件："), dbRow);
        form->addRow(QStringLiteral("用户名："), user);
        form->addRow(QStringLiteral("密码："), password);
        auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        box->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定(&O)"));
        box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消(&C)"));
        auto* layout = new QVBoxLayout(this);
        layout->addLayout(form);
        layout->addWidget(box);
        connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
        connect(browse, &QPushButton::clicked, this, [this] {
            const QString file = prompts().openFileName(
                QStringLiteral("选择数据库"), QStringLiteral("数据库文件 (*.db *.sqlite);;所有文件 (*)"));
            if (!file.isEmpty())
                database->setText(file);
        });
        connect(kind, &QComboBox::currentIndexChanged, this, [this](int k) {
            for (QWidget* w : {static_cast<QWidget*>(server), static_cast<QWidget*>(port),
                               static_cast<QWidget*>(user), static_cast<QWidget*>(password)})
                w->setEnabled(k == 1);
        });
        kind->setCurrentIndex(source.driver == QLatin1String("QPSQL")   ? 1
                              : source.driver == QLatin1String("QODBC") ? 2
                                                                        : 0);
        Q_EMIT kind->currentIndexChanged(kind->currentIndex());
    }
    SyncSource source() const
    {
        SyncSource s;
        s.driver = kind->currentIndex() == 1   ? QStringLiteral("QPSQL")
                   : kind->currentIndex() == 2 ? QStringLiteral("QODBC")
                                               : QStringLiteral("QSQLITE");
        if (kind->currentIndex() == 2) {
            s.odbc = database->text().trimmed();
        } else {
            s.database = database->text().trimmed();
            if (kind->currentIndex() == 1) {
                s.server = server->text().trimmed();
                s.port = port->value();
                s.user = user->text().trimmed();
                s.password = password->text();
            }
        }
        return s;
    }

private:
    QComboBox* kind;
    QLineEdit* server;
    QSpinBox* port;
    QLineEdit* database;
    QLineEdit* user;
    QLineEdit* password;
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
    SourceDialog dialog(SyncSource::parse(EditDBSrcConnString->text()), this);
    if (dialog.exec() == QDialog::Accepted) {
        const QString text = dialog.source().toString();
        if (!text.isEmpty())
            EditDBSrcConnString->setText(text);
    }
}

void ReaderSyncForm::synchronise()
{
    const QString text = EditDBSrcConnString->text().trimmed();
    if (text.isEmpty()) {
        ShowInfo(QStringLiteral("请指定源数据库。"));
        return;
    }
    BarProgress progress(ProgressSync);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        SyncReaders(SyncSource::parse(text), progress);
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw; // to the application's error handler; nothing was changed
    }
    QApplication::restoreOverrideCursor();
    ShowInfo(QStringLiteral("同步成功！"));
    accept();
}

void ReaderSyncForm::done(int result)
{
    ReaderSyncParams params;
    params.dbSrcConnString = EditDBSrcConnString->text().trimmed();
    params.isShowOnStartup = ChkShowOnStartup->isChecked();
    ConfigManager(AppPaths::configFile()).WriteReaderSyncParams(params);
    QDialog::done(result);
}

} // namespace dedizo
