/*
 * Drives the book editor and the record selection window with keyboard and mouse, against one
 * catalogue service process started for the whole case. init starts an admin session on a
 * temporary database, installs a ConfigManager instance and the KelvGate hook, then points the
 * process-wide client at the service. cleanup undoes these steps in reverse, so no global client,
 * catalogue search or open dataset leaks into the next test. Tests scan an ISBN into the editor to
 * start a fetch, then check the editor, the books dataset and the prompts that result.
 */
#include "acquisition/catalog/CatalogSearch.h"
#include "acquisition/kelvgate/KelvGate.h"
#include "acquisition/kelvgate/ui/KelvMarcForm.h"
#include "acquisition/marc/Marc.h"
#include "catalogue/books/ui/BooksEditForm.h"
#include "core/ConfigManager.h"
#include "core/Dataset.h"
#include "core/DbUtils.h"
#include "core/QueryTexts.h"
#include "tests/acquisition/kelvgate/CatalogdProcess.h"
#include "tests/catalogue/books/BookFixtures.h"
#include "tests/support/KeyboardDriving.h"
#include "tests/support/TableDatasets.h"
#include "tests/support/TestSession.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTcpServer>
#include <QTimer>
#include <QtTest>

using namespace dedizo;
using namespace Qt::StringLiterals;

using test::scan;
using test::showActive;
using test::typeText;
using test::whenModal;

namespace {

QString field(const QString& name)
{
    // Reads a column of the shared books dataset as text, for fields that have no editor widget in
    // the test.
    return test::tables().BooksQuery.text(name);
}

} // namespace

