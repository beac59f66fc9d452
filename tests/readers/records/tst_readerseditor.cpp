/*
 * Qt Test case for ReadersEditForm, always opened from a ReadersForm list. installDriver replaces
 * the function-window opener: triggering Add or Modify creates the dialog and shows it without
 * blocking. It then runs m_script against it, records in m_leftOpen whether it is still visible,
 * and returns its result. Scripts type, press keys and click like a user, and the test then checks
 * the rows written. The card reader test copies libraries next to the application and steers them
 * through environment variables.
 */
#include "core/Dataset.h"
#include "core/IniFile.h"
#include "core/SharedDatasets.h"
#include "core/ui/FunctionWindows.h"
#include "readers/pictures/ui/PictureBox.h"
#include "readers/records/ReaderRecords.h"
#include "readers/records/ui/ReaderCateCombo.h"
#include "readers/records/ui/ReadersEditForm.h"
#include "readers/records/ui/ReadersForm.h"
#include "tests/catalogue/refdata/ui/EditorDriver.h"
#include "tests/readers/records/ReaderFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace dedizo;
using test::EditorDriver;

class TestReadersEditor : public QObject
{
    Q_OBJECT

    test::ReaderFixture f;
    // Set by each test before it triggers Add or Modify; when null the dialog is only shown and
    // its result returned.
    std::function<void(ReadersEditForm*)> m_script;
    // True when the script ended with the dialog still visible, as after a refused save that was
    // never cancelled.
    bool m_leftOpen = false;

    // Opens the list's editor without blocking and runs the script on it.
    void installDriver()
    {
        setOpenFunctionWindowHandler([this](const FunctionWindow& w, const QString& p, QWidget* parent) {
            // The unique_ptr destroys the dialog when the handler returns, even if the script left
            // it open.
            std::unique_ptr<QDialog> dialog(w.create(parent, p));
            dialog->show();
            dialog->activateWindow();
            (void)QTest::qWaitForWindowActive(dialog.get());
            if (auto* editor = qobject_cast<ReadersEditForm*>(dialog.get()); editor && m_script)
                m_script(editor);
            // Read before the unique_ptr destroys the dialog.
            m_leftOpen = dialog->isVisible();
            return dialog->result();
        });
    }
    // Shift+Return is the save keystroke the tests use from any field.
    static void shiftEnter(QWidget* w) { QTest::keyClick(w, Qt::Key_Return, Qt::ShiftModifier); }
    int readers() { return f.count(QStringLiteral("SELECT COUNT(*) FROM Readers_tab")); }
    int pictures() { return f.count(QStringLiteral("SELECT COUNT(*) FROM Pictures_tab")); }

private Q_SLOTS:
    void init()
    {
        f.start();
        installDriver();
        // m_script lives on the test object, so a script from an earlier slot is cleared here.
        m_script = nullptr;
        m_leftOpen = false;
    }
    void cleanup()
    {
        // Removed before the fixture ends, so no later window opening reaches this object's
        // lambda.
        setOpenFunctionWindowHandler(nullptr);
        f.end();
    }

    // No card library installed: the editor opens, a read reports it, the save works.
    void worksWithoutCardLibraries()
    {
        ReadersForm list;
        m_script = [&](ReadersEditForm* e) {
            // The status panel stays hidden until a card read fails.
            QVERIFY(e->PanStatus->isHidden());
            // libtermb.so is not next to the application, so the read fails with the load error
            // shown.
            e->BtnReadIDCard->click();
            QVERIFY(!e->PanStatus->isHidden());
            QCOMPARE(e->PanStatus->text(),
                     QStringLiteral("身份证阅读器：无设备或配置错误（无法加载 libtermb.so）"));
            QTest::keyClick(e->EditCardID, Qt::Key_F3);
            QCOMPARE(e->PanStatus->text(),
                     QStringLiteral("IC 卡读写器：无设备或配置错误（无法加载 libDDSReader.so）"));
            // A keyboard card reader simply types the number.
            EditorDriver::typeText(e->EditCardID, QStringLiteral("0012345678"));
            EditorDriver::typeText(e->EditReaderName, QStringLiteral("王五"));
            e->CboReaderCate->setCategoryId(f.defaultCategory());
            shiftEnter(e->EditReaderName);
        };
        list.ReadersAdd->trigger();
        // A successful save closes the dialog.
        QVERIFY(!m_leftOpen);
        QCOMPARE(readers(), 1);
        const int id = f.lastId(QStringLiteral("Readers_tab"), QStringLiteral("ReaderID"));
        QCOMPARE(f.readerText(id, QStringLiteral("CardID")), QStringLiteral("0012345678"));
    }

