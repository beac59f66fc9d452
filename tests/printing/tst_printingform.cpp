// The printing window over the copies and reader lists: default sources and
// counts, the records each source gives, the series and text panels, the
// user's template copies, printing through the print dialog, PDF export and
// the pictures of reader cards. Barcodes are read back with zbarimg.
#include "catalogue/books/ui/BookCopyListForm.h"
#include "core/ConfigManager.h"
#include "core/Dataset.h"
#include "core/DbUtils.h"
#include "core/ui/DataGrid.h"
#include "printing/ui/LabelPreview.h"
#include "printing/ui/PrintingUtilityForm.h"
#include "printing/ui/PrintingWindows.h"
#include "printing/ui/TemplateDesigner.h"
#include "printing/utility/PrintCli.h"
#include "readers/records/ui/ReadersForm.h"
#include "tests/catalogue/books/BookFixtures.h"
#include "tests/printing/LabelDecode.h"
#include "tests/readers/records/ReaderFixture.h"
#include "tests/support/KeyboardDriving.h"

#include <QApplication>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace dedizo;
using namespace dedizo::printing;

Q_DECLARE_METATYPE(dedizo::printing::PrintingDataSource)

using test::typeText;

namespace {

// Replaces a field's text from the keyboard.
void retype(QLineEdit* e, const QString& text)
{
    // Focus first so the key events reach this field; selecting all and pressing Delete empties
    // it, so the typed text replaces the old value instead of being appended to it.
    e->setFocus();
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Delete);
    typeText(e, text);
}

// Selects whole rows of the grid's view, clearing any earlier selection so only the given rows
// count. The current row is not changed by selecting, which lets a test keep one row current and
// select others.
void selectRows(DataGrid* grid, const QList<int>& rows)
{
    QTableView* view = grid->view();
    view->clearSelection();
    for (int r : rows)
        view->selectionModel()->select(view->model()->index(r, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Reads one field from each record, in record order, as text, so a run of records can be compared
// with a plain string list.
QStringList fieldValues(const QList<PrintRecord>& records, const QString& field)
{
    QStringList out;
    for (const PrintRecord& r : records)
        out << r.value(field).toString();
    return out;
}

// Runs `act` on the printing window once it is shown modally, then closes it.
void whenPrintingWindow(std::function<void(PrintingUtilityForm*)> act)
{
    // The action that opens the printing window blocks until that window closes, so the checks
    // cannot run after it returns; this timer fires inside the window's own event loop instead.
    auto* timer = new QTimer;
    // The counter is shared so the copied lambda keeps its count across timeouts; 500 tries at 10
    // ms allow about five seconds for the window to appear.
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, act] {
        auto* w = qobject_cast<PrintingUtilityForm*>(QApplication::activeModalWidget());
        // Keeps polling while no printing window is the active modal widget, until the tries run
        // out.
        if (!w && ++*tries < 500)
            return;
        // Stopping before acting keeps later timeouts from running `act` a second time.
        timer->stop();
        timer->deleteLater();
        // QFAIL returns from the lambda, so `act` never runs with a null window.
        if (!w)
            QFAIL("the printing window is not shown");
        act(w);
        // Rejecting closes the modal window, which lets the blocked trigger return to the test.
        w->reject();
    });
    timer->start(10);
}

} // namespace

// Each test gets a fresh reader fixture, book fixtures and config in init(); cleanup() removes
// every global hook a test may have installed.
class TestPrintingForm : public QObject
{
    Q_OBJECT

    test::ReaderFixture f;
    // Rebuilt in init() on the fixture's connection, so no book survives from one test to the
    // next.
    std::unique_ptr<test::BookFixtures> books;
    std::unique_ptr<ConfigManager> m_config;
    // The barcodes addCopies() inserts, indexed as the copies list shows its rows.
    QStringList m_barcodes;

