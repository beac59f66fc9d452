// The designer window driven from the keyboard and mouse, offscreen with
// scripted prompts: it edits the template through its editor and saves the
// user's ".ptfc" copy beside the shipped ".ptf".
#include "printing/TemplateEditor.h"
#include "printing/designer/ui/LabelCanvas.h"
#include "printing/designer/ui/PrinterCalibrationForm.h"
#include "printing/designer/ui/TemplateDesignerForm.h"
#include "tests/support/ScriptedPrompts.h"

#include "core/IniFile.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QUndoStack>
#include <QtTest>

using namespace dedizo::printing;

namespace {

// Two items on one label: a centred text line at y 2 mm and a barcode box at (3, 9) sized 57.5 by
// 26 mm. The sheet's first value, 210, is the page width that sheetFieldsEditTheGeometry expects
// back after its undo.
LabelTemplate shipped()
{
    LabelTemplate t;
    t.name = QStringLiteral("条码");
    t.sheet = {210, 297, 7, 15, 63.5, 38.1, 3, 7, 2.5, 0};
    LabelItem text;
    text.type = ItemType::Text;
    text.x = 3, text.y = 2, text.w = 57.5, text.h = 6;
    text.expression = QStringLiteral("CorpName");
    text.align = Qt::AlignHCenter;
    LabelItem bar;
    bar.type = ItemType::Barcode;
    bar.x = 3, bar.y = 9, bar.w = 57.5, bar.h = 26;
    bar.field = QStringLiteral("BookBarCode");
    t.items << text << bar;
    return t;
}

// Matches the whole action text, including the "&" mnemonic marker, against the form's first
// toolbar; returns nullptr when no action matches, which callers check with QVERIFY2.
QAction* action(QWidget* form, const QString& text)
{
    for (QAction* a : form->findChild<QToolBar*>()->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

} // namespace

// m_dir lives for the whole run and is shared by every test function; m_ptf is the shipped design
// inside it and m_shipped its exact bytes, so tests can prove the shipped file was never
// rewritten.
class TestTemplateDesigner : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_ptf;
    QByteArray m_shipped;

private Q_SLOTS:
    // Qt Test calls init before each test function, so every test starts from the same shipped
    // file and from no user copy.
    void init()
    {
        m_ptf = m_dir.filePath("BookBarCode.ptf");
        // Appending 'c' gives the user's ".ptfc" copy; removing it keeps one test's save from
        // leaking into the next.
        QFile::remove(m_ptf + 'c');
        m_shipped = labelTemplateToJson(shipped());
        QFile f(m_ptf);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(m_shipped);
    }

    // The barcode is moved and resized with keys, then edited through the property panel, undone
    // once and saved to the user's copy.
    void keyboardMovesAndSave()
    {
        dedizo::test::ScriptedPrompts prompts;
        TemplateDesignerForm form;
        QVERIFY(form.openTemplate(m_ptf));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        LabelCanvas* canvas = form.canvas();
        canvas->setFocus();
        QTRY_VERIFY(canvas->hasFocus());
        // With nothing selected, the first Tab selects item 0 and the second selects item 1.
        QTest::keyClick(canvas, Qt::Key_Tab); // first item
        QTest::keyClick(canvas, Qt::Key_Tab); // the barcode
        QCOMPARE(form.editor()->selected(), 1);
        // Traced from (3, 9, 57.5, 26): Shift+Right adds 5 to x, giving 8. Down adds 1 to y,
        // giving 10. Ctrl+Down adds 0.1, giving 10.1. Alt+Left takes 1 off the width, giving 56.5.
        QTest::keyClick(canvas, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(canvas, Qt::Key_Down);
        QTest::keyClick(canvas, Qt::Key_Down, Qt::ControlModifier);
        QTest::keyClick(canvas, Qt::Key_Left, Qt::AltModifier);
        QCOMPARE(form.editor()->itemRect(1), QRectF(8, 10.1, 56.5, 26));
        // The property panel follows the item.
        auto* x = form.findChild<QDoubleSpinBox*>("ItemX");
        QCOMPARE(x->value(), 8.0);
        // Typed into the panel: the item moves.
        x->setFocus();
        x->selectAll();
        QTest::keyClicks(x, "12.5");
        QTest::keyClick(x, Qt::Key_Enter);
        QCOMPARE(form.editor()->labelTemplate().items[1].x, 12.5);
        auto* symbology = form.findChild<QComboBox*>("ItemSymbology");
        // Picking the combo entry commits the symbology at once, as its own undo step.
        symbology->setCurrentIndex(symbology->findText("QR 码"));
        QCOMPARE(form.editor()->labelTemplate().items[1].symbology, Symbology::Qr);
        QVERIFY(form.isVisible()); // Enter in a field does not close the designer
        // Ctrl+Z undoes the last edit.
        canvas->setFocus();
        // Only the symbology change is undone; it returns to Code128, the value the shipped
        // barcode had, while x stays 12.5, as checked after the save.
        QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(form.editor()->labelTemplate().items[1].symbology, Symbology::Code128);

        // Saving shows no prompt, targets the ".ptfc" path and leaves the ".ptf" bytes as they
        // were; the copy read back must serialise exactly like the editor's template.
        QTest::mouseClick(form.findChild<QPushButton*>("BtnSave"), Qt::LeftButton);
        QVERIFY(prompts.shown.isEmpty());
        QCOMPARE(form.savePath(), m_ptf + 'c');
        QFile original(m_ptf);
        QVERIFY(original.open(QIODevice::ReadOnly));
        QCOMPARE(original.readAll(), m_shipped);
        LabelTemplate back;
        QVERIFY(loadLabelTemplate(m_ptf + 'c', back, nullptr));
        QCOMPARE(labelTemplateToJson(back), labelTemplateToJson(form.editor()->labelTemplate()));
        QCOMPARE(back.items[1].x, 12.5);
        // Saved: cancelling asks nothing.
        form.reject();
        QVERIFY(prompts.shown.isEmpty());
        QVERIFY(!form.isVisible());
    }

    // Dragging moves an item in one undo step; dragging a corner handle resizes it; an empty click
    // clears the selection.
    void mouseDragsAndHandles()
    {
        TemplateDesignerForm form;
        QVERIFY(form.openTemplate(m_ptf));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        LabelCanvas* canvas = form.canvas();
        // toWidget maps millimetres to canvas pixels; (20, 20) mm lies inside the barcode, which
        // spans x 3 to 60.5 and y 9 to 35, and outside the text, which ends at y 8.
        const QPoint inBar = canvas->toWidget({20, 20}).toPoint();
        QTest::mousePress(canvas, Qt::LeftButton, {}, inBar);
        QCOMPARE(form.editor()->selected(), 1);
        // One millimetre is z pixels, so offsets of 4z and 3z pixels should move the barcode from
        // (3, 9) to (7, 12); the 0.11 tolerance absorbs the pixel rounding of qRound.
        const double z = canvas->zoom();
        QTest::mouseMove(canvas, inBar + QPoint(qRound(2 * z), qRound(1 * z)));
        QTest::mouseMove(canvas, inBar + QPoint(qRound(4 * z), qRound(3 * z)));
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, inBar + QPoint(qRound(4 * z), qRound(3 * z)));
        const QRectF moved = form.editor()->itemRect(1);
        QVERIFY2(qAbs(moved.x() - 7) < 0.11 && qAbs(moved.y() - 12) < 0.11,
                 qPrintable(QStringLiteral("%1,%2").arg(moved.x()).arg(moved.y())));
        QCOMPARE(moved.size(), QSizeF(57.5, 26));
        QCOMPARE(form.editor()->undoStack()->count(), 1); // one drag, one step

        // The handle at the bottom-right corner resizes.
        const QPoint handle = canvas->toWidget(moved.bottomRight()).toPoint();
        // The moved box (7, 12, 57.5, 26) has its corner at (64.5, 38); pulling it back by 10 and
        // 5 mm should leave 47.5 by 21, with the top-left corner unchanged.
        QTest::mousePress(canvas, Qt::LeftButton, {}, handle);
        QTest::mouseMove(canvas, handle - QPoint(qRound(10 * z), qRound(5 * z)));
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, handle - QPoint(qRound(10 * z), qRound(5 * z)));
        const QRectF resized = form.editor()->itemRect(1);
        QCOMPARE(resized.topLeft(), moved.topLeft());
        QVERIFY2(qAbs(resized.width() - 47.5) < 0.11 && qAbs(resized.height() - 21) < 0.11,
                 qPrintable(QStringLiteral("%1x%2").arg(resized.width()).arg(resized.height())));
        QCOMPARE(form.editor()->undoStack()->count(), 2);

        // A click on the empty label clears the selection.
        QTest::mouseClick(canvas, Qt::LeftButton, {}, canvas->toWidget({62, 37.5}).toPoint());
        QCOMPARE(form.editor()->selected(), -1);

        // Tab walks the two items, then leaves the label for the panels.
        canvas->setFocus();
        // From no selection, two Tabs reach item 1, the last one; the next Tab moves focus off the
        // canvas rather than wrapping to item 0.
        QTest::keyClick(canvas, Qt::Key_Tab);
        QTest::keyClick(canvas, Qt::Key_Tab);
        QCOMPARE(form.editor()->selected(), 1);
        QVERIFY(canvas->hasFocus());
        QTest::keyClick(canvas, Qt::Key_Tab);
        QVERIFY(!canvas->hasFocus());
    }

