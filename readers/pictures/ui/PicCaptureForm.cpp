/*
 * Lets the user take a camera picture and crop it. PicCaptureForm shows each frame its FrameSource
 * reports through frameReady in the ImgLive label. On 拍照 or a double click on that label, it
 * copies the source's last frame into the ClipView, and after OK it hands the ClipView's picture
 * back through capturedPicture. ClipView draws its picture centred, with a dashed frame that
 * follows the mouse; a left click inside the frame replaces the picture by the part under it,
 * using cutOut with the same centring. The frame size comes from the centimetre spin boxes through
 * clipFramePixels, and the camera index and clip size are kept in the config file.
 */
#include "readers/pictures/ui/PicCaptureForm.h"

#include "core/AppPaths.h"
#include "core/ConfigManager.h"
#include "readers/pictures/ui/FrameSource.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace dedizo {

namespace {

constexpr int MaxDevices = 6; // the device list offers entries 0 to 5

// Each call makes a new ConfigManager on the application's config file, so the form holds no
// settings object between reads and writes.
ConfigManager settings()
{
    return ConfigManager(AppPaths::configFile());
}

} // namespace

// --- ClipView ---

ClipView::ClipView(QWidget* parent) : QWidget(parent)
{
    // Without tracking, mouseMoveEvent would only arrive while a button is held, and the frame
    // could not follow the mouse.
    setMouseTracking(true);
    setMinimumSize(240, 300);
    setAutoFillBackground(true);
    QPalette p = palette();
    // The same dark grey as the ImgLive label's style sheet, so both panes match.
    p.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
    setPalette(p);
}

void ClipView::setPicture(const QImage& picture)
{
    // The frame is left as it is, so a new picture can be clipped at once under the current mouse
    // position.
    m_picture = picture;
    update();
}

void ClipView::setFrameSize(const QSize& size)
{
    m_frameSize = size;
    // Rebuilds a showing frame at its old centre with the new size; a hidden frame stays hidden
    // until the mouse moves.
    if (m_frame.isValid())
        hoverAt(m_frame.center());
    update();
}

void ClipView::hoverAt(const QPoint& pos)
{
    // A zero frame size (0 cm in a spin box) gives an invalid rectangle, so no frame is drawn and
    // clip refuses.
    m_frame = QRect(QPoint(0, 0), m_frameSize);
    m_frame.moveCenter(pos);
    update();
}

void ClipView::leave()
{
    // A null rectangle is invalid, which hides the frame in paintEvent and makes clip return
    // false.
    m_frame = QRect();
    update();
}

bool ClipView::clip()
{
    if (m_picture.isNull() || !m_frame.isValid())
        return false;
    // The view size is passed because the picture is drawn centred in it; a frame that misses the
    // picture entirely gives a null part and nothing changes.
    const QImage part = PicCaptureForm::cutOut(m_picture, size(), m_frame);
    if (part.isNull())
        return false;
    // The cut part becomes the picture and is drawn centred again, so further clicks cut it
    // smaller still.
    m_picture = part;
    update();
    Q_EMIT clipped();
    return true;
}

void ClipView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!m_picture.isNull()) {
        // The same centring as cutOut uses; if the two differ, the part cut is not the part shown
        // under the frame. A picture larger than the view gives a negative offset.
        const QPoint at((width() - m_picture.width()) / 2, (height() - m_picture.height()) / 2);
        painter.drawImage(at, m_picture);
    }
    if (m_frame.isValid()) {
        QPen pen(Qt::white, 1, Qt::DashLine);
        painter.setPen(pen);
        // Shrunk by one pixel so the one-pixel pen draws the outline inside the frame's own
        // pixels.
        painter.drawRect(m_frame.adjusted(0, 0, -1, -1));
    }
}

void ClipView::mouseMoveEvent(QMouseEvent* event)
{
    hoverAt(event->position().toPoint());
}

void ClipView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    leave();
}

void ClipView::mousePressEvent(QMouseEvent* event)
{
    // Only a left click inside a showing frame clips; an invalid frame contains no point.
    if (event->button() == Qt::LeftButton && m_frame.contains(event->position().toPoint()))
        clip();
}