    // Two books with two copies each, all in the same room; each book's second copy adds "/2" to
    // the call number.
    void addCopies()
    {
        const int b1 = books->addBook(QStringLiteral("数据库系统概论"));
        const int b2 = books->addBook(QStringLiteral("计算机网络"));
        m_barcodes = {"A0001", "A0002", "A0003", "A0004"};
        books->addCopy(b1, "A0001", QStringLiteral("一室"), "TP311.13/25");
        books->addCopy(b1, "A0002", QStringLiteral("一室"), "TP311.13/25/2");
        books->addCopy(b2, "A0003", QStringLiteral("一室"), "TP393/108");
        books->addCopy(b2, "A0004", QStringLiteral("一室"), "TP393/108/2");
    }

private Q_SLOTS:
    // Runs once, before the first test.
    void initTestCase() { registerPrintingWindows(); }
    void init()
    {
        // The fixture starts first because the book fixtures and the config both depend on its
        // connection and temp path.
        f.start();
        books = std::make_unique<test::BookFixtures>(test::BookFixtures{f.c()});
        m_config = std::make_unique<ConfigManager>(f.db->tempPath() + QStringLiteral("/Config.ini"));
        ConfigManager::setInstance(m_config.get());
        // The library's name carries an apostrophe and Chinese text so a later check can prove it
        // arrives unchanged; it is passed as a bound parameter.
        f.c().execute(QStringLiteral("UPDATE Par_tab SET CorpName = ?"), {QStringLiteral("O'Neil 市图书馆")});
    }
    void cleanup()
    {
        // The hooks are cleared before the config instance, and the config instance is unset
        // before it is destroyed, so no static pointer is left to a freed object. The fixture ends
        // last because the book fixtures use its connection.
        setTemplateDesigner(nullptr);
        PrintingUtilityForm::setPrintDialogRunner(nullptr);
        ConfigManager::setInstance(nullptr);
        m_config.reset();
        books.reset();
        f.end();
    }

    // From the copies list: one selected row prints the whole query, two
    // print the selected rows; the captions carry the counts.
    void defaultSourceFromTheCopiesList_data()
    {
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<PrintingDataSource>("expected");
        QTest::addColumn<QStringList>("printed");
        // With one row selected, the window falls back to the whole query of four copies; with two
        // selected, only those two rows print.
        QTest::newRow("one selected") << QList<int>{1} << PrintingDataSource::CurrentQuery
                                      << QStringList{"A0001", "A0002", "A0003", "A0004"};
        QTest::newRow("two selected")
            << QList<int>{1, 3} << PrintingDataSource::Selected << QStringList{"A0002", "A0004"};
    }
    void defaultSourceFromTheCopiesList()
    {
        // Row 2 is made current before the rows are selected, so the current record (A0003)
        // differs from every selected set.
        QFETCH(QList<int>, selected);
        QFETCH(PrintingDataSource, expected);
        QFETCH(QStringList, printed);
        addCopies();
        BookCopyListForm list;
        list.show();
        QCOMPARE(list.GetDataSet()->recordCount(), 4);
        QVERIFY(list.PrintBarCode->isEnabled());
        // Row 2 is A0003, the record CurrentRec must give later.
        list.GetDataSet()->setCurrentRow(2);
        selectRows(list.grid(), selected);
        bool shown = false;
        whenPrintingWindow([&](PrintingUtilityForm* w) {
            shown = true;
            QCOMPARE(w->windowTitle(), QStringLiteral("书刊条码打印"));
            QCOMPARE(w->dataSource(), expected);
            // The captions count one current record, four in the query and however many rows are
            // selected.
            QCOMPARE(w->RBDataSource[0]->text(), QStringLiteral("当前记录 (1)"));
            QCOMPARE(w->RBDataSource[1]->text(), QStringLiteral("当前查询的全部记录 (4)"));
            QCOMPARE(w->RBDataSource[2]->text(), QStringLiteral("选中的记录 (%1)").arg(selected.size()));
            QCOMPARE(w->ListTemplates->count(), 1);
            QCOMPARE(fieldValues(w->previewRecords(), "BookBarCode"), printed);
            QCOMPARE(fieldValues(w->previewRecords(), "BookName").first(), QStringLiteral("数据库系统概论"));
            // Only a whole-query run is checked for dropping unprinted columns; a Selected run
            // skips this check.
            if (expected == PrintingDataSource::CurrentQuery) // the whole list: only the printed columns
                QVERIFY(!w->previewRecords().first().contains("BookState"));
            // Four barcode labels fit on a single preview page.
            QVERIFY(w->Preview->pageCount() == 1);
            // The current row is the one current when the window opened.
            w->setDataSource(PrintingDataSource::CurrentRec);
            // m_barcodes[2] is A0003, the row that was current when the window opened, whatever
            // rows are selected.
            QCOMPARE(fieldValues(w->previewRecords(), "BookBarCode"), QStringList{m_barcodes[2]});
            // Records carry the list's columns under their names.
            const PrintRecord r = w->previewRecords().first();
            // TP393/108 is the call number of A0003, the first copy of the second book.
            QCOMPARE(r.value("BookCode").toString(), QStringLiteral("TP393/108"));
            QCOMPARE(r.value("BookName").toString(), QStringLiteral("计算机网络"));
            // The qualified column name Copies_tab.BookID is kept as the record key.
            QVERIFY(r.value("Copies_tab.BookID").toInt() > 0);
            // The library's name reaches CorpName unchanged, apostrophe included.
            QCOMPARE(w->renderContext().corpName, QStringLiteral("O'Neil 市图书馆"));
        });
        // The trigger blocks in the modal window while the timer runs the checks; `shown` then
        // proves the callback ran and did not time out.
        list.PrintBarCode->trigger();
        QVERIFY(shown);
    }

