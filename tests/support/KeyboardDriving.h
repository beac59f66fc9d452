#pragma once

#include "core/AppPaths.h"
#include "core/ConfigManager.h"
#include "core/UserInfo.h"
#include "core/ui/WidgetPrompts.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <QtTest>

#include <functional>
#include <memory>

// Driving windows from tests as a librarian and a barcode scanner do.
namespace dedizo::test {

// Key presses carrying any text, Chinese included.
inline void typeText(QWidget* w, const QString& text)
{
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// Shown and active, so shortcuts and focus work as on a desktop.
inline void showActive(QWidget& w)
{
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
}

// A scanner: the text, then Enter.
inline void scan(QWidget* w, const QString& text)
{
    typeText(w, text);
    QTest::keyClick(w, Qt::Key_Return);
}

// Runs `act` on the next modal window of type T once it is shown (waits up to 5 s).
template <class T> void whenModal(std::function<void(T*)> act)
{
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, act] {
        T* w = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!w && ++*tries < 500)
            return;
        timer->stop();
        timer->deleteLater();
        if (!w) {
            if (QWidget* other = QApplication::activeModalWidget())
                other->close();
            QFAIL("the expected window is not shown");
        }
        act(w);
        if (QTest::currentTestFailed() && w->isVisible())
            w->close(); // a failed check must not leave the test waiting on the window
    });
    timer->start(10);
}

// Gives `window` the keyboard as a window manager does when it opens, and
// waits until its widgets know it (a moment after the display does).
inline void giveKeyboard(QWidget* window)
{
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTRY_COMPARE(QApplication::activeWindow(), window);
}

// The widget with the keyboard; after a box closes the display gives it back
// a moment later, so this waits for it (up to 10 s on a busy machine).
inline QWidget* focused()
{
    (void)QTest::qWaitFor([] { return QApplication::focusWidget() != nullptr; }, 10000);
    return QApplication::focusWidget();
}

// The next message box: its text is checked, then `key` is pressed on it.
// `then` runs first (it sets up the answer to the box that follows).
inline void answerBox(const QString& text, Qt::Key key, std::function<void()> then = {})
{
    whenModal<QMessageBox>([text, key, then](QMessageBox* box) {
        if (then)
            then();
        QCOMPARE(box->text(), text);
        QTest::keyClick(box, key);
    });
}

// The next message box, whose text starts with `text`; `seen` counts the boxes answered.
inline void answerBoxStartingWith(const QString& text, Qt::Key key, int* seen = nullptr)
{
    whenModal<QMessageBox>([text, key, seen](QMessageBox* box) {
        QVERIFY2(box->text().startsWith(text), qPrintable(box->text()));
        if (seen)
            ++*seen;
        QTest::keyClick(box, key);
    });
}

// The program's own boxes (real message and input windows), with the file
// choosers answered by the test: `opened` for a file to read, `saved` for one to write.
class BoxesAndChosenFiles final : public Prompts
{
public:
    QString saved;
    QString opened;
    void message(Icon icon, const QString& text) override { m_boxes.message(icon, text); }
    bool confirm(const QString& text) override { return m_boxes.confirm(text); }
    void message(Icon icon, const QString& text, const QString& caption) override
    {
        m_boxes.message(icon, text, caption);
    }
    bool confirm(const QString& text, const QString& caption) override
    {
        return m_boxes.confirm(text, caption);
    }
    bool inputText(const QString& caption, const QString& prompt, QString& value) override
    {
        return m_boxes.inputText(caption, prompt, value);
    }
    bool inputDate(const QString& prompt, QDate& value) override { return m_boxes.inputDate(prompt, value); }
    QString openFileName(const QString&, const QString&) override { return opened; }
    QString saveFileName(const QString&, const QString&, const QString&) override { return saved; }
    QString existingFolder(const QString&) override { return {}; }

private:
    WidgetPrompts m_boxes;
};

// Where a keyboard test on the main window starts: a fresh database whose
// folder is the data folder, its Config.ini as the settings instance, nobody
// logged in, the program's own boxes (files chosen by the test) and a folder
// for the test's output. Made in init(), dropped in cleanup().
class KeyboardSession
{
public:
    KeyboardSession() : config(dataFolderConfig(db))
    {
        currentUser().clear();
        ConfigManager::setInstance(&config);
        m_previousPrompts = setPrompts(&boxes);
    }
    ~KeyboardSession()
    {
        setPrompts(m_previousPrompts);
        ConfigManager::setInstance(nullptr);
        currentUser().clear();
    }
    KeyboardSession(const KeyboardSession&) = delete;
    KeyboardSession& operator=(const KeyboardSession&) = delete;

    Connection& connection() { return db.connection(); }
    // Where a picture to look at goes: DEDIZO_SHOTS, else the test's own
    // folder; NAME_sqlite.png or NAME_postgres.png.
    QString shotPath(const QString& name) const
    {
        const QString dir = qEnvironmentVariable("DEDIZO_SHOTS", out.path());
        QDir().mkpath(dir);
        return QDir(dir).filePath(
            name + QStringLiteral("_%1.png").arg(db.kind() == DbKind::File ? "sqlite" : "postgres"));
    }

    TestDatabase db;
    ConfigManager config;
    BoxesAndChosenFiles boxes;
    QTemporaryDir out;

private:
    static QString dataFolderConfig(const TestDatabase& db)
    {
        AppPaths::setDataDir(db.tempPath());
        return AppPaths::configFile();
    }

    Prompts* m_previousPrompts = nullptr;
};

// Shows a main window whose hooks are set (login, rights), as a librarian
// finds it after logging in: 1280 × 800, its first statistics counted, active.
template <class Main> void showMainWindow(Main& main)
{
    QSignalSpy loggedIn(&main, &Main::loggedIn);
    main.resize(1280, 800);
    main.show();
    QVERIFY(loggedIn.wait(5000));
    QVERIFY(QTest::qWaitFor([&] { return !main.isRefreshingInBackground(); }, 10000));
    main.activateWindow(); // no window manager gives it the keyboard
    QVERIFY(QTest::qWaitForWindowActive(&main));
}

// Shows `main`, presses its ribbon button `button` by keys (focus, Space) and
// runs `work` on the modal window of type T it opens, with the keyboard;
// `work` closes it.
template <class T, class Main>
void openFromRibbon(Main& main, const QString& button, std::function<void(T*)> work)
{
    showMainWindow(main);
    if (QTest::currentTestFailed())
        return;
    bool worked = false;
    whenModal<T>([&](T* w) {
        giveKeyboard(w);
        work(w);
        worked = !QTest::currentTestFailed();
    });
    QToolButton* pressed = main.ribbonButton(button);
    QVERIFY2(pressed, qPrintable(button));
    pressed->setFocus();
    QTest::keyClick(pressed, Qt::Key_Space);
    QVERIFY(worked);
    QVERIFY(!QApplication::activeModalWidget());
    // Closed, the window gives the keyboard back to the main window.
    QTRY_COMPARE(QApplication::activeWindow(), &main);
}

} // namespace dedizo::test
