/*
 * Drives CatalogBrowserForm from the keyboard, covering the server choice on opening, the target
 * settings dialogs, searches and downloads from the web catalogue fixture, and the catalogue
 * database as server D. settings builds a CatalogSettings that points both web hosts at the
 * fixture and the database at the test database, with server A chosen. Search runs the form
 * modally, so a test schedules its key presses beforehand with whenRows or whenModal, which poll
 * until the expected rows or dialog appear. Forms that are only shown run their search inline
 * instead, and the checks follow directly.
 */
#include "../AlephFixture.h"
#include "acquisition/spiders/CatalogTargets.h"
#include "acquisition/spiders/CatalogueDatabase.h"
#include "acquisition/spiders/ui/CatalogBrowserForm.h"
#include "acquisition/spiders/ui/CatalogTargetEditDialog.h"
#include "acquisition/spiders/ui/CatalogTargetsDialog.h"
#include "core/ConfigManager.h"
#include "tests/support/KeyboardDriving.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TestDatabase.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

using namespace dedizo;
using namespace dedizo::test;

// The catalogue browser driven from the keyboard: the web catalogue from the
// fixture server, the catalogue database on the kind under test.
class TestCatalogBrowser : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;

    // Both web hosts point at the same fixture, so each search is answered and logged in this
    // process.
    CatalogSettings settings(const AlephFixture& fx) const
    {
        CatalogSettings s;
        s.ucsHost = fx.server.base();
        s.nlcHost = fx.server.base();
        s.enableLocalCatalogServer = true;
        s.catalogServer = CatalogDownloader::kServerA;
        s.catalogueDatabase = catalogueDatabaseParams(m_db->params());
        return s;
    }

    // Runs `steps` once the modal window has shown the given number of rows.
    static void whenRows(CatalogBrowserForm* form, int rows, std::function<void()> steps, int tries = 200)
    {
        // Re-arms itself every 20 ms, up to 200 times (about 4 s). On giving up it rejects the
        // form, so a pending Search returns instead of hanging.
        QTimer::singleShot(20, form, [=] {
            if (form->isVisible() && form->CatalogTable->rowCount() == rows &&
                !QApplication::overrideCursor())
                steps();
            else if (tries > 0)
                whenRows(form, rows, steps, tries - 1);
            else
                form->reject();
        });
    }