class TestKelvGateUi : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDatabase> m_db;
    std::unique_ptr<test::ScriptedPrompts> m_prompts;
    std::unique_ptr<test::BookFixtures> f;
    std::unique_ptr<ConfigManager> m_config;
    std::unique_ptr<test::CatalogdProcess> m_service;

    Dataset& books() { return test::tables().BooksQuery; }
    void newTitle()
    {
        // Opens the books query for the room and appends an empty row, so each editor starts on a
        // new title.
        OpenQuery(books(), BooksSelectInRoom());
        books().append();
    }
    void useService(const QString& url)
    {
        // The key and secret match the --accept pair given to the service in initTestCase.
        KelvGateSettings s;
        s.host = url;
        s.key = u"馆1"_s;
        s.secret = u"k"_s;
        setKelvGate(std::make_unique<KelvGate>(s));
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_service = std::make_unique<test::CatalogdProcess>();
        // Started once and shared by every test; start returns 0 if the process could not come up.
        QVERIFY(m_service->start({u"--accept"_s, u"馆1:k"_s, u"--load"_s, test::bnuFixture()}) != 0);
    }
    void cleanupTestCase() { m_service.reset(); }
    void init()
    {
        test::startAdminSession(m_db, m_prompts);
        f = std::make_unique<test::BookFixtures>(test::BookFixtures{m_db->connection()});
        m_config = std::make_unique<ConfigManager>(m_db->tempPath() + u"/Config.ini"_s);
        // The ConfigManager instance is set before installKelvGate, and useService then replaces
        // the global client with one aimed at the shared service.
        ConfigManager::setInstance(m_config.get());
        installKelvGate();
        useService(m_service->url());
    }
    void cleanup()
    {
        // Clears the global client and the online catalogue search before the datasets and session
        // they work on are closed.
        setKelvGate(nullptr);
        setCatalogSearch(CatalogSource::OnlineService, nullptr);
        test::tables().CopiesQuery.close();
        books().close();
        ConfigManager::setInstance(nullptr);
        m_config.reset();
        f.reset();
        test::endSession(m_db, m_prompts);
    }

    // The librarian scans an ISBN-13 whose record the service has (as ISBN-10): the editor fills.
    void scanFillsTheEditorFromTheService()
    {
        // The record's class number is F124, but only class F exists, yet the class name is
        // expected to be filled.
        f->addClass(u"F"_s, u"经济"_s);
        newTitle();
        BooksEditForm form(&books());
        showActive(form);
        // Both auto-fetch and the online-service action start checked, so a scan alone triggers
        // the fetch.
        QVERIFY(form.ChkAutoFetch->isChecked());
        QVERIFY(form.ActionKelvGateSearch->isChecked());
        scan(form.EditISBN, ISBNTo13(u"7503717440"_s));
        QVERIFY2(m_prompts->shown.isEmpty(), qPrintable(m_prompts->lastText()));
        QCOMPARE(form.EditBookName->text(), u"'94中国发展报告"_s);
        QCOMPARE(form.EditPublisher->text(), u"中国统计出版社"_s);
        QCOMPARE(form.EditCateCode->text(), u"F124"_s);
        QCOMPARE(form.EditCateName->text(), u"经济"_s);
        QCOMPARE(form.EditISBN->text(), ISBNTo13(u"7503717440"_s)); // the scanned text stays
        QCOMPARE(field(u"Author"_s), u"叶震主编; 李强主编; 国家统计局编"_s);
        QCOMPARE(field(u"PublishPlace"_s), u"北京"_s);
        QCOMPARE(field(u"PublishDate"_s), u"1994"_s);
        QCOMPARE(books().value(u"BookPrice"_s).toDouble(), 68.0);
        QCOMPARE(field(u"BookType"_s), u"图书"_s);
        form.reject();
    }

    // Two records share the ISBN: the selection window, chosen with the keyboard.
    void severalRecordsOpenTheSelectionWindow()
    {
        newTitle();
        BooksEditForm form(&books());
        showActive(form);
        QString status;
        int rows = -1;
        // whenModal must be registered before the scan, because the scan opens the dialog modally
        // and blocks until it closes; Down then Return picks row 1.
        whenModal<KelvMarcForm>([&](KelvMarcForm* w) {
            QCOMPARE(w->windowTitle(), u"书目检索"_s);
            status = w->LblStatus->text();
            rows = w->Grid->rowCount();
            QCOMPARE(w->Grid->currentRow(), 0);
            QVERIFY(w->Grid->selectionModel()->isRowSelected(0, {}));
            QCOMPARE(w->Grid->item(0, KelvMarcForm::ColDownload)->text(), u"下载"_s);
            QVERIFY(w->Grid->isColumnHidden(KelvMarcForm::ColIndex));
            QTest::keyClick(w->Grid, Qt::Key_Down);
            QTest::keyClick(w->Grid, Qt::Key_Return);
        });
        scan(form.EditISBN, u"7-5037-2623-7"_s);
        QCOMPARE(rows, 2);
        // The status line starts with a blank and reports the hit count.
        QCOMPARE(status, u" 共检索到 2 条数据，选中后，鼠标双击或键盘回车可下载。"_s);
        QVERIFY2(m_prompts->shown.isEmpty(), qPrintable(m_prompts->lastText()));
        QCOMPARE(form.EditBookName->text(), u"'97中国发展报告"_s);
        QCOMPARE(field(u"Author"_s), u"国家统计局编"_s);
        QCOMPARE(books().value(u"BookPrice"_s).toDouble(), 90.0); // the second record's price

        // Closing the window leaves the editor as it was.
        form.EditBookName->clear();
        whenModal<KelvMarcForm>([](KelvMarcForm* w) { QTest::keyClick(w, Qt::Key_Escape); });
        // Return in the ISBN field repeats the fetch with the same text.
        QTest::keyClick(form.EditISBN, Qt::Key_Return);
        QCOMPARE(form.EditBookName->text(), QString());
        QVERIFY(m_prompts->shown.isEmpty());
        form.reject();
    }

    // Ctrl+F12 sends ISBN fetches to the catalogue search window instead, and back.
    void ctrlF12SwitchesTheSource()
    {
        struct Window final : CatalogSearch
        {
            QStringList searched;
            bool Search(SearchField, const QString& text, Resource&) override
            {
                searched << text;
                return false;
            }
        } window;
        setCatalogSearch(CatalogSource::SearchWindow, &window);
        newTitle();
        BooksEditForm form(&books());
        showActive(form);
        // Ctrl+F12 toggles the source, and the unchecked action shows that the search window is
        // now in use.
        QTest::keyClick(&form, Qt::Key_F12, Qt::ControlModifier);
        QVERIFY(!form.ActionKelvGateSearch->isChecked());
        scan(form.EditISBN, u"7-5037-1744-0"_s);
        QCOMPARE(window.searched, QStringList{u"7-5037-1744-0"_s});
        QCOMPARE(form.EditBookName->text(), QString());

        QTest::keyClick(&form, Qt::Key_F12, Qt::ControlModifier);
        QVERIFY(form.ActionKelvGateSearch->isChecked());
        // With the service back as the source, the repeated fetch fills the title and the stub is
        // not called again.
        QTest::keyClick(form.EditISBN, Qt::Key_Return);
        QCOMPARE(window.searched.size(), 1);
        QCOMPARE(form.EditBookName->text(), u"'94中国发展报告"_s);
        // Unregisters the stub before it goes out of scope.
        setCatalogSearch(CatalogSource::SearchWindow, nullptr);
        form.reject();
    }

    void unreachableServiceIsReported()
    {
        QTcpServer probe;
        // Listening on port 0 and closing again yields a port where the connection is refused.
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();
        useService(u"http://127.0.0.1:%1/"_s.arg(port));
        newTitle();
        BooksEditForm form(&books());
        showActive(form);
        scan(form.EditISBN, u"9787503717449"_s);
        // Exactly one error prompt; the editor stays open and unfilled, and the wait cursor is
        // removed.
        QCOMPARE(m_prompts->shown.size(), 1);
        QCOMPARE(m_prompts->shown[0].icon, Prompts::Icon::Error);
        QVERIFY2(m_prompts->lastText().startsWith(u"连接在线书目服务 "_s), qPrintable(m_prompts->lastText()));
        QVERIFY(form.isVisible());
        QCOMPARE(form.EditBookName->text(), QString());
        QVERIFY(QApplication::overrideCursor() == nullptr); // the wait cursor is gone
        form.reject();
    }

    void notFoundSaysSo()
    {
        newTitle();
        BooksEditForm form(&books());
        showActive(form);
        // This ISBN has no record in the fixture, so the not-found prompt names it.
        scan(form.EditISBN, u"9780000000002"_s);
        QCOMPARE(m_prompts->lastText(), u"未检索到 9780000000002 的信息，请手工录入。"_s);
        form.reject();
    }

    void selectionWindowTakesRows_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("chosen");
        // Each row chooses differently: a link click on row 2, a double click on row 1, Enter on
        // the current row 0, and a click on row 3's title, which leaves the dialog open.
        QTest::newRow("click on the link") << u"link"_s << 2;
        QTest::newRow("double click") << u"double"_s << 1;
        QTest::newRow("enter") << u"enter"_s << 0;
        QTest::newRow("click elsewhere takes nothing") << u"click"_s << -1;
    }
    void selectionWindowTakesRows()
    {
        QFETCH(QString, how);
        QFETCH(int, chosen);
        KelvMarcForm form;
        form.setResources(KelvMarcSampleResources());
        showActive(form);
        // The sample list has four records; the publication column joins publisher, date and place
        // with spaces.
        QCOMPARE(form.Grid->rowCount(), 4);
        QCOMPARE(form.Grid->item(0, KelvMarcForm::ColPublication)->text(), u"中国统计出版社 1994 北京"_s);
        QCOMPARE(form.Grid->item(0, KelvMarcForm::ColPrice)->text(), u"68"_s);
        auto centre = [&](int row, int column) {
            // Mouse events go to the viewport, so positions are taken in its coordinates from the
            // cell's visual rectangle.
            return form.Grid->visualRect(form.Grid->model()->index(row, column)).center();
        };
        QWidget* viewport = form.Grid->viewport();
        if (how == u"link")
            QTest::mouseClick(viewport, Qt::LeftButton, {}, centre(2, KelvMarcForm::ColDownload));
        else if (how == u"double") {
            // A double click is a click followed by a second press that the view reads as double.
            QTest::mouseClick(viewport, Qt::LeftButton, {}, centre(1, KelvMarcForm::ColTitle));
            QTest::mouseDClick(viewport, Qt::LeftButton, {}, centre(1, KelvMarcForm::ColTitle));
        } else if (how == u"enter")
            QTest::keyClick(form.Grid, Qt::Key_Enter);
        else
            QTest::mouseClick(viewport, Qt::LeftButton, {}, centre(3, KelvMarcForm::ColTitle));
        QCOMPARE(form.chosenIndex(), chosen);
        // A choice accepts and hides the dialog; no choice leaves it rejected and still visible.
        QCOMPARE(form.result(), chosen >= 0 ? int(QDialog::Accepted) : int(QDialog::Rejected));
        QCOMPARE(form.isVisible(), chosen < 0);

        // Reuse: new rows replace the old ones, nothing chosen yet; an empty list takes nothing.
        form.setResources({});
        QCOMPARE(form.chosenIndex(), -1);
        QCOMPARE(form.Grid->rowCount(), 0);
        QTest::keyClick(form.Grid, Qt::Key_Return);
        QCOMPARE(form.chosenIndex(), -1);
    }
};

// Widgets need a full QApplication, unlike the GUI-less client tests.
QTEST_MAIN(TestKelvGateUi)
#include "tst_kelvgate_ui.moc"
