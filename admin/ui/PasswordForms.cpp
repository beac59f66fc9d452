#include "admin/ui/PasswordForms.h"

#include "admin/PasswordDigest.h"
#include "admin/UsersAdmin.h"
#include "core/Prompts.h"
#include "core/UserInfo.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace dedizo {

namespace {

QLineEdit* passwordEdit(QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setEchoMode(QLineEdit::Password);
    return e;
}

QPushButton* plainButton(const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setAutoDefault(false);
    return b;
}

} // namespace

// --- change password ---

ModPwdForm::ModPwdForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("修改密码"));
    EditUserCode = new QLineEdit(currentUser().UserCode, this);
    EditUserCode->setReadOnly(true);
    EditOldPwd = passwordEdit(this);
    EditNewPwd = passwordEdit(this);
    EditNewPwd2 = passwordEdit(this);
    BtnModify = plainButton(QStringLiteral("修改(&M)"), this);
    BtnCancel = plainButton(QStringLiteral("取消(&C)"), this);
    BtnModify->setEnabled(currentUser().isLoggedIn());

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("登录代号："), EditUserCode);
    form->addRow(QStringLiteral("原来密码："), EditOldPwd);
    form->addRow(QStringLiteral("新密码："), EditNewPwd);
    form->addRow(QStringLiteral("重复新密码："), EditNewPwd2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnModify);
    buttons->addWidget(BtnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    // Enter moves to the next field; in the last one it performs "修改(&M)".
    connect(EditOldPwd, &QLineEdit::returnPressed, EditNewPwd, [this] { EditNewPwd->setFocus(); });
    connect(EditNewPwd, &QLineEdit::returnPressed, EditNewPwd2, [this] { EditNewPwd2->setFocus(); });
    connect(EditNewPwd2, &QLineEdit::returnPressed, BtnModify, [this] {
        if (BtnModify->isEnabled())
            BtnModify->click();
    });
    connect(BtnModify, &QPushButton::clicked, this, &ModPwdForm::modify);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    EditOldPwd->setFocus();
}

void ModPwdForm::modify()
{
    const ChangePasswordResult r =
        ChangePassword(EditOldPwd->text(), EditNewPwd->text(), EditNewPwd2->text());
    switch (r) {
    case ChangePasswordResult::Changed:
        accept();
        return;
    case ChangePasswordResult::NotLoggedIn:
        return;
    case ChangePasswordResult::WrongOldPassword:
    case ChangePasswordResult::Mismatch:
        ShowError(Caption::error(), ChangePasswordMessage(r));
        return;
    }
}

// --- password prompt ---

PwdInputForm::PwdInputForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("密码"));
    LblPrompt = new QLabel(QStringLiteral("请输入 %1 的密码：").arg(currentUser().UserCode), this);
    EditPwd = passwordEdit(this);
    BtnOK = plainButton(QStringLiteral("确定(&O)"), this);
    BtnCancel = plainButton(QStringLiteral("取消(&C)"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LblPrompt);
    layout->addWidget(EditPwd);
    layout->addLayout(buttons);
    connect(EditPwd, &QLineEdit::returnPressed, this, &PwdInputForm::confirm);
    connect(BtnOK, &QPushButton::clicked, this, &PwdInputForm::confirm);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    EditPwd->setFocus();
}

void PwdInputForm::confirm()
{
    if (currentUser().isLoggedIn() && PasswordMatches(EditPwd->text(), currentUser().UserPwd)) {
        accept();
        return;
    }
    ShowInfo(Caption::info(), QStringLiteral("密码错误，请重新输入。"));
    EditPwd->clear();
    EditPwd->setFocus();
}

bool PasswordPrompt(QWidget* parent)
{
    PwdInputForm form(parent);
    // Without a window manager a new window gets the keyboard only when asked.
    QTimer::singleShot(0, &form, [&form] {
        form.activateWindow();
        form.EditPwd->setFocus();
    });
    return form.exec() == QDialog::Accepted;
}

// --- lock screen ---