private slots:
    void init() { m_db = std::make_unique<TestDatabase>(); }
    void cleanup() { m_db.reset(); }

    void serverChoiceOnOpening_data()
    {
        QTest::addColumn<bool>("local");
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("server");
        QTest::addColumn<int>("offered");
        // local turns the database server on or off. With it off, 2 servers are offered and a
        // stored D falls back to 0; with it on, 3 are offered.
        QTest::newRow("database off, D stored") << false << 2 << 0 << 2;
        QTest::newRow("database on, D stored") << true << 2 << 2 << 3;
        QTest::newRow("B") << false << 1 << 1 << 2;
        // A stored value outside 0 .. offered - 1 falls back to 0.
        QTest::newRow("below the list") << true << -1 << 0 << 3;
        QTest::newRow("beyond the list") << true << 9 << 0 << 3;
    }
    void serverChoiceOnOpening()
    {
        QFETCH(bool, local);
        QFETCH(int, stored);
        QFETCH(int, server);
        QFETCH(int, offered);
        AlephFixture fx;
        CatalogSettings s = settings(fx);
        s.enableLocalCatalogServer = local;
        s.catalogServer = stored;
        int saved = -1;
        {
            // The callback receives the server the form settles on. saved is checked after the
            // scope ends and must equal the server actually chosen.
            CatalogBrowserForm form(s, nullptr, [&](int n) { saved = n; });
            QCOMPARE(form.CboServers->count(), offered);
            QCOMPARE(form.downloader().server(), server);
            QCOMPARE(form.CboServers->currentText(), form.downloader().serverName(server));
        }
        QCOMPARE(saved, server);
    }

    // "服务器设置": the four presets are listed; one is removed, a target is
    // added (its wrong address refused first) and tested against a port where
    // nothing listens; OK stores the list and the server choice follows it.
    void targetListInTheSettings()
    {
        AlephFixture fx;
        QTemporaryDir dir;
        ConfigManager config(dir.filePath(QStringLiteral("Config.ini")));
        CatalogSettings s = settings(fx);
        // An empty config yields the four presets.
        s.targets = CatalogSettings::read(config).targets;
        QCOMPARE(s.targets.size(), 4);
        ScriptedPrompts prompts;
        CatalogBrowserForm form(s);
        // The saver writes the list to config when the dialog is accepted with OK.
        form.setTargetsSaver([&](const QList<CatalogTarget>& t) { writeCatalogTargets(config, t); });
        const int before = form.CboServers->count();

        // The port was bound and then released, so nothing listens there during the connection
        // test.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 closedPort = probe.serverPort();
        probe.close();
        // whenModal queues these steps for the targets dialog that BtnSettings opens below. The
        // edit dialog's steps are queued the same way before BtnAdd is clicked.
        whenModal<CatalogTargetsDialog>([&](CatalogTargetsDialog* list) {
            QCOMPARE(list->Grid->rowCount(), 4);
            QCOMPARE(list->Grid->item(0, 1)->text(), QStringLiteral("国家图书馆联合编目中心（中文）"));
            list->Grid->selectRow(3);
            list->BtnRemove->click();
            // Removal asks for confirmation naming the target, and ScriptedPrompts answers it.
            QCOMPARE(prompts.lastText(), QStringLiteral("删除服务器“上海图书馆”吗？"));
            QCOMPARE(list->Grid->rowCount(), 3);
            whenModal<CatalogTargetEditDialog>([&](CatalogTargetEditDialog* edit) {
                typeText(edit->EditName, QStringLiteral("本地测试"));
                // A host alone is refused: Save shows the address-format hint and keeps the dialog
                // open.
                typeText(edit->EditAddress, QStringLiteral("127.0.0.1"));
                edit->BtnSave->click();
                QCOMPARE(prompts.lastText(),
                         QStringLiteral(
                             "地址应为 主机:端口/数据库（Z39.50）或 sru:http://主机:端口/路径（SRU）。"));
                QVERIFY(edit->isVisible());
                edit->EditAddress->clear();
                typeText(edit->EditAddress, QStringLiteral("127.0.0.1:%1/Default").arg(closedPort));
                // A short timeout keeps the failed connection test quick.
                edit->SpinTimeout->setValue(2);
                edit->BtnSave->click();
            });
            list->BtnAdd->click();
            QCOMPARE(list->Grid->rowCount(), 4);
            QCOMPARE(list->Grid->item(3, 1)->text(), QStringLiteral("本地测试"));
            // Testing the selected new row must report a connection problem that names the target.
            list->BtnTest->click();
            QVERIFY2(prompts.lastText().contains(QStringLiteral("本地测试")), qPrintable(prompts.lastText()));
            QVERIFY2(prompts.lastText().contains(QStringLiteral("连接")), qPrintable(prompts.lastText()));
            list->BtnOK->click();
        });
        form.BtnSettings->click();

        const QList<CatalogTarget> stored = CatalogSettings::read(config).targets;
        QCOMPARE(stored.size(), 4);
        QCOMPARE(stored.last().name, QStringLiteral("本地测试"));
        QVERIFY(stored.last().enabled);
        // Only enabled targets are offered: the presets are off and the added target is on.
        QCOMPARE(form.CboServers->count(), before + 1); // presets are off; the new one is on
        QCOMPARE(form.CboServers->itemText(form.CboServers->count() - 1),
                 QStringLiteral("服务器 Z4 本地测试"));

        // The presets come back on request, once.
        whenModal<CatalogTargetsDialog>([&](CatalogTargetsDialog* list) {
            // The first click adds back only the removed preset; the second finds nothing missing
            // and says so.
            list->BtnPresets->click();
            QCOMPARE(list->Grid->rowCount(), 5);
            list->BtnPresets->click();
            QCOMPARE(prompts.lastText(), QStringLiteral("预置服务器都已在列表中。"));
            list->BtnOK->click();
        });
        form.BtnSettings->click();
        QCOMPARE(CatalogSettings::read(config).targets.size(), 5);
    }

    // ISBN scan from the editor: the search runs at once; Enter on the second
    // hit downloads its MARC view, which has no 690: the list's class number stays.
    void downloadTakesTheListClassNumber()
    {
        AlephFixture fx;
        ScriptedPrompts prompts;
        CatalogBrowserForm form(settings(fx));
        // Scheduled before Search, because Search blocks in the modal loop until a hit is taken or
        // the form is closed.
        whenRows(&form, 2, [&] {
            // A standard-number search hides the field chooser and the status panel and asks for
            // an ISBN/ISSN.
            QCOMPARE(form.PanStatus->isVisible(), false);
            QVERIFY(form.CboField->isHidden());
            QCOMPARE(form.LblValue->text(), QStringLiteral("输入ISBN/ISSN并回车进行检索："));
            // Down, then Return, takes the second hit.
            QTest::keyClick(form.Grid, Qt::Key_Down);
            QTest::keyClick(form.Grid, Qt::Key_Return);
        });
        Resource item;
        QVERIFY(form.Search(sfStandardNumber, QStringLiteral("7-5037-1744-0"), item));
        QCOMPARE(item.title, QStringLiteral("算法导论"));
        QCOMPARE(item.classNumber, QStringLiteral("TP301.6"));
        QCOMPARE(item.publisher, QStringLiteral("机械工业出版社"));
        QVERIFY(prompts.shown.isEmpty());
        // Sent as typed with ISB.
        QCOMPARE(fx.searches().last().queryItemValue(QStringLiteral("find_code")), QStringLiteral("ISB"));
        QCOMPARE(fx.searches().last().queryItemValue(QStringLiteral("request")),
                 QStringLiteral("7-5037-1744-0"));

        // Escape: no record.
        whenRows(&form, 2, [&] { QTest::keyClick(form.Grid, Qt::Key_Escape); });
        Resource none;
        QVERIFY(!form.Search(sfTitle, QStringLiteral("发展报告"), none));
        QVERIFY(none.title.isEmpty());
    }

    void blankSearchKeepsTheHits()
    {
        AlephFixture fx;
        CatalogBrowserForm form(settings(fx));
        form.show();
        form.EditValue->setText(QStringLiteral("7-5037-1744-0"));
        // The form is only shown, not modal, so Return runs the search inline and the rows can be
        // checked right away.
        QTest::keyClick(form.EditValue, Qt::Key_Return);
        QCOMPARE(form.CatalogTable->rowCount(), 2);
        QCOMPARE(form.CatalogTable->item(0, 2)->text(), QStringLiteral("北京 : 中国统计出版社, 1994"));
        // Counts the fixture's requests first: a whitespace-only term must send none and keep the
        // two rows.
        const int sent = fx.server.requests().size();
        form.EditValue->setText(QStringLiteral("   "));
        QTest::keyClick(form.EditValue, Qt::Key_Return);
        QCOMPARE(form.CatalogTable->rowCount(), 2);
        QCOMPARE(fx.server.requests().size(), sent);
    }

    void failingServerIsNamedAndTheWindowStays()
    {
        AlephFixture fx;
        // The session page has no usable content, so the search fails at its first step.
        fx.sessionPage = "<html><body>维护中</body></html>";
        ScriptedPrompts prompts;
        CatalogBrowserForm form(settings(fx));
        form.show();
        form.EditValue->setText(QStringLiteral("红楼梦"));
        QTest::keyClick(form.EditValue, Qt::Key_Return);
        // Exactly one prompt, naming server A. The busy cursor is restored and the list stays
        // empty.
        QCOMPARE(prompts.shown.size(), 1);
        QVERIFY2(prompts.lastText().startsWith(QStringLiteral("连接服务器失败。服务器 A")),
                 qPrintable(prompts.lastText()));
        QVERIFY(form.isVisible());
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(form.CatalogTable->rowCount(), 0);
    }

    // Server D: the downloaded hit is the search's record with every member.
    void databaseHitIsTakenFromTheSearch()
    {
        auto catalogue =
            CatalogueDatabase::openOrCreate(catalogueDatabaseParams(m_db->params()), &m_db->connection());
        CatalogueDatabase::createBookInfo(*catalogue);
        // The first row fills every column the test checks; the second has only an ISBN and a
        // title.
        catalogue->execute(
            QStringLiteral("INSERT INTO BookInfo (IsbnNo, Title, Author, Publisher, PubPlace, Pubdate, "
                           "ClassCode, Price, Abstract) VALUES ('9787111407010', '算法导论', '殷建平等译', "
                           "'机械工业出版社', '北京', '2013', 'TP301.6', '￥128', '经典教材。')"));
        catalogue->execute(
            QStringLiteral("INSERT INTO BookInfo (IsbnNo, Title) VALUES ('9787111407027', '算法导论习题')"));
        AlephFixture fx;
        CatalogSettings s = settings(fx);
        s.catalogServer = CatalogDownloader::kServerD;
        CatalogBrowserForm form(s);
        whenRows(&form, 2, [&] { QTest::keyClick(form.Grid, Qt::Key_Return); });
        Resource item;
        QVERIFY(form.Search(sfTitle, QStringLiteral("算法导论"), item));
        QCOMPARE(item.title, QStringLiteral("算法导论"));
        QCOMPARE(item.summary, QStringLiteral("经典教材。"));
        // The stored price text with its currency sign must equal plain 128.
        QCOMPARE(item.price, Currency::fromText(u"128").value());
        // The hit's url is 0 for the first row of the result.
        QCOMPARE(item.url, QStringLiteral("0"));
        // No request reaches the web fixture when server D is chosen.
        QVERIFY(fx.server.requests().isEmpty());

        // Nothing found: the status says so.
        form.EditValue->setText(QStringLiteral("没有这本书"));
        // Showing the form without Search makes the next Return run inline.
        form.show();
        QTest::keyClick(form.EditValue, Qt::Key_Return);
        QCOMPARE(form.CatalogTable->rowCount(), 0);
        // An empty result shows the status panel with the not-found message.
        QVERIFY(form.statusVisible());
        QCOMPARE(form.statusText(), QStringLiteral("没有搜索到书刊信息！"));
    }
};

QTEST_MAIN(TestCatalogBrowser)
#include "tst_catalogbrowser.moc"
