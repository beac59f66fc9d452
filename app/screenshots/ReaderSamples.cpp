/*
 * Builds the reader windows for the screenshot run. It supplies a drawn photograph and makes sure
 * the lowest-numbered reader has one stored. The editor window gets its own readers dataset,
 * positioned on that reader and put into edit mode, or appending when the table is empty. When the
 * dialog finishes, any pending edit is cancelled and the dataset closed, so nothing is saved. The
 * card store filler enables the store and pastes the readers' cards plus three spare numbers once.
 * The readers list filler builds and expands its tree after the photograph is stored.
 */
#include "app/screenshots/SampleWindows.h"
#include "app/screenshots/ScreenshotSamples.h"
#include "core/DataModule.h"
#include "core/Dataset.h"
#include "core/DbUtils.h"
#include "core/QueryTexts.h"
#include "core/RecordDatasets.h"
#include "readers/pictures/PicManager.h"
#include "readers/pictures/ui/PicCaptureForm.h"
#include "readers/pictures/ui/PicPreviewForm.h"
#include "readers/records/CardStore.h"
#include "readers/records/ui/CardStoreForm.h"
#include "readers/records/ui/ReadersEditForm.h"
#include "readers/records/ui/ReadersForm.h"

#include <QLinearGradient>
#include <QPainter>
#include <QTreeWidget>

namespace dedizo {

namespace {

// A drawn head-and-shoulders picture for the sample reader.
QImage samplePhoto()
{
    QImage img(264, 340, QImage::Format_RGB32);
    // The vertical gradient spans the image's full 340-pixel height, light at the top and darker
    // at the bottom.
    QLinearGradient sky(0, 0, 0, 340);
    sky.setColorAt(0, QColor(0x9c, 0xc3, 0xe6));
    sky.setColorAt(1, QColor(0x5b, 0x8d, 0xc9));
    QPainter p(&img);
    p.fillRect(img.rect(), sky);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2f, 0x3e, 0x55));
    p.drawEllipse(QRect(42, 230, 180, 200));
    p.setBrush(QColor(0xf1, 0xc2, 0x9a));
    p.drawEllipse(QRect(87, 90, 90, 115));
    p.setBrush(QColor(0x22, 0x22, 0x22));
    // Chord angles are in sixteenths of a degree; 0 to 180 * 16 draws the upper half as hair over
    // the face.
    p.drawChord(QRect(82, 78, 100, 80), 0, 180 * 16);
    return img;
}

// The first sample reader, with a photograph stored once.
int sampleReaderWithPhoto()
{
    Connection& c = mainConnection();
    // With no readers MIN is NULL and id is 0, which skips storing and is returned unchanged.
    const int id = c.scalar(QStringLiteral("SELECT MIN(ReaderID) FROM Readers_tab")).toInt();
    // The picture is stored only when the reader has none, so each screenshot database gets it
    // once.
    if (id > 0 && PicManager::storedPicture(QStringLiteral("Reader"), id).isNull()) {
        PicManager pic(QStringLiteral("Reader"));
        pic.setPicture(samplePhoto());
        // Update runs inside inTransaction.
        inTransaction(c, [&] { pic.Update(id); });
    }
    return id;
}

} // namespace

void registerReaderSamples()
{
    // The editor over the first reader (the list normally prepares the row).
    addScreenshotWindow(QStringLiteral("TReadersEditForm"), [](QWidget* parent) {
        return withOwnData<ReadersEditForm>([parent](QObject* data) {
            auto* readers = new Dataset(nullptr, data);
            setUpReaders(*readers);
            readers->setSql(ReadersSelect());
            readers->open();
            const int id = sampleReaderWithPhoto();
            // locate is attempted only for a real id; otherwise the dataset stays on whatever row
            // open left current.
            if (id > 0)
                readers->locate(QStringLiteral("ReaderID"), id);
            // An empty table gets a new appended row, so the editor always has a row in an editing
            // state.
            if (readers->isEmpty())
                readers->append();
            else
                readers->edit();
            auto* editor = new ReadersEditForm(readers, parent);
            // The handler is tied to the dataset's lifetime. Cancelling before close discards the
            // editor's changes instead of keeping them.
            QObject::connect(editor, &QDialog::finished, readers, [readers] {
                if (readers->isEditing())
                    readers->cancel();
                readers->close();
            });
            return editor;
        });
    });
    addScreenshotWindow(QStringLiteral("TPicCaptureForm"),
                        [](QWidget* parent) { return new PicCaptureForm(QImage(), nullptr, parent); });
    addScreenshotWindow(QStringLiteral("TPicPreviewForm"),
                        [](QWidget* parent) { return new PicPreviewForm(samplePhoto(), parent); });

    addScreenshotSample(QStringLiteral("TCardStoreForm"), [](QWidget* window) {
        // An enabled store holding the sample readers' cards and a few spare numbers.
        if (!CardStore::isEnabled()) {
            CardStore::enable();
            QStringList cards;
            QueryList(cards, QStringLiteral("SELECT CardID FROM Readers_tab WHERE CardID IS NOT NULL"));
            cards << QStringLiteral("R0004") << QStringLiteral("R0005") << QStringLiteral("R0006");
            // The card numbers are passed to paste as one newline-separated text.
            CardStore::paste(cards.join(QLatin1Char('\n')));
        }
        auto* form = static_cast<CardStoreForm*>(window);
        form->setControls();
    });
    addScreenshotSample(QStringLiteral("TReadersForm"), [](QWidget* window) {
        // The photograph is stored before the tree is built, so the tree shows the reader with a
        // picture.
        sampleReaderWithPhoto();
        auto* form = static_cast<ReadersForm*>(window);
        form->buildTree();
        form->TVReaders->expandAll();
    });
}

} // namespace dedizo
