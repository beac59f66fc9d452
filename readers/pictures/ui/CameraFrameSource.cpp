/*
 * Offers the computer's cameras as a FrameSource through Qt Multimedia. A QMediaCaptureSession
 * routes the started QCamera into a QVideoSink. Each frame the sink receives is converted to a
 * QImage, kept as the last frame and emitted through frameReady when not null. start always stops
 * the previous camera first, and stop detaches and frees it, clearing the name and the last frame.
 */
#include "readers/pictures/ui/FrameSource.h"

#include <QCamera>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

namespace dedizo {

namespace {

class CameraFrameSource final : public FrameSource
{
public:
    explicit CameraFrameSource(QObject* parent) : FrameSource(parent)
    {
        m_session.setVideoSink(&m_sink);
        // Frames that convert to a null image still replace m_frame but are not emitted.
        connect(&m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
            m_frame = frame.toImage();
            if (!m_frame.isNull())
                Q_EMIT frameReady(m_frame);
        });
    }
    ~CameraFrameSource() override { stop(); }

    QStringList devices() const override
    {
        QStringList names;
        for (const QCameraDevice& d : QMediaDevices::videoInputs())
            names << d.description();
        return names;
    }
    bool start(int index) override
    {
        stop();
        const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
        // An out-of-range index returns false after the previous camera has already been stopped.
        if (index < 0 || index >= inputs.size())
            return false;
        m_camera = std::make_unique<QCamera>(inputs[index]);
        m_session.setCamera(m_camera.get());
        m_name = inputs[index].description();
        m_camera->start();
        // True means the camera was created and asked to start; frames arrive later through the
        // sink.
        return true;
    }
    void stop() override
    {
        if (m_camera) {
            m_camera->stop();
            // The camera is detached from the session before it is destroyed.
            m_session.setCamera(nullptr);
            m_camera.reset();
        }
        m_name.clear();
        m_frame = QImage();
    }
    QString deviceName() const override { return m_name; }
    QImage lastFrame() const override { return m_frame; }

private:
    QMediaCaptureSession m_session;
    QVideoSink m_sink;
    std::unique_ptr<QCamera> m_camera;
    QString m_name;
    QImage m_frame;
};

} // namespace

FrameSource* createCameraFrameSource(QObject* parent)
{
    return new CameraFrameSource(parent);
}

} // namespace dedizo