// --- PicCaptureForm ---

PicCaptureForm::PicCaptureForm(const QImage& current, FrameSource* source, QWidget* parent)
    : QDialog(parent), m_source(source ? source : createCameraFrameSource(this))
{
    // Reparenting makes the window own a source passed in by the caller too, so it is deleted with
    // the window.
    m_source->setParent(this);
    setWindowTitle(QStringLiteral("图像采集"));

    CboDevice = new QComboBox(this);
    // Only the first MaxDevices names are offered; the combo index is passed to start as the
    // device index.
    const QStringList devices = m_source->devices().mid(0, MaxDevices);
    CboDevice->addItems(devices);
    LblDevice = new QLabel(this);
    ImgLive = new QLabel(this);
    ImgLive->setMinimumSize(320, 240);
    ImgLive->setAlignment(Qt::AlignCenter);
    ImgLive->setStyleSheet(QStringLiteral("background: #303030; color: white;"));
    // Lets eventFilter turn a double click on the live picture into takePicture.
    ImgLive->installEventFilter(this);
    ImgResult = new ClipView(this);
    ImgResult->setPicture(current);

    const ConfigManager config = settings();
    EditClipWidth = new QDoubleSpinBox(this);
    EditClipHeight = new QDoubleSpinBox(this);
    for (QDoubleSpinBox* box : {EditClipWidth, EditClipHeight}) {
        // The spin boxes clamp values outside 0 to 30 cm, and the qMax calls below turn a negative
        // stored value into 0.
        box->setRange(0, 30);
        box->setDecimals(2);
        box->setSingleStep(0.1);
        box->setSuffix(QStringLiteral(" 厘米"));
    }
    EditClipWidth->setValue(qMax(0.0, config.real(Setting::PictureClipWidth)));
    EditClipHeight->setValue(qMax(0.0, config.real(Setting::PictureClipHeight)));

    BtnCapture = new QPushButton(QStringLiteral("拍照(&C)"), this);
    BtnOK = new QPushButton(QStringLiteral("确定(&O)"), this);
    BtnCancel = new QPushButton(QStringLiteral("取消"), this);
    for (QPushButton* b : {BtnCapture, BtnOK, BtnCancel})
        b->setAutoDefault(false);

    auto* live = new QGroupBox(QStringLiteral("摄像设备"), this);
    auto* liveLayout = new QVBoxLayout(live);
    liveLayout->addWidget(CboDevice);
    liveLayout->addWidget(LblDevice);
    liveLayout->addWidget(ImgLive, 1);
    liveLayout->addWidget(BtnCapture);
    auto* result = new QGroupBox(QStringLiteral("照片（在照片上单击虚线框裁剪）"), this);
    auto* resultLayout = new QVBoxLayout(result);
    resultLayout->addWidget(ImgResult, 1);
    auto* clipForm = new QFormLayout;
    clipForm->addRow(QStringLiteral("裁剪宽度："), EditClipWidth);
    clipForm->addRow(QStringLiteral("裁剪高度："), EditClipHeight);
    resultLayout->addLayout(clipForm);
    auto* panes = new QHBoxLayout;
    panes->addWidget(live, 1);
    panes->addWidget(result, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(panes, 1);
    layout->addLayout(buttons);

    connect(BtnCapture, &QPushButton::clicked, this, &PicCaptureForm::takePicture);
    connect(BtnOK, &QPushButton::clicked, this, &PicCaptureForm::confirm);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ImgResult, &ClipView::clipped, this, &PicCaptureForm::shutter);
    connect(EditClipWidth, &QDoubleSpinBox::valueChanged, this, &PicCaptureForm::updateFrameSize);
    connect(EditClipHeight, &QDoubleSpinBox::valueChanged, this, &PicCaptureForm::updateFrameSize);
    connect(m_source, &FrameSource::frameReady, this, [this](const QImage& frame) {
        ImgLive->setPixmap(QPixmap::fromImage(frame.scaled(ImgLive->size(), Qt::KeepAspectRatio)));
    });
    // Sets the frame size once before any value change, from the stored clip size.
    updateFrameSize();

    if (devices.isEmpty()) {
        CboDevice->setEnabled(false);
        BtnCapture->setEnabled(false);
        LblDevice->setText(QStringLiteral("未检测到摄像设备"));
        ImgLive->setText(QStringLiteral("没有连接到电脑的摄像设备，无法采集照片。\n"
                                        "请连接摄像头后重新打开本窗口，或从文件载入照片。"));
        ImgLive->setWordWrap(true);
    } else {
        // A stored index beyond the cameras now present falls back to the first one.
        int index = config.number(Setting::PictureCameraIndex);
        if (index < 0 || index >= devices.size())
            index = 0;
        CboDevice->setCurrentIndex(index);
        startDevice(index);
        // Connected after setCurrentIndex, so choosing the stored index does not start the device
        // a second time.
        connect(CboDevice, &QComboBox::currentIndexChanged, this, &PicCaptureForm::startDevice);
    }
    resize(760, 520);
}

