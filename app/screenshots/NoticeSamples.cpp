/*
 * Registers the filler for the notice form. The filler first adds pupils of two classes to the
 * screenshot database. Each of their loans gets a new book, a lent copy and an open loan overdue
 * by the listed number of days. Loans overdue by more than 20 days also get a record of one notice
 * already sent. It then reloads the form's choices, switches to the by-class view, queries and
 * shows the first tab.
 */
#include "app/screenshots/SampleWindows.h"
#include "app/screenshots/ScreenshotSamples.h"
#include "circulation/notices/ui/NoticeForm.h"
#include "core/DataModule.h"

#include <QDate>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTabWidget>

namespace dedizo {

namespace {

// Pupils of two classes with books overdue by a few days to a month, one
// of them asked once already: the notice window's preview of a class page.
void addSchoolLoans(Connection& c, const QDate& today)
{
    // An existing reader in this class means the rows were added in an earlier run, so nothing is
    // added twice.
    if (c.scalar(QStringLiteral("SELECT COUNT(*) FROM Readers_tab WHERE DeptName = '三年级二班'")).toInt() >
        0)
        return;
    const SqlDialect& d = c.dialect();
    // New pupils take the lowest reader category; with no categories MIN is NULL and the id
    // becomes 0.
    const int category = c.scalar(QStringLiteral("SELECT MIN(ReaderCateID) FROM ReaderCate_tab")).toInt();
    const struct
    {
        const char* pupil;
        const char* card;
        const char* cls;
        const char* title;
        const char* barcode;
        int daysOverdue;
    } loans[] = {
        {"陈小雨", "S30201", "三年级二班", "小王子", "N000101", 12},
        {"陈小雨", "S30201", "三年级二班", "稻草人", "N000102", 5},
        {"刘子涵", "S30202", "三年级二班", "夏洛的网", "N000103", 21},
        {"孙浩然", "S30203", "三年级二班", "草房子", "N000104", 3},
        {"周欣怡", "S40101", "四年级一班", "海底两万里", "N000105", 9},
    };
    // All readers, books, copies, loans and notices are written inside one inTransaction call.
    inTransaction(c, [&] {
        for (const auto& l : loans) {
            const QString card = QString::fromUtf8(l.card);
            QSqlQuery known =
                c.select(QStringLiteral("SELECT ReaderID FROM Readers_tab WHERE CardID = ?"), {card});
            // Pupils are looked up by card first, so 陈小雨, listed twice with card S30201, becomes
            // one reader with two loans.
            int reader = known.next() ? known.value(0).toInt() : 0;
            // finish releases the lookup's result before the connection runs the next statements.
            known.finish();
            if (reader == 0) {
                c.execute(
                    QStringLiteral("INSERT INTO Readers_tab (ReaderName, ReaderCode, CardID, ReaderCateID, "
                                   "DeptName, Sex) VALUES (?, ?, ?, ?, ?, 1)"),
                    {QString::fromUtf8(l.pupil), card, card, category, QString::fromUtf8(l.cls)});
                // The new reader's id is taken as the highest ReaderID, which assumes ids grow and
                // no other writer inserts in between; the book and copy ids below are found the
                // same way.
                reader = c.scalar(QStringLiteral("SELECT MAX(ReaderID) FROM Readers_tab")).toInt();
            }
            c.execute(QStringLiteral("INSERT INTO Books_tab (BookName, BookType, TotalCount, LoanCount) "
                                     "VALUES (?, '图书', 1, 1)"),
                      {QString::fromUtf8(l.title)});
            const int book = c.scalar(QStringLiteral("SELECT MAX(BookID) FROM Books_tab")).toInt();
            c.execute(QStringLiteral("INSERT INTO Copies_tab (BookID, BookBarCode, BookState, BookRoom) "
                                     "VALUES (?, ?, '借出', '第一书室')"),
                      {book, QString::fromUtf8(l.barcode)});
            const int copy = c.scalar(QStringLiteral("SELECT MAX(CopyID) FROM Copies_tab")).toInt();
            // For example, 12 days overdue gives a due date 12 days before today and a loan date
            // 42 days before today.
            const QDate due = today.addDays(-l.daysOverdue);
            c.execute(
                QStringLiteral("INSERT INTO LoanList_tab (CopyID, BookID, ReaderID, LoanDate, LoanTime, "
                               "ShouldReturnDate, ReLoanTimes, IsReturn, LoanOperator) "
                               "VALUES (?, ?, ?, ?, '09:30:00', ?, 0, 0, 'Admin')"),
                {copy, book, reader, d.dateValue(due.addDays(-30)), d.dateValue(due)});
            // Of the five loans, only the 21-day one passes this test. Its notice row takes
            // MAX(LoanListID), the loan just inserted, and gets SentNo 1 with a sent date 7 days
            // ago.
            if (l.daysOverdue > 20)
                c.execute(
                    QStringLiteral("INSERT INTO NoticeSent_tab (LoanListID, NoticeKind, DueDate, SentDate, "
                                   "SentNo, Operator) SELECT MAX(LoanListID), '逾期', ?, ?, 1, 'Admin' "
                                   "FROM LoanList_tab"),
                    {d.dateValue(due), d.dateValue(today.addDays(-7))});
        }
    });
}

void fillNotices(QWidget* window)
{
    auto* form = qobject_cast<NoticeForm*>(window);
    if (!form)
        return;
    // The loans are dated from the local clock's date here, not from the server's date used by the
    // loan samples.
    addSchoolLoans(mainConnection(), QDate::currentDate());
    // The choices are reloaded after the rows are added, so the new classes can be chosen.
    form->reloadChoices();
    form->RbByClass->setChecked(true);
    form->query();
    form->Tabs->setCurrentIndex(0);
}

} // namespace

void registerNoticeSamples()
{
    addScreenshotSample(QStringLiteral("TNoticeForm"), fillNotices);
}

} // namespace dedizo
