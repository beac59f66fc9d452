/*
 * Tests WidgetPrompts, which supplies the message boxes and input windows behind global calls such
 * as ShowInfo, Confirm, InputText and InputDate. init installs the member through setPrompts, and
 * cleanup puts back the previous one. Each test first queues an action with whenShown and then
 * makes the blocking call. The zero timer fires inside the prompt's own modal event loop, finds
 * the window as the active modal widget, records what it shows and clicks a button to end it. The
 * test then compares the recorded values and the call's result. fileFilters only checks the static
 * conversion of filter strings and opens no window.
 */
#include "core/AppInfo.h"
#include "core/ui/WidgetPrompts.h"

#include <QApplication>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>

using namespace dedizo;

// The message boxes and input windows of the running program, driven from
// inside their own event loops.
class TestWidgetPrompts : public QObject
{
    Q_OBJECT

    WidgetPrompts m_prompts;
    // The prompts that were installed before init, put back by cleanup.
    Prompts* m_previous = nullptr;

    // Must be called before the blocking prompt call. The zero-delay timer can only fire once that
    // prompt's modal loop is running, so act sees the window the prompt shows.
    template <typename T> static void whenShown(std::function<void(T*)> act)
    {
        QTimer::singleShot(0, [act] {
            T* w = qobject_cast<T*>(QApplication::activeModalWidget());
            // If the modal window is of another type, closing it lets the blocking call return, so
            // the test records the failure instead of waiting forever.
            if (!w) {
                QApplication::activeModalWidget()->close();
                QFAIL("another window is shown");
            }
            act(w);
        });
    }

private Q_SLOTS:
    void init() { m_previous = setPrompts(&m_prompts); }
    void cleanup() { setPrompts(m_previous); }

    void messageBoxes_data()
    {
        QTest::addColumn<int>("kind"); // 0 info, 1 warning, 2 error
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("caption"); // empty: the program title
        QTest::newRow("info") << 0 << int(QMessageBox::Information) << QString();
        QTest::newRow("warning") << 1 << int(QMessageBox::Warning) << QString();
        QTest::newRow("error") << 2 << int(QMessageBox::Critical) << QString();
        QTest::newRow("info captioned") << 0 << int(QMessageBox::Information) << QStringLiteral("信息");
        QTest::newRow("warning captioned") << 1 << int(QMessageBox::Warning) << QStringLiteral("提示");
        QTest::newRow("error captioned") << 2 << int(QMessageBox::Critical) << QStringLiteral("错误");
    }
    void messageBoxes()
    {
        QFETCH(int, kind);
        QFETCH(int, icon);
        QFETCH(QString, caption);
        QString title;
        QString text;
        // Starts at -1, so if no box appears the icon comparison fails.
        int shownIcon = -1;
        whenShown<QMessageBox>([&](QMessageBox* box) {
            title = box->windowTitle();
            text = box->text();
            shownIcon = box->icon();
            box->button(QMessageBox::Ok)->click();
        });
        const QString message = QStringLiteral("读者编码不能为空。");
        if (caption.isEmpty()) {
            if (kind == 0)
                ShowInfo(message);
            else if (kind == 1)
                ShowWarning(message);
            else
                QVERIFY_THROWS_EXCEPTION(AbortSilently, ShowError(message, true));
        } else {
            if (kind == 0)
                ShowInfo(Caption(caption), message);
            else if (kind == 1)
                ShowWarning(Caption(caption), message);
            else
                QVERIFY_THROWS_EXCEPTION(AbortSilently, ShowError(Caption(caption), message, true));
        }
        // An empty caption must fall back to AppInfo::title() for the window title.
        QCOMPARE(title, caption.isEmpty() ? AppInfo::title() : caption);
        QCOMPARE(text, message);
        QCOMPARE(shownIcon, icon);
    }

