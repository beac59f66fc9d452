/*
 * Builds the client configuration dialog and moves settings both ways between a DatabaseSettings
 * value and its widgets. The constructor reads the stored settings with DatabaseSettings::read and
 * shows them through showSettings. A change of database kind or password source calls
 * updateFields, which reads the whole form back through settings() and decides which fields are
 * enabled and which hint is shown. OK runs save(), which checks the value with problem(), writes
 * it through the ConfigManager and closes the dialog only when both steps succeed. settings() is
 * the one place that turns the widgets into a value, so the enabling rules and the saved result
 * always agree.
 */
#include "core/ui/DatabaseSettingsForm.h"

#include "core/ConfigManager.h"
#include "core/Prompts.h"
#include "core/ui/DialogButtons.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <iterator>

namespace dedizo {

namespace {

// The kinds in the list's order.
constexpr DbKind kKinds[] = {DbKind::File, DbKind::PostgreSql, DbKind::SqlServer};

// Makes a form label whose &-letter moves focus to `buddy`; it is parented to the dialog, so Qt
// deletes it with the dialog.
QLabel* buddyLabel(const QString& text, QWidget* buddy, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

} // namespace

DatabaseSettingsForm::DatabaseSettingsForm(ConfigManager& config, QWidget* parent)
    : QDialog(parent), m_config(config)
{
    setObjectName(QStringLiteral("TDatabaseSettingsForm"));
    setWindowTitle(QStringLiteral("客户端配置"));

    CboKind = new QComboBox(this);
    CboKind->setObjectName(QStringLiteral("CboKind"));
    // The item order must match kKinds, because showSettings and settings() convert between list
    // index and DbKind only through that array.
    CboKind->addItems(
        {QStringLiteral("文件数据库"), QStringLiteral("PostgreSQL"), QStringLiteral("Microsoft SQL Server")});
    EditFileName = new QLineEdit(this);
    EditFileName->setObjectName(QStringLiteral("EditFileName"));
    BtnBrowse = new QPushButton(QStringLiteral("浏览(&B)..."), this);
    BtnBrowse->setObjectName(QStringLiteral("BtnBrowse"));
    // Keeps Browse from becoming the dialog's default button when it has focus, so Enter in the
    // file field does not open the file chooser.
    BtnBrowse->setAutoDefault(false);
    EditServer = new QLineEdit(this);
    EditServer->setObjectName(QStringLiteral("EditServer"));
    SpinPort = new QSpinBox(this);
    SpinPort->setObjectName(QStringLiteral("SpinPort"));
    SpinPort->setRange(1, 65535);
    EditDatabase = new QLineEdit(this);
    EditDatabase->setObjectName(QStringLiteral("EditDatabase"));
    EditUser = new QLineEdit(this);
    EditUser->setObjectName(QStringLiteral("EditUser"));
    CboPasswordFrom = new QComboBox(this);
    CboPasswordFrom->setObjectName(QStringLiteral("CboPasswordFrom"));
    // The item order must match the numeric values of PgPasswordSource, because showSettings and
    // settings() cast between the index and the enum directly.
    CboPasswordFrom->addItems({QStringLiteral("保存在配置文件中"), QStringLiteral("从 ~/.pgpass 读取"),
                               QStringLiteral("使用 PostgreSQL 服务名")});
    EditPassword = new QLineEdit(this);
    EditPassword->setObjectName(QStringLiteral("EditPassword"));
    EditPassword->setEchoMode(QLineEdit::Password);
    EditService = new QLineEdit(this);
    EditService->setObjectName(QStringLiteral("EditService"));
    LblHint = new QLabel(this);
    LblHint->setObjectName(QStringLiteral("LblHint"));
    LblHint->setWordWrap(true);
    // Reserves room for three lines, so switching between a long hint and no hint does not change
    // the dialog's height.
    LblHint->setMinimumHeight(3 * LblHint->fontMetrics().lineSpacing());

    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(EditFileName, 1);
    fileRow->addWidget(BtnBrowse);
    auto* form = new QFormLayout;
    form->addRow(buddyLabel(QStringLiteral("数据库类型(&K)："), CboKind, this), CboKind);
    form->addRow(buddyLabel(QStringLiteral("数据库文件(&F)："), EditFileName, this), fileRow);
    form->addRow(buddyLabel(QStringLiteral("服务器(&S)："), EditServer, this), EditServer);
    form->addRow(buddyLabel(QStringLiteral("端口(&T)："), SpinPort, this), SpinPort);
    form->addRow(buddyLabel(QStringLiteral("数据库名(&D)："), EditDatabase, this), EditDatabase);
    form->addRow(buddyLabel(QStringLiteral("用户名(&U)："), EditUser, this), EditUser);
    form->addRow(buddyLabel(QStringLiteral("密码来源(&W)："), CboPasswordFrom, this), CboPasswordFrom);
    form->addRow(buddyLabel(QStringLiteral("密码(&P)："), EditPassword, this), EditPassword);
    form->addRow(buddyLabel(QStringLiteral("服务名(&N)："), EditService, this), EditService);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(LblHint);
    // Must come before the connect to BtnOK below, which uses the button this call provides.
    layout->addLayout(okCancelRow(this, BtnOK, BtnCancel));
    setMinimumWidth(460);

    // These signals also fire while showSettings sets the combos, before the other fields are
    // filled; the updateFields call at the end of showSettings then sees the complete form.
    connect(CboKind, &QComboBox::currentIndexChanged, this, [this] { updateFields(); });
    connect(CboPasswordFrom, &QComboBox::currentIndexChanged, this, [this] { updateFields(); });
    connect(BtnBrowse, &QPushButton::clicked, this, [this] {
        const QString file = prompts().openFileName(QStringLiteral("选择数据库文件"),
                                                    QStringLiteral("数据库文件 (*.DB *.db);;所有文件 (*)"));
        // A cancelled file chooser returns an empty name, so the path already in the field is
        // kept.
        if (!file.isEmpty())
            EditFileName->setText(file);
    });
    // OK is not connected to accept() directly, so that save() can keep the dialog open when the
    // settings are rejected or cannot be written.
    connect(BtnOK, &QPushButton::clicked, this, [this] { save(); });
    showSettings(DatabaseSettings::read(m_config));
}

void DatabaseSettingsForm::showSettings(const DatabaseSettings& s)
{
    // A kind missing from kKinds leaves the combo where it is, which is index 0 (the file
    // database) on a new dialog.
    for (int i = 0; i < int(std::size(kKinds)); ++i)
        if (kKinds[i] == s.kind)
            CboKind->setCurrentIndex(i);
    EditFileName->setText(s.fileName);
    EditServer->setText(s.server);
    // A port of 0, which settings() stores for every kind but PostgreSQL, is shown as 5432,
    // PostgreSQL's usual port.
    SpinPort->setValue(s.port > 0 ? s.port : 5432);
    EditDatabase->setText(s.database);
    EditUser->setText(s.user);
    CboPasswordFrom->setCurrentIndex(int(s.passwordSource));
    EditPassword->setText(s.password);
    EditService->setText(s.service);
    // Called explicitly because the combos emit currentIndexChanged only on a real change; if the
    // stored kind is already at the current index 0, no signal fires.
    updateFields();
}

DatabaseSettings DatabaseSettingsForm::settings() const
{
    DatabaseSettings s;
    // qBound turns an index of -1 (no current item) into 0, so kKinds is never indexed out of
    // range.
    s.kind = kKinds[qBound(0, CboKind->currentIndex(), int(std::size(kKinds)) - 1)];
    s.fileName = EditFileName->text().trimmed();
    s.server = EditServer->text().trimmed();
    s.port = s.kind == DbKind::PostgreSql ? SpinPort->value() : 0;
    s.database = EditDatabase->text().trimmed();
    s.user = EditUser->text().trimmed();
    // Only PostgreSQL has a choice of password source; every other kind is saved as Stored.
    s.passwordSource = s.kind == DbKind::PostgreSql ? PgPasswordSource(CboPasswordFrom->currentIndex())
                                                    : PgPasswordSource::Stored;
    // The password is kept only when it is stored, so saving with ~/.pgpass or a service name
    // chosen leaves it out; unlike the other fields it is not trimmed, so spaces around it count.
    s.password = s.passwordSource == PgPasswordSource::Stored ? EditPassword->text() : QString();
    s.service = EditService->text().trimmed();
    return s;
}

// Uses settings() so that its rules match what would be saved. For example, SQL Server forces the
// source to Stored, which enables server, database, user and password but disables port and
// source. PostgreSQL with a service name leaves only database, the source combo and service
// enabled.
void DatabaseSettingsForm::updateFields()
{
    const DatabaseSettings s = settings();
    const bool file = s.kind == DbKind::File;
    const bool pg = s.kind == DbKind::PostgreSql;
    const bool service = pg && s.passwordSource == PgPasswordSource::Service;
    EditFileName->setEnabled(file);
    BtnBrowse->setEnabled(file);
    EditServer->setEnabled(!file && !service);
    SpinPort->setEnabled(pg && !service);
    EditDatabase->setEnabled(!file);
    EditUser->setEnabled(!file && !service);
    CboPasswordFrom->setEnabled(pg);
    EditPassword->setEnabled(!file && s.passwordSource == PgPasswordSource::Stored);
    EditService->setEnabled(service);
    QString hint;
    // The file database matches none of these branches and gets an empty hint.
    if (pg && s.passwordSource == PgPasswordSource::PgPass)
        hint = QStringLiteral("密码从当前用户的 ~/.pgpass 文件（或 PGPASSFILE 指定的文件）中读取，"
                              "不保存在配置文件中。该文件须只允许本人读写（chmod 600）。");
    else if (service)
        hint = QStringLiteral("服务器、端口、用户名和密码取自 PostgreSQL 服务文件 ~/.pg_service.conf"
                              "（或 PGSERVICEFILE 指定的文件）中的该服务，不保存在配置文件中。");
    else if (!file)
        hint = QStringLiteral("密码以简单编码保存在配置文件中，配置文件只允许本人读写。");
    LblHint->setText(hint);
}

void DatabaseSettingsForm::save()
{
    const DatabaseSettings s = settings();
    // A problem is shown as a warning and the dialog stays open for correction.
    if (const QString problem = s.problem(); !problem.isEmpty()) {
        ShowWarning(problem);
        return;
    }
    // A failed write also keeps the dialog open.
    if (!s.write(m_config))
        return; // the configuration manager has said why
    ShowInfo(QStringLiteral("客户端配置已保存，重新启动本程序后生效。"));
    accept();
}

} // namespace dedizo