LockScreenForm::LockScreenForm(const QPixmap& picture, const QPixmap& wordPicture, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_prompt(PasswordPrompt)
{
    setWindowModality(Qt::ApplicationModal);
    setObjectName(QStringLiteral("TLockScreenForm"));
    // The colours are set on the screen's own widgets only: the password
    // prompt and its message boxes are children of this window and keep the
    // normal look.
    QPalette dark = palette();
    dark.setColor(QPalette::Window, QColor(0x1f, 0x3b, 0x57));
    setPalette(dark);
    setAutoFillBackground(true);
    // The main picture fills the screen behind the word picture and the text.
    ImgMain = new QLabel(this);
    ImgMain->setObjectName(QStringLiteral("ImgMain"));
    ImgMain->setScaledContents(true);
    ImgMain->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    if (!picture.isNull())
        ImgMain->setPixmap(picture);
    ImgWord = new QLabel(ImgMain);
    ImgWord->setObjectName(QStringLiteral("ImgWord"));
    ImgWord->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    if (!wordPicture.isNull())
        ImgWord->setPixmap(wordPicture);
    LblUnlock = new QLabel(QStringLiteral("点击屏幕解锁"), ImgMain);
    LblUnlock->setObjectName(QStringLiteral("LblUnlock"));
    LblUnlock->setAlignment(Qt::AlignCenter);
    QFont f = LblUnlock->font();
    f.setPointSize(20);
    f.setBold(true);
    LblUnlock->setFont(f);
    // White on a dark band, readable over any picture.
    LblUnlock->setAutoFillBackground(true);
    QPalette band = LblUnlock->palette();
    band.setColor(QPalette::Window, QColor(0, 0, 0, 140));
    band.setColor(QPalette::WindowText, Qt::white);
    LblUnlock->setPalette(band);
    LblUnlock->setContentsMargins(32, 12, 32, 12);
    auto* over = new QVBoxLayout(ImgMain);
    over->setContentsMargins(24, 24, 24, 48);
    over->addWidget(ImgWord, 0, Qt::AlignLeft | Qt::AlignTop);
    over->addStretch();
    over->addWidget(LblUnlock, 0, Qt::AlignHCenter | Qt::AlignBottom);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ImgMain);
    for (QLabel* l : {ImgMain, ImgWord, LblUnlock}) {
        l->setCursor(Qt::PointingHandCursor);
        l->installEventFilter(this);
    }
    setWindowState(Qt::WindowMaximized);
    // A quit (the desktop session ending, the program told to stop) asks every
    // window to close: the lock must not keep the program and its database alive.
    qApp->installEventFilter(this);
}

void LockScreenForm::showLocked()
{
    const QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    // Without a window manager nobody applies "full screen": the window is
    // given the screen's area itself.
    if (screen)
        setGeometry(screen->geometry());
    showFullScreen();
    raise();
    activateWindow();
    takeKeyboard();
    if (screen)
        keepCovering(screen->geometry());
}

void LockScreenForm::keepCovering(const QRect& area, int triesLeft)
{
    // A window manager that is busy or starting may leave the window at
    // another size; the screen is asked for again until it is covered.
    if (m_unlocked || !isVisible())
        return;
    if (frameGeometry() != area) {
        setGeometry(area);
        raise();
    }
    if (triesLeft > 0)
        QTimer::singleShot(100, this, [this, area, triesLeft] { keepCovering(area, triesLeft - 1); });
}

void LockScreenForm::takeKeyboard(int triesLeft)
{
    if (m_unlocked || m_asking || !isVisible())
        return;
    QWindow* window = windowHandle();
    if (window && window->isExposed() && window->setKeyboardGrabEnabled(true)) {
        m_holdsKeyboard = true;
        return;
    }
    if (triesLeft > 0)
        QTimer::singleShot(50, this, [this, triesLeft] { takeKeyboard(triesLeft - 1); });
}

void LockScreenForm::giveKeyboard()
{
    if (QWindow* window = windowHandle(); window && m_holdsKeyboard)
        window->setKeyboardGrabEnabled(false);
    m_holdsKeyboard = false;
}

bool LockScreenForm::tryUnlock()
{
    if (m_unlocked)
        return true;
    if (m_asking)
        return false;
    // The password prompt needs the keyboard while it is shown.
    const bool held = m_holdsKeyboard;
    giveKeyboard();
    m_asking = true;
    const bool ok = m_prompt ? m_prompt(this) : false;
    m_asking = false;
    if (ok) {
        m_unlocked = true;
        QDialog::accept();
    } else if (held && isVisible()) {
        activateWindow();
        takeKeyboard();
    }
    return ok;
}

void LockScreenForm::reject()
{
    // Esc and every other way of dismissing the dialog.
    tryUnlock();
}

void LockScreenForm::closeEvent(QCloseEvent* event)
{
    if (m_programEnding) {
        giveKeyboard();
        event->accept();
        return;
    }
    if (m_unlocked || tryUnlock())
        event->accept();
    else
        event->ignore();
}

bool LockScreenForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == qApp) {
        if (event->type() != QEvent::Quit || m_unlocked)
            return false;
        // Ends the program at once, still locked: asking every window to
        // close would open the password prompt, and a window refusing would
        // leave the program running (and unlock it if the screen closed first).
        m_programEnding = true;
        for (QDialog* d : findChildren<QDialog*>())
            if (d->isVisible())
                d->reject();
        QCoreApplication::exit(0);
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        tryUnlock();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void ShowLockScreen(const QPixmap& picture, const QPixmap& wordPicture, QWidget* parent)
{
    LockScreenForm form(picture, wordPicture, parent);
    form.showLocked();
    form.exec();
}

void ShowModPwdForm(QWidget* parent)
{
    ModPwdForm form(parent);
    form.exec();
}

} // namespace dedizo