    // Spine labels from the list: two templates for the records, one for
    // generated values, each switch of source showing only its panel.
    void sourcesPanelsAndTemplates()
    {
        addCopies();
        BookCopyListForm list;
        list.show();
        bool shown = false;
        whenPrintingWindow([&](PrintingUtilityForm* w) {
            shown = true;
            QCOMPARE(w->windowTitle(), QStringLiteral("书刊书标打印"));
            // Record sources offer two spine-label templates, and the second is the card.
            QCOMPARE(w->ListTemplates->count(), 2);
            QCOMPARE(w->ListTemplates->item(1)->text(), QStringLiteral("书标卡片"));
            // With a record source, none of the three input panels is shown.
            QVERIFY(w->PanelBarCode->isHidden() && w->PanelBookLabel->isHidden() && w->PanelText->isHidden());
            // The enum value indexes the radio button array directly.
            w->RBDataSource[int(PrintingDataSource::Custom)]->click();
            QVERIFY(!w->PanelBookLabel->isHidden());
            QVERIFY(w->PanelBarCode->isHidden());
            // Switching to Custom also switches the template, to the generated-values one.
            QCOMPARE(w->currentTemplate()->fileName, QStringLiteral("BookLabelCDS"));
            w->RBDataSource[int(PrintingDataSource::Text)]->click();
            QVERIFY(!w->PanelText->isHidden());
            QVERIFY(w->PanelBookLabel->isHidden());
        });
        list.PrintBookLabel->trigger();
        QVERIFY(shown);
    }

