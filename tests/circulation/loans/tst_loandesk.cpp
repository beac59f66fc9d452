#include "catalogue/refdata/ui/DropDownForm.h"
#include "circulation/loans/DeskCardReaders.h"
#include "circulation/loans/ui/DeskSound.h"
#include "circulation/loans/ui/LoanAndReturnForm.h"
#include "circulation/loans/ui/LoanColumns.h"
#include "core/AppPaths.h"
#include "core/Dataset.h"
#include "core/DbUtils.h"
#include "core/IniFile.h"
#include "core/SharedDatasets.h"
#include "core/UserInfo.h"
#include "core/ui/DataGrid.h"
#include "tests/circulation/loans/LoanFixture.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

using namespace dedizo;

namespace {

class FakeCardReaders : public DeskCardReaders
{
public:
    QString idNumber;
    QString cardNumber;
    bool readIdCard(QString& number, QString& error) override
    {
        if (idNumber.isEmpty()) {
            error = QStringLiteral("未找到卡片");
            return false;
        }
        number = idNumber;
        return true;
    }
    bool readIcCard(QString& number, QString& error) override
    {
        if (cardNumber.isEmpty()) {
            error = QStringLiteral("读卡失败");
            return false;
        }
        number = cardNumber;
        return true;
    }
};

// Another program's short write: holds the copy's row (and on the file
// database the write lock) from a connection of its own for `ms`.
class LockHolder
{
public:
    LockHolder(const ConnectParams& params, int copyId, int ms)
    {
        m_thread = std::thread([this, params, copyId, ms] {
            {
                Connection other(params, QStringLiteral("lock_holder"));
                if (other.open(nullptr)) {
                    other.beginTransaction();
                    other.execute(QStringLiteral("UPDATE Copies_tab SET BookPos = BookPos WHERE CopyID = ?"),
                                  {copyId});
                    m_locked = true;
                    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                    other.commit();
                }
                m_locked = true;
            }
            QSqlDatabase::removeDatabase(QStringLiteral("lock_holder"));
        });
        while (!m_locked)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~LockHolder() { m_thread.join(); }

private:
    std::thread m_thread;
    std::atomic<bool> m_locked{false};
};

} // namespace

// The circulation desk driven as a librarian with a scanner drives it.
class TestLoanDesk : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDatabase> m_db;
    std::unique_ptr<test::ScriptedPrompts> m_prompts;
    std::unique_ptr<test::LoanFixture> m_f;
    int m_cate = 0;
    int m_readerA = 0;
    int m_readerB = 0;
    int m_book = 0;
    int m_copy1 = 0;
    int m_copy2 = 0;
    int m_beeps = 0;
    std::function<void()> m_player;

    Connection& c() { return m_db->connection(); }
    test::LoanFixture& f() { return *m_f; }
    int openLoans(int copy)
    {
        return f().count(
            QStringLiteral("SELECT COUNT(*) FROM LoanList_tab WHERE IsReturn = 0 AND CopyID = %1").arg(copy));
    }
    QString state(int copy)
    {
        return f()
            .value(QStringLiteral("SELECT BookState FROM Copies_tab WHERE CopyID = %1").arg(copy))
            .toString();
    }
    int loanCount()
    {
        return f().count(QStringLiteral("SELECT LoanCount FROM Books_tab WHERE BookID = %1").arg(m_book));
    }
    static void scan(const QString& text)
    {
        QWidget* w = QApplication::focusWidget();
        QVERIFY(w);
        QTest::keyClicks(w, text);
        QTest::keyClick(w, Qt::Key_Return);
    }
    // The confirmation: the business, then who gets what.
    static QString asked(const QString& business, const QString& reader,
                         const QString& title = QStringLiteral("红楼梦"))
    {
        return business + QStringLiteral("？\n读者：%1　书刊：%2").arg(reader, title);
    }
    static void showActive(QWidget& w)
    {
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
    }

private Q_SLOTS:
    void init()
    {
        m_db = std::make_unique<test::TestDatabase>();
        m_prompts = std::make_unique<test::ScriptedPrompts>();
        m_f = std::make_unique<test::LoanFixture>(c());
        AppPaths::setDataDir(m_db->tempPath());
        currentUser().clear();
        currentUser().UserCode = QStringLiteral("lib1");
        setClockOverride(QDateTime(QDate(2024, 1, 31), QTime(14, 5, 9)));
        m_cate = f().addCategory(QStringLiteral("学生"), 3, 30, 1, 15);
        m_readerA =
            f().addReader(QStringLiteral("张三"), m_cate, QStringLiteral("C001"), QStringLiteral("一室"));
        m_readerB =
            f().addReader(QStringLiteral("李四"), m_cate, QStringLiteral("C002"), QStringLiteral("一室"));
        m_book = f().addTitle(QStringLiteral("红楼梦"), QStringLiteral("9787020002207"));
        m_copy1 = f().addCopy(m_book, QStringLiteral("B001"));
        m_copy2 = f().addCopy(m_book, QStringLiteral("B002"), QStringLiteral("二室"));
        m_beeps = 0;
        m_player = DeskSound::setPlayer([this] { ++m_beeps; });
    }
    void cleanup()
    {
        DeskSound::setPlayer(m_player);
        setClockOverride(QDateTime());
        m_f.reset();
        m_prompts.reset();
        m_db.reset();
        currentUser().clear();
    }

