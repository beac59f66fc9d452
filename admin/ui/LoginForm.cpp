/*
 * Builds the login dialog, fills the user code box from LoginUserCodes, and checks what was typed
 * through TryLogin. Login either runs the dialog modally or, at the first login when the automatic
 * login applies, calls login() on the hidden form and reads its result. The code list is read once
 * in the constructor and kept in m_codes, because both the preselection and the automatic-login
 * check need it.
 */
#include "admin/ui/LoginForm.h"

#include "admin/Login.h"
#include "core/DataModule.h"
#include "core/ParManager.h"
#include "core/Prompts.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace dedizo {

LoginForm::LoginForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("用户登录"));
    setObjectName(QStringLiteral("LoginForm"));

    ImgLogin = new QLabel(this);
    // The picture is looked up in the current working directory; when it is missing, the label is
    // hidden so the layout leaves no empty gap.
    const QString picture = QDir::current().filePath(QStringLiteral("Login.bmp"));
    if (QFileInfo::exists(picture))
        ImgLogin->setPixmap(QPixmap(picture));
    else
        ImgLogin->hide();

    CboUserName = new QComboBox(this);
    CboUserName->setObjectName(QStringLiteral("CboUserName"));
    CboUserName->setEditable(true);
    // A typed code is never added to the list; login reads the edit text through currentText.
    CboUserName->setInsertPolicy(QComboBox::NoInsert);
    CboUserName->setMinimumWidth(200);
    EditPwd = new QLineEdit(this);
    EditPwd->setObjectName(QStringLiteral("EditPwd"));
    EditPwd->setEchoMode(QLineEdit::Password);
    BtnLogin = new QPushButton(QStringLiteral("登录(&L)"), this);
    BtnLogin->setObjectName(QStringLiteral("BtnLogin"));
    // Enter is routed by the fields themselves, not by a default button.
    BtnLogin->setAutoDefault(false);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("用户名称"), CboUserName);
    form->addRow(QStringLiteral("用户密码"), EditPwd);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnLogin);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ImgLogin, 0, Qt::AlignHCenter);
    layout->addLayout(form);
    layout->addLayout(buttons);

    m_codes = LoginUserCodes();
    ParManager pars(mainConnection());
    if (pars.IsShowUserListOnLogin())
        CboUserName->addItems(m_codes);
    else
        CboUserName->setStyleSheet(QStringLiteral("QComboBox::drop-down { width: 0px; border: 0px; }"));
    CboUserName->setEditText(PreselectedUserCode(m_codes, LastUserName()));
    // The code is usually preselected, so typing starts in the password.
    EditPwd->setFocus();

    connect(CboUserName->lineEdit(), &QLineEdit::returnPressed, EditPwd, [this] { EditPwd->setFocus(); });
    connect(EditPwd, &QLineEdit::returnPressed, this, &LoginForm::login);
    connect(BtnLogin, &QPushButton::clicked, this, &LoginForm::login);
}

QString LoginForm::userCodeText() const
{
    return CboUserName->currentText();
}

bool LoginForm::autoLoginApplies() const
{
    return AutoLoginApplies(m_codes, userCodeText(), EditPwd->text());
}

void LoginForm::login()
{
    // On any failure the dialog stays open, and focus goes to the field the user has to correct.
    const LoginResult result = TryLogin(userCodeText(), EditPwd->text());
    switch (result) {
    case LoginResult::LoggedIn:
        accept();
        return;
    case LoginResult::EmptyCode:
    case LoginResult::Locked:
        ShowInfo(Caption::info(), LoginMessage(result));
        CboUserName->setFocus();
        return;
    case LoginResult::NoSuchUser:
        ShowError(Caption::error(), LoginMessage(result));
        CboUserName->setFocus();
        return;
    case LoginResult::WrongPassword:
        ShowError(Caption::error(), LoginMessage(result));
        // Selecting the whole password lets the next keystroke replace it.
        EditPwd->selectAll();
        EditPwd->setFocus();
        return;
    }
}

bool Login(bool first, QWidget* parent)
{
    LoginForm form(parent);
    // login() runs on a form that was never shown. Success calls accept(), which sets the result
    // to Accepted. On failure the message box still appears and the result stays Rejected, so
    // false is returned without the dialog being shown.
    if (first && form.autoLoginApplies()) {
        form.login();
        return form.result() == QDialog::Accepted;
    }
    return form.exec() == QDialog::Accepted;
}

} // namespace dedizo
