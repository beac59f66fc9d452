// The printing utilities without a database: which templates each source
// offers, the default source, the user's template copies, the page layout of
// a run and the shipped templates, each rendered and read back.
#include "core/SharedData.h"
#include "printing/LabelPages.h"
#include "printing/utility/PrintingUtility.h"
#include "tests/printing/LabelDecode.h"

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

using namespace dedizo;
using namespace dedizo::printing;

// The enums are declared as metatypes so data rows can store them and QFETCH can read them back.
Q_DECLARE_METATYPE(dedizo::printing::PrintingUtility)
Q_DECLARE_METATYPE(dedizo::printing::PrintingDataSource)

namespace {

QString shippedReports()
{
    return SharedDataDir() + QStringLiteral("Reports/");
}

QStringList names(const QList<PrintingTemplate>& list)
{
    QStringList out;
    for (const PrintingTemplate& t : list)
        out << t.fileName;
    return out;
}

// What the template's text items print for a record, top to bottom.
QStringList itemTexts(const LabelTemplate& t, const PrintRecord& record, const RenderContext& ctx)
{
    // Keeps only text items, sorted by vertical position; stable_sort keeps file order for items
    // at the same height. An item with an expression is evaluated, otherwise its field's value is
    // printed.
    QList<LabelItem> items;
    for (const LabelItem& it : t.items)
        if (it.type == ItemType::Text)
            items << it;
    std::stable_sort(items.begin(), items.end(),
                     [](const LabelItem& a, const LabelItem& b) { return a.y < b.y; });
    QStringList out;
    for (const LabelItem& it : items)
        out << (it.expression.isEmpty() ? record.value(it.field).toString()
                                        : evaluateExpression(it.expression, record, ctx));
    return out;
}

// A 60 by 80 image of one colour, so a pixel test can tell which record's picture was drawn.
QImage solid(QColor colour)
{
    QImage img(60, 80, QImage::Format_RGB32);
    img.fill(colour);
    return img;
}

} // namespace