    // Reader card + Enter, barcode + Enter, Enter on the confirmation; then
    // F6 and the barcode return the copy. Only keys, as a scanner types them.
    void keyboardLoanAndReturn()
    {
        LoanAndReturnForm desk;
        showActive(desk);
        QCOMPARE(desk.windowTitle(), QStringLiteral("借书还书续借"));
        QCOMPARE(desk.BtnSave->text(), QStringLiteral("借出此书"));
        // Everything is scanned into the book input, the reader's card too.
        QCOMPARE(QApplication::focusWidget(), desk.EditBookInput);

        scan(QStringLiteral("C001"));
        QCOMPARE(desk.currentReader(), m_readerA);
        QCOMPARE(desk.EditReaderName->text(), QStringLiteral("张三"));
        QCOMPARE(desk.EditBookInput->text(), QString());
        QCOMPARE(QApplication::focusWidget(), desk.EditBookInput);
        QVERIFY(m_prompts->shown.isEmpty());

        scan(QStringLiteral("B001"));
        QCOMPARE(m_prompts->lastText(), asked(QStringLiteral("借出此书"), QStringLiteral("张三")));
        QCOMPARE(openLoans(m_copy1), 1);
        QCOMPARE(state(m_copy1), QStringLiteral("借出"));
        QCOMPARE(loanCount(), 1);
        QCOMPARE(f().value(QStringLiteral("SELECT LoanOperator FROM LoanList_tab")).toString(),
                 QStringLiteral("lib1"));
        // The reader stays with the new loan in the list; the copy is cleared.
        QCOMPARE(desk.currentReader(), m_readerA);
        QCOMPARE(desk.currentCopy(), 0);
        QCOMPARE(desk.GetDataSet()->recordCount(), 1);
        QCOMPARE(desk.GetDataSet()->text(QStringLiteral("BookBarCode")), QStringLiteral("B001"));
        QCOMPARE(desk.recordCountText(), QStringLiteral("共有记录：1 条"));
        QCOMPARE(QApplication::focusWidget(), desk.EditBookInput);

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
        QCOMPARE(desk.businessType(), LoanAndReturnForm::btReturn);
        QCOMPARE(desk.BtnSave->text(), QStringLiteral("归还此书"));
        m_prompts->clear();
        scan(QStringLiteral("B001"));
        // The lent copy brings its borrower; the return is asked at once.
        QCOMPARE(m_prompts->shown.size(), 1);
        QCOMPARE(m_prompts->lastText(), asked(QStringLiteral("归还此书"), QStringLiteral("张三")));
        QCOMPARE(openLoans(m_copy1), 0);
        QCOMPARE(state(m_copy1), QStringLiteral("可借"));
        QCOMPARE(loanCount(), 0);
        QCOMPARE(f().value(QStringLiteral("SELECT ReturnOperator FROM LoanList_tab")).toString(),
                 QStringLiteral("lib1"));
        QCOMPARE(desk.currentReader(), 0);
        QCOMPARE(desk.currentCopy(), 0);
        QCOMPARE(desk.GetDataSet()->recordCount(), 0);

        // F7 and back with F5.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F7);
        QCOMPARE(desk.BtnSave->text(), QStringLiteral("续借此书"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
        QCOMPARE(desk.businessType(), LoanAndReturnForm::btLoan);
    }

    // Reader B on screen, a copy lent to A is scanned: A replaces B, the loan
    // is asked and refused with the state; nothing is written, and the
    // refused copy leaves the screen.
    void lentCopyShowsItsBorrower()
    {
        QVERIFY(LoanService(c()).lend(m_copy1, m_readerA).ok());
        LoanAndReturnForm desk;
        showActive(desk);
        scan(QStringLiteral("C002"));
        QCOMPARE(desk.currentReader(), m_readerB);
        scan(QStringLiteral("B001"));
        QCOMPARE(desk.currentReader(), m_readerA);
        QCOMPARE(m_prompts->shown.size(), 2);
        QCOMPARE(m_prompts->shown.at(0).text, asked(QStringLiteral("借出此书"), QStringLiteral("张三")));
        QCOMPARE(m_prompts->shown.at(1).icon, Prompts::Icon::Warning);
        QCOMPARE(m_prompts->shown.at(1).text, QStringLiteral("该书刊为不可借状态，其当前状态为：借出。"));
        QCOMPARE(f().count(QStringLiteral("SELECT COUNT(*) FROM LoanList_tab")), 1);
        QCOMPARE(loanCount(), 1);
        QCOMPARE(desk.currentCopy(), 0);
        QCOMPARE(desk.currentReader(), m_readerA);
    }

    // Cancel at the confirmation leaves copy and reader on screen and writes nothing.
    void cancelWritesNothing()
    {
        LoanAndReturnForm desk;
        showActive(desk);
        scan(QStringLiteral("C001"));
        m_prompts->confirmAnswers.enqueue(false);
        scan(QStringLiteral("B001"));
        QCOMPARE(m_prompts->lastText(), asked(QStringLiteral("借出此书"), QStringLiteral("张三")));
        QCOMPARE(f().count(QStringLiteral("SELECT COUNT(*) FROM LoanList_tab")), 0);
        QCOMPARE(state(m_copy1), QStringLiteral("可借"));
        QCOMPARE(desk.currentCopy(), m_copy1);
        QCOMPARE(desk.currentReader(), m_readerA);
    }

    // Return mode, a copy not on loan with no reader on screen: the copy is
    // shown, the focus goes to the reader; the reader's return is refused.
    void returnOfCopyNotLent()
    {
        LoanAndReturnForm desk;
        showActive(desk);
        desk.SetBusinessTypeReturn->trigger();
        QCOMPARE(QApplication::focusWidget(), desk.EditBookInput);
        scan(QStringLiteral("B001"));
        QCOMPARE(desk.currentCopy(), m_copy1);
        QCOMPARE(QApplication::focusWidget(), desk.EditReaderInput);
        QVERIFY(m_prompts->shown.isEmpty());
        scan(QStringLiteral("C001"));
        QCOMPARE(m_prompts->lastText(), QStringLiteral("该读者未借阅该书刊。"));
        QCOMPARE(desk.currentCopy(), m_copy1);
    }

    // Searches quote what is typed: a name with a quote is sent doubled.
    void nameSearchIsQuoted()
    {
        const int book = f().addTitle(QStringLiteral("a'b 集"));
        const int copy = f().addCopy(book, QStringLiteral("Q001"));
        QStringList statements;
        c().setStatementObserver([&](const QString& sql) { statements << sql; });
        LoanAndReturnForm desk;
        showActive(desk);
        desk.CboBookFindCate->setCurrentIndex(1);
        desk.EditBookInput->setFocus();
        scan(QStringLiteral("a'b"));
        c().setStatementObserver({});
        QCOMPARE(desk.currentCopy(), copy);
        QVERIFY2(statements.filter(QStringLiteral("BookName %1 '%a''b%'").arg(c().dialect().likeOperator()))
                         .size() > 0,
                 qPrintable(statements.join(QLatin1Char('\n'))));
    }

    // Several matches open the pick list under the input; Enter on the second
    // row takes the second copy, which is the one shown and lent.
    void pickListChoosesWithKeys()
    {
        LoanAndReturnForm desk;
        showActive(desk);
        scan(QStringLiteral("C001"));
        desk.CboBookFindCate->setCurrentIndex(3); // ISBN/ISSN: both copies of the title
        bool shown = false;
        QTimer::singleShot(100, [&shown] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* picker = qobject_cast<DropDownForm*>(w); picker && picker->isVisible()) {
                    shown = true;
                    QCOMPARE(picker->grid()->model()->rowCount(), 2);
                    picker->grid()->setCurrentIndex(picker->grid()->model()->index(1, 0));
                    QTest::keyClick(picker->grid(), Qt::Key_Return);
                }
        });
        scan(QStringLiteral("9787020002207"));
        QVERIFY(shown);
        QCOMPARE(m_prompts->lastText(), asked(QStringLiteral("借出此书"), QStringLiteral("张三")));
        QCOMPARE(openLoans(m_copy2), 1);
        QCOMPARE(openLoans(m_copy1), 0);
    }