    // Typing a new reader: the input code follows the name, Enter moves on,
    // Shift+Enter saves; the pasted 1200 × 900 photograph is stored 600 × 450.
    void newReaderWithPastedPhoto()
    {
        const int teachers = f.addCategory(QStringLiteral("教师"));
        ReadersForm list;
        m_script = [&](ReadersEditForm* e) {
            QCOMPARE(e->windowTitle(), QStringLiteral("读者信息修改"));
            QCOMPARE(e->CboSex->currentText(), QStringLiteral("男"));
            EditorDriver::typeText(e->EditReaderName, QStringLiteral("张三丰"));
            // The input code follows the name as it is typed: 张三丰 gives ZSF.
            QCOMPARE(e->EditReaderInputCode->text(), QStringLiteral("ZSF"));
            // Return moves focus field by field: name, input code, reader code, card number,
            // category.
            QTest::keyClick(e->EditReaderName, Qt::Key_Return);
            QVERIFY(e->EditReaderInputCode->hasFocus());
            QTest::keyClick(e->EditReaderInputCode, Qt::Key_Return);
            QVERIFY(e->EditReaderCode->hasFocus());
            EditorDriver::typeText(e->EditReaderCode, QStringLiteral("R001"));
            QTest::keyClick(e->EditReaderCode, Qt::Key_Return);
            QTest::keyClick(e->EditCardID, Qt::Key_Return);
            QVERIFY(e->CboReaderCate->hasFocus());
            // The category dropdown's model has five columns.
            QCOMPARE(e->CboReaderCate->model()->columnCount(), 5);
            e->CboReaderCate->setCategoryId(teachers);
            QCOMPARE(e->CboReaderCate->currentText(), QStringLiteral("教师"));
            // Index 1 is the other sex. It is stored as Sex 0, while the default 男 stores 1.
            e->CboSex->setCurrentIndex(1);
            // A 1200 × 900 image shrinks to 600 × 450 on paste, keeping its 4:3 shape, and is
            // stored at that size.
            QApplication::clipboard()->setImage(test::ReaderFixture::image(QSize(1200, 900)));
            e->BtnPastePhoto->click();
            QCOMPARE(e->ImgPhoto->image().size(), QSize(600, 450));
            shiftEnter(e->CboSex);
        };
        list.ReadersAdd->trigger();
        QVERIFY(!m_leftOpen);
        const int id = f.lastId(QStringLiteral("Readers_tab"), QStringLiteral("ReaderID"));
        QCOMPARE(f.readerText(id, QStringLiteral("ReaderName")), QStringLiteral("张三丰"));
        QCOMPARE(f.readerText(id, QStringLiteral("ReaderInputCode")), QStringLiteral("ZSF"));
        QCOMPARE(f.readerText(id, QStringLiteral("ReaderCateID")).toInt(), teachers);
        QCOMPARE(f.readerText(id, QStringLiteral("Sex")).toInt(), 0);
        // Operator is filled with the logged-in user's name.
        QCOMPARE(f.readerText(id, QStringLiteral("Operator")), QStringLiteral("Admin"));
        QCOMPARE(PicManager::storedPicture(QStringLiteral("Reader"), id).size(), QSize(600, 450));
    }

