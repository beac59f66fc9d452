/*
 * Checks the import layer end to end: how spreadsheet numbers, dates and column letters turn into
 * text, which source class each file extension gets, and how xlsx, xls, csv/tsv and Access files
 * read into an ImportTable. Most tests follow one order: get a source from ImportSource::ForFile
 * or build one, call Open, then TableNames, then ReadTable, and check the rows, rowNumbers,
 * columns and errorText. Fixtures come from the test data directory or are built in temporary
 * directories with ZipWriter, sometimes with bytes changed on purpose. A freexl_open defined here
 * counts calls made in this process, so xls tests can show that libfreexl never ran in the test
 * process itself.
 */
#include "import/ImportSource.h"
#include "import/ImportSourceAccess.h"
#include "import/ImportSourceExcel.h"
#include "import/ImportSourceText.h"
#include "import/XlsBook.h"
#include "import/ZipArchive.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <dlfcn.h>

using namespace dedizo;

// freexl_open as the test program sees it: each call counted in the process that made it,
// then passed on to libfreexl. Calls made by a child process leave this process's count.
static int freexlOpensInThisProcess = 0;

// With C linkage in the test executable, this definition is found before libfreexl's, so calls to
// freexl_open come here. dlsym with RTLD_NEXT then finds the next definition in search order,
// which is the library's, and the call goes on to it after being counted.
extern "C" int freexl_open(const char* path, const void** handle)
{
    ++freexlOpensInThisProcess;
    using Open = int (*)(const char*, const void**);
    // The static local is looked up once, on the first call, and reused by every later call.
    static const Open real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "freexl_open"));
    return real(path, handle);
}

namespace {

// The data directory macro and the "/import/" literal join at compile time; name is appended at
// run time.
QString dataFile(const QString& name)
{
    return QStringLiteral(DEDIZO_TEST_DATA_DIR "/import/") + name;
}

// Runs the whole ForFile, Open, ReadTable sequence. Any failure logs a warning and returns an
// empty table, so a caller's comparison fails against the expected rows instead of stopping on a
// null source.
ImportTable readTable(const QString& path, const QString& table = QString())
{
    ImportTable t;
    auto source = ImportSource::ForFile(path);
    if (!source) {
        qWarning("no source for %s", qPrintable(path));
        return t;
    }
    if (!source->Open(path)) {
        qWarning("open failed: %s", qPrintable(source->errorText()));
        return t;
    }
    // An empty table argument means the first table; value(0) gives an empty name when the source
    // has no tables, and ReadTable then reports that.
    const QString name = table.isEmpty() ? source->TableNames().value(0) : table;
    if (!source->ReadTable(name, &t))
        qWarning("read failed: %s", qPrintable(source->errorText()));
    return t;
}

// The rows of books.csv as a person reads them in any of its forms.
const QList<QStringList> kBookRows = {
    {"书名", "作者", "ISBN", "条码", "价格", "出版日期", "备注"},
    {"红楼梦", "曹雪芹", "9787020002207", "000123", "59.7", "2008/07/01", ""},
    {"Java编程思想（第4版）", "Bruce Eckel", "9787111213826", "000124", "108", "2007/06/01", "新书"},
    {"深入理解计算机系统", "Randal E. Bryant", "9787111544937", "000125", "139", "2016/11/15", ""},
    {"数据结构（C语言版）", "严蔚敏", "9787302147510", "", "35", "", "赠书"},
    {"", "", "", "", "", "", ""},
    {"算法导论", "Cormen, Thomas H.", "9787111407010", "000127", "35.5", "2013/01/01", ""},
};

// Parts are added in the given order and the first failed add stops the writing. close's result is
// returned so a failed finish also counts as failure.
bool writeZip(const QString& path, const QList<QPair<QString, QByteArray>>& parts)
{
    ZipWriter zip;
    if (!zip.open(path))
        return false;
    for (const auto& [name, data] : parts)
        if (!zip.add(name, data))
            return false;
    return zip.close();
}

} // namespace

// Each slot ending in _data fills a table of rows; QtTest runs the slot of the same name once per
// row, and QFETCH reads that row's columns.
class TestImportSources : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void numberText_data();
    void numberText();
    void dateText_data();
    void dateText();
    void columnNames();
    void fileKinds();

    void booksAsPersonReadsThem_data();
    void booksAsPersonReadsThem();
    void severalSheets_data();
    void severalSheets();
    void handWrittenXlsx();
    void strayCells_data();
    void strayCells();
    void zeroPaddedNumbers_data();
    void zeroPaddedNumbers();
    void brokenFiles_data();
    void brokenFiles();
    void damagedSheetData();
    void damagedXlsCrashesNothing_data();
    void damagedXlsCrashesNothing();
    void damagedXlsAsksForGigabytes_data();
    void damagedXlsAsksForGigabytes();
    void xlsCellStreamCutShort();

    void textEncodingAndDelimiter_data();
    void textEncodingAndDelimiter();
    void textQuoting();
    void textRowsStayAsRead();

    void accessTables_data();
    void accessTables();
    void accessRows();
    void accessLongText();
    void accessPassword();
    void damagedAccessFiles_data();
    void damagedAccessFiles();
};