    void confirm_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("caption");
        QTest::newRow("ok") << true << QString();
        QTest::newRow("cancel") << false << QString();
        QTest::newRow("ok, captioned") << true << QStringLiteral("询问");
        QTest::newRow("cancel, captioned") << false << QStringLiteral("询问");
    }
    void confirm()
    {
        QFETCH(bool, ok);
        QFETCH(QString, caption);
        whenShown<QMessageBox>([ok, caption](QMessageBox* box) {
            QCOMPARE(box->windowTitle(), caption.isEmpty() ? AppInfo::title() : caption);
            // Ok must be the default button.
            QCOMPARE(box->defaultButton(), box->button(QMessageBox::Ok));
            box->button(ok ? QMessageBox::Ok : QMessageBox::Cancel)->click();
        });
        const QString question = QStringLiteral("确定要删除吗？");
        // Confirm must return true only when Ok was clicked, with or without a caption.
        QCOMPARE(caption.isEmpty() ? Confirm(question) : Confirm(Caption(caption), question), ok);
    }

    void inputText_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("expectedCaption");
        QTest::addColumn<QString>("expectedPrompt");
        QTest::addColumn<QString>("result");

        // An empty caption and prompt must give the window the default texts "输入" and "请输入内容：".
        QTest::newRow("defaults, OK") << QString() << QString() << true << QStringLiteral("输入")
                                      << QStringLiteral("请输入内容：") << QStringLiteral("新值");
        QTest::newRow("own texts, OK")
            << QStringLiteral("条码") << QStringLiteral("请扫描条码：") << true << QStringLiteral("条码")
            << QStringLiteral("请扫描条码：") << QStringLiteral("新值");
        // Cancel must leave the caller's value at 旧值 even though the field was edited to 新值.
        QTest::newRow("cancel keeps value") << QString() << QString() << false << QStringLiteral("输入")
                                            << QStringLiteral("请输入内容：") << QStringLiteral("旧值");
    }
    void inputText()
    {
        QFETCH(QString, caption);
        QFETCH(QString, prompt);
        QFETCH(bool, ok);
        QFETCH(QString, expectedCaption);
        QFETCH(QString, expectedPrompt);
        QFETCH(QString, result);
        QString seenCaption, seenPrompt, seenValue;
        whenShown<InputDialogForm>([&](InputDialogForm* f) {
            QCOMPARE(f->objectName(), QStringLiteral("TInputDialogForm"));
            seenCaption = f->windowTitle();
            seenPrompt = f->LblPrompt->text();
            seenValue = f->EditValue->text();
            f->EditValue->setText(QStringLiteral("新值"));
            (ok ? f->BtnOK : f->BtnCancel)->click();
        });
        QString value = QStringLiteral("旧值");
        QCOMPARE(InputText(caption, prompt, value), ok);
        QCOMPARE(seenCaption, expectedCaption);
        QCOMPARE(seenPrompt, expectedPrompt);
        // The edit field must open showing the value passed in by reference.
        QCOMPARE(seenValue, QStringLiteral("旧值"));
        QCOMPARE(value, result);
    }

    void inputDate()
    {
        whenShown<InputDateForm>([](InputDateForm* f) {
            QCOMPARE(f->windowTitle(), QStringLiteral("选择日期"));
            QCOMPARE(f->LblPrompt->text(), QStringLiteral("请选择日期："));
            // The date editor must start at the date passed in, 13 May 2021.
            QCOMPARE(f->EditDate->date(), QDate(2021, 5, 13));
            f->EditDate->setDate(QDate(2021, 6, 1));
            f->BtnOK->click();
        });
        QDate d(2021, 5, 13);
        QVERIFY(InputDate(QStringLiteral("请选择日期："), d));
        QCOMPARE(d, QDate(2021, 6, 1));

        // After a cancel, InputDate must return false and leave d at the date set by the first
        // call.
        whenShown<InputDateForm>([](InputDateForm* f) { f->BtnCancel->click(); });
        QVERIFY(!InputDate(QStringLiteral("请选择日期："), d));
        QCOMPARE(d, QDate(2021, 6, 1));
    }

    void fileFilters_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("qt");
        QTest::newRow("qt form unchanged") << "Excel 文件 (*.xls *.xlsx)"
                                           << "Excel 文件 (*.xls *.xlsx)";
        // Text pairs of description and pattern become "description (patterns)". Semicolons
        // between patterns become spaces, and the pairs are joined with ";;".
        QTest::newRow("pairs") << "Excel 文件|*.xls;*.xlsx|所有文件|*.*"
                               << "Excel 文件 (*.xls *.xlsx);;所有文件 (*.*)";
        // A description that already names its patterns in parentheses must not get a second set.
        QTest::newRow("description naming its patterns") << "文本文件 (*.txt)|*.txt"
                                                         << "文本文件 (*.txt)";
        // A trailing description with no pattern after it must be dropped.
        QTest::newRow("odd trailing part ignored") << "图片|*.bmp|孤立"
                                                   << "图片 (*.bmp)";
    }
    void fileFilters()
    {
        QFETCH(QString, filter);
        QFETCH(QString, qt);
        QCOMPARE(WidgetPrompts::qtFilter(filter), qt);
    }
};

QTEST_MAIN(TestWidgetPrompts)
#include "tst_widgetprompts.moc"
