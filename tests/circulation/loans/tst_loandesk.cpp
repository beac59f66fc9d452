#include "catalogue/refdata/ui/DropDownForm.h"
#include "circulation/loans/DeskCardReaders.h"
#include "circulation/loans/ui/LoanAndReturnForm.h"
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
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTimer>
#include <QtTest>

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
    }
    void cleanup()
    {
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
        QCOMPARE(QApplication::focusWidget(), desk.EditReaderInput);

        scan(QStringLiteral("C001"));
        QCOMPARE(desk.currentReader(), m_readerA);
        QCOMPARE(desk.EditReaderName->text(), QStringLiteral("张三"));
        QCOMPARE(desk.EditReaderInput->text(), QString());
        QCOMPARE(QApplication::focusWidget(), desk.EditBookInput);
        QVERIFY(m_prompts->shown.isEmpty());

        scan(QStringLiteral("B001"));
        QCOMPARE(m_prompts->lastText(), QStringLiteral("借出此书？"));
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
        QCOMPARE(m_prompts->lastText(), QStringLiteral("归还此书？"));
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
    // is asked and refused with the state; nothing is written.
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
        QCOMPARE(m_prompts->shown.at(0).text, QStringLiteral("借出此书？"));
        QCOMPARE(m_prompts->shown.at(1).icon, Prompts::Icon::Warning);
        QCOMPARE(m_prompts->shown.at(1).text, QStringLiteral("该书刊为不可借状态，其当前状态为：借出。"));
        QCOMPARE(f().count(QStringLiteral("SELECT COUNT(*) FROM LoanList_tab")), 1);
        QCOMPARE(loanCount(), 1);
        QCOMPARE(desk.currentCopy(), m_copy1);
    }

    // Cancel at the confirmation leaves copy and reader on screen and writes nothing.
    void cancelWritesNothing()
    {
        LoanAndReturnForm desk;
        showActive(desk);
        scan(QStringLiteral("C001"));
        m_prompts->confirmAnswers.enqueue(false);
        scan(QStringLiteral("B001"));
        QCOMPARE(m_prompts->lastText(), QStringLiteral("借出此书？"));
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
        QCOMPARE(m_prompts->lastText(), QStringLiteral("借出此书？"));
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
        QCOMPARE(m_prompts->lastText(), QStringLiteral("续借此书？"));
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