void TestImportSources::numberText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    // Thirteen digits print whole, with no exponent, as the ISBN column needs.
    QTest::newRow("isbn") << 9787111213826.0 << "9787111213826";
    QTest::newRow("whole") << 35.0 << "35";
    QTest::newRow("half") << 35.5 << "35.5";
    QTest::newRow("negative") << -12.25 << "-12.25";
    // In double arithmetic 0.1 + 0.2 is not exactly 0.3, yet the text must be "0.3", so the
    // formatting rounds to fewer digits than the double holds.
    QTest::newRow("binary fraction") << 0.1 + 0.2 << "0.3";
    QTest::newRow("zero") << 0.0 << "0";
    // A value this large prints in exponent form, "1E+20".
    QTest::newRow("huge") << 1e20 << "1E+20";
}

void TestImportSources::numberText()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(SpreadsheetNumberText(value), text);
}

void TestImportSources::dateText_data()
{
    QTest::addColumn<double>("serial");
    QTest::addColumn<bool>("date1904");
    QTest::addColumn<bool>("withDate");
    QTest::addColumn<bool>("withTime");
    QTest::addColumn<QString>("text");
    // Serial days count from the 1900 base: 36525 is 1999/12/31. With withTime false, any fraction
    // is dropped.
    QTest::newRow("date") << 36525.0 << false << true << false << "1999/12/31";
    QTest::newRow("date ignores time") << 36525.75 << false << true << false << "1999/12/31";
    // The fraction 0.6041666667 × 24 is 14.5 hours, shown as 14:30:00.
    QTest::newRow("date time") << 44329.6041666667 << false << true << true << "2021/05/13 14:30:00";
    // A whole serial asked for with time prints the date alone, with no 00:00:00.
    QTest::newRow("midnight") << 44329.0 << false << true << true << "2021/05/13";
    // The fraction × 86400 is 86399.9999 s. Rounded to a whole second that is 86400, so the date
    // moves on a day and, being midnight, shows no time.
    QTest::newRow("rounds to next day") << 44329.999999999 << false << true << true << "2021/05/14";
    // With withDate false only the time shows: 0.344097222222222 × 86400 ≈ 29730 s, which is 8 h
    // 15 min 30 s.
    QTest::newRow("time") << 0.344097222222222 << false << false << true << "08:15:30";
    QTest::newRow("first day of 1900") << 1.0 << false << true << false << "1900/01/01";
    // In the 1900 system, serial 60 is a 29 February 1900 that the calendar never had. Serial 59
    // must still be 28 February and serial 61 must be 1 March.
    QTest::newRow("before the leap day that never was") << 59.0 << false << true << false << "1900/02/28";
    QTest::newRow("after it") << 61.0 << false << true << false << "1900/03/01";
    // With date1904 set, serial 0 is the first day of 1904.
    QTest::newRow("1904 system") << 0.0 << true << true << false << "1904/01/01";
}

void TestImportSources::dateText()
{
    QFETCH(double, serial);
    QFETCH(bool, date1904);
    QFETCH(bool, withDate);
    QFETCH(bool, withTime);
    QFETCH(QString, text);
    QCOMPARE(SpreadsheetDateText(serial, date1904, withDate, withTime), text);
}

void TestImportSources::columnNames()
{
    // Names run A–Z, then AA–ZZ. That is 26 + 676 = 702 names, so index 702, the 703rd name, is
    // the first three-letter name, "AAA".
    const QStringList names = SpreadsheetColumnNames(703);
    QCOMPARE(names.first(), "A");
    QCOMPARE(names.at(25), "Z");
    QCOMPARE(names.at(26), "AA");
    QCOMPARE(names.at(701), "ZZ");
    QCOMPARE(names.at(702), "AAA");
}

void TestImportSources::fileKinds()
{
    // The extension is matched without regard to case, and directories in the path play no part.
    QCOMPARE(ImportFileFormatOf("a/B.XLSX"), ImportFileFormat::Excel2007);
    QCOMPARE(ImportFileFormatOf("b.xls"), ImportFileFormat::Excel2003);
    QCOMPARE(ImportFileFormatOf("c.accdb"), ImportFileFormat::Access2007);
    QCOMPARE(ImportFileFormatOf("c.mdb"), ImportFileFormat::Access2003);
    QCOMPARE(ImportFileFormatOf("d.tsv"), ImportFileFormat::Text);
    QCOMPARE(ImportFileFormatOf("e.doc"), ImportFileFormat::None);
    QCOMPARE(ImportFileFormatName(ImportFileFormat::Excel2007), "Microsoft Excel 2007 及以上");
    QCOMPARE(ImportFileFormatPattern(ImportFileFormat::Access2003), "*.mdb");
    // An unknown extension gives a null source. Each known kind gives the matching subclass,
    // checked here with dynamic_cast.
    QVERIFY(!ImportSource::ForFile("x.doc"));
    QVERIFY(dynamic_cast<ImportSourceExcel*>(ImportSource::ForFile("x.xls").get()));
    QVERIFY(dynamic_cast<ImportSourceAccess*>(ImportSource::ForFile("x.accdb").get()));
    QVERIFY(dynamic_cast<ImportSourceText*>(ImportSource::ForFile("x.csv").get()));
}

