#pragma once

#include <QDialog>
#include <QImage>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;

namespace dedizo {

class FrameSource;

// The result picture of the capture window with the clipping frame: while
// the mouse is over it a dashed frame of the clipping size follows the
// mouse; a click replaces the result by the part under the frame.
class ClipView : public QWidget
{
    Q_OBJECT
public:
    explicit ClipView(QWidget* parent = nullptr);

    void setPicture(const QImage& picture);
    const QImage& picture() const { return m_picture; }
    void setFrameSize(const QSize& size);
    QSize frameSize() const { return m_frameSize; }
    // The frame centred on `pos`; invalid while the mouse is elsewhere.
    // Moves the frame to `pos` (mouse movement; tests call it directly).
    void hoverAt(const QPoint& pos);
    void leave();
    // Cuts the picture under the frame (the picture is centred in the view).
    bool clip();

    QSize sizeHint() const override { return {320, 400}; }

Q_SIGNALS:
    void clipped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QImage m_picture;
    QSize m_frameSize;
    QRect m_frame;
};

// TPicCaptureForm "图像采集": a live camera picture, "拍照(&C)" takes it into
// the result, the clipping frame (a size in centimetres) cuts the photograph
// out of it, "确定(&O)" hands the result back. Settings in Config.ini
// [PictureClip]: CameraIndex, Width, Height (cm). Without a camera the window
// says so and offers nothing to take.
class PicCaptureForm : public QDialog
{
    Q_OBJECT
public:
    // `source` is the camera layer (owned by the window); none = the computer's cameras.
    explicit PicCaptureForm(const QImage& current, FrameSource* source = nullptr, QWidget* parent = nullptr);
    ~PicCaptureForm() override;

    // The clipping frame in pixels: centimetres / 2.54 × pixels per inch, rounded.
    static QSize clipFramePixels(double widthCm, double heightCm, double dpi);
    // The part of `picture`, centred in an area of `area`, under `frame` (area coordinates).
    static QImage cutOut(const QImage& picture, const QSize& area, const QRect& frame);

    QImage capturedPicture() const { return ImgResult->picture(); }

    QComboBox* CboDevice = nullptr;
    QLabel* LblDevice = nullptr;
    QLabel* ImgLive = nullptr;
    ClipView* ImgResult = nullptr;
    QDoubleSpinBox* EditClipWidth = nullptr;
    QDoubleSpinBox* EditClipHeight = nullptr;
    QPushButton* BtnCapture = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* BtnCancel = nullptr;

public Q_SLOTS:
    void takePicture();
    void confirm();

protected:
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startDevice(int index);
    void updateFrameSize();
    void shutter();

    FrameSource* m_source;
};

} // namespace dedizo