    // Each of the five toolbar actions appends an item and selects it, so 2 + 5 gives 7 items, the
    // picture lands at index 4, and the last one added, index 6, ends up selected.
    void addItemsAndPickASheet()
    {
        dedizo::test::ScriptedPrompts prompts;
        TemplateDesignerForm form;
        QVERIFY(form.openTemplate(m_ptf));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        for (const char* text : {"文本(&T)", "条码(&B)", "图片(&I)", "直线(&L)", "矩形(&R)"}) {
            QAction* a = action(&form, QString::fromUtf8(text));
            QVERIFY2(a, text);
            a->trigger();
        }
        const LabelTemplate& t = form.editor()->labelTemplate();
        QCOMPARE(t.items.size(), 7);
        QCOMPARE(t.items[4].type, ItemType::Picture);
        QCOMPARE(form.editor()->selected(), 6);
        QTest::keyClick(form.canvas(), Qt::Key_Delete);
        QCOMPARE(t.items.size(), 6);

        // The stock chooser: typed brand and part, Enter.
        auto* stock = form.findChild<QComboBox*>("SheetStock");
        // The loop keeps the last entry whose text starts with the prefix; index > 0 also requires
        // that the match is not the first entry.
        int index = -1;
        for (int i = 0; i < stock->count(); ++i)
            if (stock->itemText(i).startsWith(QStringLiteral("热敏卷筒 40×30")))
                index = i;
        QVERIFY(index > 0);
        stock->setFocus();
        // The combo is editable: the text goes into its line edit and Return applies the matching
        // stock, turning the sheet into a one-label roll 40 mm wide and ticking RollPrinter.
        stock->lineEdit()->setText(stock->itemText(index));
        QTest::keyClick(stock, Qt::Key_Return);
        QCOMPARE(form.editor()->labelTemplate().sheet.labelWidth, 40.0);
        QCOMPARE(form.editor()->labelTemplate().sheet.pageWidth, 40.0);
        QCOMPARE(form.editor()->labelTemplate().sheet.labelsPerPage(), 1);
        QVERIFY(form.findChild<QCheckBox*>("RollPrinter")->isChecked());

        // Edited and not saved: cancelling asks first.
        prompts.confirmAnswers.enqueue(false);
        form.reject();
        QVERIFY(form.isVisible());
        QCOMPARE(prompts.shown.size(), 1);
        prompts.confirmAnswers.enqueue(true);
        form.reject();
        QVERIFY(!form.isVisible());
        QVERIFY(!QFile::exists(m_ptf + 'c'));
    }