void TestImportSources::booksAsPersonReadsThem_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("sheet"); // blank rows and cells after a row's last value left out
    QTest::newRow("xlsx by LibreOffice") << "books.xlsx" << true;
    QTest::newRow("xls by LibreOffice") << "books.xls" << true;
    QTest::newRow("csv utf-8") << "books.csv" << false;
    QTest::newRow("csv gbk") << "books-gbk.csv" << false;
    QTest::newRow("tsv") << "books.tsv" << false;
}

void TestImportSources::booksAsPersonReadsThem()
{
    QFETCH(QString, file);
    QFETCH(bool, sheet);
    // One expected list is built from kBookRows for both kinds of file. Spreadsheets drop trailing
    // empty cells and wholly blank rows, and record each kept row's 1-based sheet row. Text files
    // keep every line and leave rowNumbers empty.
    const ImportTable t = readTable(dataFile(file));
    QCOMPARE(t.columns, QStringList({"A", "B", "C", "D", "E", "F", "G"}));
    QList<QStringList> expected;
    QList<int> numbers;
    for (int i = 0; i < kBookRows.size(); ++i) {
        QStringList row = kBookRows.at(i);
        if (sheet) {
            // For example, the 红楼梦 row ends in "", so it keeps six fields. The all-empty sixth row
            // is removed entirely, so numbers becomes 1,2,3,4,5,7.
            while (!row.isEmpty() && row.constLast().isEmpty())
                row.removeLast();
            if (row.isEmpty())
                continue;
            numbers << i + 1;
        } else if (row.join(QString()).isEmpty()) {
            row = QStringList{QString()}; // rows stay as read: a blank line is one empty field
        }
        expected << row;
    }
    QCOMPARE(t.rows, expected);
    QCOMPARE(t.rowNumbers, numbers);
    // Table row 5 is the sixth kept row. In a sheet that is sheet row 7 (row 6 was blank and
    // skipped); in text it is the sixth line.
    QCOMPARE(t.rowName(5), sheet ? QStringLiteral("第 7 行") : QStringLiteral("第 6 行"));
}

void TestImportSources::severalSheets_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("xlsx") << "sheets.xlsx";
    QTest::newRow("xls") << "sheets.xls";
}

void TestImportSources::severalSheets()
{
    QFETCH(QString, file);
    ImportSourceExcel source;
    // A concrete ImportSourceExcel reads both .xlsx and .xls here; QVERIFY2 prints errorText if
    // Open fails.
    QVERIFY2(source.Open(dataFile(file)), qPrintable(source.errorText()));
    QCOMPARE(source.TableNames(), QStringList({"图书", "读者", "空表"}));

    ImportTable books;
    QVERIFY(source.ReadTable("图书", &books));
    // Five columns come from the widest row (E4), but rows are not padded: the first row keeps its
    // three cells.
    QCOMPARE(books.columns.size(), 5);
    QCOMPARE(books.rows.size(), 3);
    QCOMPARE(books.rows.at(0), QStringList({"三国演义", "-12.25", "1E+20"}));
    QCOMPARE(books.rows.at(1), QStringList({"", "", "", "", "E4"}));
    QCOMPARE(books.rows.at(2), QStringList({"2021/05/13 14:30:00", "08:15:30", "1999/12/31", "0.1"}));
    // Sheet rows 2 and 3 are blank, so the three rows kept are sheet rows 1, 4 and 5.
    QCOMPARE(books.rowNumbers, QList<int>({1, 4, 5}));

    ImportTable readers;
    QVERIFY(source.ReadTable("读者", &readers));
    QCOMPARE(readers.rows, QList<QStringList>({{"张三", "男", "0012"}}));

    ImportTable empty;
    QVERIFY(source.ReadTable("空表", &empty));
    // A sheet with no cells reads successfully with no rows and no columns.
    QCOMPARE(empty.rows.size(), 0);
    QCOMPARE(empty.columns.size(), 0);

    ImportTable missing;
    // An unknown sheet name fails, and the message names the sheet that was asked for.
    QVERIFY(!source.ReadTable("没有", &missing));
    QVERIFY(source.errorText().contains("没有"));
}

