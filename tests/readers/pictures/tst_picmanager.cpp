/*
 * Tests PicManager, which stores one picture per PictureCate and JoinID in Pictures_tab, against a
 * test database. An admin session is started before each test and ended after it. The helpers
 * count rows, read a stored blob, make red and blue test images, write image files, and insert raw
 * bytes without going through PicManager. The tests cover the 600-pixel width limit, JPEG storage,
 * older bitmap blobs, deleting and replacing, writing only inside the caller's transaction, load
 * and paste failures, and the capture and preview windows.
 */
#include "core/DbUtils.h"
#include "readers/pictures/PicManager.h"
#include "readers/pictures/ui/PicPreviewForm.h"
#include "readers/pictures/ui/PictureBox.h"
#include "tests/support/TestSession.h"

#include <QBuffer>
#include <QClipboard>
#include <QImageReader>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QSqlQuery>
#include <QtTest>

using namespace dedizo;

class TestPicManager : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDatabase> m_db;
    std::unique_ptr<test::ScriptedPrompts> m_prompts;
    Connection& c() { return m_db->connection(); }
    int count(const QString& sql) { return c().scalar(sql).toInt(); }
    // The category is put into the SQL text itself, so callers pass only plain category names.
    int pictureRows(int joinId, const QString& cate = QStringLiteral("Reader"))
    {
        return count(
            QStringLiteral("SELECT COUNT(*) FROM Pictures_tab WHERE PictureCate = '%1' AND JoinID = %2")
                .arg(cate)
                .arg(joinId));
    }
    // Returns the first matching blob, or an empty array when there is no row.
    QByteArray storedBytes(int joinId)
    {
        QSqlQuery q = c().select(
            QStringLiteral("SELECT PicContent FROM Pictures_tab WHERE PictureCate = 'Reader' AND JoinID = %1")
                .arg(joinId));
        return q.next() ? q.value(0).toByteArray() : QByteArray();
    }
    // The top-left quarter is red and the bottom-right part is blue, which takes the extra row and
    // column on odd sizes; the rest is white, or transparent when alpha is set.
    static QImage testImage(int w, int h, bool alpha = false)
    {
        QImage img(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        img.fill(alpha ? Qt::transparent : Qt::white);
        QPainter p(&img);
        p.fillRect(0, 0, w / 2, h / 2, Qt::red);
        p.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, Qt::blue);
        return img;
    }
    // The extension is the format in lower case, so every call with the same format overwrites the
    // same file. A failed save only logs a warning.
    QString writeImage(const QImage& img, const char* format)
    {
        const QString path =
            m_db->tempPath() + QStringLiteral("/pic.") + QString::fromLatin1(format).toLower();
        if (!img.save(path, format))
            qWarning("could not write %s", qPrintable(path));
        return path;
    }
    void storeRaw(int joinId, const QByteArray& data)
    {
        c().execute(QStringLiteral(
                        "INSERT INTO Pictures_tab (PictureCate, JoinID, PicContent) VALUES ('Reader', ?, ?)"),
                    {joinId, data});
    }

