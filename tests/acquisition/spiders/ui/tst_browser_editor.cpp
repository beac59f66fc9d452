/*
 * Drives the book edit form with the catalogue browser registered as its catalogue search window,
 * once for the web catalogue and once for the local catalogue database. init starts an admin
 * session and installs a ConfigManager on a temporary Config.ini; cleanup unregisters the browser,
 * closes the shared queries and clears the config before ending the session. The test seeds one
 * BookInfo row and arms downloadWhenListed before pressing Return in the ISBN field. Once the
 * browser shows, it runs modally, and that timer is what picks the hit and lets the editor
 * continue.
 */
#include "../AlephFixture.h"
#include "acquisition/spiders/CatalogueDatabase.h"
#include "acquisition/spiders/ui/CatalogBrowserForm.h"
#include "catalogue/books/ui/BooksEditForm.h"
#include "core/ConfigManager.h"
#include "core/DbUtils.h"
#include "core/QueryTexts.h"
#include "tests/catalogue/books/BookFixtures.h"
#include "tests/support/TableDatasets.h"
#include "tests/support/TestSession.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QtTest>

using namespace dedizo;
using namespace dedizo::test;

// The book editor with the catalogue browser installed as its search window:
// a scanned ISBN opens the browser, Enter on a hit fills the editor.
class TestBrowserEditor : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    // Records message boxes instead of showing them; the test asserts that none appeared.
    std::unique_ptr<ScriptedPrompts> m_prompts;
    std::unique_ptr<ConfigManager> m_config;

    // Presses Enter in the browser's list once it shows `rows` hits.
    static void downloadWhenListed(int row, int rows)
    {
        // The timer has no parent. It deletes itself after its last firing, whether a row was
        // picked or the wait gave up.
        auto* timer = new QTimer;
        // A shared counter, so every call of the copied lambda adds to the same count. 500 tries
        // at 10 ms give about 5 s.
        auto tries = std::make_shared<int>(0);
        QObject::connect(timer, &QTimer::timeout, [=] {
            auto* browser = qobject_cast<CatalogBrowserForm*>(QApplication::activeModalWidget());
            // Ready once the modal browser lists exactly rows hits and no busy cursor is shown, so
            // the search has finished.
            const bool ready =
                browser && browser->CatalogTable->rowCount() == rows && !QApplication::overrideCursor();
            if (!ready && ++*tries < 500)
                return;
            timer->stop();
            timer->deleteLater();
            // On giving up, it closes whatever modal window is open, so the test fails on its
            // checks instead of hanging.
            if (!ready) {
                if (QWidget* other = QApplication::activeModalWidget())
                    other->close();
                return;
            }
            // Selects the row in the view, then Return takes that hit.
            browser->Grid->setCurrentIndex(browser->CatalogTable->index(row, 0));
            QTest::keyClick(browser->Grid, Qt::Key_Return);
        });
        timer->start(10);
    }

private slots:
    void init()
    {
        startAdminSession(m_db, m_prompts);
        m_config = std::make_unique<ConfigManager>(m_db->tempPath() + QStringLiteral("/Config.ini"));
        ConfigManager::setInstance(m_config.get());
    }
    void cleanup()
    {
        // Drops the registration to the browser, which lived on the test's stack.
        setCatalogSearch(CatalogSource::SearchWindow, nullptr);
        test::tables().CopiesQuery.close();
        test::tables().BooksQuery.close();
        ConfigManager::setInstance(nullptr);
        m_config.reset();
        endSession(m_db, m_prompts);
    }

    void scannedIsbnFilledFromTheBrowser_data()
    {
        QTest::addColumn<int>("server");
        QTest::newRow("web catalogue") << CatalogDownloader::kServerA;
        QTest::newRow("catalogue database") << CatalogDownloader::kServerD;
    }
    void scannedIsbnFilledFromTheBrowser()
    {
        QFETCH(int, server);
        BookFixtures f{m_db->connection()};
        f.addClass(QStringLiteral("F"), QStringLiteral("经济"));
        auto catalogue =
            CatalogueDatabase::openOrCreate(catalogueDatabaseParams(m_db->params()), &m_db->connection());
        CatalogueDatabase::createBookInfo(*catalogue);
        // The doubled quote stores the apostrophe that starts the title.
        catalogue->execute(QStringLiteral("INSERT INTO BookInfo (IsbnNo, Title, Author, Publisher, PubPlace, "
                                          "Pubdate, ClassCode) VALUES ('9787503717444', '''94中国发展报告', "
                                          "'国家统计局编', '中国统计出版社', '北京', '1994', 'F124')"));
        AlephFixture aleph;
        // Settings are built by a callback, so the browser reads the chosen server and the
        // fixture's address when it opens.
        CatalogBrowser browser([&] {
            CatalogSettings s;
            s.ucsHost = aleph.server.base();
            s.enableLocalCatalogServer = true;
            s.catalogServer = server;
            s.catalogueDatabase = catalogueDatabaseParams(m_db->params());
            return s;
        });
        setCatalogSearch(CatalogSource::SearchWindow, &browser);

        OpenQuery(test::tables().BooksQuery, BooksSelectInRoom());
        test::tables().BooksQuery.append();
        BooksEditForm form(&test::tables().BooksQuery);
        form.show();
        QApplication::setActiveWindow(&form);
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // The other search action is turned off and auto-fetch is turned on, so Return in the ISBN
        // field opens the browser.
        form.ActionKelvGateSearch->setChecked(false);
        form.ChkAutoFetch->setChecked(true);
        // The web fixture lists two hits for this ISBN; the catalogue database has the single
        // seeded row.
        downloadWhenListed(0, server == CatalogDownloader::kServerA ? 2 : 1);
        form.EditISBN->setText(QStringLiteral("7-5037-1744-0"));
        QTest::keyClick(form.EditISBN, Qt::Key_Return);
        QCOMPARE(form.EditBookName->text(), QStringLiteral("'94中国发展报告"));
        QCOMPARE(form.EditCateCode->text(), QStringLiteral("F124"));
        QCOMPARE(form.EditPublisher->text(), QStringLiteral("中国统计出版社"));
        // Any prompt shown during the fill fails the test, printing its text.
        QVERIFY2(m_prompts->shown.isEmpty(), qPrintable(m_prompts->lastText()));
        form.reject();
    }
};

QTEST_MAIN(TestBrowserEditor)
#include "tst_browser_editor.moc"
