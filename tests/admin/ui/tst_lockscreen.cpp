#include "admin/ui/PasswordForms.h"

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>

using namespace dedizo;

// The lock screen on a real X display, run once without and once with a
// window manager (DEDIZO_TEST_WM names it): it covers the screen, keyboard
// input reaches it and not the windows under it, and a quit ends the
// program while it is locked.
class TestLockScreen : public QObject
{
    Q_OBJECT

    // Real key presses through the X server, as a keyboard makes them.
    static void pressKeys(const QStringList& keys)
    {
        const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        QVERIFY2(!xdotool.isEmpty(), "xdotool is not installed (scripts/install-deps.sh installs it)");
        QProcess p;
        p.start(xdotool,
                QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("30")} + keys);
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 0);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    }

    void coversTheScreenAndTakesTheKeyboard()
    {
        QLineEdit underneath;
        underneath.setWindowTitle(QStringLiteral("主窗口"));
        underneath.resize(400, 60);
        underneath.show();
        underneath.activateWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&underneath));

        LockScreenForm lock(QPixmap(), QPixmap(), &underneath);
        int asked = 0;
        bool answer = false;
        lock.setPasswordPrompt([&](QWidget*) {
            ++asked;
            return answer;
        });
        lock.showLocked();
        QVERIFY(QTest::qWaitForWindowExposed(&lock));
        // A loaded machine's window manager may take its time.
        QTRY_VERIFY_WITH_TIMEOUT(lock.holdsKeyboard(), 15000);
        const QRect screen = underneath.screen()->geometry();
        QTRY_COMPARE_WITH_TIMEOUT(lock.frameGeometry(), screen, 15000);

        // Typing reaches the lock screen only: Esc asks the password.
        pressKeys({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("Escape")});
        QTRY_COMPARE(asked, 1);
        QVERIFY(underneath.text().isEmpty());
        // A wrong password: the screen takes the keyboard back.
        QTRY_VERIFY(lock.holdsKeyboard());
        pressKeys({QStringLiteral("Escape")});
        QTRY_COMPARE(asked, 2);
        answer = true;
        pressKeys({QStringLiteral("Escape")});
        QTRY_VERIFY(lock.isUnlocked());
        QVERIFY(!lock.isVisible());
        QVERIFY(!lock.holdsKeyboard());
    }

    // A quit while locked (the desktop session ends) ends the program; it
    // asks no password and leaves nothing behind.
    void aQuitEndsTheLockedProgram()
    {
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--lock-then-quit")});
        QVERIFY(child.waitForStarted());
        const bool ended = child.waitForFinished(15000);
        const QString said = QString::fromUtf8(child.readAll());
        if (!ended)
            child.kill();
        QVERIFY2(ended, qPrintable(said));
        QCOMPARE(child.exitCode(), 0);
        QVERIFY2(said.contains(QLatin1String("ended")), qPrintable(said));
        QVERIFY2(!said.contains(QLatin1String("asked")), qPrintable(said));
    }
};

// The program side of aQuitEndsTheLockedProgram: locks, then is told to quit.
static int lockThenQuit(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTimer::singleShot(0, [] {
        LockScreenForm lock;
        lock.setPasswordPrompt([](QWidget*) {
            fputs("asked\n", stdout);
            fflush(stdout);
            return false;
        });
        QTimer::singleShot(800, [] { QCoreApplication::quit(); });
        lock.showLocked();
        lock.exec();
    });
    const int code = app.exec();
    fputs("ended\n", stdout);
    return code;
}

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--lock-then-quit") == 0)
        return lockThenQuit(argc, argv);
    QApplication app(argc, argv);
    TestLockScreen test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_lockscreen.moc"
