// Label stocks read from glabels' template files, sheet rendering checked
// against their numbers, start positions, and the printer calibration.
#include "core/IniFile.h"
#include "printing/LabelRenderer.h"
#include "printing/LabelSheets.h"
#include "printing/PrinterCalibration.h"
#include "tests/support/RequiredTools.h"

#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace dedizo::printing;

namespace {

const QString kCommittedDir = QStringLiteral(DEDIZO_TEST_DATA_DIR "/glabels");

// Points to millimetres, written out so the test does not share the code's arithmetic.
double pt(double v)
{
    return v / 72.0 * 25.4;
}

const SheetChoice* find(const QList<SheetChoice>& all, const QString& brand, const QString& part)
{
    for (const SheetChoice& c : all)
        if (c.brand == brand && c.part == part)
            return &c;
    return nullptr;
}

// Dark-pixel bounding box inside `window` (pixels), or an empty rect.
QRect inkBox(const QImage& img, const QRect& window)
{
    int l = INT_MAX, t = INT_MAX, r = -1, b = -1;
    const QRect w = window.intersected(img.rect());
    for (int y = w.top(); y <= w.bottom(); ++y)
        for (int x = w.left(); x <= w.right(); ++x)
            if (qGray(img.pixel(x, y)) < 200) {
                l = std::min(l, x);
                t = std::min(t, y);
                r = std::max(r, x);
                b = std::max(b, y);
            }
    return r < 0 ? QRect() : QRect(QPoint(l, t), QPoint(r, b));
}

// A template whose only item is a frame 1 mm inside the label, so each
// label's box can be found on the page without touching its neighbours.
LabelTemplate framedLabels(const SheetGeometry& g)
{
    LabelTemplate t;
    t.sheet = g;
    LabelItem frame;
    frame.type = ItemType::Rect;
    frame.x = 1, frame.y = 1, frame.w = g.labelWidth - 2, frame.h = g.labelHeight - 2;
    frame.penWidth = 0.2;
    t.items << frame;
    return t;
}

} // namespace

class TestLabelSheets : public QObject
{
    Q_OBJECT

    static QString sheetsDir()
    {
        const QStringList installed = glabelsTemplateDirs();
        return installed.isEmpty() ? kCommittedDir : installed.first();
    }

