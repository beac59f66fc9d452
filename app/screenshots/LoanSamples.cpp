#include "app/screenshots/SampleWindows.h"
#include "app/screenshots/ScreenshotSamples.h"
#include "circulation/loans/ui/LoanAndReturnForm.h"
#include "circulation/loans/ui/LoanListForm.h"
#include "circulation/loans/ui/LoanStatForm.h"
#include "core/DataModule.h"

#include <QAction>
#include <QBuffer>
#include <QComboBox>
#include <QImage>
#include <QPainter>

namespace dedizo {

namespace {

// A drawn head-and-shoulders picture standing in for a reader's photograph.
QByteArray samplePhoto()
{
    QImage image(120, 150, QImage::Format_RGB32);
    image.fill(QColor(0xdde7f0));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x41617d));
    p.drawEllipse(QRectF(20, 100, 80, 90));
    p.setBrush(QColor(0xf1c7a0));
    p.drawEllipse(QRectF(38, 30, 44, 54));
    p.setBrush(QColor(0x2b2b2b));
    p.drawChord(QRectF(36, 24, 48, 40), 0, 180 * 16);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

int firstReaderWithLoans()
{
    return mainConnection()
        .scalar(QStringLiteral("SELECT MIN(ReaderID) FROM LoanList_tab WHERE IsReturn = 0"))
        .toInt();
}

void fillDesk(QWidget* window)
{
    auto* desk = qobject_cast<LoanAndReturnForm*>(window);
    const int reader = firstReaderWithLoans();
    if (!desk || reader == 0)
        return;
    Connection& c = mainConnection();
    if (c.scalar(
             QStringLiteral("SELECT COUNT(*) FROM Pictures_tab WHERE PictureCate = 'Reader' AND JoinID = %1")
                 .arg(reader))
            .toInt() == 0)
        c.execute(QStringLiteral(
                      "INSERT INTO Pictures_tab (PictureCate, JoinID, PicContent) VALUES ('Reader', ?, ?)"),
                  {reader, samplePhoto()});
    desk->ShowReader(reader);
    const int copy =
        c.scalar(QStringLiteral("SELECT MIN(CopyID) FROM Copies_tab WHERE BookState = '可借'")).toInt();
    if (copy)
        desk->ShowCopy(copy);
}

} // namespace

void registerLoanSamples()
{
    addScreenshotSample(QStringLiteral("TLoanAndReturnForm"), fillDesk);
    addScreenshotSample(QStringLiteral("TLoanListForm"), [](QWidget* window) {
        // Every record, not only the day's.
        if (auto* list = qobject_cast<LoanListForm*>(window))
            list->ActionShowAll->trigger();
    });
    addScreenshotSample(QStringLiteral("TLoanStatForm"), [](QWidget* window) {
        if (auto* stat = qobject_cast<LoanStatForm*>(window)) {
            stat->CboRange->setCurrentIndex(3);
            stat->search();
        }
    });
}

} // namespace dedizo
