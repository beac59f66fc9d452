#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>
#include <functional>

namespace dedizo {

// TPicManager: the picture of one record in Pictures_tab (a reader's photograph,
// category "Reader", or a book's cover, category "Book"), keyed by the category
// and JoinID (the ReaderID or the BookID).
//
// A window shows picture() (see PictureBox in readers/pictures/ui) and changes
// it with Load / Paste / Delete / Capture; nothing is written until the
// window's save calls Update(id) inside its own transaction on the main
// connection, so a cancelled editor writes no picture and a failed save rolls
// the picture back with the record.
//
// Storage: pictures are written as JPEG (quality 90, transparency flattened
// onto white); any format Qt reads is accepted when reading, so bitmaps stored
// by earlier versions still show. Loaded and pasted pictures wider than
// MaxWidth pixels are scaled down to MaxWidth, the height in proportion.
class PicManager : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxWidth = 600;
    static constexpr int JpegQuality = 90;

    explicit PicManager(const QString& category, QObject* parent = nullptr);

    const QString& category() const { return m_category; }

    // Shows the stored picture of `joinId` (none for 0 or a record without
    // one) and forgets any change not yet stored.
    void ShowPicture(int joinId);
    // From a file; without a name the user picks one (a cancel changes nothing
    // and returns false). False with errorText() when the file is no picture.
    bool Load(const QString& fileName = QString());
    // From the clipboard (an image, or an image file copied in a file manager).
    // False with errorText() when the clipboard holds no picture.
    bool Paste();
    // Empties the picture (stored at Update as the row's removal).
    void Delete();
    // From a camera through the capture window; false when cancelled or when
    // no capture window is installed. No width limit.
    bool Capture();
    // Shows the picture full size in the preview window (nothing without one).
    void Preview();
    // Writes the pending change for `joinId`: an empty picture deletes the
    // row, otherwise the row is replaced or inserted. Nothing without a
    // change. Runs on the main connection; call it inside the save's
    // transaction. Throws DatabaseError.
    void Update(int joinId);
    // Takes a picture from elsewhere (e.g. the identity card's photograph).
    void setPicture(const QImage& picture, bool applyWidthLimit = true);

    const QImage& picture() const { return m_picture; }
    bool hasPicture() const { return !m_picture.isNull(); }
    // A change waits for Update.
    bool isModified() const { return m_modified; }
    const QString& errorText() const { return m_error; }

    // --- the stored form, shared with anyone reading PicContent ---
    static QImage limitWidth(const QImage& picture, int maxWidth = MaxWidth);
    static QByteArray encode(const QImage& picture);
    // Any format Qt reads; also a bitmap behind a leading container header.
    static QImage decode(const QByteArray& data);
    // The stored picture of a record, or a null image (no pending changes involved).
    static QImage storedPicture(const QString& category, int joinId);
    // The file filter of the picture-open dialog (every format Qt reads).
    static QString openFilter();

    // --- windows of the picture store, installed by its window library ---
    struct Windows
    {
        // Opens the capture window with the current picture; true with the
        // result in `picture` on OK.
        std::function<bool(QImage& picture)> capture;
        // Shows a picture full size.
        std::function<void(const QImage& picture)> preview;
    };
    static void setWindows(const Windows& windows);
    static const Windows& windows();

Q_SIGNALS:
    // The shown picture changed (loaded, pasted, captured, deleted or shown anew).
    void pictureChanged();

private:
    void change(const QImage& picture);

    QString m_category;
    QImage m_picture;
    bool m_modified = false;
    QString m_error;
};

} // namespace dedizo