    // A temporary business date dates the loan and shows in the calendar.
    void temporaryBusinessDate()
    {
        LoanAndReturnForm desk;
        showActive(desk);
        QCOMPARE(desk.PanYearMonth->text(), QStringLiteral("2024年01月"));
        QCOMPARE(desk.PanDay->text(), QStringLiteral("31"));
        QCOMPARE(desk.PanWeek->text(), QStringLiteral("星期三"));
        m_prompts->inputAnswers.enqueue(QDate(2024, 5, 1));
        QTest::mouseDClick(desk.PanDay, Qt::LeftButton);
        QCOMPARE(desk.PanDay->text(), QStringLiteral("01"));
        QCOMPARE(desk.PanYearMonth->text(), QStringLiteral("2024年05月"));
        QVERIFY(m_prompts->lastText().startsWith(QStringLiteral("此操作用于临时改变借阅日期。")));
        desk.EditReaderInput->setFocus();
        scan(QStringLiteral("C001"));
        scan(QStringLiteral("B001"));
        QSqlQuery q =
            c().select(QStringLiteral("SELECT LoanDate, LoanTime, ShouldReturnDate FROM LoanList_tab"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toDate(), QDate(2024, 5, 1));
        QCOMPARE(q.value(1).toString(), QStringLiteral("14:05:09"));
        QCOMPARE(q.value(2).toDate(), QDate(2024, 5, 31));
    }

    // Renewal from the list: double click on the reader's loan renews it and
    // brings the reader back with the loan.
    void doubleClickRenews()
    {
        QVERIFY(LoanService(c(), [] { return QDateTime(QDate(2024, 1, 31), QTime(9, 0)); })
                    .lend(m_copy1, m_readerA)
                    .ok());
        setClockOverride(QDateTime(QDate(2024, 3, 20), QTime(10, 0)));
        LoanAndReturnForm desk;
        showActive(desk);
        desk.SetBusinessTypeReloan->trigger();
        desk.ShowReader(m_readerA);
        QCOMPARE(desk.GetDataSet()->recordCount(), 1);
        desk.grid()->view()->setCurrentIndex(desk.grid()->view()->model()->index(0, 0));
        desk.loanRowActivated();
        QCOMPARE(m_prompts->lastText(), asked(QStringLiteral("续借此书"), QStringLiteral("张三")));
        QCOMPARE(f().value(QStringLiteral("SELECT ShouldReturnDate FROM LoanList_tab")).toDate(),
                 QDate(2024, 3, 16));
        QCOMPARE(desk.currentReader(), m_readerA);
        QCOMPARE(desk.GetDataSet()->recordCount(), 1);
        // In loan mode a double click does nothing.
        desk.SetBusinessTypeLoan->trigger();
        m_prompts->clear();
        desk.loanRowActivated();
        QVERIFY(m_prompts->shown.isEmpty());
    }

    // A room user double-clicks a loan of another room's copy in return mode:
    // the copy is not found, nothing is returned, the reader is shown again.
    void roomUserCannotReturnOtherRoom()
    {
        QVERIFY(LoanService(c()).lend(m_copy2, m_readerA).ok());
        currentUser().BookRoom = QStringLiteral("一室");
        LoanAndReturnForm desk;
        showActive(desk);
        desk.SetBusinessTypeReturn->trigger();
        desk.ShowReader(m_readerA);
        QCOMPARE(desk.GetDataSet()->recordCount(), 1);
        desk.grid()->view()->setCurrentIndex(desk.grid()->view()->model()->index(0, 0));
        desk.loanRowActivated();
        QCOMPARE(openLoans(m_copy2), 1);
        QCOMPARE(desk.currentCopy(), 0);
        QCOMPARE(desk.currentReader(), m_readerA);
        QCOMPARE(desk.GetDataSet()->recordCount(), 1);
    }

    // A reader at the limit: the refused copy leaves the screen and the
    // reader stays; the next reader's card asks nothing and lends nothing.
    // A refused renewal clears the copy the same way. Each warning beeps.
    void refusedCopyDoesNotGoToTheNextReader()
    {
        const int one = f().addCategory(QStringLiteral("一本"), 1, 30, 0, 15);
        const int reader =
            f().addReader(QStringLiteral("王五"), one, QStringLiteral("C101"), QStringLiteral("一室"));
        LoanAndReturnForm desk;
        showActive(desk);
        scan(QStringLiteral("C101"));
        scan(QStringLiteral("B001"));
        QCOMPARE(openLoans(m_copy1), 1);
        m_prompts->clear();
        scan(QStringLiteral("B002"));
        QCOMPARE(m_prompts->shown.size(), 2);
        QCOMPARE(m_prompts->lastText(), QStringLiteral("该读者借书数量已到限额。"));
        QCOMPARE(m_beeps, 1);
        QCOMPARE(desk.currentCopy(), 0);
        QCOMPARE(desk.EditBookName->text(), QString());
        QCOMPARE(desk.currentReader(), reader);
        QCOMPARE(QApplication::focusWidget(), desk.EditBookInput);

        m_prompts->clear();
        scan(QStringLiteral("C002"));
        QCOMPARE(desk.currentReader(), m_readerB);
        QVERIFY(m_prompts->shown.isEmpty());
        QCOMPARE(openLoans(m_copy2), 0);
        QCOMPARE(
            f().count(QStringLiteral("SELECT COUNT(*) FROM LoanList_tab WHERE ReaderID = %1").arg(m_readerB)),
            0);
        QCOMPARE(desk.GetDataSet()->recordCount(), 0);

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F7);
        scan(QStringLiteral("B001"));
        QCOMPARE(desk.currentReader(), reader);
        QCOMPARE(m_prompts->lastText(), QStringLiteral("该读者可续借次数已到限额。"));
        QCOMPARE(m_beeps, 2);
        QCOMPARE(desk.currentCopy(), 0);
        QCOMPARE(desk.currentReader(), reader);
    }

