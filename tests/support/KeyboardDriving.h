#pragma once

#include <QApplication>
#include <QTimer>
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

} // namespace dedizo::test
