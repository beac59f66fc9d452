// The designer's edits without a window: adding, moving and resizing items
// with the arrow keys, undo and redo, and saving to the user's copy.
#include "printing/TemplateEditor.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

using namespace dedizo::printing;

namespace {

// Adds a horizontal line at y 8 from x 0 to 63.5 as item 2, drawn last, between the text, which
// ends at y 8, and the barcode, which starts at y 9.
LabelTemplate sample()
{
    LabelTemplate t;
    t.name = QStringLiteral("条码");
    t.sheet = {210, 297, 7, 15, 63.5, 38.1, 3, 7, 2.5, 0};
    LabelItem text;
    text.type = ItemType::Text;
    text.x = 3, text.y = 2, text.w = 57.5, text.h = 6;
    text.expression = QStringLiteral("CorpName");
    LabelItem bar;
    bar.type = ItemType::Barcode;
    bar.x = 3, bar.y = 9, bar.w = 57.5, bar.h = 26;
    bar.field = QStringLiteral("BookBarCode");
    LabelItem line;
    line.type = ItemType::Line;
    line.x = 0, line.y = 8, line.x2 = 63.5, line.y2 = 8;
    t.items << text << bar << line;
    return t;
}

QByteArray json(const TemplateEditor& e)
{
    return labelTemplateToJson(e.labelTemplate());
}

} // namespace