    // Checks the Avery L7160 numbers against the template file's own.
    static void checkL7160(const QList<SheetChoice>& all)
    {
        const SheetChoice* c = find(all, "Avery", "L7160");
        QVERIFY2(c, "Avery L7160 (an equiv of 7160) is missing");
        const SheetGeometry& g = c->sheet;
        QCOMPARE(g.pageWidth, 210.0);
        QCOMPARE(g.pageHeight, 297.0);
        QCOMPARE(g.columns, 3);
        QCOMPARE(g.rows, 7);
        QVERIFY(qAbs(g.labelWidth - pt(181.4)) < 1e-9);
        QVERIFY(qAbs(g.labelHeight - pt(108.0)) < 1e-9);
        QVERIFY(qAbs(g.marginLeft - pt(21.2)) < 1e-9);
        QVERIFY(qAbs(g.marginTop - pt(43.9)) < 1e-9);
        QVERIFY(qAbs(g.labelWidth + g.gapX - pt(187.2)) < 1e-9);
        QVERIFY(qAbs(g.gapY) < 1e-9);
        QCOMPARE(c->description, QStringLiteral("Mailing labels"));
        QVERIFY(!c->roll);
        QVERIFY(c->title().contains(QStringLiteral("21 张/页")));
    }

private Q_SLOTS:
    void lengths_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("mm");
        QTest::addColumn<bool>("ok");
        QTest::newRow("bare number is points") << "72" << 25.4 << true;
        QTest::newRow("points") << "36pt" << 12.7 << true;
        QTest::newRow("millimetres") << "63.5mm" << 63.5 << true;
        QTest::newRow("centimetres") << "2.5cm" << 25.0 << true;
        QTest::newRow("inches") << "0.75in" << 19.05 << true;
        QTest::newRow("picas") << "6pc" << 25.4 << true;
        QTest::newRow("leading dot") << ".5in" << 12.7 << true;
        QTest::newRow("blanks around") << " 10mm " << 10.0 << true;
        QTest::newRow("unknown unit") << "10ft" << 0.0 << false;
        QTest::newRow("empty") << "" << 0.0 << false;
    }
    void lengths()
    {
        QFETCH(QString, text);
        QFETCH(double, mm);
        QFETCH(bool, ok);
        bool parsed = !ok;
        QVERIFY(qAbs(glabelsLengthMm(text, &parsed) - mm) < 1e-9);
        QCOMPARE(parsed, ok);
    }

    void committedCopy()
    {
        QList<SheetChoice> all;
        QString error;
        QVERIFY2(readGlabelsTemplates(kCommittedDir, all, &error), qPrintable(error));
        checkL7160(all);
        // A round label is taken by its bounding box; equivs copy it.
        const SheetChoice* round = find(all, "Avery", "8293");
        QVERIFY(round);
        QCOMPARE(round->sheet.labelWidth, 38.1);
        QCOMPARE(round->sheet.pageWidth, 215.9); // US Letter
        QCOMPARE(round->sheet.columns, 4);
        QVERIFY(qAbs(round->sheet.gapX - (50.8 - 38.1)) < 1e-9);
        // Sorted by brand and then part in numeric order.
        QStringList parts;
        for (const SheetChoice& c : all)
            parts << c.part;
        QCOMPARE(parts, QStringList({"3112", "3274.2", "7160", "8293", "J8160", "L7160"}));
    }

    // The installed glabels-data when present (CI installs it), else the
    // committed excerpt: the same numbers either way.
    void installedFiles()
    {
        if (glabelsTemplateDirs().isEmpty())
            qWarning("glabels-data is not installed; reading the committed excerpt");
        QList<SheetChoice> all;
        QString error;
        QVERIFY2(readGlabelsTemplates(sheetsDir(), all, &error), qPrintable(error));
        checkL7160(all);
        for (const SheetChoice& c : all) { // nothing half read
            QVERIFY2(c.sheet.columns >= 1 && c.sheet.rows >= 1, qPrintable(c.brand + ' ' + c.part));
            QVERIFY2(c.sheet.labelWidth > 0 && c.sheet.pageWidth > 0, qPrintable(c.brand + ' ' + c.part));
        }
        if (!glabelsTemplateDirs().isEmpty())
            QVERIFY2(all.size() > 500, qPrintable(QString::number(all.size())));
    }

    void templateSpecialCases()
    {
        const QHash<QString, QSizeF> paper{{"A4", QSizeF(210, 297)}};
        const QByteArray xml = R"(<Glabels-templates>
  <Template brand="Roll" part="R1" size="Other" width="62mm" height="29mm" _description="Continuous">
    <Label-rectangle id="0" width="62mm" height="29mm"><Layout nx="1" ny="1" x0="0" y0="0" dx="0" dy="0"/></Label-rectangle>
  </Template>
  <Template brand="Two" part="T1" size="A4">
    <Label-rectangle id="0" width="50mm" height="20mm">
      <Layout nx="2" ny="3" x0="10mm" y0="10mm" dx="60mm" dy="25mm"/>
      <Layout nx="1" ny="3" x0="140mm" y0="10mm" dx="60mm" dy="25mm"/>
    </Label-rectangle>
  </Template>
  <Template brand="Two" part="T2" equiv="T1"/>
  <Template brand="Two" part="Orphan" equiv="Nowhere"/>
  <Template brand="Bad" part="NoLayout" size="A4"><Label-rectangle id="0" width="50mm" height="20mm"/></Template>
</Glabels-templates>)";
        QList<SheetChoice> all;
        QVERIFY(parseGlabelsTemplates(xml, paper, all));
        QCOMPARE(all.size(), 3); // the orphan equiv and the sheet without a layout are left out
        QVERIFY(all[0].roll);
        QCOMPARE(all[0].sheet.pageWidth, 62.0);
        QCOMPARE(all[0].sheet.pageHeight, 29.0);
        QCOMPARE(all[1].layoutCount, 2);
        QCOMPARE(all[1].sheet.columns, 2); // the first grid
        QCOMPARE(all[1].sheet.gapX, 10.0);
        QCOMPARE(all[1].sheet.gapY, 5.0);
        // The second grid follows the first: cells 7 to 9 down the right-hand column.
        const SheetGeometry& two = all[1].sheet;
        QCOMPARE(two.labelsPerPage(), 9);
        QCOMPARE(two.cellX(5), 70.0);
        QCOMPARE(two.cellY(5), 60.0);
        QCOMPARE(two.cellX(6), 140.0);
        QCOMPARE(two.cellY(6), 10.0);
        QCOMPARE(two.cellX(8), 140.0);
        QCOMPARE(two.cellY(8), 60.0);
        QCOMPARE(all[2].part, QStringLiteral("T2"));
        QCOMPARE(all[2].sheet.labelsPerPage(), 9);
        // Kept in a template and read back.
        LabelTemplate t;
        t.sheet = two;
        LabelTemplate back;
        QVERIFY(parseLabelTemplate(labelTemplateToJson(t), back, nullptr));
        QCOMPARE(back.sheet.labelsPerPage(), 9);
        QCOMPARE(back.sheet.cellY(8), 60.0);
        QCOMPARE(labelTemplateToJson(back), labelTemplateToJson(t));

        QString error;
        QVERIFY(!parseGlabelsTemplates("<Glabels-templates><Template", paper, all, &error));
        QVERIFY(!error.isEmpty());
    }

    void builtinStocksFitTheirPages()
    {
        for (const SheetChoice& c : builtinSheets()) {
            const SheetGeometry& g = c.sheet;
            const int last = g.labelsPerPage() - 1;
            QVERIFY2(g.cellX(last) + g.labelWidth <= g.pageWidth + 1e-9, qPrintable(c.title()));
            QVERIFY2(g.cellY(last) + g.labelHeight <= g.pageHeight + 1e-9, qPrintable(c.title()));
        }
    }

    // Every label's frame of a glabels sheet lands where the template puts the
    // label, on the PDF page as rasterised by poppler; starting at position 5
    // leaves the first four cells blank.
    void sheetRendersWhereTheTemplateSays()
    {
        DEDIZO_REQUIRE_TOOL(dedizo::test::haveTools({QStringLiteral("pdftoppm")}),
                            QStringLiteral("pdftoppm (poppler-utils)"));
        QList<SheetChoice> all;
        QVERIFY(readGlabelsTemplates(sheetsDir(), all));
        const SheetChoice* c = find(all, "Avery", "L7160");
        QVERIFY(c);
        const SheetGeometry g = c->sheet;
        QTemporaryDir dir;
        const QString pdf = dir.filePath("sheet.pdf");
        const int start = 5;
        QList<PrintRecord> records;
        for (int i = start; i <= g.labelsPerPage(); ++i)
            records << PrintRecord{};
        QString error;
        QVERIFY2(renderLabelsToPdf(pdf, framedLabels(g), records, {}, start, 600, &error), qPrintable(error));
        const int dpi = 200;
        QProcess p;
        p.start("pdftoppm",
                {"-r", QString::number(dpi), "-gray", "-png", "-singlefile", pdf, dir.filePath("page")});
        QVERIFY(p.waitForFinished(60000));
        QImage img(dir.filePath("page.png"));
        QVERIFY(!img.isNull());
        const double u = dpi / 25.4;
        QVERIFY(qAbs(img.width() - 210 * u) <= 1);

        // The template's own numbers, in points, for cell n = row * 3 + col.
        for (int n = 0; n < g.labelsPerPage(); ++n) {
            const int col = n % 3, row = n / 3;
            const double left = pt(21.2 + col * 187.2), top = pt(43.9 + row * 108.0);
            const QRect window(int(left * u), int(top * u), int(pt(181.4) * u), int(pt(108.0) * u));
            const QRect ink = inkBox(img, window);
            if (n < start - 1) {
                QVERIFY2(ink.isNull(), qPrintable(QStringLiteral("cell %1 should be empty").arg(n + 1)));
                continue;
            }
            QVERIFY2(!ink.isNull(), qPrintable(QStringLiteral("cell %1 is blank").arg(n + 1)));
            // The frame sits 1 mm inside the label; allow the pen and a pixel.
            const double tol = 0.1 + 1.5 / u;
            const auto near = [&](double px, double mm) { return qAbs(px / u - mm) <= tol; };
            QVERIFY2(near(ink.left(), left + 1) && near(ink.top(), top + 1) &&
                         near(ink.right() + 1, left + pt(181.4) - 1) &&
                         near(ink.bottom() + 1, top + pt(108.0) - 1),
                     qPrintable(QStringLiteral("cell %1 at %2,%3 %4x%5 px")
                                    .arg(n + 1)
                                    .arg(ink.left())
                                    .arg(ink.top())
                                    .arg(ink.width())
                                    .arg(ink.height())));
        }
    }

    void calibrationIsKeptPerPrinter()
    {
        QTemporaryDir dir;
        dedizo::IniFile ini(dir.filePath("Config.ini"));
        const QString hp = QStringLiteral("HP LaserJet [2楼]=A");
        QVERIFY(savePrinterCalibration(ini, hp, {1.5, -0.75, 0.995, 1.002}));
        QVERIFY(savePrinterCalibration(ini, "Zebra", {0, 2, 1, 1}));
        const PrinterCalibration a = loadPrinterCalibration(ini, hp);
        QCOMPARE(a.offsetX, 1.5);
        QCOMPARE(a.offsetY, -0.75);
        QCOMPARE(a.scaleX, 0.995);
        QCOMPARE(a.scaleY, 1.002);
        QCOMPARE(loadPrinterCalibration(ini, "Zebra").offsetY, 2.0);
        QVERIFY(loadPrinterCalibration(ini, "Other").isIdentity());
        // A scale typed as a percentage is no calibration.
        ini.writeFloat("PrinterCalibration", "Zebra.ScaleX", 99.5);
        QCOMPARE(loadPrinterCalibration(ini, "Zebra").scaleX, 1.0);
    }

    // The calibration moves and scales what is printed; a plain render (a
    // preview, a PDF) is not moved.
    void calibrationMovesThePrint()
    {
        const SheetGeometry g{100, 60, 10, 10, 40, 20, 1, 1, 0, 0};
        const LabelTemplate t = framedLabels(g);
        const double dpi = 254, u = dpi / 25.4; // 10 px per mm
        const auto render = [&](const PrinterCalibration& c) {
            QImage img(int(100 * u), int(60 * u), QImage::Format_RGB32);
            img.fill(Qt::white);
            QPainter p(&img);
            RenderContext ctx;
            ctx.calibration = c;
            renderLabels(p, dpi, t, {PrintRecord{}}, ctx, 1, [] { return false; });
            return inkBox(img, img.rect());
        };
        const QRect plain = render({});
        QVERIFY(qAbs(plain.left() - 11 * u) <= 2);
        const QRect moved = render({3, -2, 1, 1});
        QVERIFY2(qAbs(moved.left() - plain.left() - 3 * u) <= 1 &&
                     qAbs(moved.top() - plain.top() + 2 * u) <= 1,
                 qPrintable(QStringLiteral("%1,%2").arg(moved.left()).arg(moved.top())));
        const QRect scaled = render({0, 0, 1.1, 1});
        QVERIFY(qAbs(scaled.left() - 11 * u * 1.1) <= 2);
        QVERIFY(qAbs(scaled.width() - plain.width() * 1.1) <= 2);
        // The painter is handed back as it came.
        QImage img(10, 10, QImage::Format_RGB32);
        QPainter p(&img);
        RenderContext ctx;
        ctx.calibration = {5, 5, 2, 2};
        renderLabels(p, dpi, t, {}, ctx, 1, [] { return false; });
        QVERIFY(p.transform().isIdentity());
    }

    // The test page frames every cell of the sheet where the labels print.
    void calibrationTestPage()
    {
        const SheetGeometry g{210, 297, 7, 15, 63.5, 38.1, 3, 7, 2.5, 0};
        const double dpi = 127, u = dpi / 25.4; // 5 px per mm
        QImage img(int(210 * u), int(297 * u), QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        paintCalibrationPage(p, dpi, g, "test");
        p.end();
        for (int n = 0; n < g.labelsPerPage(); ++n) {
            // The middle of each frame's top and left edges is inked.
            const int x = qRound((g.cellX(n) + g.labelWidth / 2) * u), y = qRound(g.cellY(n) * u);
            QVERIFY2(!inkBox(img, QRect(x - 1, y - 1, 3, 3)).isNull(), qPrintable(QString::number(n)));
            const int lx = qRound(g.cellX(n) * u), ly = qRound((g.cellY(n) + 5) * u);
            QVERIFY2(!inkBox(img, QRect(lx - 1, ly - 1, 3, 3)).isNull(), qPrintable(QString::number(n)));
        }
        // The ruler: the 100 mm tick along the top edge.
        QVERIFY(!inkBox(img, QRect(qRound(100 * u) - 1, 0, 3, qRound(4 * u))).isNull());
        QVERIFY(inkBox(img, QRect(qRound(100.5 * u), qRound(0.2 * u), 1, qRound(1 * u))).isNull());

        QTemporaryDir dir;
        QVERIFY(renderCalibrationPageToPdf(dir.filePath("test.pdf"), g, {1, 1, 1, 1}));
        QVERIFY(QFileInfo(dir.filePath("test.pdf")).size() > 1000);
    }
};

QTEST_MAIN(TestLabelSheets)
#include "tst_labelsheets.moc"