    // An identity number with a wrong check character and a birth date in the
    // future are pointed out while typing; the save still goes through.
    void doubtfulValuesWarnButSave()
    {
        // A lower-case x check character and a birth date matching the number produce no warnings.
        QCOMPARE(
            ReaderValueWarnings(QStringLiteral("11010519491231002x"), QDate(1949, 12, 31), QDate(2026, 1, 1)),
            QStringList());
        // A null birth date skips the date check; the wrong check character is reported together
        // with the one expected.
        QCOMPARE(ReaderValueWarnings(QStringLiteral("110105194912310021"), QDate(), QDate(2026, 1, 1)),
                 QStringList{QStringLiteral("身份证号的校验位不正确，应为 X。")});
        ReadersForm list;
        m_script = [&](ReadersEditForm* e) {
            QVERIFY(e->LblWarnings->isHidden());
            EditorDriver::typeText(e->EditReaderName, QStringLiteral("赵六"));
            e->CboReaderCate->setCategoryId(f.defaultCategory());
            EditorDriver::typeText(e->EditIDCard, QStringLiteral("440301199003071231"));
            QVERIFY(e->LblWarnings->isVisible());
            // For this number the check character should be 0, and the typed 1 raises the warning
            // while still typing.
            QCOMPARE(e->LblWarnings->text(), QStringLiteral("身份证号的校验位不正确，应为 0。"));
            e->EditBirthDate->setDate(QDate::currentDate().addDays(1));
            QVERIFY2(e->LblWarnings->text().contains(QStringLiteral("晚于今天")),
                     qPrintable(e->LblWarnings->text()));
            // The warnings do not block saving.
            shiftEnter(e->EditReaderName);
        };
        list.ReadersAdd->trigger();
        QVERIFY(!m_leftOpen);
        const int id = f.lastId(QStringLiteral("Readers_tab"), QStringLiteral("ReaderID"));
        QCOMPARE(f.readerText(id, QStringLiteral("IDCard")), QStringLiteral("440301199003071231"));
    }

    // A refused save keeps the editor open on the field; nothing is written.
    void refusedSaveKeepsTheEditorOpen()
    {
        ReadersForm list;
        m_script = [&](ReadersEditForm* e) {
            e->CboReaderCate->setCategoryId(f.defaultCategory());
            // A photograph is set but the save is refused, so no picture row may appear either.
            e->picManager().setPicture(test::ReaderFixture::image(QSize(30, 30)));
            e->BtnSave->click();
            QCOMPARE(f.prompts->lastText(), QStringLiteral("读者姓名不能为空。"));
            QVERIFY(e->isVisible());
            // Focus is only reported while the application is active, hence the alternative.
            QVERIFY(e->EditReaderName->hasFocus() || !QApplication::activeWindow());
        };
        list.ReadersAdd->trigger();
        // The script never cancels; the handler's unique_ptr destroys the dialog.
        QVERIFY(m_leftOpen);
        QCOMPARE(readers(), 0);
        QCOMPARE(pictures(), 0);
        // Destroying the still-open editor must not leave the list's dataset in edit state.
        QVERIFY(!list.GetDataSet()->isEditing());
    }

    // Another workstation saved the same reader while the editor was open:
    // the save asks; "reload" shows their values, a second save keeps them.
    void aReaderChangedElsewhereIsReloadedOnRequest()
    {
        f.addReader({QStringLiteral("张三"), QStringLiteral("R001"), QStringLiteral("C001")});
        ReadersForm list;
        // A second connection under another name writes the row as a second workstation would.
        Connection other(f.db->params(), QStringLiteral("other_workstation"));
        QString error;
        QVERIFY2(other.open(&error), qPrintable(error));
        m_script = [&](ReadersEditForm* e) {
            QCOMPARE(e->EditReaderName->text(), QStringLiteral("张三"));
            // No WHERE is needed, since the database holds one reader.
            other.execute(QStringLiteral("UPDATE Readers_tab SET ReaderName = '张三丰'"));
            e->EditReaderName->clear();
            EditorDriver::typeText(e->EditReaderName, QStringLiteral("张小三"));
            // Declining the conflict question reloads the stored values into the editor instead of
            // saving.
            f.prompts->confirmAnswers.enqueue(false);
            e->BtnSave->click();
            QVERIFY2(f.prompts->lastText().contains(
                         QStringLiteral("读取时为“张三”，现在为“张三丰”，您要保存为“张小三”")),
                     qPrintable(f.prompts->lastText()));
            QVERIFY(e->isVisible());
            QCOMPARE(e->EditReaderName->text(), QStringLiteral("张三丰"));
            // The second save finds no change since the reload, so it asks nothing and keeps 张三丰.
            const int asked = f.prompts->shown.size();
            e->BtnSave->click();
            QCOMPARE(f.prompts->shown.size(), asked);
            // Closes the editor only if the second save did not close it.
            if (e->isVisible())
                e->BtnCancel->click();
        };
        list.ReadersMod->trigger();
        QCOMPARE(f.c().scalar(QStringLiteral("SELECT ReaderName FROM Readers_tab")).toString(),
                 QStringLiteral("张三丰"));
    }

