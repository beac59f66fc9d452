/*
 * Takes a PNG of each window of the program for the screenshot run. The constructor creates the
 * output folder. save shows a window, lets pending events run, grabs it, and records the path as
 * written or failed. run works through a fixed list of built-in windows filled with sample values,
 * then the registered function windows, then the extra screenshot windows. All windows except the
 * splash are parented to the main window. The exit code from run is 0 only when no creation or
 * save failed.
 */
#include "app/ScreenshotMode.h"

#include "app/AboutForm.h"
#include "app/ExitForm.h"
#include "app/GuideForm.h"
#include "app/MainForm.h"
#include "app/SplashForm.h"
#include "app/screenshots/ScreenshotSamples.h"
#include "core/ConfigManager.h"
#include "core/ui/DatabaseSettingsForm.h"
#include "core/ui/FunctionWindows.h"
#include "core/ui/GridOutputForm.h"
#include "core/ui/ProgressForm.h"
#include "core/ui/QLDBFilterForm.h"
#include "core/ui/WidgetPrompts.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QThread>
#include <cstdio>
#include <memory>

namespace dedizo {

namespace {

void settle()
{
    // Five rounds of event processing, each followed by a 10 ms pause (about 50 ms in all), give
    // pending layout and paint work time to run before the grab.
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
}

} // namespace

ScreenshotMode::ScreenshotMode(const QString& outDir) : m_dir(outDir)
{
    QDir().mkpath(m_dir);
}

bool ScreenshotMode::save(QWidget* window, const QString& name)
{
    window->show();
    settle();
    const QString path = QDir(m_dir).filePath(name + QStringLiteral(".png"));
    // The widget is rendered into a pixmap, and the ".png" suffix selects the file format. Output
    // is flushed, so each line appears at once even when stdout is piped.
    const bool ok = window->grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    std::fflush(stdout);
    (ok ? m_written : m_failures) << path;
    return ok;
}

int ScreenshotMode::run(MainForm& main)
{
    main.activateWindow();
    // The main window is taken first, before any dialog opens on top of it.
    save(&main, QStringLiteral("TMainForm"));

    {
        // Each brace block scopes one window, so it is destroyed before the next one is shown.
        AboutForm about(AboutInfo::current(), &main);
        save(&about, QStringLiteral("TAboutForm"));
    }
    main.showGuide();
    // The guide form is reached through the main window right after showGuide, which must leave it
    // non-null. It is closed afterwards, not deleted.
    save(main.guideForm(), QStringLiteral("TGuideForm"));
    main.guideForm()->close();
    {
        SplashForm splash;
        splash.showProgress(QStringLiteral("正在连接数据库"));
        save(&splash, QStringLiteral("TSplashForm"));
    }
    {
        ExitForm exitForm(&main);
        save(&exitForm, QStringLiteral("TExitForm"));
    }
    {
        InputDialogForm input(&main);
        input.EditValue->setText(QStringLiteral("红楼梦"));
        save(&input, QStringLiteral("TInputDialogForm"));
        InputDateForm date(&main);
        date.LblPrompt->setText(QStringLiteral("请选择还书日期："));
        date.EditDate->setDate(QDate::currentDate());
        save(&date, QStringLiteral("TInputDateForm"));
    }
    {
        ProgressForm progress(&main);
        NullProgressService state;
        state.setTitle(QStringLiteral("正在导入读者..."));
        // A maximum of 8 with three steps, so the window shows a progress state of 3 of 8.
        state.setMax(8);
        state.Start();
        state.StepIt();
        state.StepIt();
        state.StepIt();
        progress.showState(state);
        save(&progress, QStringLiteral("ProgressForm"));
    }
    {
        // A 3×3 model with column headers and empty cells.
        QStandardItemModel model(3, 3);
        model.setHorizontalHeaderLabels(
            {QStringLiteral("书刊名称"), QStringLiteral("著者"), QStringLiteral("出版单位")});
        GridOutputForm output(&model, {}, &main);
        save(&output, QStringLiteral("GridOutputForm"));
    }
    {
        const QList<FilterField> fields{
            {QStringLiteral("BookName"), QStringLiteral("书刊名称"), FilterFieldType::Text},
            {QStringLiteral("Author"), QStringLiteral("著者"), FilterFieldType::Text},
            {QStringLiteral("BookPrice"), QStringLiteral("书刊定价"), FilterFieldType::Number},
            {QStringLiteral("RegDate"), QStringLiteral("登记日期"), FilterFieldType::Date},
        };
        QLDBFilterForm filter(fields, {}, QStringLiteral("查询"), &main);
        filter.EditValue->setText(QStringLiteral("红楼梦"));
        // Two conditions are added. The first is on the first field. Then the second field is
        // selected with "or" and another value is entered, so the shot shows two criteria joined
        // by or.
        filter.BtnAdd->click();
        filter.CboField->setCurrentIndex(1);
        filter.RbOr->setChecked(true);
        filter.EditValue->setText(QStringLiteral("曹雪芹"));
        filter.BtnAdd->click();
        save(&filter, QStringLiteral("QLDBFilterForm"));
    }
    {
        // The connection settings of the screenshot's own throw-away configuration, shown
        // for PostgreSQL with the password from ~/.pgpass.
        DatabaseSettingsForm settings(ConfigManager::instance(), &main);
        settings.CboKind->setCurrentIndex(1);
        settings.CboPasswordFrom->setCurrentIndex(1);
        save(&settings, QStringLiteral("TDatabaseSettingsForm"));
    }
    functionWindows(main);
    otherWindows(main);
    // A single failed creation or save anywhere gives exit code 1.
    return m_failures.isEmpty() ? 0 : 1;
}

void ScreenshotMode::otherWindows(MainForm& main)
{
    for (const ScreenshotWindow& w : screenshotWindows()) {
        try {
            std::unique_ptr<QWidget> window(w.create(&main));
            // A null window is counted as a failure and skipped, so the run goes on.
            if (!window) {
                m_failures << w.className;
                continue;
            }
            // The filler is optional; only classes with a registered sample get data before the
            // shot.
            if (const ScreenshotFiller fill = screenshotSample(w.className))
                fill(window.get());
            save(window.get(), w.className);
            // The window is closed before the unique_ptr deletes it at the end of the iteration.
            window->close();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "FAILED %s: %s\n", qPrintable(w.className), e.what());
            m_failures << w.className;
        }
    }
}

void ScreenshotMode::functionWindows(MainForm& main)
{
    for (const FunctionWindow& w : FunctionWindows::all()) {
        // Entries without a create function are skipped without being counted as failures, unlike
        // a create that returns null.
        if (!w.create)
            continue;
        try {
            // Function windows are created with an empty parameter.
            std::unique_ptr<QDialog> dialog(w.create(&main, QString()));
            if (!dialog) {
                m_failures << w.className;
                continue;
            }
            if (const ScreenshotFiller fill = screenshotSample(w.className))
                fill(dialog.get());
            save(dialog.get(), w.className);
            dialog->close();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "FAILED %s: %s\n", qPrintable(w.className), e.what());
            m_failures << w.className;
        }
    }
}

} // namespace dedizo
