/*
 * Checks the address built for a manual topic, and that ShowHelp, openSupplierSite and RunProgram
 * pass what they open to the opener installed with setUrlOpener. When that opener returns false,
 * the user must get an error message. init points the data directory at a fresh temporary
 * directory and installs a lambda that records each URL and returns m_desktopOpens; cleanup puts
 * the previous opener back.
 */
#include "core/AppPaths.h"
#include "core/ui/DesktopTools.h"
#include "tests/support/ScriptedPrompts.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace dedizo;

// Help and web addresses handed to the desktop, with a stand-in for the desktop.
class TestDesktopTools : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Every URL handed to the opener during one test, in call order.
    QList<QUrl> m_opened;
    bool m_desktopOpens = true;
    // Returned by setUrlOpener in init and reinstalled in cleanup, so the recording lambda, which
    // captures this, does not outlive the test object.
    UrlOpener m_previous;

private Q_SLOTS:
    void init()
    {
        AppPaths::setDataDir(m_dir.path()); // no Config.ini: not OEM
        m_opened.clear();
        m_desktopOpens = true;
        m_previous = setUrlOpener([this](const QUrl& url) {
            m_opened << url;
            return m_desktopOpens;
        });
    }
    void cleanup() { setUrlOpener(m_previous); }

    void manualAddress_data()
    {
        QTest::addColumn<QString>("topic");
        QTest::addColumn<QString>("url");
        QTest::newRow("whole manual") << QString() << "https://www.dedizo.com/vqlt-docs/?topic=";
        QTest::newRow("import") << "import"
                                << "https://www.dedizo.com/vqlt-docs/?topic=import";
        // The topic is percent-encoded in the query: a space becomes %20 and & becomes %26, so it
        // cannot start a new query parameter.
        QTest::newRow("spaces and ampersand") << "a b&c"
                                              << "https://www.dedizo.com/vqlt-docs/?topic=a%20b%26c";
    }
    void manualAddress()
    {
        QFETCH(QString, topic);
        QFETCH(QString, url);
        // FullyEncoded makes the comparison see the escapes rather than the decoded text.
        QCOMPARE(helpUrl(topic).toString(QUrl::FullyEncoded), url);
        test::ScriptedPrompts prompts;
        ShowHelp(topic);
        QCOMPARE(m_opened.size(), 1);
        QCOMPARE(m_opened[0].toString(QUrl::FullyEncoded), url);
        // A successful open shows no message.
        QVERIFY(prompts.shown.isEmpty());
    }

    // Without a browser or a program for the document the user is told, not left waiting.
    void nothingToOpenWith_data()
    {
        QTest::addColumn<int>("what"); // 0 manual, 1 supplier site, 2 a document
        QTest::addColumn<QString>("named");
        QTest::newRow("manual") << 0 << "https://www.dedizo.com/vqlt-docs/?topic=";
        QTest::newRow("supplier site") << 1 << "https://www.dedizo.com/";
        QTest::newRow("document") << 2 << "LibHelp.doc";
    }
    void nothingToOpenWith()
    {
        QFETCH(int, what);
        QFETCH(QString, named);
        // The opener now reports failure for each of the three kinds of target.
        m_desktopOpens = false;
        test::ScriptedPrompts prompts;
        if (what == 0)
            ShowHelp();
        else if (what == 1)
            openSupplierSite();
        else
            QVERIFY(!RunProgram(AppPaths::appPath() + QStringLiteral("LibHelp.doc")));
        // The opener is tried exactly once, and exactly one error message follows, naming the
        // address or the document's file name.
        QCOMPARE(m_opened.size(), 1);
        QCOMPARE(prompts.shown.size(), 1);
        QCOMPARE(prompts.shown[0].icon, Prompts::Icon::Error);
        QVERIFY2(prompts.lastText().contains(named), qPrintable(prompts.lastText()));
    }
};

QTEST_MAIN(TestDesktopTools)
#include "tst_desktoptools.moc"