    // The card's expiry date: shown as stored, typed over, saved; emptied, it is cleared (the
    // category's date counts again).
    void expiryDateIsShownAndSaved()
    {
        f.addReader({QStringLiteral("张三"), QStringLiteral("R001"), QStringLiteral("C001")});
        // dateValue converts the date into the form the connection's dialect stores.
        f.c().execute(QStringLiteral("UPDATE Readers_tab SET ExpiryDate = ?"),
                      {f.c().dialect().dateValue(QDate(2025, 7, 31))});
        auto stored = [&] { return f.c().scalar(QStringLiteral("SELECT ExpiryDate FROM Readers_tab")); };
        ReadersForm list;
        m_script = [&](ReadersEditForm* e) {
            // Dates are shown as yyyy/MM/dd.
            QCOMPARE(e->EditExpiryDate->text(), QStringLiteral("2025/07/31"));
            e->EditExpiryDate->setFocus();
            // With the year section selected, typing 2028 replaces only the year, so month and day
            // stay 07/31.
            e->EditExpiryDate->setSelectedSection(QDateTimeEdit::YearSection);
            QTest::keyClicks(e->EditExpiryDate, QStringLiteral("2028"));
            QCOMPARE(e->EditExpiryDate->date(), QDate(2028, 7, 31));
            shiftEnter(e->EditExpiryDate);
        };
        list.ReadersMod->trigger();
        QVERIFY(!m_leftOpen);
        QCOMPARE(stored().toDate(), QDate(2028, 7, 31));
        m_script = [&](ReadersEditForm* e) {
            // The minimum date means no date: it displays as a single space and saves as NULL.
            e->EditExpiryDate->setDate(e->EditExpiryDate->minimumDate());
            QCOMPARE(e->EditExpiryDate->text(), QStringLiteral(" "));
            shiftEnter(e->EditExpiryDate);
        };
        list.ReadersMod->trigger();
        QVERIFY(stored().isNull());
    }

    // "保存后新增(&A)": each save leaves a fresh row with 男 preset and no photograph.
    void saveThenAddNew()
    {
        ReadersForm list;
        m_script = [&](ReadersEditForm* e) {
            // With this checked, each save posts the row and appends a fresh one in the still-open
            // editor.
            e->ChkAddNew->setChecked(true);
            for (const QString& name : {QStringLiteral("甲"), QStringLiteral("乙")}) {
                EditorDriver::typeText(e->EditReaderName, name);
                e->CboReaderCate->setCategoryId(f.defaultCategory());
                e->CboSex->setCurrentIndex(1);
                e->picManager().setPicture(test::ReaderFixture::image(QSize(30, 30)));
                e->BtnSave->click();
                QVERIFY(e->isVisible());
                // Each save resets the editor: sex back to 男 and no photograph, though the
                // previous row used index 1 and had one.
                QCOMPARE(e->dataset()->state(), Dataset::State::Insert);
                QVERIFY(e->EditReaderName->text().isEmpty());
                QCOMPARE(e->CboSex->currentText(), QStringLiteral("男"));
                QVERIFY(e->ImgPhoto->image().isNull());
            }
            // Cancelling the blank third row writes nothing, so two readers and two pictures
            // remain.
            e->BtnCancel->click();
        };
        list.ReadersAdd->trigger();
        QCOMPARE(readers(), 2);
        QCOMPARE(pictures(), 2);
        QVERIFY(!list.GetDataSet()->isEditing());
    }

