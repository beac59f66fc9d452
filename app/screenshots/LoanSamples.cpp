/*
 * Registers the loan windows and their fillers for the screenshot run. The desk filler takes the
 * lowest reader id that has an open loan. It stores a drawn photograph for that reader if none
 * exists, then shows the reader and the lowest copy whose state is '可借'. The history dialog shows
 * the same reader and first adds four returned loans, dated relative to the server's date, unless
 * the reader already has a returned loan. The slip printer form is preset to a device target, the
 * loan list is switched to every record, and the statistics form is searched over a chosen range.
 */
#include "app/screenshots/SampleWindows.h"
#include "app/screenshots/ScreenshotSamples.h"
#include "circulation/loans/SlipPrinter.h"
#include "circulation/loans/ui/LoanAndReturnForm.h"
#include "circulation/loans/ui/LoanHistoryDialog.h"
#include "circulation/loans/ui/LoanListForm.h"
#include "circulation/loans/ui/LoanStatForm.h"
#include "circulation/loans/ui/SlipPrinterForm.h"
#include "core/ConfigManager.h"
#include "core/DataModule.h"
#include "core/DbUtils.h"
#include "core/SqlDialect.h"

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QSqlQuery>

namespace dedizo {

namespace {

// A drawn head-and-shoulders picture standing in for a reader's photograph.
QByteArray samplePhoto()
{
    // The picture is encoded as PNG into a byte array so it can be bound directly as the
    // PicContent value below.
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
    // Chord angles are in sixteenths of a degree, so 0 to 180 * 16 is the upper half of the
    // ellipse, drawn as hair over the face.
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
    // MIN over no matching rows gives NULL, which toInt turns into 0; callers treat 0 as "no
    // reader with an open loan".
    return mainConnection()
        .scalar(QStringLiteral("SELECT MIN(ReaderID) FROM LoanList_tab WHERE IsReturn = 0"))
        .toInt();
}

void fillDesk(QWidget* window)
{
    auto* desk = qobject_cast<LoanAndReturnForm*>(window);
    const int reader = firstReaderWithLoans();
    // Nothing is filled when the window is not a LoanAndReturnForm or no loan is open.
    if (!desk || reader == 0)
        return;
    Connection& c = mainConnection();
    // The photograph is inserted only when the reader has none, so repeated screenshot runs do not
    // add duplicate pictures.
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
    // A NULL MIN (no borrowable copy) becomes 0 and the copy panel is left empty.
    if (copy)
        desk->ShowCopy(copy);
}

// The reader of the desk's picture with a history worth a look: returned
// loans besides the open one, one renewed and returned late.
int sampleHistoryReader()
{
    Connection& c = mainConnection();
    const int reader = firstReaderWithLoans();
    // Returns at once for no reader or for a reader who already has a returned loan, so the rows
    // below are added at most once per database.
    if (reader == 0 ||
        c.scalar(QStringLiteral("SELECT COUNT(*) FROM LoanList_tab WHERE IsReturn = 1 AND ReaderID = %1")
                     .arg(reader))
                .toInt() > 0)
        return reader;
    const SqlDialect& d = c.dialect();
    const QDate today = ServerNow().date();
    const struct
    {
        int loan, due, renewed, returned;
    } rows[] = {{-150, -120, 0, -125}, {-100, -55, -72, -49}, {-60, -30, 0, -33}, {-28, 2, 0, -6}};
    QSqlQuery copies = c.select(QStringLiteral("SELECT CopyID, BookID FROM Copies_tab ORDER BY CopyID"));
    for (const auto& r : rows) {
        // With fewer copies than rows, only as many history loans are written as there are copies.
        if (!copies.next())
            break;
        c.execute(QStringLiteral(
                      "INSERT INTO LoanList_tab (CopyID, BookID, ReaderID, LoanDate, LoanTime, "
                      "ShouldReturnDate, ReLoanTimes, ReLoanDate, IsReturn, FactReturnDate, FactReturnTime, "
                      "LoanOperator, ReturnOperator) VALUES (?, ?, ?, ?, '09:30:00', ?, ?, ?, 1, ?, "
                      "'15:10:00', 'Admin', 'Admin')"),
                  {copies.value(0), copies.value(1), reader, d.dateValue(today.addDays(r.loan)),
                   d.dateValue(today.addDays(r.due)), r.renewed ? 1 : 0,
                   r.renewed ? d.dateValue(today.addDays(r.renewed)) : d.dateValue(QDate()),
                   d.dateValue(today.addDays(r.returned))});
    }
    return reader;
}

} // namespace

void registerLoanSamples()
{
    addScreenshotWindow(QStringLiteral("TLoanHistoryForm"), [](QWidget* parent) {
        // sampleHistoryReader runs before the dialog is constructed, so the added rows exist when
        // the dialog reads the history.
        return new LoanHistoryDialog(sampleHistoryReader(), ServerNow().date(), parent);
    });
    addScreenshotWindow(QStringLiteral("TSlipPrinterForm"), [](QWidget* parent) {
        // A 58 mm receipt printer on USB that prints by itself when the next reader comes.
        auto* form = new SlipPrinterForm(ConfigManager::instance(), parent);
        form->CboKind->setCurrentIndex(form->CboKind->findData(int(SlipPrinterSettings::Kind::Device)));
        form->EditTarget->setText(QStringLiteral("/dev/usb/lp0"));
        form->ChkAutomatic->setChecked(true);
        return form;
    });
    addScreenshotSample(QStringLiteral("TLoanAndReturnForm"), fillDesk);
    addScreenshotSample(QStringLiteral("TLoanListForm"), [](QWidget* window) {
        // Every record, not only the day's.
        if (auto* list = qobject_cast<LoanListForm*>(window))
            list->ActionShowAll->trigger();
    });
    addScreenshotSample(QStringLiteral("TLoanStatForm"), [](QWidget* window) {
        if (auto* stat = qobject_cast<LoanStatForm*>(window)) {
            stat->CboRange->setCurrentIndex(3);
            // The search runs after the range is changed so the table shows that range rather than
            // the form's initial one.
            stat->search();
        }
    });
}

} // namespace dedizo