// What LibreOffice never writes but other programs do: inline strings, rich
// and phonetic runs, cells and rows without references, booleans, formula
// strings and errors, the 1904 date system, parts found through relations.
void TestImportSources::handWrittenXlsx()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("hand.xlsx");
    // The main and relationships namespaces are appended to each root element so the parts read as
    // SpreadsheetML.
    const QByteArray ns =
        R"( xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";
    QVERIFY(writeZip(
        path,
        {
            {"xl/workbook.xml", "<workbook" + ns +
                                    R"(><workbookPr date1904="1"/><sheets>)"
                                    R"(<sheet name="Data" sheetId="1" r:id="rId7"/>)"
                                    R"(<sheet name="Chart" sheetId="2" r:id="rId8"/></sheets></workbook>)"},
            {"xl/_rels/workbook.xml.rels",
             R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
             R"(<Relationship Id="rId7" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/data.xml"/>)"
             R"(<Relationship Id="rId8" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/chartsheet" Target="chartsheets/sheet1.xml"/>)"
             R"(<Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="strings.xml"/>)"
             R"(<Relationship Id="rId10" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
             R"(</Relationships>)"},
            {"xl/strings.xml", "<sst" + ns +
                                   R"(><si><t>plain</t></si>)"
                                   R"(<si><t>第一行_x000D_
第二行_x005F_x0041_</t></si><si><r><t>红</t></r><r><rPr><b/></rPr><t xml:space="preserve">楼 梦</t></r><rPh sb="0" eb="1"><t>hong</t></rPh></si></sst>)"},
            {"xl/styles.xml",
             "<styleSheet" + ns +
                 R"(><cellStyleXfs count="1"><xf numFmtId="14"/></cellStyleXfs>)"
                 R"(<cellXfs count="3"><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="49"/></cellXfs></styleSheet>)"},
            {"xl/worksheets/data.xml",
             "<worksheet" + ns +
                 R"(><sheetData>)"
                 R"(<row><c t="s"><v>2</v></c><c t="inlineStr"><is><t>内联</t></is></c><c t="b"><v>1</v></c></row>)"
                 R"(<row r="3"><c r="B3" s="1"><v>0</v></c><c r="D3" t="str"><f>A1&amp;"x"</f><v>红楼 梦x</v></c><c r="E3" t="e"><v>#N/A</v></c></row>)"
                 R"(<row><c><v>9787111213826</v></c><c s="2" t="s"><v>0</v></c><c t="s"><v>1</v></c><c t="inlineStr"><is><r><t>a</t></r><r><t>b</t></r></is></c></row>)"
                 // Formulas whose writer left the result to Excel.
                 R"(<row r="6"><c r="A6" t="s"><v>0</v></c><c r="C6"><f>1+2</f></c><c r="D6" t="str"><f>A1</f></c></row>)"
                 R"(</sheetData></worksheet>)"},
        }));
    // Sheets and the shared-strings part are reached through workbook.xml.rels. Its targets here
    // are one absolute path and relative ones resolved against xl/.
    ImportSourceExcel source;
    QVERIFY2(source.Open(path), qPrintable(source.errorText()));
    // Only worksheet relationships become tables; the chartsheet "Chart" is not listed.
    QCOMPARE(source.TableNames(), QStringList({"Data"}));
    ImportTable t;
    QVERIFY2(source.ReadTable("Data", &t), qPrintable(source.errorText()));
    QCOMPARE(t.rows.size(), 4);
    // Shared string 2 joins its two runs into "红楼 梦" and leaves the phonetic run "hong" out. A
    // boolean 1 reads as TRUE.
    QCOMPARE(t.rows.at(0), QStringList({"红楼 梦", "内联", "TRUE"}));
    // The row marked r="3" keeps rowNumber 3. B3 has style 1, whose numFmtId 14 is a date, and its
    // serial 0 in the 1904 system is 1904/01/01. C3 is absent and reads "". D3's formula gives its
    // stored result, and E3's error gives its text.
    QCOMPARE(t.rows.at(1), QStringList({"", "1904/01/01", "", "红楼 梦x", "#N/A"}));
    // A row without r follows the previous one, so it is sheet row 4. Style 2 (numFmtId 49) with a
    // shared string still reads "plain". In shared string 1, _x000D_ with the line break after it
    // comes out as one "\n", and _x005F_ stands for "_", leaving "_x0041_" as literal text. Inline
    // runs join into "ab".
    QCOMPARE(t.rows.at(2), QStringList({"9787111213826", "plain", "第一行\n第二行_x0041_", "ab"}));
    QCOMPARE(t.rows.at(3), QStringList({"plain"}));
    // The two formulas in row 6 have no value, so only A6 survives into the row's cells.
    QCOMPARE(t.rowNumbers, QList<int>({1, 3, 4, 6}));
    // A formula without its result is no empty cell: the row says which.
    QCOMPARE(t.cellFaults.keys(), QList<int>({3}));
    QCOMPARE(t.faultsOfRow(3).value(2),
             QStringLiteral("C 列是没有保存计算结果的公式（请在 Excel 中打开、保存后再导入）。"));
    QVERIFY(t.faultsOfRow(3).value(3).startsWith(QStringLiteral("D 列")));
    QCOMPARE(t.rowName(3), QStringLiteral("第 6 行"));
}

// A stray cell far away (styled only, or with a value) costs what its cells
// cost, not what the sheet's dimensions span; the blank rows between are left out.
void TestImportSources::strayCells_data()
{
    // rows and columns are what the table must have after the stray row is added to the three
    // fixed rows.
    QTest::addColumn<QByteArray>("stray");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    QTest::newRow("styled cell at XFD1048576")
        << QByteArray(R"(<row r="1048576"><c r="XFD1048576" s="1"/></row>)") << 3 << 2;
    QTest::newRow("value at A1048576")
        << QByteArray(R"(<row r="1048576"><c r="A1048576"><v>1</v></c></row>)") << 4 << 2;
    QTest::newRow("value at XFD1048576")
        << QByteArray(R"(<row r="1048576"><c r="XFD1048576"><v>1</v></c></row>)") << 4 << 16384;
    // Found by fuzzing: letters past XFD overflowed the column number. Such a reference is
    // no column of a sheet; the cell is read as one without reference.
    QTest::newRow("reference past XFD")
        << QByteArray(R"(<row r="1048576"><c r="AAAAAAAAAAAA1048576"><v>1</v></c></row>)") << 4 << 2;
}