    // Cancel writes nothing; "清除照片" + save deletes the photograph row.
    void cancelAndClearPhoto()
    {
        const int id = f.addReader({QStringLiteral("甲"), {}, {}, {}, {}, 0, {}, {}});
        // The 80 × 100 size lets the editor's check prove it shows this reader's photograph.
        f.addPhoto(id, QSize(80, 100));
        ReadersForm list;
        // A new reader with a photograph, cancelled.
        m_script = [&](ReadersEditForm* e) {
            EditorDriver::typeText(e->EditReaderName, QStringLiteral("乙"));
            e->CboReaderCate->setCategoryId(f.defaultCategory());
            QApplication::clipboard()->setImage(test::ReaderFixture::image(QSize(50, 60)));
            e->BtnPastePhoto->click();
            // Cancel discards both the new reader and the pasted photograph, leaving the counts at
            // 1.
            e->BtnCancel->click();
        };
        list.ReadersAdd->trigger();
        QCOMPARE(readers(), 1);
        QCOMPARE(pictures(), 1);

        // The stored reader: the photograph shows, is cleared and saved.
        QVERIFY(list.GetDataSet()->locate(QStringLiteral("ReaderID"), id));
        m_script = [&](ReadersEditForm* e) {
            QCOMPARE(e->ImgPhoto->image().size(), QSize(80, 100));
            e->BtnClearPhoto->click();
            QVERIFY(e->ImgPhoto->image().isNull());
            // Saving with the photograph cleared deletes the picture row but keeps the reader.
            e->BtnSave->click();
        };
        list.ReadersMod->trigger();
        QCOMPARE(f.photoRows(id), 0);
        QCOMPARE(readers(), 1);
    }

    // A failure after the reader was posted rolls back reader and photograph
    // together; the editor stays open with the row still new, and a second save works.
    void failedSaveRollsBackBoth()
    {
        ReadersForm list;
        m_script = [&](ReadersEditForm* e) {
            EditorDriver::typeText(e->EditReaderName, QStringLiteral("丙"));
            e->CboReaderCate->setCategoryId(f.defaultCategory());
            e->picManager().setPicture(test::ReaderFixture::image(QSize(30, 30)));
            // Throws on the first statement touching Pictures_tab, which comes after the reader
            // row was posted.
            f.c().setStatementObserver([](const QString& sql) {
                if (sql.contains(QStringLiteral("Pictures_tab")))
                    throw DatabaseError(QStringLiteral("disk full"), sql);
            });
            e->BtnSave->click();
            // Cleared before the checks so the retry can write the picture.
            f.c().setStatementObserver({});
            QCOMPARE(f.prompts->lastText(), QStringLiteral("disk full"));
            QVERIFY(e->isVisible());
            QCOMPARE(readers(), 0);
            QCOMPARE(pictures(), 0);
            // After the rollback the row is new again with the typed values kept, ready for a
            // second save.
            QCOMPARE(e->dataset()->state(), Dataset::State::Insert);
            QCOMPARE(e->dataset()->text(QStringLiteral("ReaderName")), QStringLiteral("丙"));
            e->BtnSave->click();
            QVERIFY(!e->isVisible());
        };
        list.ReadersAdd->trigger();
        QCOMPARE(readers(), 1);
        QCOMPARE(pictures(), 1);
    }

