/*
 * Draws a picture scaled down to fit and centred inside a framed box, or a placeholder text when
 * there is none. The picture comes either from a PicManager, followed through its pictureChanged
 * signal, or from setImage directly. A double click asks the manager for its preview, or else uses
 * the preview window installed in PicManager.
 */
#include "readers/pictures/ui/PictureBox.h"

#include "readers/pictures/PicManager.h"

#include <QPainter>

namespace dedizo {

PictureBox::PictureBox(QWidget* parent) : QFrame(parent), m_placeholder(QStringLiteral("无照片"))
{
    setFrameShape(QFrame::StyledPanel);
    setMinimumSize(60, 80);
}

void PictureBox::setManager(PicManager* manager)
{
    if (m_manager)
        disconnect(m_manager, nullptr, this, nullptr);
    m_manager = manager;
    if (m_manager) {
        // m_manager is a QPointer, so a deleted manager reads as null here and in
        // mouseDoubleClickEvent.
        connect(m_manager, &PicManager::pictureChanged, this, [this] { setImage(m_manager->picture()); });
        setImage(m_manager->picture());
    }
}

void PictureBox::setImage(const QImage& image)
{
    m_image = image;
    update();
}

void PictureBox::setPlaceholderText(const QString& text)
{
    m_placeholder = text;
    update();
}

void PictureBox::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect area = contentsRect().adjusted(2, 2, -2, -2);
    if (m_image.isNull()) {
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, m_placeholder);
        return;
    }
    QSize size = m_image.size();
    // Only shrinks: a 300×400 picture in a 100×100 area is drawn at 75×100, while a smaller
    // picture keeps its size.
    if (size.width() > area.width() || size.height() > area.height())
        size.scale(area.size(), Qt::KeepAspectRatio);
    QRect target(QPoint(0, 0), size);
    target.moveCenter(area.center());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_image);
}

void PictureBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    QFrame::mouseDoubleClickEvent(event);
    if (m_manager)
        m_manager->Preview();
    else if (!m_image.isNull() && PicManager::windows().preview)
        PicManager::windows().preview(m_image);
}

} // namespace dedizo
