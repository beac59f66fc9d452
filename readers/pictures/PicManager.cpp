/*
 * Holds one record's picture in memory and moves it between the user, the clipboard, an installed
 * capture window and the Pictures_tab row keyed by category and JoinID. ShowPicture loads the
 * stored image and clears the modified flag. Load, Paste, Delete, Capture and setPicture all go
 * through change(), which sets the flag, clears the error and emits pictureChanged. Update writes
 * only when the flag is set, deleting the row for an empty picture, or else updating it and
 * inserting when no row changed. The static helpers fix the stored form: a width limit, JPEG
 * encoding with transparency flattened onto white, and lenient decoding.
 */
#include "readers/pictures/PicManager.h"

#include "core/DataModule.h"
#include "core/DbUtils.h"
#include "core/Prompts.h"

#include <QBuffer>
#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeData>
#include <QPainter>
#include <QSqlQuery>
#include <QUrl>

namespace dedizo {

namespace {

// One set of windows shared by every PicManager, replaced whole by setWindows.
PicManager::Windows& installedWindows()
{
    static PicManager::Windows w;
    return w;
}

// Restores the cursor however the load ends.
struct WaitCursor
{
    // Touches the cursor only inside a QGuiApplication, so the same code also runs under a plain
    // QCoreApplication.
    WaitCursor()
    {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~WaitCursor()
    {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QGuiApplication::restoreOverrideCursor();
    }
};

QString recordCondition(const QString& category, int joinId)
{
    // The category goes through QuoteSQL; joinId is an int and is written as plain digits.
    return QStringLiteral("PictureCate = %1 AND JoinID = %2").arg(QuoteSQL(category)).arg(joinId);
}

} // namespace

PicManager::PicManager(const QString& category, QObject* parent) : QObject(parent), m_category(category)
{
}

void PicManager::setWindows(const Windows& windows)
{
    installedWindows() = windows;
}

const PicManager::Windows& PicManager::windows()
{
    return installedWindows();
}

void PicManager::ShowPicture(int joinId)
{
    // A joinId of 0 or below shows no picture without querying the database.
    m_picture = joinId > 0 ? storedPicture(m_category, joinId) : QImage();
    m_modified = false;
    m_error.clear();
    Q_EMIT pictureChanged();
}

void PicManager::change(const QImage& picture)
{
    m_picture = picture;
    m_modified = true;
    m_error.clear();
    Q_EMIT pictureChanged();
}

void PicManager::setPicture(const QImage& picture, bool applyWidthLimit)
{
    change(applyWidthLimit ? limitWidth(picture) : picture);
}

bool PicManager::Load(const QString& fileName)
{
    m_error.clear();
    QString file = fileName;
    if (file.isEmpty()) {
        // A cancelled dialog returns false with the picture and the modified flag unchanged.
        file = prompts().openFileName(QStringLiteral("载入图片"), openFilter());
        if (file.isEmpty())
            return false;
    }
    QImage image;
    {
        WaitCursor wait;
        QImageReader reader(file);
        reader.setAutoTransform(true); // camera pictures carry their orientation
        image = reader.read();
        if (image.isNull()) {
            m_error = QStringLiteral("无法载入图片文件 %1：%2").arg(file, reader.errorString());
            return false;
        }
    }
    change(limitWidth(image));
    return true;
}

bool PicManager::Paste()
{
    m_error.clear();
    // Without a GUI application there is no clipboard, and the call ends in the no-picture error.
    const QClipboard* clipboard =
        qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
    QImage image;
    if (clipboard) {
        image = clipboard->image();
        if (image.isNull()) {
            // A picture file copied in a file manager arrives as its address.
            const QMimeData* mime = clipboard->mimeData();
            if (mime && mime->hasUrls() && !mime->urls().isEmpty() && mime->urls().first().isLocalFile())
                return Load(mime->urls().first().toLocalFile());
        }
    }
    if (image.isNull()) {
        m_error = QStringLiteral("剪贴板中没有图片。");
        return false;
    }
    change(limitWidth(image));
    return true;
}

void PicManager::Delete()
{
    change(QImage());
}

bool PicManager::Capture()
{
    m_error.clear();
    if (!windows().capture)
        return false;
    // The capture window works on a copy, so a cancel leaves m_picture untouched.
    QImage image = m_picture;
    if (!windows().capture(image))
        return false;
    change(image);
    return true;
}

void PicManager::Preview()
{
    if (hasPicture() && windows().preview)
        windows().preview(m_picture);
}

void PicManager::Update(int joinId)
{
    // Without a pending change nothing is written, not even a deletion.
    if (!m_modified)
        return;
    Connection& conn = mainConnection();
    const QString where = recordCondition(m_category, joinId);
    if (m_picture.isNull()) {
        conn.execute(QStringLiteral("DELETE FROM Pictures_tab WHERE ") + where);
        return;
    }
    const QByteArray data = encode(m_picture);
    // One row per record: replace the stored one, or add it.
    const int changed =
        conn.execute(QStringLiteral("UPDATE Pictures_tab SET PicContent = ? WHERE ") + where, {data});
    // A count of zero or less means no row existed for this record, so one is inserted.
    if (changed <= 0)
        conn.execute(
            QStringLiteral("INSERT INTO Pictures_tab (PictureCate, JoinID, PicContent) VALUES (?, ?, ?)"),
            {m_category, joinId, data});
}

QImage PicManager::limitWidth(const QImage& picture, int maxWidth)
{
    if (picture.isNull() || picture.width() <= maxWidth)
        return picture;
    // Example: 1200x900 becomes 600x450; a 3000x1 strip rounds to height 0, which qMax raises to
    // 1.
    const int height = qMax(1, qRound(double(picture.height()) * maxWidth / picture.width()));
    return picture.scaled(maxWidth, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QByteArray PicManager::encode(const QImage& picture)
{
    if (picture.isNull())
        return {};
    QImage opaque = picture;
    // JPEG has no transparency, so the picture is painted onto a white RGB32 canvas that keeps the
    // source resolution.
    if (picture.hasAlphaChannel()) {
        opaque = QImage(picture.size(), QImage::Format_RGB32);
        opaque.setDotsPerMeterX(picture.dotsPerMeterX());
        opaque.setDotsPerMeterY(picture.dotsPerMeterY());
        opaque.fill(Qt::white);
        QPainter painter(&opaque);
        painter.drawImage(0, 0, picture);
    }
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(JpegQuality);
    writer.setOptimizedWrite(true);
    writer.write(opaque);
    return data;
}

QImage PicManager::decode(const QByteArray& data)
{
    if (data.isEmpty())
        return {};
    // fromData detects the format from the bytes themselves.
    QImage image = QImage::fromData(data);
    if (!image.isNull())
        return image;
    // Bitmaps kept as OLE objects carry a header in front of the file.
    const qsizetype bm = data.indexOf("BM");
    // Position 0 is skipped because data that starts with "BM" has already been tried by fromData.
    if (bm > 0)
        image = QImage::fromData(data.mid(bm), "BMP");
    return image;
}

QImage PicManager::storedPicture(const QString& category, int joinId)
{
    if (joinId <= 0)
        return {};
    QSqlQuery q = mainConnection().select(QStringLiteral("SELECT PicContent FROM Pictures_tab WHERE ") +
                                          recordCondition(category, joinId));
    // A missing row gives a null image; only the first row is read.
    if (!q.next())
        return {};
    return decode(q.value(0).toByteArray());
}

QString PicManager::openFilter()
{
    QStringList patterns;
    // Example: supported formats "png" and "jpg" give the patterns "*.png *.jpg".
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    return QStringLiteral("图片文件 (%1);;所有文件 (*)").arg(patterns.join(QLatin1Char(' ')));
}

} // namespace dedizo
