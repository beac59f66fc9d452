/*
 * Builds a sample catalogue, a student reader with an identity number and one past loan. It then
 * runs two OpacServer instances on the same connection, one normal and one kiosk, and drives both
 * from a Python selenium script started as a child process. The script receives its settings as
 * one compact JSON argument and talks back on standard output, one line at a time. The test
 * answers a LEND line by lending a copy at the desk and writing the result to the script's input.
 * The test passes only if the script exits normally with code 0 and the loan was made.
 */
#include "circulation/loans/LoanService.h"
#include "opac/OpacServer.h"
#include "tests/opac/OpacFixture.h"
#include "tests/support/RequiredTools.h"
#include "tests/support/TestDatabase.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

using namespace dedizo;

// The web catalogue in a real browser (chromium through chromium-driver and python3-selenium,
// opac_browser.py): searches, a title's copies after a loan at the desk, a reader's login and
// renewals, a title of markup, and the kiosk's return to the start page. With
// DEDIZO_OPAC_SHOTS=DIR the pages are also photographed there at 1280 and 390 pixels wide.
class TestOpacBrowser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readerWalksThroughTheCatalogue()
    {
        // Both tool checks come before any database is built.
        DEDIZO_REQUIRE_TOOL(test::haveTools({QStringLiteral("chromium"), QStringLiteral("chromedriver")}),
                            QStringLiteral("chromium and chromium-driver"));
        DEDIZO_REQUIRE_TOOL(test::pythonHasModule(QStringLiteral("selenium")),
                            QStringLiteral("python3-selenium"));

        test::TestDatabase db;
        Connection& c = db.connection();
        test::OpacFixture f(c);
        // A fixed time shared by the servers, the desk and the fixture's dates, so the due dates
        // in cfg are known: 2024-03-15 plus 30 days is 2024-04-14, and plus 45 is 2024-04-29.
        const QDateTime now(QDate(2024, 3, 15), QTime(10, 0));
        const test::OpacFixture::Sample sample = f.addSample(now.date());
        c.execute(QStringLiteral("UPDATE Par_tab SET CorpName = '澄岭第一中学图书馆'"));
        const int cate = f.addCategory(QStringLiteral("学生"), 5, 30, 1, 15);
        const int reader = f.addReader(QStringLiteral("李四"), cate, QStringLiteral("R001"));
        c.execute(QStringLiteral("UPDATE Readers_tab SET IDCard = '110101200805061234' WHERE ReaderID = ?"),
                  {reader});
        // Some history for the reader's page.
        f.addLoanRow(sample.kingdomsCopy, reader, now.date().addDays(-40), now.date().addDays(-10),
                     now.date().addDays(-12));

        OpacOptions options;
        options.passwordRule = DefaultPasswordRule::IdentityNumber;
        options.clock = [now] { return now; };
        options.startListsSeconds = 0;
        OpacServer server(c, options);
        server.readSearchIndex();
        // Port 0 lets the system choose a free port; listen returns the port it got, and 0 fails
        // the QVERIFY.
        const quint16 port = server.listen(QHostAddress::LocalHost, 0);
        QVERIFY(port);
        OpacOptions kioskOptions = options;
        kioskOptions.kiosk = true;
        // A short idle time, so the script can see the kiosk go back to its start page within
        // seconds.
        kioskOptions.kioskIdleSeconds = 2;
        OpacServer kiosk(c, kioskOptions);
        kiosk.readSearchIndex();
        const quint16 kioskPort = kiosk.listen(QHostAddress::LocalHost, 0);
        QVERIFY(kioskPort);

        QJsonObject cfg;
        cfg[QStringLiteral("base")] = QStringLiteral("http://127.0.0.1:%1").arg(port);
        cfg[QStringLiteral("kiosk")] = QStringLiteral("http://127.0.0.1:%1").arg(kioskPort);
        cfg[QStringLiteral("library")] = QStringLiteral("澄岭第一中学图书馆");
        cfg[QStringLiteral("dream")] = sample.dream;
        // The exact stored title of the markup sample, so the script can check that the page shows
        // it as text.
        cfg[QStringLiteral("markupName")] =
            QStringLiteral("<script>alert(\"x\")</script> & 'Tom' <b>粗体</b>");
        cfg[QStringLiteral("due")] = now.date().addDays(30).toString(Qt::ISODate);
        cfg[QStringLiteral("renewedDue")] = now.date().addDays(45).toString(Qt::ISODate);
        cfg[QStringLiteral("limitText")] = LoanService::renewLimitText();
        cfg[QStringLiteral("chromium")] = test::findTool({QStringLiteral("chromium")});
        cfg[QStringLiteral("chromedriver")] = test::findTool({QStringLiteral("chromedriver")});
        cfg[QStringLiteral("shots")] = qEnvironmentVariable("DEDIZO_OPAC_SHOTS");

        QProcess browser;
        QByteArray said;
        bool lent = false;
        // Output may arrive in pieces. said keeps an incomplete tail until its newline arrives,
        // and each complete line is handled in turn.
        QObject::connect(&browser, &QProcess::readyReadStandardOutput, [&] {
            said += browser.readAllStandardOutput();
            while (said.contains('\n')) {
                const QByteArray line = said.left(said.indexOf('\n')).trimmed();
                said.remove(0, said.indexOf('\n') + 1);
                // The script asks for a loan in the middle of its run. The desk lends copy 1 of
                // 红楼梦 to the reader at the fixed time, and the answer goes back on the script's
                // standard input.
                if (line == "LEND") {
                    LoanService desk(c, [now] { return now; });
                    desk.setOperatorCode(QStringLiteral("lib1"));
                    lent = desk.lend(sample.dreamCopy1, reader).ok();
                    browser.write(lent ? "OK\n" : "REFUSED\n");
                } else if (!line.isEmpty() && line != "DONE") {
                    qWarning("browser: %s", line.constData());
                }
            }
        });
        const QString script = QStringLiteral(DEDIZO_OPAC_BROWSER_SCRIPT);
        browser.start(test::systemPython(),
                      {script, QString::fromUtf8(QJsonDocument(cfg).toJson(QJsonDocument::Compact))});
        QVERIFY2(browser.waitForStarted(10000), qPrintable(browser.errorString()));
        // The servers answer in this thread's event loop while the browser works.
        QTRY_VERIFY_WITH_TIMEOUT(browser.state() == QProcess::NotRunning, 240000);
        // Read before the checks so the script's error output can be shown if it failed.
        const QByteArray errors = browser.readAllStandardError();
        QVERIFY2(browser.exitStatus() == QProcess::NormalExit && browser.exitCode() == 0, errors.constData());
        // Fails if the script never sent LEND or the desk refused the loan.
        QVERIFY(lent);
    }
};

QTEST_GUILESS_MAIN(TestOpacBrowser)
#include "tst_opac_browser.moc"
