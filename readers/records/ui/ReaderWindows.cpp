/*
 * Registers the reader windows with FunctionWindows by class name and caption, after installing
 * the picture windows and the identity card read signal.
 */
#include "readers/records/ui/ReaderWindows.h"

#include "core/ui/FunctionWindows.h"
#include "readers/cardreaders/CardReaders.h"
#include "readers/pictures/ui/PictureWindows.h"
#include "readers/records/ui/CardStoreForm.h"
#include "readers/records/ui/ReaderBatchEditorForm.h"
#include "readers/records/ui/ReaderSyncForm.h"
#include "readers/records/ui/ReadersForm.h"

#include <QApplication>

namespace dedizo {

namespace {

// Registers under key -1 and adapts a factory that takes only the parent to the two-argument form
// that FunctionWindows stores; the string argument is ignored.
void addWindow(const QString& className, const QString& caption, std::function<QDialog*(QWidget*)> create)
{
    FunctionWindows::add(
        {-1, className, caption, [create](QWidget* parent, const QString&) { return create(parent); }});
}

} // namespace

void registerReaderWindows()
{
    installPictureWindows();
    // The identity card reader's signal is a plain system beep.
    setIDCardReadSignal([] { QApplication::beep(); });

    // Only the reader list gets a key, 21; its string argument is ignored as well.
    FunctionWindows::add({21, QStringLiteral("TReadersForm"), QStringLiteral("读者信息维护"),
                          [](QWidget* parent, const QString&) { return new ReadersForm(parent); }});
    // Opened from the list or after login; registered so that the main
    // window finds them by name (and the screenshot mode shows them).
    addWindow(QStringLiteral("TReaderSyncForm"), QStringLiteral("读者信息同步"),
              [](QWidget* p) { return new ReaderSyncForm(p); });
    addWindow(QStringLiteral("TReaderBatchEditorForm"), QStringLiteral("读者信息批量修改"),
              [](QWidget* p) { return new ReaderBatchEditorForm(p); });
    addWindow(QStringLiteral("TCardStoreForm"), QStringLiteral("卡库管理"),
              [](QWidget* p) { return new CardStoreForm(p); });
}

} // namespace dedizo