    // The generated series, typed into the panels.
    void customSeries_data()
    {
        QTest::addColumn<bool>("labels");
        QTest::addColumn<QStringList>("fields"); // prefix, start, step, suffix (twice for labels)
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("refused");
        // The start's leading zeros fix the width: 0098 with step 2 gives A0098, A0100, A0102.
        QTest::newRow("barcodes with leading zeros") << false << QStringList{"A", "0098", "2", ""} << 3
                                                     << QStringList{"A0098", "A0100", "A0102"} << false;
        QTest::newRow("suffix") << false << QStringList{"", "7", "1", "-X"} << 2 << QStringList{"7-X", "8-X"}
                                << false;
        // 99999999999 does not fit in 32 bits, so nothing is previewed and printing is refused.
        QTest::newRow("start beyond 32 bits is refused")
            << false << QStringList{"A", "99999999999", "1", ""} << 2 << QStringList{} << true;
        // A count of 100000000 exceeds the 100000 labels one run may generate.
        QTest::newRow("more than the window holds")
            << false << QStringList{"A", "1", "1", ""} << 100000000 << QStringList{} << true;
        // Two series are typed: "TP" with 311 and step 0 stays TP311, while the second counts 1,
        // 2. The window joins them with "/" to give TP311/1 and TP311/2.
        QTest::newRow("label series") << true << QStringList{"TP", "311", "0", "", "", "1", "1", ""} << 2
                                      << QStringList{"TP311/1", "TP311/2"} << false;
    }
    void customSeries()
    {
        QFETCH(bool, labels);
        QFETCH(QStringList, fields);
        QFETCH(int, count);
        QFETCH(QStringList, expected);
        QFETCH(bool, refused);
        PrintingUtilityForm w;
        // No list form is passed, so only the generated sources have data.
        w.setup(labels ? PrintingUtility::BookLabel : PrintingUtility::BookBarCode, nullptr,
                PrintingDataSource::Custom);
        w.show();
        const QList<QLineEdit*> edits =
            labels ? QList<QLineEdit*>{w.EditPrefix1, w.EditStart1, w.EditStep1, w.EditSuffix1,
                                       w.EditPrefix2, w.EditStart2, w.EditStep2, w.EditSuffix2}
                   : QList<QLineEdit*>{w.EditPrefix, w.EditStart, w.EditStep, w.EditSuffix};
        // Every field is retyped from the keyboard, so the window sees the same edits a user would
        // make.
        for (int i = 0; i < edits.size(); ++i)
            retype(edits[i], fields[i]);
        QSpinBox* spin = labels ? w.SpinLabelCount : w.SpinCount;
        // Selecting the spin box's text makes the typed count replace its value.
        spin->setFocus();
        spin->selectAll();
        typeText(spin, QString::number(count));
        w.BtnPreview->click();
        const QString field = labels ? QStringLiteral("BookCode") : QStringLiteral("BookBarCode");
        QCOMPARE(fieldValues(w.previewRecords(), field), expected);
        // The error label is shown, and printing disabled, exactly when the input is refused.
        QCOMPARE(w.LblInputError->isHidden(), !refused);
        QCOMPARE(w.BtnPrint->isEnabled(), !refused);
        // The message may name the bad value, the start field or the 100000 limit, depending on
        // which check refused it.
        if (refused)
            QVERIFY(w.LblInputError->text().contains(QStringLiteral("99999999999")) ||
                    w.LblInputError->text().contains(QStringLiteral("起始")) ||
                    w.LblInputError->text().contains(QStringLiteral("一次最多生成 100000 个标签")));
        // The preview follows typing without a button.
        if (!refused && !labels) {
            // `mid` strips the old prefix from the first value, so "A0098" becomes "B0098" and the
            // suffix row's "7-X" becomes "B7-X". QTRY waits because the preview follows the edit
            // without a button press.
            retype(w.EditPrefix, QStringLiteral("B"));
            QTRY_COMPARE(fieldValues(w.previewRecords(), field).value(0),
                         QStringLiteral("B") + expected[0].mid(fields[0].size()));
        }
    }