    // The card readers through the simulated libraries: F2 fills the identity
    // fields and the photograph, F3 the card number; AutoRead reads by itself.
    void cardReaders()
    {
        // The editor loads the simulated libraries from the application folder; SIM_CARD_DIR comes
        // from the build.
        for (const char* name : {"libtermb.so", "libDDSReader.so", "libRFIDCARD.so"})
            QVERIFY(QFile::copy(QStringLiteral(SIM_CARD_DIR "/") + QLatin1String(name),
                                AppPaths::appPath() + QLatin1String(name)));
        const QString photo = f.db->tempPath() + QStringLiteral("/face.bmp");
        QVERIFY(test::ReaderFixture::image(QSize(102, 126)).save(photo, "BMP"));
        // These variables set what the simulated readers return; the bytes given for name, sex and
        // address are those the comments name.
        qputenv("SIM_TERMB_PHOTO", photo.toLocal8Bit());
        qputenv("SIM_TERMB_PHOTO_TO", (AppPaths::appPath() + QStringLiteral("zp.bmp")).toLocal8Bit());
        qputenv("SIM_TERMB_NAME", QByteArray("\xC0\xEE\xC4\xC8")); // 李娜
        qputenv("SIM_TERMB_SEX", QByteArray("\xC5\xAE"));          // 女
        qputenv("SIM_TERMB_BIRTHDAY", "19900215");
        qputenv("SIM_TERMB_ADDRESS", QByteArray("\xB1\xB1\xBE\xA9\xCA\xD0")); // 北京市
        qputenv("SIM_TERMB_IDCODE", "110105199002150027");
        qputenv("SIM_DDS_CARDNO", "3000000000");

        ReadersForm list;
        m_script = [&](ReadersEditForm* e) {
            // F2 in the identity field reads the identity card. It fills name, input code, sex,
            // birth date, number, address and photograph.
            QTest::keyClick(e->EditIDCard, Qt::Key_F2);
            QVERIFY(e->PanStatus->isHidden());
            QCOMPARE(e->EditReaderName->text(), QStringLiteral("李娜"));
            QCOMPARE(e->EditReaderInputCode->text(), QStringLiteral("LN"));
            QCOMPARE(e->CboSex->currentText(), QStringLiteral("女"));
            QCOMPARE(e->EditBirthDate->date(), QDate(1990, 2, 15));
            QCOMPARE(e->EditBirthDate->text(), QStringLiteral("1990/02/15"));
            QCOMPARE(e->EditIDCard->text(), QStringLiteral("110105199002150027"));
            QCOMPARE(e->EditAddress->text(), QStringLiteral("北京市"));
            QCOMPARE(e->ImgPhoto->image().size(), QSize(102, 126));
            QTest::keyClick(e->EditCardID, Qt::Key_F3);
            QCOMPARE(e->EditCardID->text(), QStringLiteral("3000000000"));

            // A failing read shows in the red panel only.
            qputenv("SIM_DDS_INIT", "-4");
            e->BtnReadICCard->click();
            QCOMPARE(e->PanStatus->text(), QStringLiteral("IC 卡读写器：端口不存在或已经被占用(-4)"));
            qunsetenv("SIM_DDS_INIT");

            // Automatic reading: only with AutoRead on, only into the focused empty field.
            e->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(e));
            e->EditCardID->clear();
            e->EditCardID->setFocus();
            qputenv("SIM_DDS_CARDNO", "77");
            // AutoRead is off in Config.ini, so this call fills nothing.
            e->autoRead();
            QVERIFY(e->EditCardID->text().isEmpty());
            // Config.ini sits in the temp data folder the fixture set, so the setting vanishes
            // with the test database.
            IniFile(AppPaths::configFile())
                .writeBoolean(QStringLiteral("ICCardReader"), QStringLiteral("AutoRead"), true);
            e->autoRead();
            QCOMPARE(e->EditCardID->text(), QStringLiteral("77"));
            qputenv("SIM_DDS_CARDNO", "78");
            // The field already holds 77, so the new number 78 is not written.
            e->autoRead(); // not empty any more
            QCOMPARE(e->EditCardID->text(), QStringLiteral("77"));
            // Automatic reads repeat every 1000 ms.
            QCOMPARE(e->TimerAutoRead->interval(), 1000);
            e->CboReaderCate->setCategoryId(f.defaultCategory());
            e->BtnSave->click();
        };
        list.ReadersAdd->trigger();
        const int id = f.lastId(QStringLiteral("Readers_tab"), QStringLiteral("ReaderID"));
        QCOMPARE(f.readerText(id, QStringLiteral("IDCard")), QStringLiteral("110105199002150027"));
        QCOMPARE(f.c()
                     .scalar(QStringLiteral("SELECT BirthDate FROM Readers_tab WHERE ReaderID = %1").arg(id))
                     .toDate(),
                 QDate(1990, 2, 15));
        QCOMPARE(PicManager::storedPicture(QStringLiteral("Reader"), id).size(), QSize(102, 126));
        // Unset so later tests do not see the simulated card values.
        for (const char* n :
             {"SIM_TERMB_PHOTO", "SIM_TERMB_PHOTO_TO", "SIM_TERMB_NAME", "SIM_TERMB_SEX",
              "SIM_TERMB_BIRTHDAY", "SIM_TERMB_ADDRESS", "SIM_TERMB_IDCODE", "SIM_DDS_CARDNO"})
            qunsetenv(n);
    }
};

QTEST_MAIN(TestReadersEditor)
#include "tst_readerseditor.moc"