void TestImportSources::strayCells()
{
    QFETCH(QByteArray, stray);
    QFETCH(int, rows);
    QFETCH(int, columns);
    QTemporaryDir dir;
    const QString path = dir.filePath("stray.xlsx");
    const QByteArray ns = R"( xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";
    // No relationships part exists here, so the sheet is found without one, at
    // xl/worksheets/sheet1.xml.
    QVERIFY(writeZip(path, {{"xl/workbook.xml", "<workbook" + ns +
                                                    R"( xmlns:r="r"><sheets><sheet name="S" sheetId="1"/>)"
                                                    R"(</sheets></workbook>)"},
                            {"xl/worksheets/sheet1.xml",
                             "<worksheet" + ns + R"(><dimension ref="A1:XFD1048576"/><sheetData>)" +
                                 R"(<row r="1"><c r="A1"><v>1</v></c><c r="B1"><v>2</v></c></row>)"
                                 R"(<row r="2"><c r="A2"><v>3</v></c></row>)"
                                 R"(<row r="3"><c r="B3"><v>4</v></c><c r="C3" s="1"/></row>)" +
                                 stray + "</sheetData></worksheet>"}}));
    // The dimension element claims all of A1:XFD1048576; the checks below show the reader goes by
    // the cells themselves instead.
    const ImportTable t = readTable(path);
    QCOMPARE(t.rows.size(), rows);
    QCOMPARE(t.columns.size(), columns);
    qsizetype cells = 0;
    for (const QStringList& row : t.rows)
        cells += row.size();
    // Cell bound: the three fixed rows hold 2 + 1 + 2 = 5 cells. The stray row adds one cell, or
    // up to the full width when its value sits in the last column. Anything more would mean the
    // span between cells had been filled out.
    QVERIFY2(cells <= 5 + (columns > 2 ? columns : 1), qPrintable(QString::number(cells)));
    // C3 only has a style, so it is dropped as a trailing empty cell.
    QCOMPARE(t.rows.at(2), QStringList({"", "4"}));
    if (rows == 4)
        QCOMPARE(t.rowName(3), QStringLiteral("第 1048576 行"));
}

// A whole number in a format that pads with zeros reads as the sheet shows it.
void TestImportSources::zeroPaddedNumbers_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("xlsx") << "padded.xlsx";
    QTest::newRow("xls") << "padded.xls";
}

void TestImportSources::zeroPaddedNumbers()
{
    QFETCH(QString, file);
    const ImportTable t = readTable(dataFile(file));
    // Row 0 is not checked here. In the three rows checked, a number shorter than the padded width
    // gains leading zeros ("000003"), and a longer one prints all its digits ("1234567").
    QCOMPARE(t.rows.size(), 4);
    QCOMPARE(t.rows.at(1), QStringList({"红楼梦", "000003", "59.7"}));
    QCOMPARE(t.rows.at(2), QStringList({"活着", "000120", "20"}));
    QCOMPARE(t.rows.at(3), QStringList({"三体", "1234567", "23"}));
}

void TestImportSources::brokenFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");
    // Each row writes a file that fails its own kind's format check; the message names the
    // expected format.
    QTest::newRow("xlsx not a zip") << "bad.xlsx" << QByteArray("not a zip") << "不是有效的xlsx文件";
    QTest::newRow("xls not biff") << "bad.xls" << QByteArray(600, 'x') << "不是有效的xls文件";
    QTest::newRow("mdb not access") << "bad.mdb" << QByteArray(4096, '\0') << "不是有效的mdb/accdb文件";
    // An empty name writes nothing, and the .xlsx name still gets an Excel source from ForFile,
    // whose Open reports that the file does not exist.
    QTest::newRow("missing") << "" << QByteArray() << "文件不存在";
}

void TestImportSources::brokenFiles()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QString path = dir.filePath(name.isEmpty() ? QStringLiteral("missing.xlsx") : name);
    if (!name.isEmpty()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    auto source = ImportSource::ForFile(path);
    QVERIFY(source);
    QVERIFY(!source->Open(path));
    QVERIFY2(source->errorText().contains(message), qPrintable(source->errorText()));
    // After a failed Open the source is not left open and lists no tables.
    QVERIFY(!source->isOpen());
    QVERIFY(source->TableNames().isEmpty());
}

// Workbooks on which libfreexl itself crashes or writes past its buffers: freexl reads
// them in a child process only, the import says the file is damaged where the child
// does not come through, and the program lives on.
void TestImportSources::damagedXlsCrashesNothing_data()
{
    QTest::addColumn<QString>("file");
    // Only the first row expects Open to fail. In the others the child finishes and every sheet
    // must read.
    QTest::addColumn<bool>("damaged"); // the child crashes on it
    QTest::newRow("segfault in freexl_open") << "damaged/freexl-open-segv.xls" << true;
    QTest::newRow("heap overrun in freexl_open, no crash") << "damaged/freexl-open-memcpy.xls" << false;
    // A copy past a heap buffer that ends in a segmentation fault under AddressSanitizer.
    QTest::newRow("wild copy in freexl_open") << "damaged/freexl-open-memcpy-segv.xls" << false;
    QTest::newRow("sound, by LibreOffice") << "books.xls" << false;
}

