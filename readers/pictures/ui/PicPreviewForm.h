#pragma once

#include <QDialog>
#include <QImage>

class QLabel;

namespace dedizo {

// TPicPreviewForm "图片预览": a picture at full size, the window sized to it
// (within the screen); a double click or Esc closes it.
class PicPreviewForm : public QDialog
{
    Q_OBJECT
public:
    explicit PicPreviewForm(const QImage& picture, QWidget* parent = nullptr);

    QLabel* ImgPicture = nullptr;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace dedizo
