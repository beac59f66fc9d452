// Grabs the circulation windows with sample content to PNG files for a look
// by eye: the desk in each business type with a reader, photo and loans, the
// loan records, the overdue list, the statistics and the generator.
#include "circulation/loans/LoanRecords.h"
#include "circulation/loans/LoanService.h"
#include "circulation/loans/ui/LoanAndReturnForm.h"
#include "circulation/loans/ui/LoanListForm.h"
#include "circulation/loans/ui/LoanStatForm.h"
#include "core/AppPaths.h"
#include "core/DbUtils.h"
#include "core/UserInfo.h"
#include "tests/circulation/loans/LoanFixture.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/WindowShot.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QPainter>

using namespace dedizo;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Output goes to the first argument, or to a default folder; mkpath creates any missing
    // parents.
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("shots-loans");
    QDir().mkpath(dir);
    test::TestDatabase db;
    // Data and configuration paths point into the temporary database's folder so the windows never
    // touch real files.
    AppPaths::setDataDir(db.tempPath());
    // A current user is set for the windows that read it, and is cleared before exit.
    currentUser().UserCode = QStringLiteral("Admin");
    test::LoanFixture f(db.connection());
    // Loans are dated relative to the real day of the run, so their ages, and the overdue list,
    // look the same whenever the shots are taken.
    const QDate today = QDate::currentDate();
    const int cate = f.addCategory(QStringLiteral("教师"), 10, 30, 2, 15);
    const int reader =
        f.addReader(QStringLiteral("张明"), cate, QStringLiteral("R0001"), QStringLiteral("一室"));
    const int other =
        f.addReader(QStringLiteral("李华"), cate, QStringLiteral("R0002"), QStringLiteral("一室"));
    const QStringList names{QStringLiteral("红楼梦"), QStringLiteral("三国演义"),
                            QStringLiteral("平凡的世界"), QStringLiteral("围城"), QStringLiteral("活着")};
    QList<int> copies;
    for (int i = 0; i < names.size(); ++i) {
        // Each title gets two copies, so even indices in copies are each title's first copy and
        // odd indices its second; ISBNs and barcodes count up with the title's position.
        const int book = f.addTitle(names[i], QStringLiteral("978702000%1").arg(1000 + i));
        copies << f.addCopy(book, QStringLiteral("A00000%1").arg(i + 1))
               << f.addCopy(book, QStringLiteral("A00001%1").arg(i + 1));
    }
    auto lendOn = [&](int copy, int who, const QDate& day) {
        // A new service per loan, with its clock fixed at 09:30:12 on the given day, stamps the
        // loan with that day; the result is ignored.
        LoanService(db.connection(), [day] { return QDateTime(day, QTime(9, 30, 12)); }).lend(copy, who);
    };
    // The reader holds the first copies of the first three titles, lent 45, 33 and 5 days ago.
    lendOn(copies[0], reader, today.addDays(-45));
    lendOn(copies[2], reader, today.addDays(-33));
    lendOn(copies[4], reader, today.addDays(-5));
    // The other reader holds the first copies of the fourth and fifth titles, lent today and 31
    // days ago.
    lendOn(copies[6], other, today);
    lendOn(copies[8], other, today.addDays(-31));
    // Adds generated history from the start of the current year up to 60 days before today, behind
    // the hand-made loans.
    LoanRecordGenerator(db.connection()).generate(QDate(today.year(), 1, 1), today.addDays(-60), 2, 4, 1, 3);
    // A drawn photograph.
    QImage image(120, 150, QImage::Format_RGB32);
    // A body ellipse and a head ellipse on a light ground stand in as the reader's portrait.
    image.fill(QColor(0xdde7f0));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x41617d));
    p.drawEllipse(QRectF(20, 100, 80, 90));
    p.setBrush(QColor(0xf1c7a0));
    p.drawEllipse(QRectF(38, 30, 44, 54));
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The PNG is encoded into memory and stored as the reader's picture under the 'Reader'
    // category.
    image.save(&buffer, "PNG");
    db.connection().execute(
        QStringLiteral("INSERT INTO Pictures_tab (PictureCate, JoinID, PicContent) VALUES ('Reader', ?, ?)"),
        {reader, png});

    // Each mode gets its own fresh desk.
    const char* modes[] = {"Loan", "Return", "Reloan"};
    for (int m = 0; m < 3; ++m) {
        LoanAndReturnForm desk;
        desk.applyParameter(QLatin1String(modes[m]));
        desk.ShowReader(reader);
        // Loan mode shows the first title's second copy, which is not on loan. Return and renew
        // modes show copies[2], which the reader holds.
        desk.ShowCopy(m == 0 ? copies[1] : copies[2]);
        test::saveWindowShot(
            &desk,
            QDir(dir).filePath(QStringLiteral("TLoanAndReturnForm-%1.png").arg(QLatin1String(modes[m]))));
        desk.close();
    }
    {
        LoanListForm list;
        // Shows every loan record before the shot.
        list.ActionShowAll->trigger();
        test::saveWindowShot(&list, QDir(dir).filePath(QStringLiteral("TLoanListForm.png")));
        list.close();
    }
    {
        ExceedForm list;
        // Range indices are positions in the forms' combo boxes, and search applies them before
        // each shot.
        list.CboRange->setCurrentIndex(2);
        list.search();
        test::saveWindowShot(&list, QDir(dir).filePath(QStringLiteral("TExceedForm.png")));
        list.close();
    }
    {
        LoanStatForm stat;
        stat.CboRange->setCurrentIndex(3);
        stat.search();
        test::saveWindowShot(&stat, QDir(dir).filePath(QStringLiteral("TLoanStatForm.png")));
        // A second statistics shot is taken after switching the category selection.
        stat.CboCategory->setCurrentIndex(1);
        stat.search();
        test::saveWindowShot(&stat, QDir(dir).filePath(QStringLiteral("TLoanStatForm-readers.png")));
        stat.close();
    }
    {
        LoanListGeneratorForm generator;
        // The generator form is shot unfilled and destroyed when its block ends.
        test::saveWindowShot(&generator, QDir(dir).filePath(QStringLiteral("TLoanListGeneratorForm.png")));
    }
    // Clears the global user so nothing carries past the run.
    currentUser().clear();
    return 0;
}