    // Three typed lines are three records; a loaded GBK file replaces the text.
    void textLines()
    {
        PrintingUtilityForm w;
        w.setup(PrintingUtility::BookLabel, nullptr, PrintingDataSource::Text);
        w.show();
        w.MemoText->setFocus();
        QTest::keyClicks(w.MemoText, QStringLiteral("TP311.13/25"));
        QTest::keyClick(w.MemoText, Qt::Key_Return);
        QTest::keyClicks(w.MemoText, QStringLiteral("I247/12"));
        QTest::keyClick(w.MemoText, Qt::Key_Return);
        QTest::keyClicks(w.MemoText, QStringLiteral("K825/3"));
        // The count follows the typing, three lines for two Return presses.
        QCOMPARE(w.LblLineCount->text(), QStringLiteral("3 行"));
        w.preview();
        QCOMPARE(fieldValues(w.previewRecords(), "BookCode"),
                 QStringList({"TP311.13/25", "I247/12", "K825/3"}));
        // Text records carry nothing but the utility's field.
        QCOMPARE(w.previewRecords().first().keys(), QStringList{"BookCode"});

        QTemporaryDir dir;
        QFile file(dir.filePath("codes.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file is written in GB18030 (a superset of GBK), so loading must decode it back to
        // the same Chinese text.
        QStringEncoder gbk("GB18030");
        file.write(gbk(QStringLiteral("中文/1\nTP/2\n")));
        file.close();
        // The fixture's file prompt returns this queued path when the load button asks for a file.
        f.prompts->fileAnswers.enqueue(file.fileName());
        w.BtnLoadText->click();
        // The loaded file replaces the typed lines rather than adding to them.
        QCOMPARE(w.MemoText->toPlainText(), QStringLiteral("中文/1\nTP/2\n"));
        QCOMPARE(w.LblLineCount->text(), QStringLiteral("2 行"));
        w.preview();
        QCOMPARE(fieldValues(w.previewRecords(), "BookCode"), QStringList({"中文/1", "TP/2"}));
    }

    // Designing makes the user's copy and the preview uses it; restoring
    // asks, removes the copy and disables itself until the next design.
    void designAndRestoreDefault()
    {
        PrintingUtilityForm w;
        w.setup(PrintingUtility::BookBarCode, nullptr, PrintingDataSource::Custom);
        w.show();
        // The user's copy sits in the reports folder under the template name with the .ptfc
        // extension.
        const QString custom = w.reportsDir() + QStringLiteral("BookBarCodeCDS.ptfc");
        QVERIFY(w.BtnDesign->isEnabled());
        // Restoring is disabled while no user copy exists.
        QVERIFY(!w.BtnRestore->isEnabled());
        const int shippedItems = int(w.previewTemplate().items.size());

        QString designed;
        // The designer hook is handed the copy's path; it drops the last item and writes the copy
        // back, and returns false if the load or the write fails.
        setTemplateDesigner([&](QWidget* parent, const QString& path) {
            designed = path;
            LabelTemplate t;
            if (!loadLabelTemplate(path, t, nullptr))
                return false;
            t.items.removeLast(); // the user drops the barcode
            QFile out(path);
            return out.open(QIODevice::WriteOnly) && out.write(labelTemplateToJson(t)) > 0;
        });
        w.BtnDesign->click();
        // The designer got the user's copy, not the shipped file, and that copy now exists.
        QCOMPARE(designed, custom);
        QVERIFY(QFile::exists(custom));
        QVERIFY(w.BtnRestore->isEnabled());
        // The preview now reads the copy: one item fewer than the shipped design.
        QCOMPARE(int(w.previewTemplate().items.size()), shippedItems - 1);

        // Declining the confirmation leaves the copy in place.
        f.prompts->confirmAnswers.enqueue(false);
        w.BtnRestore->click();
        QCOMPARE(f.prompts->lastText(),
                 QStringLiteral("该操作将丢弃对该模板所做的所有更改。是否恢复默认模板设计？"));
        QVERIFY(QFile::exists(custom));

        // Accepting removes the copy, and the preview goes back to the shipped item count.
        f.prompts->confirmAnswers.enqueue(true);
        w.BtnRestore->click();
        QVERIFY(!QFile::exists(custom));
        QVERIFY(!w.BtnRestore->isEnabled());
        QVERIFY(w.BtnDesign->isEnabled());
        QCOMPARE(int(w.previewTemplate().items.size()), shippedItems);
    }

    // A template with neither file cannot be designed, and its preview says why.
    void missingTemplateFiles()
    {
        QTemporaryDir empty;
        PrintingUtilityForm w;
        w.setup(PrintingUtility::BookBarCode, nullptr, PrintingDataSource::Custom);
        // An empty reports folder holds neither the shipped file nor a copy, so every action that
        // needs a template is disabled.
        w.setReportsDir(empty.path());
        QVERIFY(!w.BtnDesign->isEnabled());
        QVERIFY(!w.BtnRestore->isEnabled());
        QVERIFY(!w.BtnPrint->isEnabled());
        QVERIFY(!w.BtnExportPdf->isEnabled());
        QVERIFY(!w.Preview->hasContent());
        QVERIFY2(w.Preview->message().startsWith(QStringLiteral("找不到模板文件")),
                 qPrintable(w.Preview->message()));
        // Printing anyway fails with the same message shown in a prompt.
        QVERIFY(!w.print());
        QVERIFY(f.prompts->lastText().startsWith(QStringLiteral("找不到模板文件")));
    }

    // A value the template's symbology cannot encode is reported in the
    // window and stops printing instead of leaving a blank label.
    void unencodableValue()
    {
        PrintingUtilityForm w;
        w.setup(PrintingUtility::BookBarCode, nullptr, PrintingDataSource::Custom);
        // The designer turns every barcode item into EAN-13, which encodes digits only, so a
        // prefixed value such as "A1" cannot be drawn.
        setTemplateDesigner([](QWidget*, const QString& path) {
            LabelTemplate t;
            loadLabelTemplate(path, t, nullptr);
            for (LabelItem& it : t.items)
                if (it.type == ItemType::Barcode)
                    it.symbology = Symbology::Ean13;
            QFile out(path);
            return out.open(QIODevice::WriteOnly) && out.write(labelTemplateToJson(t)) > 0;
        });
        // Clicking design writes the EAN-13 copy, which the preview then uses.
        w.BtnDesign->click();
        w.resize(1000, 700);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        retype(w.EditPrefix, QStringLiteral("A"));
        w.preview();
        QTRY_VERIFY(!w.LblInputError->isHidden());
        // The error names the value that failed, "A1", rather than leaving a blank label.
        QVERIFY2(w.LblInputError->text().contains(QStringLiteral("A1")), qPrintable(w.LblInputError->text()));
        int dialogs = 0;
        // The dialog runner would send output to a PDF, yet printing must still be refused because
        // of the bad value.
        PrintingUtilityForm::setPrintDialogRunner([&](QPrinter& printer, QWidget*) {
            ++dialogs;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QDir(f.db->tempPath()).filePath("bad.pdf"));
            return true;
        });
        QVERIFY(!w.print());
        QVERIFY(f.prompts->lastText().contains(QStringLiteral("A1")));
        QTemporaryDir dir;
        // PDF export refuses the same value.
        QVERIFY(!w.exportPdf(dir.filePath("bad.pdf")));
    }

    // Without a designer installed the button creates no copy.
    void designWithoutADesigner()
    {
        // cleanup() set the designer to null, so none is installed here.
        PrintingUtilityForm w;
        w.setup(PrintingUtility::BookLabel, nullptr, PrintingDataSource::Text);
        w.BtnDesign->click();
        QVERIFY(!QFile::exists(w.reportsDir() + QStringLiteral("BookLabelCDS.ptfc")));
        QVERIFY(!w.BtnRestore->isEnabled());
    }

    // "打印(&R)" prints the previewed labels through the print dialog; the
    // printed barcodes read back in order.
    void printThroughTheDialog()
    {
        DEDIZO_REQUIRE_DECODING_TOOLS();
        addCopies();
        BookCopyListForm list;
        list.show();
        // Rows 0, 2 and 3 are A0001, A0003 and A0004.
        selectRows(list.grid(), {0, 2, 3});
        QTemporaryDir dir;
        const QString pdf = dir.filePath("printed.pdf");
        int dialogs = 0;
        // The runner stands in for the print dialog: it sends the printer's output to a PDF and
        // accepts.
        PrintingUtilityForm::setPrintDialogRunner([&](QPrinter& printer, QWidget*) {
            ++dialogs;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        });
        PrintingUtilityForm w(&list);
        w.setup(PrintingUtility::BookBarCode, &list,
                PrintingUtilityForm::defaultSourceFor(PrintingUtility::BookBarCode, &list));
        QCOMPARE(w.dataSource(), PrintingDataSource::Selected);
        // Starting at label 2 leaves the first cell blank, which is why the first decoded cell is
        // empty.
        w.SpinStartPosition->setValue(2);
        QVERIFY(w.print());
        QCOMPARE(dialogs, 1);
        // Decodes the first four cells of page 0 using the template's sheet geometry.
        const QStringList decoded = test::decodeCells(dir.path(), pdf, w.previewTemplate().sheet, 0, 4, 300);
        QCOMPARE(decoded, QStringList({"", "A0001", "A0003", "A0004"}));

        // A cancelled dialog prints nothing.
        PrintingUtilityForm::setPrintDialogRunner([](QPrinter&, QWidget*) { return false; });
        QFile::remove(pdf);
        QVERIFY(!w.print());
        QVERIFY(!QFile::exists(pdf));
    }

    // Reader cards from the reader list: each card shows its own photograph
    // (the picture store read per record), and its barcode and QR symbol read back.
    void readerCardsWithPhotos()
    {
        DEDIZO_REQUIRE_DECODING_TOOLS();
        // Two of the three readers get a photograph; the third has none.
        const int teachers = f.addCategory(QStringLiteral("教师"));
        const int r1 = f.addReader(
            {QStringLiteral("张三"), "R2026001", "", "", "", teachers, "", QStringLiteral("计算机学院")});
        const int r2 = f.addReader(
            {QStringLiteral("李四"), "R2026002", "", "", "", teachers, "", QStringLiteral("外语学院")});
        f.addReader({QStringLiteral("王五"), "R2026003", "", "", "", teachers, "", ""});
        // Distinct red and blue pictures let the pixel check tell whose photo landed in each card.
        const QList<QColor> colours{QColor(200, 30, 30), QColor(30, 30, 200)};
        for (int i = 0; i < 2; ++i) {
            QImage img(120, 160, QImage::Format_RGB32);
            img.fill(colours[i]);
            PicManager pic(QStringLiteral("Reader"));
            pic.setPicture(img);
            // Each picture is stored under its reader's id inside a transaction.
            inTransaction(f.c(), [&] { pic.Update(i == 0 ? r1 : r2); });
        }
        ReadersForm list;
        list.show();
        QCOMPARE(list.GetDataSet()->recordCount(), 3);
        // The first two readers are selected, so the cards come from the Selected source.
        selectRows(list.grid(), {0, 1});
        QTemporaryDir dir;
        const QString pdf = dir.filePath("cards.pdf");
        bool shown = false;
        whenPrintingWindow([&](PrintingUtilityForm* w) {
            shown = true;
            QCOMPARE(w->windowTitle(), QStringLiteral("读者证卡打印"));
            QCOMPARE(w->dataSource(), PrintingDataSource::Selected);
            QCOMPARE(w->currentTemplate()->fileName, QStringLiteral("ReaderCard"));
            QVERIFY(w->exportPdf(pdf));
        });
        list.ReaderCardPrinting->trigger();
        QVERIFY(shown);

        LabelTemplate t;
        // The template the window used is read from the data folder's Reports, so the cell
        // geometry matches the PDF.
        QVERIFY(loadLabelTemplate(f.db->tempPath() + QStringLiteral("/Reports/ReaderCard.ptf"), t, nullptr));
        const QStringList decoded = test::decodeCells(dir.path(), pdf, t.sheet, 0, 2, 300);
        // Each card decodes twice, bars and QR, to the same reader barcode.
        QCOMPARE(decoded, QStringList({"R2026001\nR2026001", "R2026002\nR2026002"}));
        const QString text = test::pdfText(pdf);
        for (const char* s : {"张三", "李四", "教师", "计算机学院", "外语学院"})
            QVERIFY2(text.contains(QString::fromUtf8(s)), s);
        const LabelItem* photo = nullptr;
        for (const LabelItem& it : t.items)
            if (it.type == ItemType::Picture)
                photo = &it;
        QVERIFY(photo);
        const QImage page = test::pdfPage(dir.path(), pdf, 0, 100);
        // Converts millimetres to pixels for a page rendered at 100 dots per inch: one millimetre
        // is about 3.94 pixels.
        const double u = 100 / 25.4;
        for (int i = 0; i < 2; ++i) {
            // The centre of the photo item in cell i, offset by the cell's position on the sheet.
            const QPoint centre(int((t.sheet.cellX(i) + photo->x + photo->w / 2) * u),
                                int((t.sheet.cellY(i) + photo->y + photo->h / 2) * u));
            const QColor c = page.pixelColor(centre);
            // A tolerance of 20 allows for colour changes in the PDF; red and blue channels alone
            // tell the two colours apart.
            QVERIFY2(std::abs(c.red() - colours[i].red()) < 20 && std::abs(c.blue() - colours[i].blue()) < 20,
                     qPrintable(c.name()));
        }
    }

    // dedizo-cli print: each source to a PDF whose barcodes read back; wrong
    // combinations are refused before anything is written.
    void cliPrint_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("decoded"); // cells from the first
        // Copies are chosen by a range of barcodes, so A0002 to A0003 prints two copies.
        QTest::newRow("copies by barcode range")
            << QStringList{"--template", "BookBarCode", "--copies", "A0002,A0003"} << 0
            << QStringList{"A0002", "A0003"};
        QTest::newRow("one copy") << QStringList{"--template", "BookBarCode", "--copies", "A0004"} << 0
                                  << QStringList{"A0004"};
        // "--start 3" leaves cells 1 and 2 empty before the three generated barcodes.
        QTest::newRow("series from label 3")
            << QStringList{"--template", "BookBarCodeCDS", "--series", "A,0098,2,3", "--start", "3"} << 0
            << QStringList{"", "", "A0098", "A0100", "A0102"};
        QTest::newRow("reader cards") << QStringList{"--template", "ReaderCard", "--readers", "R0001,R0002"}
                                      << 0 << QStringList{"R0001\nR0001", "R0002\nR0002"};
        // Exit code 2 marks a wrong combination of template and source, or an unknown template;
        // code 1 marks values that fail once the run is checked.
        QTest::newRow("records template with a series")
            << QStringList{"--template", "BookBarCode", "--series", "A,1,1,2"} << 2 << QStringList{};
        QTest::newRow("reader template with copies")
            << QStringList{"--template", "ReaderCard", "--copies", "A0001"} << 2 << QStringList{};
        QTest::newRow("unknown template")
            << QStringList{"--template", "Nope", "--series", "A,1,1,2"} << 2 << QStringList{};
        QTest::newRow("start beyond 32 bits")
            << QStringList{"--template", "BookBarCodeCDS", "--series", "A,99999999999,1,2"} << 1
            << QStringList{};
        QTest::newRow("more labels than a PDF file holds")
            << QStringList{"--template", "BookBarCodeCDS", "--series", "A,1,1,100000000"} << 1
            << QStringList{};
        // A range that matches no copy fails without writing a PDF.
        QTest::newRow("no copies in the range")
            << QStringList{"--template", "BookBarCode", "--copies", "Z1,Z9"} << 1 << QStringList{};
    }
    void cliPrint()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QStringList, decoded);
        DEDIZO_REQUIRE_DECODING_TOOLS();
        addCopies();
        // These readers have category 0, so no category needs to exist.
        f.addReader({QStringLiteral("张三"), "R0001", "", "", "", 0, "", ""});
        f.addReader({QStringLiteral("李四"), "R0002", "", "", "", 0, "", ""});
        QTemporaryDir dir;
        const QString pdf = dir.filePath("out.pdf");
        QString outText, errText, inText;
        // The command writes into strings, which are read after the streams are flushed.
        QTextStream in(&inText), out(&outText), err(&errText);
        cli::CliStreams io{in, out, err};
        QCOMPARE(printCliCommand(args + QStringList{"--pdf", pdf, "--data-dir", f.db->tempPath()}, io),
                 exitCode);
        out.flush();
        err.flush();
        // The PDF exists exactly when the command succeeds.
        QCOMPARE(QFile::exists(pdf), exitCode == 0);
        if (exitCode != 0) {
            QVERIFY(!errText.isEmpty());
            return;
        }
        // Empty cells are not labels: the series row decodes five cells, but 5 - 2 = 3 labels are
        // reported.
        QVERIFY2(outText.contains(QStringLiteral("%1 labels").arg(decoded.size() - decoded.count(""))),
                 qPrintable(outText));
        LabelTemplate t;
        // args[1] is the template name, so its shipped file gives the sheet geometry.
        QVERIFY(loadLabelTemplate(f.db->tempPath() + "/Reports/" + args[1] + ".ptf", t, nullptr));
        QCOMPARE(test::decodeCells(dir.path(), pdf, t.sheet, 0, int(decoded.size()), 300), decoded);
    }

    // The mouse wheel over the left side scrolls the preview.
    void wheelScrollsThePreview()
    {
        PrintingUtilityForm w;
        w.setup(PrintingUtility::BookBarCode, nullptr, PrintingDataSource::Custom);
        w.resize(1000, 700);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // One hundred labels fill five preview pages, enough to scroll.
        w.SpinCount->setValue(100);
        w.preview();
        QCOMPARE(w.Preview->pageCount(), 5);
        QScrollBar* bar = w.Preview->verticalScrollBar();
        QCOMPARE(bar->value(), 0);
        const QPoint at(10, 10);
        // A delta of -120 is one wheel notch downwards, sent to the data-source group on the left
        // and not to the preview.
        QWheelEvent wheel(at, w.RGDataSource->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w.RGDataSource, &wheel);
        // The preview moved, so the group passes the wheel on to the preview.
        QVERIFY(bar->value() > 0);
    }
};

QTEST_MAIN(TestPrintingForm)
#include "tst_printingform.moc"
