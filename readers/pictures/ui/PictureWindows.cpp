#include "readers/pictures/ui/PictureWindows.h"

#include "readers/pictures/PicManager.h"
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
    PicManager::setWindows(w);
}

} // namespace dedizo
