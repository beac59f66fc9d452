/*
 * Registers the operator and administration windows for the screenshot run. The login and both
 * password forms are built with no data. The user editor and the rights window each get a users
 * dataset positioned on a non-administrator when there is one; withOwnData makes the dataset live
 * as long as its window. The lock screen uses a plain coloured picture and a password prompt that
 * always returns true. The backup form gets a home-folder path only when its path is empty.
 */
#include "admin/ui/BackupDBForm.h"
#include "admin/ui/LoginForm.h"
#include "admin/ui/PasswordForms.h"
#include "admin/ui/UserAccForm.h"
#include "admin/ui/UserEditForm.h"
#include "app/screenshots/SampleWindows.h"
#include "app/screenshots/ScreenshotSamples.h"
#include "core/Dataset.h"
#include "core/RecordDatasets.h"
#include "core/UserInfo.h"

#include <QDir>
#include <QLineEdit>
#include <QPixmap>

namespace dedizo {

namespace {

// A users dataset of `owner` on an operator other than the administrator
// when there is one (the editor and the rights window work on its current row).
Dataset* sampleOperatorRow(QObject* owner, bool edit)
{
    // The dataset is parented to owner, the holder that withOwnData hands to the window, so it is
    // deleted with the window.
    auto* users = new Dataset(nullptr, owner);
    setUpUsers(*users);
    users->open();
    bool found = false;
    // The loop ends at the first row whose trimmed UserCode is not an administrator, or when
    // setCurrentRow fails past the last row.
    for (int row = 0; !found && users->setCurrentRow(row); ++row)
        found = !isAdministrator(users->text(QStringLiteral("UserCode")).trimmed());
    // When every user is an administrator, or there are none, first() is used instead.
    if (!found)
        users->first();
    // Only the editor puts the row into edit mode; the rights window gets it in browse mode.
    if (edit)
        users->edit();
    return users;
}

} // namespace

void registerOperatorSamples()
{
    addScreenshotWindow(QStringLiteral("TLoginForm"), [](QWidget* p) { return new LoginForm(p); });
    addScreenshotWindow(QStringLiteral("TModPwdForm"), [](QWidget* p) { return new ModPwdForm(p); });
    addScreenshotWindow(QStringLiteral("TPwdInputForm"), [](QWidget* p) { return new PwdInputForm(p); });
    addScreenshotWindow(QStringLiteral("TUserEditForm"), [](QWidget* p) {
        return withOwnData<UserEditForm>(
            [p](QObject* data) { return new UserEditForm(sampleOperatorRow(data, true), p); });
    });
    addScreenshotWindow(QStringLiteral("TUserAccForm"), [](QWidget* p) {
        return withOwnData<UserAccForm>(
            [p](QObject* data) { return new UserAccForm(sampleOperatorRow(data, false), p); });
    });
    addScreenshotWindow(QStringLiteral("TLockScreenForm"), [](QWidget* p) -> QWidget* {
        QPixmap picture(1024, 768);
        picture.fill(QColor(0x2a, 0x5b, 0x8c));
        auto* w = new LockScreenForm(picture, QPixmap(), p);
        w->setPasswordPrompt([](QWidget*) { return true; }); // closes without asking
        // The window state is cleared and its size set to the picture's 1024 by 768, so the
        // captured window matches the background.
        w->setWindowState(Qt::WindowNoState);
        w->resize(1024, 768);
        return w;
    });
    addScreenshotSample(QStringLiteral("TBackupDBForm"), [](QWidget* window) {
        // An existing backup path is kept; only an empty field gets the sample folder under the
        // home directory.
        if (auto* form = qobject_cast<BackupDBForm*>(window); form && form->EditBackupPath->text().isEmpty())
            form->EditBackupPath->setText(
                QDir::toNativeSeparators(QDir::homePath() + QStringLiteral("/图书馆备份")));
    });
}

} // namespace dedizo
