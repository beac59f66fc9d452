#pragma once

#include "readers/pictures/PicManager.h"

#include <QFrame>
#include <QImage>
#include <QPointer>

namespace dedizo {

// The image control of a picture: shows the picture of a PicManager (or a
// picture set directly, as the desk does) scaled proportionally and centred;
// a double click opens the preview.
class PictureBox : public QFrame
{
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent = nullptr);

    // Follows the manager's picture from now on (not owned).
    void setManager(PicManager* manager);
    PicManager* manager() const { return m_manager; }
    // Shows a picture without a manager.
    void setImage(const QImage& image);
    const QImage& image() const { return m_image; }
    // Text drawn when there is no picture.
    void setPlaceholderText(const QString& text);

    QSize sizeHint() const override { return {120, 160}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QPointer<PicManager> m_manager;
    QImage m_image;
    QString m_placeholder;
};

} // namespace dedizo
