/*
 * Tests the camera capture dialog, PicCaptureForm, with cameras scripted through FrameSource. The
 * tests cover the pixel size of the clip frame, cutting a frame out of a picture centred in its
 * area, the dialog with no camera, choosing a camera, capturing and clipping a picture, and a
 * capture through PicManager. The form reads and writes its settings in the PictureClip section of
 * Config.ini, which init deletes before each test.
 */
#include "core/AppPaths.h"
#include "core/IniFile.h"
#include "readers/pictures/PicManager.h"
#include "readers/pictures/ui/FrameSource.h"
#include "readers/pictures/ui/PicCaptureForm.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace dedizo;

// Cameras for the test: named devices, each giving a picture of its own size.
class ScriptedCameras final : public FrameSource
{
public:
    // names is the device list; running is the index of the started camera, or -1; started records
    // every successful start in order.
    QStringList names;
    int running = -1;
    QList<int> started;

    QStringList devices() const override { return names; }
    bool start(int index) override
    {
        // Indexes outside the list are refused, so with no names every start fails.
        if (index < 0 || index >= names.size())
            return false;
        running = index;
        started << index;
        // A frame is sent at once, so the form has a picture without waiting.
        Q_EMIT frameReady(lastFrame());
        return true;
    }
    void stop() override { running = -1; }
    QString deviceName() const override { return running >= 0 ? names[running] : QString(); }
    QImage lastFrame() const override
    {
        if (running < 0)
            return {};
        // Camera 0 gives 640x480 green frames and camera 1 gives 800x600 magenta frames, so the
        // two cameras can be told apart.
        QImage frame(640 + running * 160, 480 + running * 120, QImage::Format_RGB32);
        frame.fill(running == 0 ? Qt::green : Qt::magenta);
        return frame;
    }
};

class TestPicCapture : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    IniFile ini() const { return IniFile(AppPaths::configFile()); }