    // Columns is set to 2 by typing into it, then RollPrinter is ticked; the roll switch shrinks
    // the page to the label, 63.5 by 38.1, and is one undo step of its own.
    void sheetFieldsEditTheGeometry()
    {
        TemplateDesignerForm form;
        QVERIFY(form.openTemplate(m_ptf));
        form.show();
        auto* columns = form.findChild<QSpinBox*>("Columns");
        columns->setFocus();
        columns->selectAll();
        QTest::keyClicks(columns, "2");
        QTest::keyClick(columns, Qt::Key_Enter);
        QCOMPARE(form.editor()->labelTemplate().sheet.columns, 2);
        form.findChild<QCheckBox*>("RollPrinter")->setChecked(true);
        const SheetGeometry& g = form.editor()->labelTemplate().sheet;
        QCOMPARE(g.labelsPerPage(), 1);
        QCOMPARE(g.pageWidth, 63.5);
        QCOMPARE(g.pageHeight, 38.1);
        // Undo reverts only the roll switch: columns stays 2 while the page width returns to 210.
        form.editor()->undoStack()->undo();
        QCOMPARE(form.editor()->labelTemplate().sheet.columns, 2);
        QCOMPARE(form.editor()->labelTemplate().sheet.pageWidth, 210.0);
    }