void TestImportSources::damagedXlsCrashesNothing()
{
    QFETCH(QString, file);
    QFETCH(bool, damaged);
    // The counter is static and outlives each data row, so it is reset before each one.
    freexlOpensInThisProcess = 0;
    ImportSourceExcel source;
    const bool opened = source.Open(dataFile(file));
    if (damaged) {
        QVERIFY(!opened);
        QCOMPARE(source.errorText(),
                 QStringLiteral("文件已损坏：无法读出这个 Excel 97-2003（.xls）文件的内容。"));
    } else {
        QVERIFY2(opened, qPrintable(source.errorText()));
        for (const QString& sheet : source.TableNames()) {
            ImportTable t;
            QVERIFY2(source.ReadTable(sheet, &t), qPrintable(source.errorText()));
        }
    }
    // A count of zero shows the test process itself never called freexl_open, whether the file was
    // damaged or sound.
    QCOMPARE(freexlOpensInThisProcess, 0);
    // A sound workbook still opens after it, with its cells.
    XlsBook sound;
    QString error;
    QVERIFY2(sound.open(dataFile(QStringLiteral("books.xls")), &error), qPrintable(error));
    ImportTable t;
    QVERIFY(sound.readSheet(sound.sheetNames().value(0), &t, &error));
    QCOMPARE(t.rows.value(1).value(0), QStringLiteral("红楼梦"));
    QCOMPARE(freexlOpensInThisProcess, 0);
}

// A workbook of 7 kB on which freexl asks for 3.5 GB: the child reading it is refused
// more than 1 GiB beyond the program's own data, so freexl gives up with an error.
void TestImportSources::damagedXlsAsksForGigabytes_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("3.5 GB asked") << "damaged/freexl-open-oom.xls";
    QTest::newRow("over 2 GB filled") << "damaged/freexl-open-oom-filled.xls";
}

void TestImportSources::damagedXlsAsksForGigabytes()
{
    QFETCH(QString, file);
    XlsBook book;
    QString error;
    // The failure arrives as an error code from freexl inside the message, not as the damaged-file
    // text, since the child ends normally.
    QVERIFY(!book.open(dataFile(file), &error));
    QCOMPARE(error, QStringLiteral(
                        "无法打开Excel文件（不是有效的xls文件，错误 -4）。")); // FREEXL_INSUFFICIENT_MEMORY
}

// The cells come back from the child as a stream; a stream cut anywhere is refused as a
// damaged file, never read past.
void TestImportSources::xlsCellStreamCutShort()
{
    const QString file = dataFile(QStringLiteral("sheets.xls"));
    // writeWorkbook writes the stream to a file descriptor. The temporary file's descriptor is
    // given, so the complete stream can be read back afterwards.
    QTemporaryFile pipeFile;
    QVERIFY(pipeFile.open());
    QVERIFY(XlsCellStream::writeWorkbook(QFile::encodeName(file).constData(), int(pipeFile.handle())));
    // The read starts from the beginning of the file.
    pipeFile.seek(0);
    const QByteArray stream = pipeFile.readAll();
    XlsBook whole;
    QString error;
    // The whole stream must open and give the same three sheets as the file itself, so the
    // failures below come from cutting alone.
    QVERIFY2(whole.openStream(stream, file, &error), qPrintable(error));
    QCOMPARE(whole.sheetNames(), QStringList({"图书", "读者", "空表"}));
    // Every proper prefix, from the empty one up to one byte short, is tried. Each must fail with
    // the same damaged-file message.
    for (qsizetype cut = 0; cut < stream.size(); ++cut) {
        XlsBook book;
        QVERIFY(!book.openStream(stream.left(cut), file, &error));
        QCOMPARE(error, QStringLiteral("文件已损坏：无法读出这个 Excel 97-2003（.xls）文件的内容。"));
    }
}