private Q_SLOTS:
    void initTestCase() { AppPaths::setDataDir(m_dir.path()); }
    void init() { QFile::remove(AppPaths::configFile()); }

    // Sizes are centimetres / 2.54 * dpi, rounded. For example 4.2 / 2.54 * 96 = 158.7, which
    // rounds to 159, and 3 / 2.54 * 96 = 113.4, which rounds to 113.
    void clipFrame_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("dpi");
        QTest::addColumn<QSize>("pixels");
        QTest::newRow("default at 96 dpi") << 4.2 << 5.5 << 96.0 << QSize(159, 208);
        QTest::newRow("one inch at 120 dpi") << 2.54 << 2.54 << 120.0 << QSize(120, 120);
        QTest::newRow("negative counts as 0") << -1.0 << 3.0 << 96.0 << QSize(0, 113);
    }
    void clipFrame()
    {
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(double, dpi);
        QFETCH(QSize, pixels);
        QCOMPARE(PicCaptureForm::clipFramePixels(width, height, dpi), pixels);
    }

    // The picture is centred in its area; the frame cuts in area coordinates.
    void cutOut()
    {
        // The red pixel at (60,30) lies at (110,80) in the area. The frame starts at (100,70), so
        // inside the cut the pixel is at (10,10).
        QImage picture(200, 100, QImage::Format_RGB32);
        picture.fill(Qt::white);
        picture.setPixel(60, 30, qRgb(255, 0, 0));
        // Area 300 x 200: the picture starts at (50, 50).
        const QImage part = PicCaptureForm::cutOut(picture, QSize(300, 200), QRect(100, 70, 40, 30));
        QCOMPARE(part.size(), QSize(40, 30));
        QCOMPARE(part.pixel(10, 10), qRgb(255, 0, 0));
        // Partly outside the picture: only the part over it.
        QCOMPARE(PicCaptureForm::cutOut(picture, QSize(300, 200), QRect(20, 20, 60, 60)).size(),
                 QSize(30, 30));
        // This frame lies wholly above and left of the picture, so the result is null.
        QVERIFY(PicCaptureForm::cutOut(picture, QSize(300, 200), QRect(0, 0, 20, 20)).isNull());
    }

    void withoutCamera()
    {
        auto* cameras = new ScriptedCameras;
        PicCaptureForm form(QImage(), cameras);
        QCOMPARE(form.windowTitle(), QStringLiteral("图像采集"));
        QVERIFY(!form.BtnCapture->isEnabled());
        QVERIFY(form.ImgLive->text().contains(QStringLiteral("没有连接到电脑的摄像设备")));
        QCOMPARE(form.LblDevice->text(), QStringLiteral("未检测到摄像设备"));
        form.takePicture(); // nothing happens
        form.confirm();     // no result: stays
        QCOMPARE(form.result(), int(QDialog::Rejected));
        QVERIFY(form.capturedPicture().isNull());
    }

    void takeClipAndConfirm()
    {
        // CameraIndex 1 picks the second camera when the form opens. A negative Width is shown as
        // 0, and Height keeps its default 5.5.
        ini().writeInteger(QStringLiteral("PictureClip"), QStringLiteral("CameraIndex"), 1);
        ini().writeFloat(QStringLiteral("PictureClip"), QStringLiteral("Width"), -2);
        auto* cameras = new ScriptedCameras;
        cameras->names = {QStringLiteral("前置摄像头"), QStringLiteral("USB 摄像头")};
        PicCaptureForm form(QImage(), cameras);
        form.resize(760, 520);
        form.show();
        QCOMPARE(form.CboDevice->count(), 2);
        QCOMPARE(form.CboDevice->currentIndex(), 1);
        QCOMPARE(form.LblDevice->text(), QStringLiteral("USB 摄像头"));
        QCOMPARE(form.EditClipWidth->value(), 0.0);
        QCOMPARE(form.EditClipHeight->value(), 5.5);

        form.CboDevice->setCurrentIndex(0);
        // Camera 1 is started when the form opens and camera 0 when the selection changes.
        QCOMPARE(cameras->started, QList<int>({1, 0}));
        // A double click on the live image takes the picture. The result must fit the result area,
        // and the camera index is saved at that moment.
        QTest::mouseDClick(form.ImgLive, Qt::LeftButton);
        const QSize area = form.ImgResult->size();
        QVERIFY(!form.capturedPicture().isNull());
        QVERIFY(form.capturedPicture().width() <= area.width() &&
                form.capturedPicture().height() <= area.height());
        QCOMPARE(ini().readInteger(QStringLiteral("PictureClip"), QStringLiteral("CameraIndex"), -1), 0);

        form.EditClipWidth->setValue(2.54);
        form.EditClipHeight->setValue(2.54);
        // 2.54 cm is one inch, so each side of the frame equals the logical DPI.
        const int side = qRound(form.logicalDpiX() * 1.0);
        QCOMPARE(form.ImgResult->frameSize(), QSize(side, side));
        // Hovering over the middle of the area places the frame, and capturedPicture becomes the
        // cut at the frame's size.
        form.ImgResult->hoverAt(QPoint(area.width() / 2, area.height() / 2));
        QVERIFY(form.ImgResult->clip());
        QCOMPARE(form.capturedPicture().size(), QSize(side, side));
        form.ImgResult->leave();
        QVERIFY(!form.ImgResult->clip()); // no frame outside the picture area

        // OK accepts the dialog, saves the clip width and stops the camera.
        form.BtnOK->click();
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(ini().readFloat(QStringLiteral("PictureClip"), QStringLiteral("Width"), 0), 2.54);
        QCOMPARE(cameras->running, -1); // closing stops the camera
    }

    // The picture manager takes the capture window's result without the width limit.
    void captureThroughPicManager()
    {
        // The capture window is replaced by a form that is never shown; takePicture and confirm
        // then decide the result.
        PicManager::Windows w;
        w.capture = [](QImage& picture) {
            auto* cameras = new ScriptedCameras;
            cameras->names = {QStringLiteral("camera")};
            PicCaptureForm form(picture, cameras);
            form.takePicture();
            form.confirm();
            picture = form.capturedPicture();
            return form.result() == QDialog::Accepted;
        };
        PicManager::setWindows(w);
        PicManager m(QStringLiteral("Reader"));
        QVERIFY(m.Capture());
        QVERIFY(m.hasPicture());
        QVERIFY(m.isModified());
        // The installed windows are reset so later tests do not use this lambda.
        PicManager::setWindows({});
    }
};

QTEST_MAIN(TestPicCapture)
#include "tst_piccapture.moc"
