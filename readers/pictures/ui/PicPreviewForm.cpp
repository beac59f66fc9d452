/*
 * Shows a picture at full size in a scroll area inside a dialog. The dialog is sized to the
 * picture within the screen, and a double click anywhere closes it with accept: on the dialog
 * itself through mouseDoubleClickEvent, and on the label or scroll viewport through the event
 * filter.
 */
#include "readers/pictures/ui/PicPreviewForm.h"

#include <QEvent>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace dedizo {

PicPreviewForm::PicPreviewForm(const QImage& picture, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("图片预览"));
    ImgPicture = new QLabel(this);
    ImgPicture->setPixmap(QPixmap::fromImage(picture));
    ImgPicture->setAlignment(Qt::AlignCenter);
    // The label and the viewport below both get the filter, because a double click on them would
    // not reach the dialog's own handler.
    ImgPicture->installEventFilter(this);

    auto* scroll = new QScrollArea(this);
    scroll->setWidget(ImgPicture);
    scroll->setAlignment(Qt::AlignCenter);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    // Sized to the picture, but never beyond the screen.
    QSize size = picture.size() + QSize(4, 4);
    if (const QScreen* s = screen())
        size = size.boundedTo(s->availableSize() * 9 / 10);
    resize(size.expandedTo(QSize(160, 120)));
}

void PicPreviewForm::mouseDoubleClickEvent(QMouseEvent* event)
{
    QDialog::mouseDoubleClickEvent(event);
    accept();
}

bool PicPreviewForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        accept();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace dedizo