private Q_SLOTS:
    void init() { test::startAdminSession(m_db, m_prompts); }
    void cleanup() { test::endSession(m_db, m_prompts); }

    // Pictures wider than 600 are scaled to 600 with the height rounded to nearest: 333 * 600 /
    // 1000 = 199.8 gives 200, and 351 * 600 / 700 = 300.9 gives 301. A strip of 4000x1 keeps at
    // least one row.
    void widthLimit_data()
    {
        QTest::addColumn<QSize>("given");
        QTest::addColumn<QSize>("stored");
        QTest::newRow("1200x900 halves") << QSize(1200, 900) << QSize(600, 450);
        QTest::newRow("600 wide stays") << QSize(600, 800) << QSize(600, 800);
        QTest::newRow("narrow stays") << QSize(120, 160) << QSize(120, 160);
        QTest::newRow("height rounds to nearest") << QSize(1000, 333) << QSize(600, 200);
        QTest::newRow("height rounds up") << QSize(700, 351) << QSize(600, 301);
        QTest::newRow("thin strip keeps a row") << QSize(4000, 1) << QSize(600, 1);
    }
    // Pasted and loaded pictures are stored at most 600 pixels wide.
    void widthLimit()
    {
        QFETCH(QSize, given);
        QFETCH(QSize, stored);
        const QImage img = testImage(given.width(), given.height());

        // The same image is tried twice, pasted from the clipboard and loaded from a PNG file, and
        // each result is re-read from the database.
        QGuiApplication::clipboard()->setImage(img);
        PicManager pasted(QStringLiteral("Reader"));
        pasted.ShowPicture(0);
        QVERIFY(pasted.Paste());
        QCOMPARE(pasted.picture().size(), stored);
        inTransaction(c(), [&] { pasted.Update(7); });
        QCOMPARE(PicManager::storedPicture(QStringLiteral("Reader"), 7).size(), stored);

        // Book uses the same JoinID 7 but is stored as a separate row.
        PicManager loaded(QStringLiteral("Book"));
        QVERIFY(loaded.Load(writeImage(img, "PNG")));
        QCOMPARE(loaded.picture().size(), stored);
        inTransaction(c(), [&] { loaded.Update(7); });
        QCOMPARE(PicManager::storedPicture(QStringLiteral("Book"), 7).size(), stored);
    }

    // The stored blob is a plain JPEG file that any picture reader opens.
    void storedAsJpeg()
    {
        PicManager m(QStringLiteral("Reader"));
        // The image has alpha, but the stored blob must still be JPEG, starting with the FF D8 FF
        // marker.
        m.setPicture(testImage(300, 400, true));
        inTransaction(c(), [&] { m.Update(3); });
        const QByteArray data = storedBytes(3);
        QVERIFY(data.startsWith("\xFF\xD8\xFF"));
        QBuffer buf;
        buf.setData(data);
        QCOMPARE(QImageReader(&buf).format(), QByteArray("jpeg"));
        const QImage back = QImage::fromData(data);
        QCOMPARE(back.size(), QSize(300, 400));
        // Transparency became white, colours survive.
        QVERIFY(qGray(back.pixel(290, 10)) > 240);
        QVERIFY(qRed(back.pixel(10, 10)) > 200 && qGreen(back.pixel(10, 10)) < 60);
        // A photograph of 600 x 800 stays small.
        QVERIFY(PicManager::encode(testImage(600, 800)).size() < 100 * 1024);
    }

    // Bitmaps written by earlier versions, plain or behind a container header, still show.
    void legacyBitmapsShow()
    {
        QByteArray bmp;
        QBuffer buf(&bmp);
        buf.open(QIODevice::WriteOnly);
        QVERIFY(testImage(80, 60).save(&buf, "BMP"));
        storeRaw(11, bmp);
        // The second blob is the same bitmap behind 78 bytes of 0x01, and it must decode to the
        // same 80x60 picture.
        storeRaw(12, QByteArray(78, '\x01') + bmp);
        PicManager m(QStringLiteral("Reader"));
        for (int id : {11, 12}) {
            QSignalSpy changed(&m, &PicManager::pictureChanged);
            m.ShowPicture(id);
            QCOMPARE(changed.count(), 1);
            QCOMPARE(m.picture().size(), QSize(80, 60));
            QVERIFY(!m.isModified());
        }
        // Nothing is stored for 13, so the manager ends with no picture.
        m.ShowPicture(13);
        QVERIFY(!m.hasPicture());
    }

    // "清除照片" and a save delete the row; a second save replaces instead of adding.
    void deleteAndReplace()
    {
        PicManager m(QStringLiteral("Reader"));
        m.setPicture(testImage(100, 100));
        inTransaction(c(), [&] { m.Update(5); });
        m.setPicture(testImage(50, 40));
        // The second Update replaces the row for JoinID 5 instead of adding one.
        inTransaction(c(), [&] { m.Update(5); });
        QCOMPARE(pictureRows(5), 1);
        QCOMPARE(PicManager::storedPicture(QStringLiteral("Reader"), 5).size(), QSize(50, 40));

        // A book picture with the same number is another record.
        PicManager book(QStringLiteral("Book"));
        book.setPicture(testImage(10, 10));
        inTransaction(c(), [&] { book.Update(5); });

        PicManager again(QStringLiteral("Reader"));
        again.ShowPicture(5);
        QVERIFY(again.hasPicture());
        // Delete only marks the change; the Reader row is removed by the following Update, and the
        // Book row with the same number stays.
        again.Delete();
        QVERIFY(!again.hasPicture());
        QVERIFY(again.isModified());
        inTransaction(c(), [&] { again.Update(5); });
        QCOMPARE(pictureRows(5), 0);
        QCOMPARE(pictureRows(5, QStringLiteral("Book")), 1);
    }

    // Nothing changed: nothing written. A rolled-back save leaves the store as it was.
    void writesOnlyChangesAndFollowsTheTransaction()
    {
        PicManager m(QStringLiteral("Reader"));
        m.ShowPicture(9);
        QStringList statements;
        // Every executed SQL statement is recorded, so an Update with nothing changed must leave
        // the list empty.
        c().setStatementObserver([&](const QString& sql) { statements << sql; });
        m.Update(9);
        QVERIFY(statements.isEmpty());

        m.setPicture(testImage(64, 64));
        // The throw rolls back the insert, yet the manager still counts as modified, so the retry
        // writes the row.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, inTransaction(c(), [&] {
                                     m.Update(9);
                                     throw std::runtime_error("save failed");
                                 }));
        c().setStatementObserver({});
        QCOMPARE(pictureRows(9), 0);
        // The change is still pending for the next attempt.
        QVERIFY(m.isModified());
        inTransaction(c(), [&] { m.Update(9); });
        QCOMPARE(pictureRows(9), 1);
    }

    void loadFailures()
    {
        PicManager m(QStringLiteral("Reader"));
        m.setPicture(testImage(20, 20));
        m.ShowPicture(0);

        // The dialog is cancelled: nothing happens, nothing to report.
        QVERIFY(!m.Load());
        QVERIFY(m.errorText().isEmpty());

        // A file that is no picture: reported, picture unchanged.
        const QString bogus = m_db->tempPath() + QStringLiteral("/notes.jpg");
        QFile f(bogus);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("this is not a picture");
        f.close();
        // A file that is not a picture gives an error naming the path, and the manager stays
        // unmodified.
        QVERIFY(!m.Load(bogus));
        QVERIFY(m.errorText().contains(bogus));
        QVERIFY(!m.isModified());

        // The dialog answers with a real picture file (a bitmap, as older systems wrote them).
        m_prompts->fileAnswers.enqueue(writeImage(testImage(90, 70), "BMP"));
        QVERIFY(m.Load());
        QCOMPARE(m.picture().size(), QSize(90, 70));

        // Empty clipboard.
        QGuiApplication::clipboard()->clear();
        QVERIFY(!m.Paste());
        QCOMPARE(m.errorText(), QStringLiteral("剪贴板中没有图片。"));
        // A picture file copied in a file manager.
        auto* mime = new QMimeData;
        mime->setUrls({QUrl::fromLocalFile(writeImage(testImage(1200, 900), "JPG"))});
        QGuiApplication::clipboard()->setMimeData(mime);
        QVERIFY(m.Paste());
        QCOMPARE(m.picture().size(), QSize(600, 450));
    }

    // Capture and preview go through the installed windows; without them nothing happens.
    void captureAndPreviewWindows()
    {
        PicManager m(QStringLiteral("Reader"));
        // With no windows installed, Capture returns false and Preview does nothing.
        PicManager::setWindows({});
        QVERIFY(!m.Capture());
        m.Preview();

        QImage previewed;
        PicManager::Windows w;
        w.capture = [](QImage& picture) {
            // The capture result keeps its width of 1500 pixels.
            picture = testImage(1500, 100); // a camera result keeps its size
            return true;
        };
        w.preview = [&](const QImage& picture) { previewed = picture; };
        PicManager::setWindows(w);
        m.Preview(); // no picture: no window
        QVERIFY(previewed.isNull());
        QVERIFY(m.Capture());
        QCOMPARE(m.picture().width(), 1500);
        m.Preview();
        QCOMPARE(previewed.size(), QSize(1500, 100));
        PicManager::setWindows({});
    }

    // Through setManager the box shows every change of the manager's picture, including the null
    // image after Delete. The preview form shows its picture at full size.
    void pictureBoxFollowsTheManager()
    {
        PicManager m(QStringLiteral("Reader"));
        PictureBox box;
        box.resize(120, 160);
        box.setManager(&m);
        m.setPicture(testImage(30, 40));
        QCOMPARE(box.image().size(), QSize(30, 40));
        m.Delete();
        QVERIFY(box.image().isNull());

        PicPreviewForm preview(testImage(200, 100));
        QCOMPARE(preview.windowTitle(), QStringLiteral("图片预览"));
        QCOMPARE(preview.ImgPicture->pixmap().size(), QSize(200, 100));
    }
};

QTEST_MAIN(TestPicManager)
#include "tst_picmanager.moc"