    // The printing window's hook: modal, true only when the design was saved.
    void designTemplateReportsSaving_data()
    {
        // edit says whether the Down move is kept or undone before the named button is clicked;
        // saved is what designTemplate must return. OK reports true even when undo has left
        // nothing changed.
        QTest::addColumn<bool>("edit");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("saved");
        QTest::newRow("edit and OK") << true << "BtnOK" << true;
        QTest::newRow("edit, undo, cancel") << false << "BtnCancel" << false;
        QTest::newRow("OK without edits") << false << "BtnOK" << true;
    }
    void designTemplateReportsSaving()
    {
        QFETCH(bool, edit);
        QFETCH(QString, button);
        QFETCH(bool, saved);
        dedizo::test::ScriptedPrompts prompts;
        const QString ptfc = m_ptf + 'c';
        // designTemplate is handed the user copy, so a save goes back to that same file.
        QVERIFY(QFile::copy(m_ptf, ptfc));
        bool ran = false;
        // A zero-delay timer fires only once designTemplate's modal loop is running, so the lambda
        // drives the open dialog; if a QVERIFY inside it fails, the lambda returns early, ran
        // stays false and the check after the call fails.
        QTimer::singleShot(0, this, [&] {
            auto* form = qobject_cast<TemplateDesignerForm*>(QApplication::activeModalWidget());
            QVERIFY(form);
            form->editor()->select(0);
            // Down moves item 0 by 1 mm, from y 2 to y 3; the final check reads 3 when the edit
            // was kept and 2 otherwise.
            form->editor()->handleKey(Qt::Key_Down, {});
            if (!edit)
                form->editor()->undoStack()->undo();
            QTest::mouseClick(form->findChild<QPushButton*>(button), Qt::LeftButton);
            ran = true;
        });
        QCOMPARE(TemplateDesignerForm::designTemplate(nullptr, ptfc), saved);
        QVERIFY(ran);
        LabelTemplate back;
        QVERIFY(loadLabelTemplate(ptfc, back, nullptr));
        QCOMPARE(back.items[0].y, edit ? 3.0 : 2.0);
        QVERIFY(prompts.shown.isEmpty());
    }

    // The file is overwritten with JSON whose "format" value is not accepted, so designTemplate
    // returns false and shows the message checked through the scripted prompts.
    void unreadableTemplateIsTold()
    {
        dedizo::test::ScriptedPrompts prompts;
        QFile f(m_ptf);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("{\"format\": \"other\"}");
        f.close();
        QVERIFY(!TemplateDesignerForm::designTemplate(nullptr, m_ptf));
        QCOMPARE(prompts.lastText(), QStringLiteral("不是标签模板文件。"));
    }

    void calibrationFormKeepsValues()
    {
        dedizo::test::ScriptedPrompts prompts;
        const QString ini = m_dir.filePath("Config.ini");
        {
            PrinterCalibrationForm form(shipped().sheet, nullptr, ini);
            // The calibration is stored under the printer name typed into the editable Printer
            // combo; 1.2 is offsetX, -0.5 is offsetY and 0.995 is scaleX, as the checks read them.
            form.findChild<QComboBox*>("Printer")->setEditText("Label Printer");
            form.setCalibration({1.2, -0.5, 0.995, 1});
            QVERIFY(form.saveCalibration());
        }
        dedizo::IniFile file(ini);
        const PrinterCalibration c = loadPrinterCalibration(file, "Label Printer");
        QCOMPARE(c.offsetX, 1.2);
        QCOMPARE(c.scaleX, 0.995);
        PrinterCalibrationForm again(shipped().sheet, nullptr, ini);
        // Setting the same printer name makes the new form show the values saved for it.
        again.findChild<QComboBox*>("Printer")->setEditText("Label Printer");
        QCOMPARE(again.calibration().offsetY, -0.5);
    }

    void screenshot()
    {
        // Skipped unless DEDIZO_SHOTS names a folder; processEvents lets the shown form lay out
        // and paint before it is grabbed.
        const QString out = qEnvironmentVariable("DEDIZO_SHOTS");
        if (out.isEmpty())
            QSKIP("set DEDIZO_SHOTS to a folder for the picture");
        TemplateDesignerForm form;
        QVERIFY(form.openTemplate(m_ptf));
        form.editor()->select(1);
        form.show();
        QApplication::processEvents();
        QVERIFY(form.grab().save(out + "/TemplateDesignerForm.png"));
    }
};

// QTEST_MAIN supplies main(); the moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestTemplateDesigner)
#include "tst_templatedesigner.moc"
