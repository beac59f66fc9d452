// Call number parts, generated series, label templates and the renderer; the
// rendered barcodes are read back from the PDF with pdftoppm and zbarimg.
#include "printing/BookCodePart.h"
#include "printing/LabelRenderer.h"
#include "printing/LabelTemplate.h"
#include "printing/PrintSeries.h"
#include "tests/printing/LabelDecode.h"

#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace dedizo::printing;
using dedizo::test::decodeCells;

// Each private slot is a Qt Test case; a slot ending in _data fills the rows that QFETCH reads in
// the slot of the same name without that suffix.
class TestPrinting : public QObject
{
    Q_OBJECT

    static LabelTemplate barcodeSheet()
    {
        // A4 sheet of 3 columns by 7 rows of 63.5 x 38.1 mm labels, which other tests change by
        // index: item 0 is the title, item 1 the barcode.
        LabelTemplate t;
        t.sheet = {210, 297, 7, 15, 63.5, 38.1, 3, 7, 2.5, 0}; // 21 labels per A4
        LabelItem title;
        title.type = ItemType::Text;
        // The title spans 3 to 60.5 mm across the 63.5 mm label, leaving 3 mm on each side.
        title.x = 3, title.y = 2, title.w = 57.5, title.h = 6;
        // CorpName evaluates to the name held in the RenderContext, as the expressions test
        // checks.
        title.expression = QStringLiteral("CorpName");
        title.align = Qt::AlignHCenter;
        LabelItem bar;
        bar.type = ItemType::Barcode;
        // The barcode runs from 9 to 35 mm down, inside the 38.1 mm label height and below the 6
        // mm title.
        bar.x = 3, bar.y = 9, bar.w = 57.5, bar.h = 26;
        // Records must carry a BookBarCode key for this item to have a value.
        bar.field = QStringLiteral("BookBarCode");
        t.items << title << bar;
        return t;
    }

private Q_SLOTS:
    // Parts are numbered from 1; an index of zero, a negative one or one past the last part yields
    // an empty string.
    void bookCodePart_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first") << "TP311.13/25" << 1 << "TP311.13";
        QTest::newRow("second") << "TP311.13/25" << 2 << "25";
        QTest::newRow("past the end") << "TP311.13/25" << 3 << "";
        QTest::newRow("third of three") << "TP311.13/25/2" << 3 << "2";
        QTest::newRow("empty code") << "" << 1 << "";
        QTest::newRow("index zero") << "TP311/25" << 0 << "";
        QTest::newRow("negative index") << "TP311/25" << -1 << "";
        // A run of blanks counts as one separator and makes no empty part, unlike two slashes.
        QTest::newRow("blanks split") << "TP311  25" << 2 << "25";
        QTest::newRow("blanks around slash") << "  TP311 / 25 " << 2 << "25";
        QTest::newRow("tab and newline") << "TP311\t\n25" << 2 << "25";
        // Double quotes group a part so that blanks and slashes inside it do not split it; a
        // doubled quote stands for one quote.
        QTest::newRow("quoted part keeps blanks") << "\"TP 311\"/25" << 1 << "TP 311";
        QTest::newRow("doubled quote") << "\"A\"\"B\"/25" << 1 << "A\"B";
        QTest::newRow("quoted slash") << "\"I/24\"/3" << 2 << "3";
        // An empty result is the same for an empty part and for an index past the end, as this row
        // and the next show.
        QTest::newRow("trailing slash adds empty part") << "TP311/" << 2 << "";
        QTest::newRow("nothing after trailing empty") << "TP311/" << 3 << "";
        // Two slashes in a row keep an empty middle part, so B is the third part.
        QTest::newRow("double slash empty middle") << "A//B" << 3 << "B";
    }
    void bookCodePart()
    {
        QFETCH(QString, code);
        QFETCH(int, index);
        QFETCH(QString, expected);
        QCOMPARE(getBookCodePart(code, index), expected);
    }
    void bookCodePartCounts()
    {
        // Whitespace alone gives no parts, while a trailing slash gives two.
        QCOMPARE(bookCodeParts("TP311/").size(), 2);
        QCOMPARE(bookCodeParts("A//B"), QStringList({"A", "", "B"}));
        QCOMPARE(bookCodeParts("   ").size(), 0);
    }

    void barcodeSeries_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("step");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QStringList>("expected");
        // The start's digit count sets a zero-padded width: 0098 plus steps of 2 gives 0100 and
        // 0102.
        QTest::newRow("leading zeros") << "A"
                                       << ""
                                       << "0098"
                                       << "2" << qint64(3) << QStringList{"A0098", "A0100", "A0102"};
        // The width is only a minimum, so 98, 99 grows to 100 without truncation.
        QTest::newRow("grows past width") << ""
                                          << "X"
                                          << "98"
                                          << "1" << qint64(3) << QStringList{"98X", "99X", "100X"};
        // With no start digits each value is just prefix plus suffix, repeated count times.
        QTest::newRow("empty start") << "B"
                                     << "C"
                                     << ""
                                     << "1" << qint64(2) << QStringList{"BC", "BC"};
        // A step that does not read as a number is taken as 1, so 7 is followed by 8.
        QTest::newRow("unreadable step is 1") << ""
                                              << ""
                                              << "7"
                                              << "x" << qint64(2) << QStringList{"7", "8"};
        // The limit is on the start only; the values after it may pass 2147483647.
        QTest::newRow("largest 32-bit start") << ""
                                              << ""
                                              << "2147483647"
                                              << "1" << qint64(2) << QStringList{"2147483647", "2147483648"};
    }
    void barcodeSeries()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, suffix);
        QFETCH(QString, start);
        QFETCH(QString, step);
        QFETCH(qint64, count);
        QFETCH(QStringList, expected);
        // Qualified because the slot barcodeSeries hides the namespace function of the same name
        // inside this class.
        const SeriesResult r = dedizo::printing::barcodeSeries({prefix, suffix, start, step}, count);
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(r.values, expected);
    }
    void seriesErrors_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<qint64>("count");
        // One past the largest 32-bit start is refused, although the row above lets later values
        // reach it.
        QTest::newRow("start beyond 32 bits") << "2147483648" << qint64(3);
        QTest::newRow("start far beyond") << "99999999999999999999999" << qint64(3);
        QTest::newRow("start not digits") << "12a" << qint64(3);
        QTest::newRow("count zero") << "1" << qint64(0);
        // kMaxSeriesCount is below this; the series plan test pins it at 999999999.
        QTest::newRow("count too large") << "1" << qint64(1000000000);
    }
    void seriesErrors()
    {
        QFETCH(QString, start);
        QFETCH(qint64, count);
        const SeriesResult r = dedizo::printing::barcodeSeries({"A", "", start, "1"}, count);
        QVERIFY(!r.ok());
        QVERIFY(r.values.isEmpty());
        // The bad start is given as the second line of the label series so the error is expected
        // to name that line.
        const SeriesResult l =
            dedizo::printing::labelSeries({"TP", "", "311", "0"}, {"", "", start, "1"}, count);
        QVERIFY(!l.ok());
        // Within the allowed count the message points at the second line ("行二"); otherwise it
        // points at the quantity ("数量").
        QVERIFY(l.error.contains(count >= 1 && count <= kMaxSeriesCount ? QStringLiteral("行二")
                                                                        : QStringLiteral("数量")));
    }
    void labelSeries()
    {
        // A step of 0 holds the first line at TP311 while the second counts 1, 2; each value joins
        // the two with a slash.
        const SeriesResult r = dedizo::printing::labelSeries({"TP", "", "311", "0"}, {"", "", "1", "1"}, 2);
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(r.values, QStringList({"TP311/1", "TP311/2"}));
    }
    void textRecords_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("three lines") << "A1\nA2\nA3" << QStringList{"A1", "A2", "A3"};
        // A final line break adds no empty record, but an inner blank line does, as the fourth row
        // shows.
        QTest::newRow("final break") << "A1\nA2\nA3\n" << QStringList{"A1", "A2", "A3"};
        QTest::newRow("crlf") << "A1\r\nA2\r\nA3\r\n" << QStringList{"A1", "A2", "A3"};
        QTest::newRow("blank line kept") << "A1\n\nA3" << QStringList{"A1", "", "A3"};
        // Empty text gives no records at all, not one empty record.
        QTest::newRow("empty") << "" << QStringList{};
    }
    void textRecords()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QCOMPARE(dedizo::printing::textRecords(text), expected);
    }

    void expressions()
    {
        // Field names map to values; a name missing from the record evaluates to a null string.
        const PrintRecord rec{{"BookCode", "TP311.13/25"}, {"BookName", "数据库"}};
        const RenderContext ctx{QStringLiteral("市图书馆")};
        QCOMPARE(evaluateExpression("CorpName", rec, ctx), QStringLiteral("市图书馆"));
        QCOMPARE(evaluateExpression("GetBookCodePart(BookCode, 2)", rec, ctx), QStringLiteral("25"));
        // Square brackets around a field name are accepted, and + joins the pieces as text.
        QCOMPARE(evaluateExpression("GetBookCodePart([BookCode],1) + '-' + BookName", rec, ctx),
                 QStringLiteral("TP311.13-数据库"));
        // A + inside quotes is literal text, not concatenation.
        QCOMPARE(evaluateExpression("'a+b'", rec, ctx), QStringLiteral("a+b"));
        QCOMPARE(evaluateExpression("Missing", rec, ctx), QString());
    }

    void templateRoundTrip()
    {
        LabelTemplate t = barcodeSheet();
        LabelItem line;
        line.type = ItemType::Line;
        // Lines use x2 and y2 for their end point; equal y values make this one horizontal.
        line.x = 1, line.y = 1, line.x2 = 20, line.y2 = 1;
        LabelItem qr;
        qr.type = ItemType::Barcode;
        qr.symbology = Symbology::Qr;
        qr.field = "ReaderBarCode";
        t.items << line << qr;
        LabelTemplate back;
        QString error;
        QVERIFY2(parseLabelTemplate(labelTemplateToJson(t), back, &error), qPrintable(error));
        // Items come back in the order written: title, barcode, line, then QR code.
        QCOMPARE(back.items.size(), 4);
        QCOMPARE(back.sheet.columns, 3);
        QCOMPARE(back.sheet.labelHeight, 38.1);
        QCOMPARE(back.items[0].expression, QStringLiteral("CorpName"));
        // Wrapped so that both arguments to QCOMPARE share the Qt::Alignment type.
        QCOMPARE(back.items[0].align, Qt::Alignment(Qt::AlignHCenter));
        QCOMPARE(back.items[2].x2, 20.0);
        QCOMPARE(back.items[3].symbology, Symbology::Qr);
    }
    void templateErrors_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("not json") << QByteArray("{");
        QTest::newRow("other format") << QByteArray(R"({"format":"x","version":1})");
        QTest::newRow("future version") << QByteArray(R"({"format":"dedizo-label-template","version":99})");
        QTest::newRow("zero columns")
            << QByteArray(R"({"format":"dedizo-label-template","version":1,"sheet":{"columns":0}})");
        // Counted as labels per page these overflowed an int: printing divided by zero.
        QTest::newRow("65536 x 65536 labels") << QByteArray(
            R"({"format":"dedizo-label-template","version":1,"sheet":{"columns":65536,"rows":65536}})");
        // Grids listed under moreLayouts are held to the same size limit as the first grid.
        QTest::newRow("further grid of 65536 x 65536") << QByteArray(
            R"({"format":"dedizo-label-template","version":1,"sheet":{"moreLayouts":[{"columns":65536,"rows":65536}]}})");
        QTest::newRow("unknown item")
            << QByteArray(R"({"format":"dedizo-label-template","version":1,"items":[{"type":"circle"}]})");
        QTest::newRow("unknown symbology") << QByteArray(
            R"({"format":"dedizo-label-template","version":1,"items":[{"type":"barcode","symbology":"pdf417"}]})");
    }
    void templateErrors()
    {
        QFETCH(QByteArray, json);
        LabelTemplate t;
        QString error;
        QVERIFY(!parseLabelTemplate(json, t, &error));
        QVERIFY(!error.isEmpty());
    }

    void badBarcodeIsAnError()
    {
        LabelTemplate t = barcodeSheet();
        // EAN-13 encodes digits only, so the letters in ABC cannot be drawn and the error is
        // expected to name the value.
        t.items[1].symbology = Symbology::Ean13;
        QTemporaryDir dir;
        QString error;
        QVERIFY(!renderLabelsToPdf(dir.filePath("x.pdf"), t, {PrintRecord{{"BookBarCode", "ABC"}}}, {}, 1,
                                   600, &error));
        QVERIFY(error.contains("ABC"));
    }

    // The barcodes are real: 200 Code 128 labels over ten A4 sheets decode to
    // their values, in order, each in the cell the sheet puts it.
    void twoHundredCode128Labels()
    {
        // Skips the case when the tools that rasterise and decode the PDF are not installed.
        DEDIZO_REQUIRE_DECODING_TOOLS();
        const LabelTemplate t = barcodeSheet();
        // Start 000001 fixes a six-digit width, giving A000001 to A000200.
        const SeriesResult series = dedizo::printing::barcodeSeries({"A", "", "000001", "1"}, 200);
        QList<PrintRecord> records;
        for (const QString& v : series.values)
            records << PrintRecord{{"BookBarCode", v}};
        QTemporaryDir dir;
        const QString pdf = dir.filePath("labels.pdf");
        QString error;
        QVERIFY2(renderLabelsToPdf(pdf, t, records, {QStringLiteral("市图书馆")}, 1, 600, &error),
                 qPrintable(error));
        // 200 labels at 21 a page fill ten pages, the last holding 11.
        const QStringList decoded = decodeCells(dir.path(), pdf, t.sheet, 0, 200, 200);
        QCOMPARE(decoded, series.values);
    }

    // Starting at position 5 leaves the first four cells empty.
    void startPositionAndOtherSymbologies_data()
    {
        QTest::addColumn<int>("symbology");
        QTest::addColumn<QStringList>("values");
        QTest::newRow("qr") << int(Symbology::Qr) << QStringList{"R000123", "读者 张三"};
        QTest::newRow("code39") << int(Symbology::Code39) << QStringList{"R000123", "B-77"};
        QTest::newRow("ean13") << int(Symbology::Ean13) << QStringList{"9787111213826", "9787302123453"};
    }
    void startPositionAndOtherSymbologies()
    {
        DEDIZO_REQUIRE_DECODING_TOOLS();
        QFETCH(int, symbology);
        QFETCH(QStringList, values);
        LabelTemplate t = barcodeSheet();
        // The data column carries the symbology as an int, cast back here.
        t.items[1].symbology = Symbology(symbology);
        t.items[1].field = QStringLiteral("ReaderBarCode");
        QList<PrintRecord> records;
        for (const QString& v : values)
            records << PrintRecord{{"ReaderBarCode", v}};
        QTemporaryDir dir;
        const QString pdf = dir.filePath("labels.pdf");
        QString error;
        QVERIFY2(renderLabelsToPdf(pdf, t, records, {}, 5, 600, &error), qPrintable(error));
        // Four more cells than values are read so that the skipped positions 1 to 4 are checked
        // too.
        const QStringList decoded = decodeCells(dir.path(), pdf, t.sheet, 0, 4 + values.size(), 300);
        // The four cells before start position 5 are expected to decode as empty strings.
        QCOMPARE(decoded, QStringList({"", "", "", ""}) + values);
    }

    // The text of a label PDF reads back as typed: the library's name with 青 (not the radical
    // ⻘ that shares its glyph) and the digits under a barcode.
    void pdfTextReadsBackAsTyped()
    {
        LabelTemplate t = barcodeSheet();
        // showText prints the value under the barcode, so the digits appear in the PDF's text.
        t.items[1].showText = true;
        t.items[1].fontSize = 9;
        const QList<PrintRecord> records{PrintRecord{{"BookBarCode", "A0019"}},
                                         PrintRecord{{"BookBarCode", "B2784"}}};
        QTemporaryDir dir;
        const QString pdf = dir.filePath("text.pdf");
        QString error;
        QVERIFY2(renderLabelsToPdf(pdf, t, records, {QStringLiteral("青岛市第一图书馆")}, 1, 600, &error),
                 qPrintable(error));
        QProcess p;
        // The "-" output argument makes pdftotext write the text to standard output.
        p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        QVERIFY(p.waitForFinished(60000));
        const QStringList lines =
            QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Whole lines are compared, so the name must come out unbroken and with the same
        // characters.
        QVERIFY2(lines.contains(QStringLiteral("青岛市第一图书馆")), qPrintable(lines.join(u'|')));
        QVERIFY2(lines.contains(QStringLiteral("A0019")), qPrintable(lines.join(u'|')));
        QVERIFY2(lines.contains(QStringLiteral("B2784")), qPrintable(lines.join(u'|')));
    }

    // A series is made label by label: the largest count allowed costs nothing until asked.
    void seriesPlanMakesValuesWhenAsked()
    {
        // Start 0001 with step 2 over the largest count; values are built only when value(i) is
        // called.
        const SeriesPlan plan = planBarcodeSeries({"A", "-B", "0001", "2"}, kMaxSeriesCount);
        QVERIFY2(plan.ok(), qPrintable(plan.error));
        QCOMPARE(plan.count, kMaxSeriesCount);
        QCOMPARE(plan.value(0), QStringLiteral("A0001-B"));
        // Value i is start + step * i: 1 + 2 * 999999998 = 1999999997 for the last of 999999999.
        QCOMPARE(plan.value(kMaxSeriesCount - 1), QStringLiteral("A1999999997-B"));
        const SeriesPlan labels =
            planLabelSeries({"TP", "", "311", "0"}, {"", "", "1", "1"}, kMaxSeriesCount);
        // Index 41 in the second line is 1 + 41 = 42, while the first line stays TP311.
        QCOMPARE(labels.value(41), QStringLiteral("TP311/42"));
        QVERIFY(!planBarcodeSeries({"A", "", "1", "1"}, kMaxSeriesCount + 1).ok());
    }

    // A long run goes to the file page after page, asking for each record once and in order
    // and telling how far it is after each page; the pages are all there.
    void longRunIsWrittenPageByPage()
    {
        const LabelTemplate t = barcodeSheet(); // 21 labels a page
        const qint64 count = 2000;
        qint64 asked = 0;
        bool inOrder = true;
        // Each call must ask for exactly the next index; inOrder turns false on any skip or
        // repeat.
        const RecordSource source{count, [&](qint64 i) {
                                      inOrder = inOrder && i == asked++;
                                      return PrintRecord{{"BookBarCode", QStringLiteral("B%1").arg(i)}};
                                  }};
        QList<qint64> reported;
        PdfRun run;
        // Start position 8 leaves seven cells of the first page blank.
        run.startPosition = 8;
        // Called once per page with the records done so far and the total.
        run.progress = [&](qint64 done, qint64 total) {
            QCOMPARE(total, count);
            reported << done;
        };
        QTemporaryDir dir;
        const QString pdf = dir.filePath("long.pdf");
        QString error;
        QVERIFY2(renderLabelsToPdf(pdf, t, source, {}, run, &error), qPrintable(error));
        QVERIFY(inOrder);
        QCOMPARE(asked, count);
        // Rounds up: 7 blanks plus 2000 labels is 2007 cells, which needs 96 pages of 21.
        const int pages = (7 + 2000 + 20) / 21; // seven cells left blank on the first page
        QCOMPARE(reported.size(), pages);
        // The first page holds 21 - 7 = 14 labels and each later page adds 21, giving 35 after the
        // second.
        QCOMPARE(reported.first(), 14);
        QCOMPARE(reported.at(1), 35);
        QCOMPARE(reported.last(), count);
        QProcess info;
        // pdfinfo prints a Pages line padded with spaces; the match below depends on that exact
        // padding.
        info.start(QStringLiteral("pdfinfo"), {pdf});
        QVERIFY(info.waitForFinished(60000));
        QVERIFY2(
            info.readAllStandardOutput().contains(QStringLiteral("Pages:           %1").arg(pages).toUtf8()),
            "page count");
    }

    // A run too large for one PDF file is refused before anything is written, with the most
    // labels a file takes; a failed run leaves no file behind.
    void runTooLargeForOnePdfIsRefused()
    {
        const LabelTemplate t = barcodeSheet();
        // One hundred million labels; the plan makes values only on demand, so building it is
        // cheap.
        const SeriesPlan plan = planBarcodeSeries({"A", "", "1", "1"}, 100000000);
        const RecordSource source{plan.count, [&](qint64 i) {
                                      return PrintRecord{{"BookBarCode", plan.value(i)}};
                                  }};
        QTemporaryDir dir;
        const QString pdf = dir.filePath("huge.pdf");
        QString error;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!renderLabelsToPdf(pdf, t, source, {}, PdfRun{}, &error));
        // The time bound shows the size is judged before pages are written.
        QVERIFY2(clock.elapsed() < 20000, "refused only after writing");
        // The message must open with the label count and go on to give the 2000 MB file limit and
        // the largest batch.
        QVERIFY2(error.startsWith(QStringLiteral("100000000 个标签约需 ")), qPrintable(error));
        QVERIFY2(
            error.contains(QStringLiteral("超过一个 PDF 文件所能容纳的 2000 MB；请分批打印，每批不超过 ")),
            qPrintable(error));
        QVERIFY(!QFile::exists(pdf));

        LabelTemplate ean = barcodeSheet();
        ean.items[1].symbology = Symbology::Ean13;
        // A failure from a bad barcode value must also leave no file behind.
        QVERIFY(!renderLabelsToPdf(pdf, ean,
                                   RecordSource{3,
                                                [](qint64) {
                                                    return PrintRecord{{"BookBarCode", "ABC"}};
                                                }},
                                   {}, PdfRun{}, &error));
        QVERIFY(!QFile::exists(pdf));
    }
};

// QTEST_MAIN supplies main(); the .moc include below is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_MAIN(TestPrinting)
#include "tst_printing.moc"
