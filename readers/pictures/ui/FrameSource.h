#pragma once

#include <QImage>
#include <QObject>
#include <QStringList>

namespace dedizo {

// Where the capture window's live pictures come from. The window's logic
// works on this interface, so it runs in tests with a scripted source.
class FrameSource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The names of the cameras, in device order.
    virtual QStringList devices() const = 0;
    // Starts the camera `index`; false when there is no such camera.
    virtual bool start(int index) = 0;
    virtual void stop() = 0;
    // The name of the running camera; empty when none runs.
    virtual QString deviceName() const = 0;
    // The newest picture of the running camera (null before the first).
    virtual QImage lastFrame() const = 0;

Q_SIGNALS:
    void frameReady(const QImage& frame);
};

// The computer's cameras through Qt Multimedia.
FrameSource* createCameraFrameSource(QObject* parent);

} // namespace dedizo