class TestPrintUtility : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every utility offers its records templates for the three record sources and its generated
    // template for Text and Custom.
    void templatesPerSource_data()
    {
        QTest::addColumn<PrintingUtility>("utility");
        QTest::addColumn<PrintingDataSource>("source");
        QTest::addColumn<QStringList>("expected");
        using U = PrintingUtility;
        using S = PrintingDataSource;
        const QList<std::tuple<const char*, U, QStringList, QStringList>> rows{
            {"barcodes", U::BookBarCode, {"BookBarCode"}, {"BookBarCodeCDS"}},
            {"spine labels", U::BookLabel, {"BookLabel", "BookLabelCard"}, {"BookLabelCDS"}},
            {"reader cards", U::ReaderCard, {"ReaderCard"}, {"ReaderBarCodeCDS"}},
        };
        for (const auto& [name, utility, records, generated] : rows) {
            for (S s : {S::CurrentRec, S::CurrentQuery, S::Selected})
                QTest::addRow("%s, source %d", name, int(s)) << utility << s << records;
            for (S s : {S::Text, S::Custom})
                QTest::addRow("%s, source %d", name, int(s)) << utility << s << generated;
        }
    }
    void templatesPerSource()
    {
        QFETCH(PrintingUtility, utility);
        QFETCH(PrintingDataSource, source);
        QFETCH(QStringList, expected);
        QCOMPARE(names(templatesFor(utility, source)), expected);
    }

    void defaultSource_data()
    {
        QTest::addColumn<PrintingUtility>("utility");
        QTest::addColumn<int>("selected");
        QTest::addColumn<PrintingDataSource>("expected");
        using U = PrintingUtility;
        using S = PrintingDataSource;
        // For copies, zero or one selected row prints the whole query, and two or more print the
        // selection.
        QTest::newRow("copies, none selected") << U::BookBarCode << 0 << S::CurrentQuery;
        QTest::newRow("copies, one selected") << U::BookBarCode << 1 << S::CurrentQuery;
        QTest::newRow("copies, two selected") << U::BookBarCode << 2 << S::Selected;
        QTest::newRow("spine labels, two selected") << U::BookLabel << 2 << S::Selected;
        // For readers, a single selected row prints only the current reader.
        QTest::newRow("readers, one selected") << U::ReaderCard << 1 << S::CurrentRec;
        QTest::newRow("readers, five selected") << U::ReaderCard << 5 << S::Selected;
    }
    void defaultSource()
    {
        QFETCH(PrintingUtility, utility);
        QFETCH(int, selected);
        QFETCH(PrintingDataSource, expected);
        QCOMPARE(defaultDataSource(utility, selected), expected);
    }

    void captions()
    {
        // Record sources show their count in parentheses, even when it is zero; Text has no count.
        QCOMPARE(dataSourceCaption(PrintingDataSource::CurrentQuery, 12),
                 QStringLiteral("当前查询的全部记录 (12)"));
        QCOMPARE(dataSourceCaption(PrintingDataSource::CurrentRec, 0), QStringLiteral("当前记录 (0)"));
        QCOMPARE(dataSourceCaption(PrintingDataSource::Text, 3), QStringLiteral("文本"));
        QCOMPARE(utilityInfo(PrintingUtility::BookLabel).caption, QStringLiteral("书刊书标打印"));
    }

    // Three lines of text are three records, each holding its line in the utility's field.
    void textLinesAreRecords()
    {
        // The blank middle line still yields a record with an empty code, while the trailing
        // newline adds none: three records in all.
        const QList<PrintRecord> r =
            generatedRecords(PrintingUtility::BookLabel, textRecords(QStringLiteral("TP311/1\n\nI247/2\n")));
        QCOMPARE(r.size(), 3);
        QCOMPARE(r[0], PrintRecord({{"BookCode", "TP311/1"}}));
        QCOMPARE(r[1], PrintRecord({{"BookCode", ""}}));
        QCOMPARE(r[2].value("BookCode").toString(), QStringLiteral("I247/2"));
        // A reader card's generated record holds only ReaderBarCode.
        QCOMPARE(generatedRecords(PrintingUtility::ReaderCard, {"R1"})[0].keys(),
                 QStringList{"ReaderBarCode"});
    }

    // The fields a template prints, read from a long list instead of every column.
    void fieldsUsedByTemplates_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("barcodes") << "BookBarCode"
                                  << QStringList{"BookBarCode", "Copies_tab.BookID", "BookName"};
        QTest::newRow("spine labels") << "BookLabel" << QStringList{"BookCode", "Copies_tab.BookID"};
        QTest::newRow("reader cards")
            << "ReaderCard"
            << QStringList{"ReaderBarCode", "ReaderID", "ReaderName", "ReaderCateName", "CorpName"};
    }
    void fieldsUsedByTemplates()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, expected);
        LabelTemplate t;
        // fieldsUsed needs the template's utility, looked up by name.
        QVERIFY(loadLabelTemplate(shippedReports() + name + ".ptf", t, nullptr));
        QStringList got = fieldsUsed(t, findPrintingTemplate(name)->utility);
        // Both lists are sorted, so only the set of fields counts, not their order.
        got.sort();
        expected.sort();
        QCOMPARE(got, expected);
    }
    void fieldsUsedInExpressions()
    {
        LabelTemplate t;
        LabelItem it;
        // CorpName appears both bracketed and bare but is listed once; the quoted text and the
        // function name add no fields. This comparison is exact, so order matters here.
        it.expression =
            QStringLiteral("'Author: x' + [CorpName] + GetBookCodePart(BookCode, 2) + CorpName + Author");
        t.items << it;
        QCOMPARE(fieldsUsed(t, PrintingUtility::BookLabel),
                 QStringList({"BookCode", "Copies_tab.BookID", "CorpName", "Author"}));
    }

    // Designing copies the shipped design once; restoring removes the copy.
    void userCopies()
    {
        QTemporaryDir dir;
        const QString reports = dir.path() + u'/';
        const PrintingTemplate& t = *findPrintingTemplate(QStringLiteral("BookLabel"));
        // The empty folder holds neither file, so design is refused, prepareDesign() returns empty
        // and no copy appears.
        QVERIFY(!canDesign(reports, t)); // neither file
        QVERIFY(prepareDesign(reports, t).isEmpty());
        QVERIFY(!QFile::exists(customTemplateFile(reports, t)));

        QVERIFY(QFile::copy(shippedReports() + "BookLabel.ptf", reports + "BookLabel.ptf"));
        // The shipped file is made read-only, as after installation.
        QFile::setPermissions(reports + "BookLabel.ptf", QFileDevice::ReadOwner); // as installed
        QVERIFY(canDesign(reports, t));
        QVERIFY(!canRestoreDefault(reports, t));
        // With only the shipped file present, it is the one used.
        QCOMPARE(templateFileForUse(reports, t), reports + "BookLabel.ptf");

        const QString copy = prepareDesign(reports, t);
        // The copy takes the .ptfc extension, and from now on it is the file used.
        QCOMPARE(copy, reports + "BookLabel.ptfc");
        QVERIFY(canRestoreDefault(reports, t));
        QCOMPARE(templateFileForUse(reports, t), copy);
        QFile f(copy);
        QVERIFY(f.open(QIODevice::WriteOnly)); // the copy is writable although the shipped file is not
        f.write("{\"changed\": true}");
        f.close();
        // A second design returns the same path and does not overwrite the user's edits.
        QCOMPARE(prepareDesign(reports, t), copy); // a second design keeps the user's changes
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("{\"changed\": true}"));
        f.close();

        // Restoring removes the copy, so the shipped file is used again.
        QVERIFY(restoreDefault(reports, t));
        QVERIFY(!QFile::exists(copy));
        QVERIFY(!canRestoreDefault(reports, t));
        QCOMPARE(templateFileForUse(reports, t), reports + "BookLabel.ptf");
        QVERIFY(restoreDefault(reports, t)); // nothing to remove is no error
    }

    void pageLayout_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("secondPageFirst");
        QTest::addColumn<int>("lastPageCount");
        // The sheet has 3 × 7 = 21 cells, and start is the 1-based cell of the first label. With
        // no records there are no pages, but page 2 would still begin at record 21.
        QTest::newRow("none") << 0 << 1 << 0 << 21 << 0;
        QTest::newRow("one") << 1 << 1 << 1 << 21 << 1;
        QTest::newRow("full sheet") << 21 << 1 << 1 << 21 << 21;
        QTest::newRow("one over") << 22 << 1 << 2 << 21 << 1;
        // Starting at cell 5 leaves 21 - 4 = 17 cells, so record 17 (0-based) begins page 2.
        QTest::newRow("half-used sheet") << 17 << 5 << 1 << 17 << 17;
        QTest::newRow("half-used sheet, one over") << 18 << 5 << 2 << 17 << 1;
        // Starting at cell 21 puts one record on page 1 and the other two on page 2.
        QTest::newRow("last cell") << 3 << 21 << 2 << 1 << 2;
        // A start past the sheet behaves as the last cell: one record per page.
        QTest::newRow("start past the sheet") << 2 << 40 << 2 << 1 << 1;
    }
    void pageLayout()
    {
        QFETCH(int, records);
        QFETCH(int, start);
        QFETCH(int, pages);
        QFETCH(int, secondPageFirst);
        QFETCH(int, lastPageCount);
        // Only the grid matters for layout, so the rest of the template is left default.
        LabelTemplate t;
        t.sheet.columns = 3;
        t.sheet.rows = 7;
        const PageLayout l = printing::pageLayout(t, records, start);
        QCOMPARE(l.pageCount(), pages);
        QCOMPARE(l.firstRecord(1), secondPageFirst);
        int total = 0;
        // Each record lands on exactly one page: the per-page counts add up to the total.
        for (int p = 0; p < pages; ++p)
            total += l.recordCount(p);
        QCOMPARE(total, records);
        if (pages > 0)
            QCOMPARE(l.recordCount(pages - 1), lastPageCount);
    }

    // Every template of the table ships, reads and prints its records.
    void shippedTemplatesRender_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("barcode");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("BookBarCode") << "BookBarCode"
                                     << "A0098" << QStringList{"市第一图书馆", "数据库系统概论"};
        QTest::newRow("BookBarCodeCDS") << "BookBarCodeCDS"
                                        << "A0100" << QStringList{"市第一图书馆"};
        // The spine label has no barcode; it prints the call number's parts.
        QTest::newRow("BookLabel") << "BookLabel"
                                   << "" << QStringList{"TP311.13", "25", "2"};
        QTest::newRow("BookLabelCard") << "BookLabelCard"
                                       << "A0098" << QStringList{"TP311.13/25/2", "王珊"};
        QTest::newRow("BookLabelCDS") << "BookLabelCDS"
                                      << "" << QStringList{"TP311.13", "25"};
        QTest::newRow("ReaderCard") << "ReaderCard"
                                    << "R2026001" << QStringList{"张三", "教师"};
        QTest::newRow("ReaderBarCodeCDS") << "ReaderBarCodeCDS"
                                          << "R2026001" << QStringList{"读者证号"};
    }
    void shippedTemplatesRender()
    {
        DEDIZO_REQUIRE_DECODING_TOOLS();
        QFETCH(QString, name);
        QFETCH(QString, barcode);
        QFETCH(QStringList, texts);
        LabelTemplate t;
        QString error;
        QVERIFY2(loadLabelTemplate(shippedReports() + name + ".ptf", t, &error), qPrintable(error));
        // One record fills the fields of every utility, so each shipped template finds its data.
        const PrintRecord record{{"BookBarCode", barcode},       {"BookCode", "TP311.13/25/2"},
                                 {"BookName", "数据库系统概论"}, {"Author", "王珊"},
                                 {"ReaderBarCode", barcode},     {"ReaderName", "张三"},
                                 {"ReaderCateName", "教师"},     {"CorpName", "计算机学院"}};
        QTemporaryDir dir;
        const QString pdf = dir.filePath("one.pdf");
        // Renders two identical labels, with the library name passed in the context.
        QVERIFY2(
            renderLabelsToPdf(pdf, t, {record, record}, {QStringLiteral("市第一图书馆")}, 1, 600, &error),
            qPrintable(error));
        // The texts are evaluated with the same library name, so expressions using CorpName match
        // the PDF.
        const QStringList printed = itemTexts(t, record, {QStringLiteral("市第一图书馆")});
        for (const QString& expected : texts)
            QVERIFY2(printed.contains(expected), qPrintable(expected + " not in: " + printed.join(u'|')));
        const QStringList decoded = test::decodeCells(dir.path(), pdf, t.sheet, 0, 2, 300);
        if (barcode.isEmpty()) {
            // Templates without a barcode decode as empty cells.
            QCOMPARE(decoded, QStringList({"", ""}));
        } else {
            // The reader card carries the code twice: bars and a QR symbol.
            const int symbols = name == QLatin1String("ReaderCard") ? 2 : 1;
            for (const QString& cell : decoded)
                QCOMPARE(cell.split(u'\n'), QStringList(symbols, barcode));
        }
    }

    // The spine label's call number goes one part per line, under the library's name.
    void spineLabelLines_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("lines");
        // The library's name comes first, then up to three parts of the call number, with missing
        // parts left empty.
        QTest::newRow("three parts") << "I247.5/1234/2" << QStringList{"馆", "I247.5", "1234", "2"};
        QTest::newRow("two parts") << "TP311.13/25" << QStringList{"馆", "TP311.13", "25", ""};
        // A run of blanks separates parts just like a slash.
        QTest::newRow("blank separated") << "TP311.13  25" << QStringList{"馆", "TP311.13", "25", ""};
        // Quotes keep the blank inside "K 825" as one part.
        QTest::newRow("quoted part") << "\"K 825\"/6" << QStringList{"馆", "K 825", "6", ""};
        // A trailing slash gives an empty second part.
        QTest::newRow("trailing slash") << "O13/" << QStringList{"馆", "O13", "", ""};
        QTest::newRow("empty") << "" << QStringList{"馆", "", "", ""};
    }
    void spineLabelLines()
    {
        QFETCH(QString, code);
        QFETCH(QStringList, lines);
        // Both spine-label templates must split the code the same way.
        for (const char* name : {"BookLabel.ptf", "BookLabelCDS.ptf"}) {
            LabelTemplate t;
            QVERIFY(loadLabelTemplate(shippedReports() + name, t, nullptr));
            QCOMPARE(itemTexts(t, {{"BookCode", code}}, {QStringLiteral("馆")}), lines);
        }
    }

    // The picture item shows each record's own picture: the record's value
    // when it holds one, else the context's picture of that record.
    void picturesPerRecord()
    {
        LabelTemplate t;
        QVERIFY(loadLabelTemplate(shippedReports() + "ReaderCard.ptf", t, nullptr));
        const LabelItem* photo = nullptr;
        for (const LabelItem& it : t.items)
            if (it.type == ItemType::Picture)
                photo = &it;
        QVERIFY(photo);
        RenderContext ctx;
        QStringList asked;
        // The callback records which readers it was asked for; reader 1 gets red, any other reader
        // blue.
        ctx.picture = [&asked](const PrintRecord& r) {
            asked << r.value("ReaderID").toString();
            return solid(r.value("ReaderID").toInt() == 1 ? Qt::red : Qt::blue);
        };
        const QList<PrintRecord> records{{{"ReaderID", 1}, {"ReaderBarCode", "R1"}},
                                         {{"ReaderID", 2}, {"ReaderBarCode", "R2"}},
                                         {{"ReaderID", 3}, {"PicContent", solid(Qt::green)}}};
        // Four pixels per millimetre of the sheet's geometry.
        const double ppm = 4;
        QImage page(int(t.sheet.pageWidth * ppm), int(t.sheet.pageHeight * ppm), QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter p(&page);
        QVERIFY(paintLabelPage(p, ppm, t, records, ctx, 1, 0));
        p.end();
        QCOMPARE(asked, QStringList({"1", "2"})); // once per record, not for the one that has its own
        const QList<QColor> colours{Qt::red, Qt::blue, Qt::green};
        for (int i = 0; i < 3; ++i) {
            const QPointF centre(t.sheet.cellX(i) + photo->x + photo->w / 2,
                                 t.sheet.cellY(i) + photo->y + photo->h / 2);
            // The page is painted straight into an image, so exact colours can be compared.
            QCOMPARE(page.pixelColor((centre * ppm).toPoint()), colours[i]);
        }
    }
};

QTEST_MAIN(TestPrintUtility)
#include "tst_printutility.moc"