PicCaptureForm::~PicCaptureForm()
{
    // Also stops here because the window may be destroyed without done being called.
    m_source->stop();
}

QSize PicCaptureForm::clipFramePixels(double widthCm, double heightCm, double dpi)
{
    // Example: 2.5 cm at 96 dpi is 2.5 / 2.54 × 96 = 94.49, rounded to 94 pixels; a negative size
    // counts as 0.
    return {qRound(qMax(0.0, widthCm) / 2.54 * dpi), qRound(qMax(0.0, heightCm) / 2.54 * dpi)};
}

QImage PicCaptureForm::cutOut(const QImage& picture, const QSize& area, const QRect& frame)
{
    // Example: a 300×225 picture in a 320×400 view has offset (10, 87); a frame at (50, 100) sized
    // 100×140 becomes (40, 13) sized 100×140 in picture pixels.
    const QPoint offset((area.width() - picture.width()) / 2, (area.height() - picture.height()) / 2);
    const QRect source = frame.translated(-offset).intersected(picture.rect());
    return source.isEmpty() ? QImage() : picture.copy(source);
}

void PicCaptureForm::startDevice(int index)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The running device is stopped before the chosen one starts; the label then shows the new
    // device's name.
    m_source->stop();
    m_source->start(index);
    LblDevice->setText(m_source->deviceName());
    QApplication::restoreOverrideCursor();
}

void PicCaptureForm::updateFrameSize()
{
    // The horizontal logical DPI is used for both width and height.
    ImgResult->setFrameSize(clipFramePixels(EditClipWidth->value(), EditClipHeight->value(), logicalDpiX()));
}

void PicCaptureForm::shutter()
{
    QApplication::beep();
}

void PicCaptureForm::takePicture()
{
    // An empty device name means no device is running, as when none was found.
    if (m_source->deviceName().isEmpty())
        return;
    const QImage frame = m_source->lastFrame();
    if (frame.isNull())
        return;
    // The frame is scaled to the view size, so clipping works on the shown pixels, not the
    // camera's full resolution; it replaces any earlier picture, including the one passed in.
    ImgResult->setPicture(frame.scaled(ImgResult->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    shutter();
    // The camera index is stored only when a picture is actually taken.
    settings().setValue(Setting::PictureCameraIndex, CboDevice->currentIndex());
}

void PicCaptureForm::confirm()
{
    // Without a picture, OK does nothing and the window stays open.
    if (ImgResult->picture().isNull())
        return;
    ConfigManager config = settings();
    // The clip size is stored only on OK, not on cancel.
    config.setValue(Setting::PictureClipWidth, EditClipWidth->value());
    config.setValue(Setting::PictureClipHeight, EditClipHeight->value());
    accept();
}

void PicCaptureForm::done(int result)
{
    // QDialog routes accept, reject, Esc and closing the window through done, so the camera stops
    // on every way out.
    m_source->stop();
    QDialog::done(result);
}

bool PicCaptureForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ImgLive && event->type() == QEvent::MouseButtonDblClick) {
        takePicture();
        // Consumed, so the label sees no double click of its own.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace dedizo