    // The card's last day is the reader's own expiry date, else the category's.
    void expiredCardIsRefused_data()
    {
        QTest::addColumn<QDate>("readerExpiry");
        QTest::addColumn<QDate>("categoryExpiry");
        QTest::addColumn<bool>("lends");
        const QDate today(2024, 1, 31);
        QTest::newRow("own date passed") << today.addDays(-1) << QDate() << false;
        QTest::newRow("category's date passed") << QDate() << today.addDays(-1) << false;
        QTest::newRow("own date wins over the category's") << today.addYears(1) << today.addDays(-30) << true;
        QTest::newRow("own date passed, category's not") << today.addDays(-1) << today.addYears(1) << false;
        QTest::newRow("last day still lends") << today << QDate() << true;
        QTest::newRow("no date anywhere") << QDate() << QDate() << true;
    }

    // Card + Enter, a stray Enter, then the barcode + Enter and Enter on the
    // confirmation: an expired card is named on screen as it is scanned and
    // its loan refused with the date; nothing is written, the copy leaves the
    // screen and the reader stays.
    void expiredCardIsRefused()
    {
        QFETCH(QDate, readerExpiry);
        QFETCH(QDate, categoryExpiry);
        QFETCH(bool, lends);
        const SqlDialect& d = c().dialect();
        c().execute(QStringLiteral("UPDATE Readers_tab SET ExpiryDate = ? WHERE ReaderID = ?"),
                    {d.dateValue(readerExpiry), m_readerA});
        c().execute(QStringLiteral("UPDATE ReaderCate_tab SET ExpiryDate = ? WHERE ReaderCateID = ?"),
                    {d.dateValue(categoryExpiry), m_cate});
        const QDate expiry = readerExpiry.isValid() ? readerExpiry : categoryExpiry;
        LoanAndReturnForm desk;
        showActive(desk);
        scan(QStringLiteral("C001"));
        QCOMPARE(desk.currentReader(), m_readerA);
        const auto* status = desk.findChild<QLabel*>(QStringLiteral("PanScanStatus"));
        QVERIFY(status);
        QCOMPARE(status->text(), lends ? QString()
                                       : QStringLiteral("借书证已过期（有效期至 %1）")
                                             .arg(expiry.toString(QStringLiteral("yyyy-MM-dd"))));
        QCOMPARE(m_beeps, lends ? 0 : 1);
        // The stray Enter: an empty input lists every copy; Esc closes the list, nothing is taken.
        bool listed = false;
        QTimer::singleShot(100, [&listed] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* picker = qobject_cast<DropDownForm*>(w); picker && picker->isVisible()) {
                    listed = true;
                    QTest::keyClick(picker->grid(), Qt::Key_Escape);
                }
        });
        scan(QString());
        QVERIFY(listed);
        QVERIFY(m_prompts->shown.isEmpty());
        QCOMPARE(desk.currentCopy(), 0);
        QTRY_COMPARE(QApplication::focusWidget(), desk.EditBookInput);
        QCOMPARE(desk.currentReader(), m_readerA);
        scan(QStringLiteral("B001"));
        QCOMPARE(m_prompts->shown.first().text, asked(QStringLiteral("借出此书"), QStringLiteral("张三")));
        QCOMPARE(openLoans(m_copy1), lends ? 1 : 0);
        QCOMPARE(state(m_copy1), lends ? QStringLiteral("借出") : QStringLiteral("可借"));
        QCOMPARE(loanCount(), lends ? 1 : 0);
        QCOMPARE(desk.currentCopy(), 0);
        QCOMPARE(desk.currentReader(), m_readerA);
        QCOMPARE(QApplication::focusWidget(), desk.EditBookInput);
        if (lends) {
            QCOMPARE(m_prompts->shown.size(), 1);
            return;
        }
        QCOMPARE(m_prompts->shown.size(), 2);
        QCOMPARE(m_prompts->lastText(), QStringLiteral("该读者的借书证已过期（有效期至 %1），不能借书。")
                                            .arg(expiry.toString(QStringLiteral("yyyy-MM-dd"))));
        QCOMPARE(m_prompts->shown.last().icon, Prompts::Icon::Warning);
        // A wrong scan says so and changes nobody; its text is replaced by the next scan.
        scan(QStringLiteral("B999"));
        QCOMPARE(status->text(), QStringLiteral("未找到书刊：B999"));
        QCOMPARE(m_prompts->shown.size(), 2);
        QCOMPARE(desk.currentReader(), m_readerA);
        // A valid card of another category at the same desk lends at once.
        f().addReader(QStringLiteral("王五"), f().addCategory(QStringLiteral("教师"), 3, 30),
                      QStringLiteral("C009"), QStringLiteral("一室"));
        m_prompts->clear();
        scan(QStringLiteral("C009"));
        QCOMPARE(status->text(), QString());
        scan(QStringLiteral("B001"));
        QCOMPARE(openLoans(m_copy1), 1);
    }

    void unknownScanIsReplacedByTheNext_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("wrong");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("right");
        QTest::newRow("book input") << QStringLiteral("EditBookInput") << QStringLiteral("B999999")
                                    << QStringLiteral("未找到书刊：B999999") << QStringLiteral("B001");
        QTest::newRow("reader input") << QStringLiteral("EditReaderInput") << QStringLiteral("C999")
                                      << QStringLiteral("未找到读者：C999") << QStringLiteral("C001");
    }
    // A scan that finds nothing says so in the status line, beeps, opens no
    // box and leaves its text selected: the next scan replaces it.
    void unknownScanIsReplacedByTheNext()
    {
        QFETCH(QString, input);
        QFETCH(QString, wrong);
        QFETCH(QString, status);
        QFETCH(QString, right);
        LoanAndReturnForm desk;
        showActive(desk);
        auto* edit = desk.findChild<QLineEdit*>(input);
        edit->setFocus();
        scan(wrong);
        QCOMPARE(desk.PanScanStatus->text(), status);
        QCOMPARE(m_beeps, 1);
        QVERIFY(m_prompts->shown.isEmpty());
        QCOMPARE(QApplication::focusWidget(), edit);
        QCOMPARE(edit->selectedText(), wrong);
        scan(right);
        QCOMPARE(desk.PanScanStatus->text(), QString());
        if (edit == desk.EditBookInput)
            QCOMPARE(desk.currentCopy(), m_copy1);
        else
            QCOMPARE(desk.currentReader(), m_readerA);
        QCOMPARE(edit->text(), QString());
        QCOMPARE(m_beeps, 1);
    }

    // The sound can be switched off in the desk's tools menu (kept in Config.ini).
    void beepCanBeSwitchedOff()
    {
        {
            LoanAndReturnForm desk;
            showActive(desk);
            QVERIFY(desk.ToolsDeskBeep->isChecked());
            desk.ToolsDeskBeep->trigger();
        }
        LoanAndReturnForm desk;
        showActive(desk);
        QVERIFY(!desk.ToolsDeskBeep->isChecked());
        scan(QStringLiteral("B999999"));
        QCOMPARE(desk.PanScanStatus->text(), QStringLiteral("未找到书刊：B999999"));
        QCOMPARE(m_beeps, 0);
    }

    // A copy's barcode scanned into the reader input is taken as the copy,
    // as a card in the book input is taken as the reader.
    void eitherInputTakesEitherScan()
    {
        LoanAndReturnForm desk;
        showActive(desk);
        desk.EditReaderInput->setFocus();
        scan(QStringLiteral("B001"));
        QCOMPARE(desk.currentCopy(), m_copy1);
        QCOMPARE(desk.currentReader(), 0);
        QCOMPARE(desk.EditReaderInput->text(), QString());
        QCOMPARE(QApplication::focusWidget(), desk.EditReaderInput);
        desk.EditBookInput->setFocus();
        scan(QStringLiteral("C002"));
        QCOMPARE(desk.currentReader(), m_readerB);
        QCOMPARE(m_prompts->lastText(), asked(QStringLiteral("借出此书"), QStringLiteral("李四")));
        QCOMPARE(openLoans(m_copy1), 1);
    }

    // Tab goes between the two inputs only, F4 and F8 reach them, Alt+E is
    // 清屏 and puts the focus in the book input, Esc leaves the desk open.
    void keysReachEverything()
    {
        LoanAndReturnForm desk;
        showActive(desk);
        QVERIFY(desk.EditReaderInput->placeholderText().contains(QStringLiteral("F4")));
        scan(QStringLiteral("C001"));
        QCOMPARE(desk.currentReader(), m_readerA);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), desk.EditReaderInput);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), desk.EditBookInput);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), desk.EditReaderInput);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F8);
        QCOMPARE(QApplication::focusWidget(), desk.EditBookInput);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4);
        QCOMPARE(QApplication::focusWidget(), desk.EditReaderInput);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_E, Qt::AltModifier);
        QCOMPARE(desk.currentReader(), 0);
        QCOMPARE(desk.EditReaderName->text(), QString());
        QCOMPARE(QApplication::focusWidget(), desk.EditBookInput);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(desk.isVisible());
        QCOMPARE(desk.result(), 0);
    }

    // The list's columns come in the loan field order, and on a 1280 × 800
    // screen 书刊名称 and 应还日期 are in sight.
    void loanColumnsInFieldOrder()
    {
        QVERIFY(LoanService(c()).lend(m_copy1, m_readerA).ok());
        LoanAndReturnForm desk;
        showActive(desk);
        QVERIFY(desk.width() <= 1280 && desk.height() <= 800);
        desk.ShowReader(m_readerA);
        QHeaderView* header = desk.grid()->view()->horizontalHeader();
        Dataset* loans = desk.GetDataSet();
        QStringList shown;
        for (int v = 0; v < header->count() && shown.size() < 6; ++v) {
            const int logical = header->logicalIndex(v);
            if (!header->isSectionHidden(logical))
                shown << loans->field(logical).name;
        }
        QCOMPARE(shown, loanColumnOrder().mid(0, 6));
        const int viewport = desk.grid()->view()->viewport()->width();
        for (const char* name : {"ShouldReturnDate", "BookName"}) {
            const int logical = loans->fieldIndex(QLatin1String(name));
            QVERIFY2(header->sectionViewportPosition(logical) + header->sectionSize(logical) <= viewport,
                     name);
        }
    }

    // An operator bound to 一室: "显示全部" lists the loans of the room's
    // copies only, and a double click on another room's reader's loan does
    // not leave that reader on screen for a loan.
    void roomOperatorStaysInTheRoom()
    {
        const int other =
            f().addReader(QStringLiteral("王二"), m_cate, QStringLiteral("C003"), QStringLiteral("二室"));
        QVERIFY(LoanService(c()).lend(m_copy2, other).ok());
        QVERIFY(LoanService(c()).lend(m_copy1, other).ok());
        const int copy3 = f().addCopy(m_book, QStringLiteral("B003"));
        currentUser().BookRoom = QStringLiteral("一室");
        LoanAndReturnForm desk;
        showActive(desk);
        desk.ActionShowAll->trigger();
        Dataset* loans = desk.GetDataSet();
        QCOMPARE(loans->recordCount(), 1);
        QCOMPARE(loans->text(QStringLiteral("BookBarCode")), QStringLiteral("B001"));

        desk.SetBusinessTypeReturn->trigger();
        m_prompts->confirmAnswers.enqueue(false);
        desk.grid()->view()->setCurrentIndex(desk.grid()->view()->model()->index(0, 0));
        desk.loanRowActivated();
        QCOMPARE(desk.currentReader(), 0);
        desk.SetBusinessTypeLoan->trigger();
        desk.EditBookInput->setFocus();
        scan(QStringLiteral("B003"));
        QCOMPARE(f().count(QStringLiteral("SELECT COUNT(*) FROM LoanList_tab WHERE CopyID = %1").arg(copy3)),
                 0);
        // A reader of the room sees all their own loans.
        desk.ShowReader(m_readerA);
        desk.ActionShowAll->trigger();
        QCOMPARE(loans->recordCount(), 1);
    }

    void lockedRowsAreWaitedFor_data()
    {
        QTest::addColumn<int>("holdMs");
        QTest::addColumn<int>("waitLimitMs");
        QTest::newRow("short write") << 1500 << 30000;
        QTest::newRow("long write") << 2500 << 400;
    }
    // Another program writes the copy's row: the desk waits (the file
    // database gives up after its busy timeout, then the loan is tried
    // again) and lends; past the desk's wait it says the database is busy
    // and keeps copy and reader. The server waits on the row lock itself.
    void lockedRowsAreWaitedFor()
    {
        QFETCH(int, holdMs);
        QFETCH(int, waitLimitMs);
        const bool file = m_db->kind() == DbKind::File;
        if (file)
            c().execute(QStringLiteral("PRAGMA busy_timeout = 300")); // instead of 5 s, for a short test
        LoanAndReturnForm desk;
        desk.service().setLockWaitLimit(waitLimitMs);
        showActive(desk);
        scan(QStringLiteral("C001"));
        m_prompts->clear();
        {
            LockHolder holder(m_db->params(), m_copy1, holdMs);
            scan(QStringLiteral("B001"));
        }
        const bool busy = file && waitLimitMs < holdMs;
        if (busy) {
            QCOMPARE(m_prompts->lastText(), QStringLiteral("数据库正忙，请稍后重试。"));
            QCOMPARE(m_prompts->shown.last().icon, Prompts::Icon::Warning);
            QCOMPARE(openLoans(m_copy1), 0);
            QCOMPARE(desk.currentCopy(), m_copy1);
            QCOMPARE(m_beeps, 1);
        } else {
            QCOMPARE(m_prompts->shown.size(), 1);
            QCOMPARE(openLoans(m_copy1), 1);
            QCOMPARE(desk.currentCopy(), 0);
        }
        QCOMPARE(desk.currentReader(), m_readerA);
    }

    // Card readers: F2 reads the identity card and finds the reader by it;
    // a failed read shows the status line and no box.
    void cardReading()
    {
        FakeCardReaders readers;
        DeskCardReaders* previous = setDeskCardReaders(&readers);
        LoanAndReturnForm desk;
        showActive(desk);
        QTest::keyClick(desk.EditReaderInput, Qt::Key_F2);
        QVERIFY(desk.PanCardReaderErrorMsg->isVisibleTo(&desk));
        QCOMPARE(desk.PanCardReaderErrorMsg->text(), QStringLiteral("身份证阅读器：未找到卡片"));
        QVERIFY(m_prompts->shown.isEmpty());
        readers.idNumber =
            f().value(QStringLiteral("SELECT IDCard FROM Readers_tab WHERE ReaderID = %1").arg(m_readerB))
                .toString();
        QTest::keyClick(desk.EditReaderInput, Qt::Key_F2);
        QVERIFY(!desk.PanCardReaderErrorMsg->isVisibleTo(&desk));
        QCOMPARE(desk.currentReader(), m_readerB);
        QCOMPARE(desk.CboReaderFindCate->currentIndex(), 4);
        readers.cardNumber = QStringLiteral("C001");
        desk.EditReaderInput->setFocus();
        QTest::keyClick(desk.EditReaderInput, Qt::Key_F3);
        QCOMPARE(desk.currentReader(), m_readerA);
        QCOMPARE(desk.CboReaderFindCate->currentIndex(), 0);
        // The chooser indexes are remembered in Config.ini.
        desk.CboBookFindCate->setCurrentIndex(2);
        desk.close();
        const IniFile ini(AppPaths::configFile());
        QCOMPARE(ini.readInteger(QStringLiteral("UI"), QStringLiteral("LastBookFindCate"), -1), 2);
        QCOMPARE(ini.readInteger(QStringLiteral("UI"), QStringLiteral("LastReaderFindCate"), -1), 0);
        setDeskCardReaders(previous);
        LoanAndReturnForm again;
        QCOMPARE(again.CboBookFindCate->currentIndex(), 2);
    }
};

QTEST_MAIN(TestLoanDesk)
#include "tst_loandesk.moc"
