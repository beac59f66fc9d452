/*
 * Tests the drop-down picker opened by ShowDropDown under an edit: where it appears, how rows are
 * chosen with keys and mouse, closing without a choice, empty lists and one-row shortcuts. Each
 * test puts a line edit in a window near the screen bottom, then queues a whenShown action before
 * calling ShowDropDown. The action runs while ShowDropDown has the picker on screen and drives it.
 * The checks afterwards read ShowDropDown's return value, the query's current row and the picker
 * geometry the action saved.
 */
#include "catalogue/refdata/ui/DropDownForm.h"
#include "core/Dataset.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>
#include <functional>

using namespace dedizo;

class TestDropDownForm : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDatabase> m_db;
    std::unique_ptr<QWidget> m_window;
    QLineEdit* m_edit = nullptr;

    // Returns the first visible top-level DropDownForm, or nullptr when no picker is showing.
    static DropDownForm* visiblePicker()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* picker = qobject_cast<DropDownForm*>(w); picker && picker->isVisible())
                return picker;
        return nullptr;
    }
    // Runs `action` on the picker once it is shown (or with nullptr when none
    // shows). A picker the action leaves open is closed a little later, so a
    // failed check cannot leave the test waiting.
    static void whenShown(std::function<void(DropDownForm*)> action)
    {
        // A zero timeout fires on the next pass of the event loop, which is inside ShowDropDown
        // while the picker is shown.
        QTimer::singleShot(0, [action] {
            action(visiblePicker());
            // The two-second fallback hides any picker the action left open, for example after a
            // failed QVERIFY returned early.
            QTimer::singleShot(2000, [] {
                if (DropDownForm* picker = visiblePicker())
                    picker->hide();
            });
        });
    }
    // A window whose edit sits `fromBottom` pixels above the bottom of the work area.
    void placeEdit(int fromBottom)
    {
        // The window's top is fromBottom + 10 pixels above the bottom of the work area, and the
        // edit sits 10 pixels inside it. With 60 the edit lands near the bottom, and with 400
        // there is room below.
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        m_window = std::make_unique<QWidget>();
        m_edit = new QLineEdit(m_window.get());
        m_edit->setGeometry(10, 10, 160, 24);
        m_window->setGeometry(area.x() + 100, area.bottom() - fromBottom - 10, 300, 60);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

private Q_SLOTS:
    void init() { m_db = std::make_unique<test::TestDatabase>(); }
    void cleanup()
    {
        m_window.reset();
        m_db.reset();
    }

    // Down moves to the next row also when the first column is a hidden key,
    // as most lookups are; Enter takes the row the cursor is on.
    void choosingWithTheKeyboard_data()
    {
        // downs is the number of Down presses before Return. Row 1 in ISBN order is expected to be
        // 人民文学出版社.
        QTest::addColumn<QString>("columns");
        QTest::addColumn<int>("downs");
        QTest::addColumn<int>("expected"); // row chosen
        QTest::newRow("visible first column, Down") << "PublisherName, PublisherISBN" << 1 << 1;
        QTest::newRow("hidden key first, Down") << "PublisherID, PublisherName, PublisherISBN" << 1 << 1;
        QTest::newRow("hidden key first, Down Down") << "PublisherID, PublisherName, PublisherISBN" << 2 << 2;
        QTest::newRow("hidden key first, Enter at once") << "PublisherID, PublisherName" << 0 << 0;
    }
    void choosingWithTheKeyboard()
    {
        QFETCH(QString, columns);
        QFETCH(int, downs);
        QFETCH(int, expected);
        // The query is given only its text, not opened, so the picker works from the SQL alone.
        placeEdit(400);
        Dataset query;
        query.setSql(QStringLiteral("SELECT %1 FROM Publishers_tab ORDER BY PublisherISBN").arg(columns));
        QRect where;
        whenShown([&where, downs](DropDownForm* picker) {
            QVERIFY(picker);
            where = picker->geometry();
            for (int i = 0; i < downs; ++i)
                QTest::keyClick(picker->grid(), Qt::Key_Down);
            QTest::keyClick(picker->grid(), Qt::Key_Return);
        });
        QVERIFY(ShowDropDown(m_edit, query));
        // A leading PublisherID must be marked hidden, which the hidden-key rows rely on to show
        // Down still moving one row.
        QVERIFY(!columns.startsWith(QLatin1String("PublisherID")) || query.field(0).hidden);
        QCOMPARE(query.currentRow(), expected);
        if (expected == 1)
            QCOMPARE(query.text(QStringLiteral("PublisherName")), QStringLiteral("人民文学出版社"));
        const QPoint edit = m_edit->mapToGlobal(QPoint(0, 0));
        // The picker opens 2 pixels left of the edit and 1 pixel below its bottom edge, at its
        // base size. It is closed once a row is chosen.
        QCOMPARE(where.topLeft(), QPoint(edit.x() - 2, edit.y() + m_edit->height() + 1));
        QCOMPARE(where.size(), DropDownForm::baseSize());
        QVERIFY(!visiblePicker());
    }

    // Near the bottom of the screen, with more room above, the picker opens above the edit.
    void shownAboveNearTheBottom()
    {
        // The edit is 60 pixels above the work-area bottom, so the picker goes above it: its
        // bottom edge meets the edit's top.
        placeEdit(60);
        Dataset query;
        query.setSql(QStringLiteral("SELECT PublisherName FROM Publishers_tab"));
        QRect where;
        whenShown([&where](DropDownForm* picker) {
            QVERIFY(picker);
            where = picker->geometry();
            QWidget* viewport = picker->grid()->viewport();
            const QPoint row = picker->grid()->visualRect(picker->grid()->model()->index(2, 0)).center();
            // A click moves to row 2 and a double-click on it takes that row.
            QTest::mouseClick(viewport, Qt::LeftButton, {}, row);
            QTest::mouseDClick(viewport, Qt::LeftButton, {}, row);
        });
        QVERIFY(ShowDropDown(m_edit, query));
        const QPoint edit = m_edit->mapToGlobal(QPoint(0, 0));
        QCOMPARE(where.y() + where.height(), edit.y());
        QCOMPARE(query.currentRow(), 2);
    }

    void closingWithoutAChoice_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Escape") << "escape";
        QTest::newRow("click elsewhere") << "elsewhere";
    }
    // Escape or activating another window closes the picker, and ShowDropDown then reports no
    // choice.
    void closingWithoutAChoice()
    {
        QFETCH(QString, how);
        placeEdit(400);
        Dataset query;
        query.setSql(QStringLiteral("SELECT PublisherName FROM Publishers_tab"));
        QWidget other;
        other.resize(200, 100);
        whenShown([&](DropDownForm* picker) {
            QVERIFY(picker);
            if (how == QLatin1String("escape")) {
                QTest::keyClick(picker->grid(), Qt::Key_Escape);
                return;
            }
            // Waits until the picker is the active window, so activating other really takes
            // activation away from it.
            QVERIFY(QTest::qWaitForWindowActive(picker));
            other.show();
            other.activateWindow();
            QTRY_VERIFY(!picker->isVisible());
        });
        QVERIFY(!ShowDropDown(m_edit, query));
    }

    // Enter on a grid with no rows leaves the picker open. Only Escape closes it, and ShowDropDown
    // returns false.
    void emptyListChoosesNothing()
    {
        placeEdit(400);
        Dataset query;
        query.setSql(QStringLiteral("SELECT PublisherName FROM Publishers_tab WHERE 1=0"));
        whenShown([](DropDownForm* picker) {
            QVERIFY(picker);
            QTest::keyClick(picker->grid(), Qt::Key_Return);
            QVERIFY(picker->isVisible()); // Enter on an empty grid chooses nothing
            QTest::keyClick(picker->grid(), Qt::Key_Escape);
        });
        QVERIFY(!ShowDropDown(m_edit, query));
    }

    void singleRowIsTakenAtOnce_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<bool>("pickSingle");
        QTest::addColumn<bool>("shown");
        QTest::newRow("one row, pick single") << "PublisherISBN = '7-101'" << true << false;
        QTest::newRow("one row, always show") << "PublisherISBN = '7-101'" << false << true;
        QTest::newRow("two rows, pick single")
            << "PublisherPlace = '杭州' OR PublisherISBN = '7-101'" << true << true;
    }
    // With pickSingle and exactly one row, ShowDropDown takes the row without showing the picker.
    // Two rows, or pickSingle off, still show the picker, and Return takes a row.
    void singleRowIsTakenAtOnce()
    {
        QFETCH(QString, condition);
        QFETCH(bool, pickSingle);
        QFETCH(bool, shown);
        placeEdit(400);
        Dataset query;
        // The query is reopened with its own text: rows added since appear.
        query.setSql(QStringLiteral("SELECT PublisherName FROM Publishers_tab WHERE ") + condition);
        query.open();
        bool sawPicker = false;
        whenShown([&sawPicker](DropDownForm* picker) {
            sawPicker = picker != nullptr;
            if (picker)
                QTest::keyClick(picker->grid(), Qt::Key_Return);
        });
        QVERIFY(ShowDropDown(m_edit, query, pickSingle));
        // When no picker was shown, the queued action has not run yet; this lets it run and record
        // nullptr before sawPicker is compared.
        QCoreApplication::processEvents();
        QCOMPARE(sawPicker, shown);
        QVERIFY(query.text(QStringLiteral("PublisherName")).size() > 0);
    }
};

// The full main creates a widget application, which the windows and picker need.
QTEST_MAIN(TestDropDownForm)
#include "tst_dropdownform.moc"
