/*
 * Edits a SyncSource in a modal dialog whose combo offers three kinds, index 0 SQLite file, 1
 * PostgreSQL and 2 ODBC string, mapped to the drivers QSQLITE, QPSQL and QODBC in both directions.
 * The constructor fills the fields from the given source. source() reads back only the fields the
 * chosen kind uses. Execute parses a description string, shows the dialog and, on OK, writes the
 * composed string back.
 */
#include "readers/records/ui/SyncSourceDialog.h"

#include "core/Prompts.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace dedizo {

SyncSourceDialog::SyncSourceDialog(const SyncSource& source, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("选择数据库"));
    CboKind = new QComboBox(this);
    CboKind->addItems({QStringLiteral("文件数据库 (SQLite)"), QStringLiteral("PostgreSQL"),
                       QStringLiteral("ODBC 连接字符串")});
    EditServer = new QLineEdit(source.server, this);
    SpinPort = new QSpinBox(this);
    SpinPort->setRange(0, 65535);
    SpinPort->setValue(source.port);
    // One line edit carries both the database name or file and the ODBC connection string, so it
    // is filled from odbc when the driver is QODBC.
    EditDatabase =
        new QLineEdit(source.driver == QLatin1String("QODBC") ? source.odbc : source.database, this);
    EditUser = new QLineEdit(source.user, this);
    EditPassword = new QLineEdit(source.password, this);
    EditPassword->setEchoMode(QLineEdit::Password);
    auto* browse = new QPushButton(QStringLiteral("浏览..."), this);
    auto* dbRow = new QHBoxLayout;
    dbRow->addWidget(EditDatabase, 1);
    dbRow->addWidget(browse);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("数据库类型："), CboKind);
    form->addRow(QStringLiteral("服务器："), EditServer);
    form->addRow(QStringLiteral("端口："), SpinPort);
    form->addRow(QStringLiteral("数据库/文件："), dbRow);
    form->addRow(QStringLiteral("用户名："), EditUser);
    form->addRow(QStringLiteral("密码："), EditPassword);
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
            EditDatabase->setText(file);
    });
    // Server, port, user and password are enabled only for PostgreSQL (index 1); the other two
    // kinds keep everything in the database field.
    connect(CboKind, &QComboBox::currentIndexChanged, this, [this](int k) {
        for (QWidget* w : {static_cast<QWidget*>(EditServer), static_cast<QWidget*>(SpinPort),
                           static_cast<QWidget*>(EditUser), static_cast<QWidget*>(EditPassword)})
            w->setEnabled(k == 1);
    });
    // An empty or unknown driver falls back to index 0, SQLite.
    CboKind->setCurrentIndex(source.driver == QLatin1String("QPSQL")   ? 1
                             : source.driver == QLatin1String("QODBC") ? 2
                                                                       : 0);
    // The combo already sits at index 0 after addItems, and setCurrentIndex(0) emits nothing, so
    // the signal is emitted by hand to set the fields' enabled state.
    Q_EMIT CboKind->currentIndexChanged(CboKind->currentIndex());
}

SyncSource SyncSourceDialog::source() const
{
    SyncSource s;
    s.driver = CboKind->currentIndex() == 1   ? QStringLiteral("QPSQL")
               : CboKind->currentIndex() == 2 ? QStringLiteral("QODBC")
                                              : QStringLiteral("QSQLITE");
    // Fields of other kinds stay at their defaults; every field except the password is trimmed.
    if (CboKind->currentIndex() == 2) {
        s.odbc = EditDatabase->text().trimmed();
    } else {
        s.database = EditDatabase->text().trimmed();
        if (CboKind->currentIndex() == 1) {
            s.server = EditServer->text().trimmed();
            s.port = SpinPort->value();
            s.user = EditUser->text().trimmed();
            s.password = EditPassword->text();
        }
    }
    return s;
}

bool SyncSourceDialog::Execute(QString& description, QWidget* parent)
{
    // On cancel description is left untouched.
    SyncSourceDialog dialog(SyncSource::parse(description), parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    description = dialog.source().toString();
    return true;
}

} // namespace dedizo
