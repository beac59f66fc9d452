/*
 * Connects PicManager to the real dialogs by giving it two callbacks. The preview callback shows a
 * PicPreviewForm, and the capture callback runs a PicCaptureForm on the computer's cameras. Both
 * are modal on the active window.
 */
#include "readers/pictures/ui/PictureWindows.h"

#include "readers/pictures/PicManager.h"
#include "readers/pictures/ui/PicCaptureForm.h"
#include "readers/pictures/ui/PicPreviewForm.h"

#include <QApplication>

namespace dedizo {

void installPictureWindows()
{
    PicManager::Windows w;
    w.preview = [](const QImage& picture) {
        PicPreviewForm form(picture, QApplication::activeWindow());
        form.exec();
    };
    // Returns false and leaves `picture` untouched on cancel; on OK it replaces it by the captured
    // one. The form stops its camera when it is destroyed at the end of the call.
    w.capture = [](QImage& picture) {
        PicCaptureForm form(picture, nullptr, QApplication::activeWindow());
        if (form.exec() != QDialog::Accepted)
            return false;
        picture = form.capturedPicture();
        return true;
    };
    PicManager::setWindows(w);
}

} // namespace dedizo