class TestTemplateEditor : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A plain arrow steps 1 mm, Shift 5 mm and Ctrl 0.1 mm; Alt resizes instead of moving. For a
    // line, itemRect is the box between its ends, so a flat line has height 0.
    void arrowKeys_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QRectF>("expected"); // the item's box afterwards
        const QRectF bar(3, 9, 57.5, 26);
        QTest::newRow("right 1 mm") << 1 << int(Qt::Key_Right) << 0 << bar.translated(1, 0);
        QTest::newRow("shift left 5 mm")
            << 1 << int(Qt::Key_Left) << int(Qt::ShiftModifier) << bar.translated(-5, 0);
        QTest::newRow("ctrl down 0.1 mm")
            << 1 << int(Qt::Key_Down) << int(Qt::ControlModifier) << bar.translated(0, 0.1);
        QTest::newRow("up") << 1 << int(Qt::Key_Up) << 0 << bar.translated(0, -1);
        QTest::newRow("alt right widens")
            << 1 << int(Qt::Key_Right) << int(Qt::AltModifier) << bar.adjusted(0, 0, 1, 0);
        QTest::newRow("alt shift up shortens 5")
            << 1 << int(Qt::Key_Up) << int(Qt::AltModifier | Qt::ShiftModifier) << bar.adjusted(0, 0, 0, -5);
        QTest::newRow("alt ctrl down 0.1")
            << 1 << int(Qt::Key_Down) << int(Qt::AltModifier | Qt::ControlModifier)
            << bar.adjusted(0, 0, 0, 0.1);
        // Shift+Down moves both ends of the line by 5 mm, from y 8 to y 13, whereas Alt+Down moves
        // only the second end, giving a height of 1.
        QTest::newRow("line moves both ends")
            << 2 << int(Qt::Key_Down) << int(Qt::ShiftModifier) << QRectF(0, 13, 63.5, 0);
        QTest::newRow("alt on a line moves its end")
            << 2 << int(Qt::Key_Down) << int(Qt::AltModifier) << QRectF(0, 8, 63.5, 1);
    }
    // One key press is one undo step: after undo the JSON must equal the sample exactly, and the
    // modified flag must clear again.
    void arrowKeys()
    {
        QFETCH(int, item);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QRectF, expected);
        TemplateEditor e;
        e.setTemplate(sample());
        e.select(item);
        QVERIFY(e.handleKey(key, Qt::KeyboardModifiers(modifiers)));
        QCOMPARE(e.itemRect(item), expected);
        QVERIFY(e.isModified());
        TemplateEditor before;
        before.setTemplate(sample());
        for (int i = 0; i < 3; ++i) // the other items stay put
            if (i != item)
                QCOMPARE(e.itemRect(i), before.itemRect(i));
        e.undoStack()->undo();
        QCOMPARE(json(e), labelTemplateToJson(sample()));
        QVERIFY(!e.isModified());
    }

    // With no selection, moves and Delete return false and push nothing; Tab selects item 0,
    // Backtab from item 0 wraps to the last item, and an unbound key is reported as unhandled.
    void keysNeedASelection()
    {
        TemplateEditor e;
        e.setTemplate(sample());
        QVERIFY(!e.handleKey(Qt::Key_Right, {}));
        QVERIFY(!e.handleKey(Qt::Key_Delete, {}));
        QCOMPARE(e.undoStack()->count(), 0);
        QVERIFY(e.handleKey(Qt::Key_Tab, {}));
        QCOMPARE(e.selected(), 0);
        QVERIFY(e.handleKey(Qt::Key_Backtab, {}));
        QCOMPARE(e.selected(), 2); // wraps
        QVERIFY(!e.handleKey(Qt::Key_A, {}));
    }

    // Ten 0.1 mm steps make exactly 1 mm, not 0.9999999.
    void fineStepsAddUp()
    {
        TemplateEditor e;
        e.setTemplate(sample());
        e.select(1);
        for (int i = 0; i < 10; ++i)
            e.handleKey(Qt::Key_Right, Qt::ControlModifier);
        // 3 + 10 × 0.1 must compare equal to 4.0, and the JSON must write it as a whole number.
        QCOMPARE(e.labelTemplate().items[1].x, 4.0);
        QVERIFY(labelTemplateToJson(e.labelTemplate()).contains("\"x\": 4,"));
    }

    void sizeNeverBelowOneMillimetre()
    {
        TemplateEditor e;
        e.setTemplate(sample());
        // Five Alt+Shift+Up presses would take the 6 mm height to -19; it stops at 1 mm. A
        // negative width or a zero height passed to setItemRect also becomes 1 mm, keeping the
        // top-left corner.
        e.select(0);
        for (int i = 0; i < 5; ++i)
            e.handleKey(Qt::Key_Up, Qt::AltModifier | Qt::ShiftModifier);
        QCOMPARE(e.itemRect(0).height(), 1.0);
        e.setItemRect(0, QRectF(1, 1, -4, 0));
        QCOMPARE(e.itemRect(0), QRectF(1, 1, 1, 1));
    }

    // A held arrow key is one undo step; selecting another item starts a new one.
    void movesMergeUntilSomethingElse()
    {
        TemplateEditor e;
        e.setTemplate(sample());
        e.select(1);
        // Four Right presses on item 1 merge into one step, x 3 to 7. The Alt resize adds a
        // second, item 0's Down a third, and Right after reselecting item 1 a fourth, x 7 to 8.
        for (int i = 0; i < 4; ++i)
            e.handleKey(Qt::Key_Right, {});
        QCOMPARE(e.undoStack()->count(), 1);
        e.handleKey(Qt::Key_Right, Qt::AltModifier); // a resize is a step of its own
        QCOMPARE(e.undoStack()->count(), 2);
        e.select(0);
        e.handleKey(Qt::Key_Down, {});
        e.select(1);
        e.handleKey(Qt::Key_Right, {});
        QCOMPARE(e.undoStack()->count(), 4);
        QCOMPARE(e.itemRect(1), QRectF(8, 9, 58.5, 26));
        // Undo peels the steps in reverse: the x 8 move, then item 0's Down, then the resize and
        // the merged move, which brings back the sample; redoing everything restores both items.
        e.undoStack()->undo();
        QCOMPARE(e.itemRect(1), QRectF(7, 9, 58.5, 26));
        e.undoStack()->undo();
        QCOMPARE(e.itemRect(0), QRectF(3, 2, 57.5, 6));
        e.undoStack()->undo();
        e.undoStack()->undo();
        QCOMPARE(json(e), labelTemplateToJson(sample()));
        while (e.undoStack()->canRedo())
            e.undoStack()->redo();
        QCOMPARE(e.itemRect(1), QRectF(8, 9, 58.5, 26));
        QCOMPARE(e.itemRect(0), QRectF(3, 3, 57.5, 6));
    }

    void addAndDeleteUndo_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("text") << int(ItemType::Text);
        QTest::newRow("barcode") << int(ItemType::Barcode);
        QTest::newRow("picture") << int(ItemType::Picture);
        QTest::newRow("line") << int(ItemType::Line);
        QTest::newRow("rect") << int(ItemType::Rect);
    }
    void addAndDeleteUndo()
    {
        QFETCH(int, type);
        TemplateEditor e;
        e.setTemplate(sample());
        // The sheet change is the first of three undo steps here: the sheet, the addition and the
        // deletion, undone later in reverse.
        const SheetGeometry small{40, 30, 0, 0, 40, 30, 1, 1, 0, 0};
        e.setSheet(small);
        // newItem sizes the item for the given sheet; addItem appends it after the three sample
        // items and selects it.
        const LabelItem it = TemplateEditor::newItem(ItemType(type), small);
        const int index = e.addItem(it);
        QCOMPARE(index, 3);
        QCOMPARE(e.selected(), 3);
        // A new item lies on the label, even a small roll label.
        const QRectF r = e.itemRect(index);
        QVERIFY2(
            r.left() >= 0 && r.top() >= 0 && r.right() <= 40 && r.bottom() <= 30,
            qPrintable(QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));
        const QByteArray added = json(e);
        // Saved and read back, the item is the same.
        LabelTemplate back;
        QString error;
        // Parsing the serialised template and serialising it again must give the same bytes, so
        // every field of the new item survives a round trip.
        QVERIFY2(parseLabelTemplate(added, back, &error), qPrintable(error));
        QCOMPARE(labelTemplateToJson(back), added);

        e.select(1);
        QVERIFY(e.handleKey(Qt::Key_Delete, {}));
        QCOMPARE(e.labelTemplate().items.size(), 3);
        // Deleting item 1 keeps index 1 selected, which now holds the former item 2; undoing the
        // deletion keeps that index, while undoing the addition leaves no selection.
        QCOMPARE(e.selected(), 1); // the next item moves up into the place
        e.undoStack()->undo();
        QCOMPARE(json(e), added);
        QCOMPARE(e.selected(), 1);
        e.undoStack()->undo();
        QCOMPARE(e.labelTemplate().items.size(), 3);
        QCOMPARE(e.selected(), -1);
        e.undoStack()->undo();
        QCOMPARE(json(e), labelTemplateToJson(sample()));
    }

    void propertyAndSheetEditsUndo()
    {
        TemplateEditor e;
        e.setTemplate(sample());
        LabelItem bar = e.labelTemplate().items[1];
        bar.symbology = Symbology::Qr;
        bar.field = QStringLiteral("ReaderBarCode");
        // setItem, setSheet and setName each push one undo step, and they are undone in reverse
        // order.
        e.setItem(1, bar);
        SheetGeometry g = e.labelTemplate().sheet;
        g.columns = 4;
        e.setSheet(g);
        e.setName(QStringLiteral("借书证"));
        QCOMPARE(e.labelTemplate().items[1].symbology, Symbology::Qr);
        QCOMPARE(e.labelTemplate().sheet.columns, 4);
        QCOMPARE(e.undoStack()->count(), 3);
        e.undoStack()->undo();
        QCOMPARE(e.labelTemplate().name, QStringLiteral("条码"));
        e.undoStack()->undo();
        QCOMPARE(e.labelTemplate().sheet.columns, 3);
        e.undoStack()->undo();
        QCOMPARE(e.labelTemplate().items[1].field, QStringLiteral("BookBarCode"));
    }

    void itemAtPicksTheTopmost()
    {
        TemplateEditor e;
        e.setTemplate(sample());
        // (10, 20) lies in the barcode and (10, 4) in the text; (10, 8.5) is outside both boxes
        // but 0.5 mm from the line, inside its hit tolerance. (62, 37) hits nothing.
        QCOMPARE(e.itemAt({10, 20}), 1);
        QCOMPARE(e.itemAt({10, 4}), 0);
        QCOMPARE(e.itemAt({10, 8.5}), 2); // the line, drawn last, within its tolerance
        QCOMPARE(e.itemAt({62, 37}), -1);
    }

    void savePath_data()
    {
        // A ".ptf" suffix in either case gets 'c' appended, keeping its case; a ".ptfc" path is
        // returned unchanged.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("shipped design") << "/r/BookBarCode.ptf"
                                        << "/r/BookBarCode.ptfc";
        QTest::newRow("upper case") << "/r/BookBarCode.PTF"
                                    << "/r/BookBarCode.PTFc";
        QTest::newRow("user copy") << "/r/BookBarCode.ptfc"
                                   << "/r/BookBarCode.ptfc";
    }
    void savePath()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(TemplateEditor::savePathFor(path), expected);
    }

    // Saving never writes the shipped design; the user's copy read back is
    // the template as edited.
    void saveToUserCopyAndReload()
    {
        QTemporaryDir dir;
        const QString ptf = dir.filePath("BookBarCode.ptf");
        const QByteArray shipped = labelTemplateToJson(sample());
        {
            QFile f(ptf);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(shipped);
        }
        // Loads the shipped file, moves the barcode 5 mm and adds a picture, then saves to the
        // ".ptf" path.
        TemplateEditor e;
        QString error;
        QVERIFY2(e.load(ptf, &error), qPrintable(error));
        e.select(1);
        e.handleKey(Qt::Key_Right, Qt::ShiftModifier);
        e.addItem(TemplateEditor::newItem(ItemType::Picture, e.labelTemplate().sheet));
        QVERIFY(e.isModified());
        // The save writes the ".ptfc" beside the ".ptf" and clears the modified flag, while the
        // ".ptf" keeps its original bytes.
        QVERIFY2(e.save(ptf, &error), qPrintable(error));
        QVERIFY(!e.isModified());
        QFile f(ptf);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), shipped);

        TemplateEditor again;
        QVERIFY(again.load(dir.filePath("BookBarCode.ptfc"), &error));
        QCOMPARE(json(again), json(e));
        QCOMPARE(again.labelTemplate().items.size(), 4);
        QCOMPARE(again.labelTemplate().items[3].type, ItemType::Picture);
        // A new picture item comes with the field "PicContent".
        QCOMPARE(again.labelTemplate().items[3].field, QStringLiteral("PicContent"));

        // A folder that cannot be written: the error is told and the edits stay unsaved.
        again.handleKey(Qt::Key_Tab, {});
        again.handleKey(Qt::Key_Down, {});
        // The "missing" folder does not exist, so the save fails, the error names the path, and
        // the editor stays modified.
        QVERIFY(!again.save(dir.filePath("missing/BookBarCode.ptfc"), &error));
        QVERIFY(error.contains("missing"));
        QVERIFY(again.isModified());
    }
};

// QTEST_MAIN supplies main(); the moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestTemplateEditor)
#include "tst_templateeditor.moc"
