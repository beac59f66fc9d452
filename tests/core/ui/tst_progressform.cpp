/*
 * Tests the progress window behind the global progress service, driving it the way a long
 * operation's loop does. Each test installs a fresh ProgressWindowService in init and puts the
 * previous service back in cleanup, so every progressService() call in a test reaches that test's
 * window. runLoop sets the title and maximum, calls Start, then checks IsStoped before each record
 * and calls StepIt after it. Stop requests are queued on a zero timer from inside the loop. The
 * loop itself never runs the event loop, so the expected counts rely on the service handling
 * pending events during its own calls.
 */
#include "core/ui/ProgressForm.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace dedizo;

class TestProgressForm : public QObject
{
    Q_OBJECT

    std::unique_ptr<ProgressWindowService> m_service;
    // The service installed before init, kept so cleanup can reinstall it for code that runs after
    // this test.
    ProgressService* m_previous = nullptr;

    // A caller's loop as the long operations run it; returns the records done.
    static int runLoop(int records, const std::function<void(int)>& afterRecord = {})
    {
        ProgressService& p = progressService();
        p.setTitle(QStringLiteral("正在删除记录..."));
        p.setMax(records);
        p.Start();
        int done = 0;
        for (int i = 0; i < records; ++i) {
            // A stop requested after record n must be seen here, before record n+1's work, for the
            // tests to get done equal to n.
            if (p.IsStoped())
                break;
            ++done; // the record's work
            p.StepIt();
            if (afterRecord)
                afterRecord(done);
        }
        return done;
    }

private Q_SLOTS:
    void init()
    {
        // Built anew for each test, so the form, counts and stop flag never carry over from an
        // earlier test.
        m_service = std::make_unique<ProgressWindowService>();
        m_previous = setProgressService(m_service.get());
    }
    void cleanup()
    {
        // The previous service goes back first, so the global never points at the service being
        // destroyed on the next line.
        setProgressService(m_previous);
        m_service.reset();
    }

    void windowTexts()
    {
        ProgressService& p = progressService();
        p.setTitle(QStringLiteral("正在导入读者..."));
        p.setMax(8);
        p.Start();
        ProgressForm* f = m_service->form();
        QVERIFY(f);
        QVERIFY(f->isVisible());
        QVERIFY(!f->isModal());
        QCOMPARE(f->windowTitle(), QStringLiteral("进度"));
        // The window must show neither a close button nor a system menu.
        QVERIFY(!(f->windowFlags() & Qt::WindowCloseButtonHint));
        QVERIFY(!(f->windowFlags() & Qt::WindowSystemMenuHint));
        QCOMPARE(f->findChild<QLabel*>(QStringLiteral("LblWait"))->text(), QStringLiteral("请稍等..."));
        QCOMPARE(f->LblTitle->text(), QStringLiteral("正在导入读者..."));
        QCOMPARE(f->BtnStop->text(), QStringLiteral("停止(&S)"));
        QCOMPARE(f->LblPercent->text(), QStringLiteral("0%"));
        QCOMPARE(f->LblCount->text(), QStringLiteral("0/8"));
        p.StepIt();
        // One step of eight is 12.5 percent, and the label must show 12%, so the fraction is
        // truncated here rather than rounded.
        QCOMPARE(f->LblPercent->text(), QStringLiteral("12%"));
        QCOMPARE(f->LblCount->text(), QStringLiteral("1/8"));
        QCOMPARE(f->PrgBar->value(), 1);
        QCOMPARE(f->PrgBar->maximum(), 8);
    }

    void stopAfterTwoOfFive()
    {
        const int done = runLoop(5, [this](int n) {
            if (n == 2) // the user presses the button while the third record waits
                QTimer::singleShot(0, m_service->form()->BtnStop,
                                   [this] { QTest::mouseClick(m_service->form()->BtnStop, Qt::LeftButton); });
        });
        QCOMPARE(done, 2);
        QVERIFY(progressService().IsStoped());
        ProgressForm* f = m_service->form();
        // A stop must hide the window while leaving its labels at the stop point, 2 of 5 records,
        // which is 40 percent.
        QVERIFY(!f->isVisible());
        QCOMPARE(f->LblCount->text(), QStringLiteral("2/5"));
        QCOMPARE(f->LblPercent->text(), QStringLiteral("40%"));
    }

    void finishingClosesTheWindow()
    {
        QCOMPARE(runLoop(3), 3);
        QVERIFY(!m_service->form()->isVisible());
        // Running to the end must hide the window without setting the stopped flag.
        QVERIFY(!progressService().IsStoped());
        QCOMPARE(m_service->form()->LblPercent->text(), QStringLiteral("100%"));
        // The next run shows the same window again.
        ProgressForm* first = m_service->form();
        QCOMPARE(runLoop(2), 2);
        // The form pointer must be the same across runs, so the service reuses one window instead
        // of building a new one.
        QCOMPARE(m_service->form(), first);
    }

    void escapeStopsLikeTheButton()
    {
        const int done = runLoop(5, [this](int n) {
            // The Escape key is queued after the third record, so the loop must end with 3 records
            // done.
            if (n == 3)
                QTimer::singleShot(0, m_service->form(),
                                   [this] { QTest::keyClick(m_service->form(), Qt::Key_Escape); });
        });
        QCOMPARE(done, 3);
        QVERIFY(progressService().IsStoped());
    }

    void maxZeroShowsZero()
    {
        ProgressService& p = progressService();
        p.setMax(0);
        p.Start();
        QVERIFY(m_service->form()->isVisible());
        // With a maximum of zero, the labels must read 0% and 0/0.
        QCOMPARE(m_service->form()->LblPercent->text(), QStringLiteral("0%"));
        QCOMPARE(m_service->form()->LblCount->text(), QStringLiteral("0/0"));
    }

    // Long loops run from modal function windows, which block every window but their own:
    // the progress window joins the modal one so its stop button still takes input, also
    // when the loop disables its calling window against other input (the generators,
    // imports and batch returns do).
    void stopWorksOverAModalWindow_data()
    {
        QTest::addColumn<int>("disableCaller"); // 0 no, 1 before the loop starts, 2 after the first record
        QTest::newRow("caller enabled") << 0;
        QTest::newRow("caller disabled before") << 1;
        QTest::newRow("caller disabled during") << 2;
    }
    void stopWorksOverAModalWindow()
    {
        QFETCH(int, disableCaller);
        QDialog modal;
        modal.setWindowModality(Qt::ApplicationModal);
        modal.show();
        QVERIFY(QTest::qWaitForWindowExposed(&modal));
        // The dialog must be the active modal widget before the loop starts, so the progress
        // window has to take input over it.
        QCOMPARE(QApplication::activeModalWidget(), &modal);
        if (disableCaller == 1)
            modal.setEnabled(false);
        const int done = runLoop(5, [&](int n) {
            if (n == 1) {
                if (disableCaller == 2)
                    modal.setEnabled(false);
                QTimer::singleShot(0, m_service->form()->BtnStop,
                                   [this] { QTest::mouseClick(m_service->form()->BtnStop, Qt::LeftButton); });
            }
        });
        QCOMPARE(done, 1);
        QVERIFY(progressService().IsStoped());
        // The form must end up as a child of the modal dialog, which is how it joins that dialog's
        // modality.
        QCOMPARE(m_service->form()->parentWidget(), &modal);
        modal.setEnabled(true);
        modal.close();
    }
};

QTEST_MAIN(TestProgressForm)
#include "tst_progressform.moc"