// A sheet whose compressed data is damaged (the package and workbook intact): every read
// of it fails. The import used to wait for the rest of the sheet for ever, its memory
// growing; it says the file is damaged.
void TestImportSources::damagedSheetData()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("damaged.xlsx");
    const QByteArray ns = R"( xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";
    // The same name is written into the archive and later searched for in its bytes to find the
    // sheet's local header.
    const QByteArray sheetName = "xl/worksheets/sheet1.xml";
    QVERIFY(writeZip(path, {{"xl/workbook.xml", "<workbook" + ns +
                                                    R"( xmlns:r="r"><sheets><sheet name="S" sheetId="1"/>)"
                                                    R"(</sheets></workbook>)"},
                            {sheetName, "<worksheet" + ns + "><sheetData>" +
                                            QByteArray(R"(<row><c><v>1</v></c></row>)").repeated(200) +
                                            "</sheetData></worksheet>"}}));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // The sheet's local header: its data follows the name and the extra field. A first
    // deflate block of the reserved type makes every read fail.
    const qsizetype header = bytes.indexOf(sheetName) - 30;
    QVERIFY(header >= 0 && bytes.mid(header, 4) == "PK\x03\x04");
    const auto le16 = [&](qsizetype at) { return quint8(bytes[at]) | quint8(bytes[at + 1]) << 8; };
    // Offsets 26 and 28 hold the name and extra-field lengths, little-endian. With this 24-byte
    // name and no extra field, the data starts 30 + 24 = 54 bytes after the header.
    const qsizetype data = header + 30 + le16(header + 26) + le16(header + 28);
    // With all bits set, the first byte's block-type bits are 11, the reserved type, so inflating
    // stops at the first block.
    bytes.replace(data, 8, QByteArray(8, '\xFF'));
    QVERIFY(file.seek(0));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();

    ImportSourceExcel source;
    // Open still succeeds because the workbook part is intact; only reading the sheet meets the
    // damage.
    QVERIFY2(source.Open(path), qPrintable(source.errorText()));
    ImportTable t;
    QVERIFY(!source.ReadTable("S", &t));
    QCOMPARE(source.errorText(), QStringLiteral("文件已损坏：工作表“S”的压缩数据无法读出。"));
}

void TestImportSources::textEncodingAndDelimiter_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QChar>("delimiter");
    QTest::newRow("utf-8") << "books.csv"
                           << "UTF-8" << QChar(u',');
    QTest::newRow("gbk") << "books-gbk.csv"
                         << "GB18030" << QChar(u',');
    QTest::newRow("tsv") << "books.tsv"
                         << "UTF-8" << QChar(u'\t');
}

void TestImportSources::textEncodingAndDelimiter()
{
    QFETCH(QString, file);
    QFETCH(QString, encoding);
    QFETCH(QChar, delimiter);
    ImportSourceText source;
    QVERIFY(source.Open(dataFile(file)));
    QCOMPARE(source.encoding(), encoding);
    QCOMPARE(source.delimiter(), delimiter);
    // A text file has one table, named after the file without its last extension, e.g.
    // "books-gbk".
    QCOMPARE(source.TableNames(), QStringList({QFileInfo(file).completeBaseName()}));
}

void TestImportSources::textQuoting()
{
    QString enc;
    // A UTF-8 byte order mark is removed from the text and reported as the encoding.
    QCOMPARE(ImportSourceText::DecodeText("\xEF\xBB\xBF\xE4\xB9\xA6", &enc), "书");
    QCOMPARE(enc, "UTF-8");
    // FF FE marks little-endian UTF-16, and the two bytes after it form one code unit.
    QCOMPARE(ImportSourceText::DecodeText(QByteArray("\xFF\xFE\x66\x4e", 4), &enc), "书");
    QCOMPARE(enc, "UTF-16");

    const auto rows =
        ImportSourceText::ParseDelimited("a,\"b,\"\"c\"\"\",\"多\r\n行\"\r\n,,\n\"\"\nlast", u',');
    // Quoted fields keep commas, a doubled quote becomes one quote, and a quoted CRLF stays in the
    // field. ",," gives three empty fields and "\"\"" one, and a last line without a newline is
    // still a row.
    QCOMPARE(rows, QList<QStringList>({{"a", "b,\"c\"", "多\r\n行"}, {"", "", ""}, {""}, {"last"}}));
    // ';' appears twice and ',' once, so ';' is chosen.
    QCOMPARE(ImportSourceText::GuessDelimiter("a;b;c,d\n", false), QChar(u';'));
    // The tab sits inside quotes and is not counted, which leaves ','.
    QCOMPARE(ImportSourceText::GuessDelimiter("\"a\tb\",c\n", false), QChar(u','));
    // With no candidate in the text and the second argument true, tab is returned.
    QCOMPARE(ImportSourceText::GuessDelimiter("one\n", true), QChar(u'\t'));
}

// A line far wider than the others makes the columns, not every row, that wide.
void TestImportSources::textRowsStayAsRead()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("wide.csv");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The first line has 1 + 19999 = 20000 fields.
    f.write(QByteArray("a") + QByteArray(",b").repeated(19999) + "\n");
    f.write(QByteArray("x,y\n").repeated(5000));
    // The two blank lines at the end add no rows: 1 + 5000 = 5001 rows.
    f.write("\n\n");
    f.close();
    const ImportTable t = readTable(path);
    QCOMPARE(t.columns.size(), 20000);
    // Column 20000 in letters: 19999 % 26 = 5 gives F, 768 % 26 = 14 gives O, 28 % 26 = 2 gives C,
    // and the remaining 0 gives A, so "ACOF".
    QCOMPARE(t.columns.last(), QStringLiteral("ACOF"));
    QCOMPARE(t.rows.size(), 5001);
    // Only the wide line has 20000 fields; the rows after it keep their own two.
    QCOMPARE(t.rows.first().size(), 20000);
    for (qsizetype i = 1; i < t.rows.size(); ++i)
        QCOMPARE(t.rows.at(i), QStringList({"x", "y"}));
}

void TestImportSources::accessTables_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("tables");
    QTest::newRow("access 97") << "V1997-test.mdb" << QStringList{"Table1", "Table2", "Table3", "Table4"};
    // A database with no user tables opens and lists none.
    QTest::newRow("access 2003 empty") << "V2003-empty.mdb" << QStringList{};
    QTest::newRow("access 2007") << "V2007-test.accdb" << QStringList{"Table1", "Table2", "Table3", "Table4"};
}

void TestImportSources::accessTables()
{
    QFETCH(QString, file);
    QFETCH(QStringList, tables);
    const QString path = dataFile("access/" + file);
    // The password check is static and works from the path, before any Open.
    QVERIFY(!ImportSourceAccess::HasDatabasePassword(path));
    ImportSourceAccess source;
    QVERIFY2(source.Open(path), qPrintable(source.errorText()));
    QCOMPARE(source.TableNames(), tables);
}

void TestImportSources::accessRows()
{
    // Both Access versions must give the same first two rows of Table1.
    for (const QString file : {"V1997-test.mdb", "V2007-test.accdb"}) {
        const ImportTable t = readTable(dataFile("access/" + file), "Table1");
        QCOMPARE(t.columns, QStringList({"A", "B", "C", "D", "E", "F", "G", "H", "I"}));
        QVERIFY(t.rows.size() >= 2);
        // Dates read from Access follow the same yyyy/MM/dd form as dates from sheets.
        QCOMPARE(t.rows.at(0), QStringList({"a", "b", "0", "0", "0", "0", "1981/12/12", "0", "0"}));
        QCOMPARE(t.rows.at(1), QStringList({"abcdefg", "hijklmnop", "2", "222", "333333333", "444.555",
                                            "1974/09/21", "3.5", "1"}));
    }
}

void TestImportSources::accessLongText()
{
    ImportSourceAccess source;
    QVERIFY2(source.Open(dataFile("access/V2016-longtext.accdb")), qPrintable(source.errorText()));
    QVERIFY(!source.TableNames().isEmpty());
    ImportTable t;
    QVERIFY2(source.ReadTable(source.TableNames().first(), &t), qPrintable(source.errorText()));
    QVERIFY(!t.rows.isEmpty());
    qsizetype longest = 0;
    for (const QStringList& row : t.rows)
        for (const QString& v : row)
            longest = std::max(longest, v.size());
    // At least one value must be longer than 255 characters, so long text reads past that length.
    QVERIFY2(longest > 255, qPrintable(QString::number(longest)));
}

void TestImportSources::accessPassword()
{
    const QString path = dataFile("access/password-V2003_with-password.mdb");
    QVERIFY(ImportSourceAccess::HasDatabasePassword(path));
    auto source = ImportSource::ForFile(path);
    // ForFile gives an Access source for .mdb. Open refuses the protected file with a message that
    // mentions the password.
    QVERIFY(!source->Open(path));
    QVERIFY2(source->errorText().contains("密码"), qPrintable(source->errorText()));
    QVERIFY(source->TableNames().isEmpty());
}

QTEST_GUILESS_MAIN(TestImportSources)
#include "tst_importsources.moc"

using ByteChanges = QList<QPair<int, int>>; // offset, new value

// A real file with a few bytes changed. The damage in the objects' property
// blobs once kept mdbtools' catalogue busy for minutes, printing millions of
// warnings; damage where it matters says "文件已损坏" with the table.
void TestImportSources::damagedAccessFiles_data()
{
    QTest::addColumn<ByteChanges>("bytes");
    QTest::addColumn<QString>("message"); // empty: Table1 reads whole
    // These four changed bytes lie in property data that does not matter to Table1, which must
    // read whole with no error.
    QTest::newRow("property blobs") << ByteChanges{{49743, 0x85}, {52956, 0x6a}, {61752, 0x4a}, {92175, 0xf1}}
                                    << QString();
    QTest::newRow("catalogue column type")
        << ByteChanges{{4155, 0xff}} << "文件已损坏：数据表“MSysObjects”的列“Id”类型无效（255）。";
    QTest::newRow("column type") << ByteChanges{{59451, 0xff}}
                                 << "文件已损坏：数据表“Table1”的列“A”类型无效（255）。";
    QTest::newRow("usage map") << ByteChanges{{59427, 0xff}} << "文件已损坏：数据表“Table1”的使用映射无效。";
}

void TestImportSources::damagedAccessFiles()
{
    QFETCH(ByteChanges, bytes);
    QFETCH(QString, message);
    QFile in(dataFile("access/V1997-test.mdb"));
    QVERIFY(in.open(QIODevice::ReadOnly));
    QByteArray data = in.readAll();
    // Each pair sets one byte of the in-memory copy; the original file is not written.
    for (const auto& [offset, value] : bytes)
        data[offset] = char(value);
    QTemporaryDir dir;
    const QString path = dir.filePath("damaged.mdb");
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(data);
    out.close();
    ImportSourceAccess source;
    ImportTable t;
    // ReadTable runs only if Open succeeded. errorText then holds the message of whichever step
    // failed, or stays empty when both succeed.
    const bool read = source.Open(path) && source.ReadTable("Table1", &t);
    QCOMPARE(source.errorText(), message);
    QCOMPARE(read, message.isEmpty());
    // A whole Table1 has two rows; a failed read leaves t with none.
    QCOMPARE(t.rows.size(), read ? 2 : 0);
}
