/*
 * Exports a sample grid model to each file format the export window offers, reads every file back
 * with a separate reader and compares the cells with what the grid shows. sampleRow puts awkward
 * values at fixed rows and adds a hidden last column. fillModel loads those rows into a
 * QStandardItemModel, and expected derives the wanted table from the same rows for spreadsheets or
 * for text. The readers use freexl for .xls, the unzip tool with QXmlStreamReader for .xlsx, gumbo
 * for html, and plain splitting for txt. compareTables pads rows and compares them one by one.
 * Further tests cover many long texts, a list beyond one .xls sheet, an empty list, an unwritable
 * path and a model that loads its rows in batches.
 */
#include "core/GridExport.h"

#include <freexl.h>
#include <gumbo.h>

#include <QAbstractTableModel>
#include <QDir>
#include <QProcess>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

using namespace dedizo;

// Registering the enum lets it serve as a QTest data column and travel through QFETCH.
Q_DECLARE_METATYPE(dedizo::ExportFormat)

namespace {

using Table = QList<QStringList>; // header row first

// One cell of the sample list with what each kind of file must give back.
struct Sample
{
    // Goes into the model's display role, so its QVariant type is what the exporter sees.
    QVariant value;
    QString text;  // html and txt: as the grid shows it
    QString sheet; // spreadsheets: numbers as numbers, dates as ISO dates
};

// Fifteen significant digits in 'g' form let a double written by the exporter and one read back
// give the same text; 3.25 gives "3.25".
QString number(double d)
{
    return QString::number(d, 'g', 15);
}

// Row `i` of the sample list: 编号, 题名, 价格, 登记日期, 条码, 备注, and a hidden 内部.
QList<Sample> sampleRow(int i)
{
    QList<Sample> row;
    // The value has 17 digits, more than a double holds exactly. The sheet column still expects
    // every digit, so a spreadsheet must keep it as text rather than as a number.
    if (i == 2) {
        const qlonglong big = 12345678901234567LL; // more digits than a spreadsheet number keeps
        row.append({big, QStringLiteral("12345678901234567"), QStringLiteral("12345678901234567")});
    } else {
        // The other rows number themselves from 1 as plain ints.
        row.append({i + 1, QString::number(i + 1), QString::number(i + 1)});
    }
    // The title mixes markup-like characters, an entity text and an apostrophe, so an html export
    // has to escape them to give the same text back.
    QString title = QStringLiteral("红楼梦 第%1回 “测试” <b>&amp; O'Neil").arg(i);
    if (i == 1)
        title = QString(6000, QChar(0x957F)) + QStringLiteral("尾"); // continues in a second .xls record
    if (i == 3)
        title = QStringLiteral("甲\t乙"); // a tab inside a cell
    row.append({title, title, title});
    // The price cycles every 100 rows: row 7 and row 107 both give 7.25. Grid text uses
    // QString::number, and sheets use the 15-digit form.
    const double price = (i % 100) + 0.25;
    row.append({price, QString::number(price), number(price)});
    // Row i is i days after 2020-01-01; row 31 shows 2020/02/01 in the grid and 2020-02-01 in a
    // sheet.
    const QDate d = QDate(2020, 1, 1).addDays(i);
    row.append({d, d.toString(QStringLiteral("yyyy/MM/dd")), d.toString(Qt::ISODate)});
    // The barcode is padded to eight digits, so row 42 gives 00000042. Every format has to keep
    // the leading zeros, so it must stay text.
    const QString barcode = QStringLiteral("%1").arg(i, 8, 10, QLatin1Char('0'));
    row.append({barcode, barcode, barcode});
    // Odd rows get a memo. Even rows hold a null QVariant, which every format must give back as an
    // empty cell.
    if (i % 2)
        row.append({QStringLiteral("备注%1").arg(i), QStringLiteral("备注%1").arg(i),
                    QStringLiteral("备注%1").arg(i)});
    else
        row.append({QVariant(), QString(), QString()});
    // The hidden column holds a value but expects nothing, because kVisible leaves its index out
    // and it must never be written.
    row.append({QStringLiteral("secret"), QString(), QString()});
    return row;
}

const QStringList kCaptions{"编号", "题名", "价格", "登记日期", "条码", "备注", "内部"};
// The first six columns in order. expected relies on that order when it takes the header from the
// leading captions.
const QList<int> kVisible{0, 1, 2, 3, 4, 5};

// Only the display role is set, so the exporter sees the raw types: int, qlonglong, double, QDate
// or QString.
void fillModel(QStandardItemModel& model, int rows)
{
    model.setColumnCount(kCaptions.size());
    model.setHorizontalHeaderLabels(kCaptions);
    for (int r = 0; r < rows; ++r) {
        QList<QStandardItem*> items;
        for (const Sample& s : sampleRow(r)) {
            auto* item = new QStandardItem;
            item->setData(s.value, Qt::DisplayRole);
            items.append(item);
        }
        model.appendRow(items);
    }
}

// txt replaces tabs with spaces in the wanted cells because a tab separates the fields; row 3's
// title shows the case.
Table expected(int rows, bool sheet, bool txt)
{
    Table t;
    t.append(kCaptions.mid(0, kVisible.size()));
    for (int r = 0; r < rows; ++r) {
        QStringList line;
        const QList<Sample> samples = sampleRow(r);
        for (int c : kVisible) {
            QString v = sheet ? samples.at(c).sheet : samples.at(c).text;
            if (txt)
                v.replace(QLatin1Char('\t'), QLatin1Char(' '));
            line.append(v);
        }
        t.append(line);
    }
    return t;
}

// --- independent readers ---

Table readXls(const QString& path, int sheet = 0, unsigned* sheetCount = nullptr)
{
    Table t;
    const void* h = nullptr;
    // freexl takes the path in the local file-name encoding.
    const int opened = freexl_open(QFile::encodeName(path).constData(), &h);
    if (opened != FREEXL_OK) {
        freexl_close(h);
        qWarning("freexl_open failed: %d", opened);
        return t;
    }
    unsigned info = 0;
    freexl_get_info(h, FREEXL_BIFF_VERSION, &info);
    // A different BIFF version only logs a warning; the cell comparison decides the test.
    if (info != FREEXL_BIFF_VER_8)
        qWarning("not BIFF8: %u", info);
    freexl_get_info(h, FREEXL_BIFF_SHEET_COUNT, &info);
    if (sheetCount)
        *sheetCount = info;
    // The sheet index selects which worksheet the dimensions and cells come from, so later sheets
    // of a long list can be read.
    freexl_select_active_worksheet(h, quint16(sheet));
    unsigned rows = 0;
    unsigned short cols = 0;
    freexl_worksheet_dimensions(h, &rows, &cols);
    for (unsigned r = 0; r < rows; ++r) {
        QStringList line;
        for (unsigned short c = 0; c < cols; ++c) {
            FreeXL_CellValue v;
            // A cell freexl cannot read becomes the marker "<error>", which shows the failing
            // position in the row diff.
            if (freexl_get_cell_value(h, r, c, &v) != FREEXL_OK) {
                line.append(QStringLiteral("<error>"));
                continue;
            }
            switch (v.type) {
            // Integers and doubles are printed the same way expected prints them. Texts and date
            // values come back as freexl's own text, and empty cells become empty strings.
            case FREEXL_CELL_INT:
                line.append(QString::number(v.value.int_value));
                break;
            case FREEXL_CELL_DOUBLE:
                line.append(number(v.value.double_value));
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                line.append(QString::fromUtf8(v.value.text_value));
                break;
            default:
                line.append(QString());
            }
        }
        t.append(line);
    }
    freexl_close(h);
    return t;
}

// unzip -p writes one archive member to standard output. A missing member or an exit code other
// than 0 gives an empty array, and the wait is bounded at 60 seconds.
QByteArray unzipMember(const QString& zip, const QString& member)
{
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), zip, member});
    p.waitForFinished(60000);
    return p.exitCode() == 0 ? p.readAllStandardOutput() : QByteArray();
}

// Column letters count in base 26 with A as 1: AB12 gives 1*26+2 = 28, returned zero-based as 27.
// Reading stops at the first digit.
int columnOf(const QString& ref)
{
    int c = 0;
    for (QChar ch : ref) {
        if (!ch.isLetter())
            break;
        c = c * 26 + (ch.unicode() - 'A' + 1);
    }
    return c - 1;
}

// sheet1.xml with sharedStrings.xml; numbers with a date style read as ISO dates.
Table readXlsx(const QString& path, QString* problem)
{
    QStringList shared;
    {
        // A workbook written row by row keeps its texts in the cells and has no shared strings.
        const QByteArray strings = unzipMember(path, QStringLiteral("xl/sharedStrings.xml"));
        // The reader gets the bytes even when they are empty. The error check below ignores the
        // error that empty input causes.
        QXmlStreamReader x(strings);
        QString current;
        bool inSi = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("si")) {
                inSi = true;
                current.clear();
            } else if (x.isStartElement() && x.name() == QLatin1String("t") && inSi) {
                // Every t inside one si is appended, so a text split into formatted runs comes
                // back whole.
                current += x.readElementText();
            } else if (x.isEndElement() && x.name() == QLatin1String("si")) {
                shared.append(current);
                inSi = false;
            }
        }
        if (x.hasError() && !strings.isEmpty())
            *problem = QStringLiteral("sharedStrings: ") + x.errorString();
    }
    // Which style numbers are dates: cellXfs entries whose numFmtId is a custom date format.
    QSet<int> dateStyles;
    {
        // A custom number format whose code contains "yy" is taken as a date format, by its
        // numFmtId.
        QXmlStreamReader x(unzipMember(path, QStringLiteral("xl/styles.xml")));
        QSet<int> dateFormats;
        bool inCellXfs = false;
        int xfIndex = 0;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("numFmt") &&
                x.attributes().value(QLatin1String("formatCode")).toString().contains(QLatin1String("yy")))
                dateFormats.insert(x.attributes().value(QLatin1String("numFmtId")).toInt());
            // xf elements also appear outside cellXfs, so only those inside are counted. A cell's
            // s attribute is the position of its xf in this list.
            if (x.isStartElement() && x.name() == QLatin1String("cellXfs"))
                inCellXfs = true;
            if (x.isEndElement() && x.name() == QLatin1String("cellXfs"))
                inCellXfs = false;
            if (inCellXfs && x.isStartElement() && x.name() == QLatin1String("xf")) {
                if (dateFormats.contains(x.attributes().value(QLatin1String("numFmtId")).toInt()))
                    dateStyles.insert(xfIndex);
                ++xfIndex;
            }
        }
    }
    Table t;
    QXmlStreamReader x(unzipMember(path, QStringLiteral("xl/worksheets/sheet1.xml")));
    QStringList line;
    int col = 0;
    QString type;
    int style = 0;
    while (!x.atEnd()) {
        x.readNext();
        // Each row starts a fresh line, and the closing tag stores it, so cells between the two
        // tags build one row.
        if (x.isStartElement() && x.name() == QLatin1String("row")) {
            line.clear();
        } else if (x.isEndElement() && x.name() == QLatin1String("row")) {
            t.append(line);
        } else if (x.isStartElement() && x.name() == QLatin1String("c")) {
            // Cells left out of the sheet are filled with empty strings up to the column the r
            // attribute names.
            col = columnOf(x.attributes().value(QLatin1String("r")).toString());
            type = x.attributes().value(QLatin1String("t")).toString();
            style = x.attributes().value(QLatin1String("s")).toInt();
            while (line.size() < col)
                line.append(QString());
        } else if (x.isStartElement() && (x.name() == QLatin1String("v") || x.name() == QLatin1String("t"))) {
            const QString v = x.readElementText();
            // Shared strings are looked up by index, direct strings are kept, and date-styled
            // numbers count days from 1899-12-30, so 43831 gives 2020-01-01 with any fraction
            // dropped. Other numbers use the 15-digit form.
            if (type == QLatin1String("s"))
                line.append(shared.value(v.toInt()));
            else if (type == QLatin1String("str") || type == QLatin1String("inlineStr"))
                line.append(v);
            else if (dateStyles.contains(style))
                line.append(QDate(1899, 12, 30).addDays(qint64(v.toDouble())).toString(Qt::ISODate));
            else
                line.append(number(v.toDouble()));
        }
    }
    if (x.hasError())
        *problem = QStringLiteral("sheet1: ") + x.errorString();
    return t;
}

// Text and whitespace nodes are concatenated and a br becomes a newline. Comments and other node
// types add nothing.
void gumboText(const GumboNode* node, QString& out)
{
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE) {
        out += QString::fromUtf8(node->v.text.text);
        return;
    }
    if (node->type != GUMBO_NODE_ELEMENT)
        return;
    if (node->v.element.tag == GUMBO_TAG_BR) {
        out += QLatin1Char('\n');
        return;
    }
    const GumboVector& children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i)
        gumboText(static_cast<const GumboNode*>(children.data[i]), out);
}

// A meta charset of utf-8, in any case, sets the flag. A tr becomes one line from its direct td
// and th children, and the walk does not descend further into it.
void gumboRows(const GumboNode* node, Table& t, bool& utf8)
{
    if (node->type != GUMBO_NODE_ELEMENT)
        return;
    const GumboElement& e = node->v.element;
    if (e.tag == GUMBO_TAG_META) {
        const GumboAttribute* cs = gumbo_get_attribute(&e.attributes, "charset");
        if (cs && QByteArray(cs->value).toLower() == "utf-8")
            utf8 = true;
    }
    if (e.tag == GUMBO_TAG_TR) {
        QStringList line;
        for (unsigned i = 0; i < e.children.length; ++i) {
            const auto* cell = static_cast<const GumboNode*>(e.children.data[i]);
            if (cell->type == GUMBO_NODE_ELEMENT &&
                (cell->v.element.tag == GUMBO_TAG_TD || cell->v.element.tag == GUMBO_TAG_TH)) {
                QString text;
                gumboText(cell, text);
                line.append(text);
            }
        }
        t.append(line);
        return;
    }
    for (unsigned i = 0; i < e.children.length; ++i)
        gumboRows(static_cast<const GumboNode*>(e.children.data[i]), t, utf8);
}

Table readHtml(const QString& path, bool* utf8)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    const QByteArray html = f.readAll();
    // gumbo parses the raw bytes of the whole file.
    GumboOutput* out = gumbo_parse_with_options(&kGumboDefaultOptions, html.constData(), size_t(html.size()));
    Table t;
    *utf8 = false;
    gumboRows(out->root, t, *utf8);
    // The parse tree is freed only after every row has been copied into Qt strings.
    gumbo_destroy_output(&kGumboDefaultOptions, out);
    return t;
}

Table readTxt(const QString& path, bool* bom)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    QByteArray bytes = f.readAll();
    *bom = bytes.startsWith("\xEF\xBB\xBF");
    if (*bom)
        bytes.remove(0, 3);
    const QString text = QString::fromUtf8(bytes);
    Table t;
    // Lines are split on CRLF, and empty lines are dropped, which removes the empty piece after a
    // trailing CRLF. The first line is kept even when empty, so an empty file still gives one row.
    for (const QString& line : text.split(QStringLiteral("\r\n"))) {
        if (!line.isEmpty() || t.size() == 0)
            t.append(line.split(QLatin1Char('\t')));
    }
    return t;
}

// Spreadsheet readers leave out empty trailing cells; pad for comparison.
void padRows(Table& t, int width)
{
    for (QStringList& line : t) {
        while (line.size() < width)
            line.append(QString());
    }
}

void compareTables(Table actual, const Table& wanted)
{
    padRows(actual, int(wanted.first().size()));
    QCOMPARE(actual.size(), wanted.size());
    for (int r = 0; r < wanted.size(); ++r) {
        if (actual.at(r) != wanted.at(r)) {
            const QString a = actual.at(r).join(QLatin1Char('|')).left(300);
            const QString w = wanted.at(r).join(QLatin1Char('|')).left(300);
            // Each side of the failing row is cut to 300 characters, so a 6000-character title
            // does not flood the log.
            QFAIL(qPrintable(QStringLiteral("row %1\n  got:  %2\n  want: %3").arg(r).arg(a, w)));
        }
    }
}

// A model that hands out its rows a hundred at a time, as a database list does.
class LazyModel final : public QAbstractTableModel
{
public:
    // The model starts with no rows loaded and reports only the rows loaded so far.
    explicit LazyModel(int total) : m_total(total) {}
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_loaded; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 1; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Each row shows its number from 1, so the last of 1234 rows shows 1234.
        return role == Qt::DisplayRole ? QVariant(index.row() + 1) : QVariant();
    }
    QVariant headerData(int, Qt::Orientation o, int role) const override
    {
        return o == Qt::Horizontal && role == Qt::DisplayRole ? QVariant(QStringLiteral("序号")) : QVariant();
    }
    bool canFetchMore(const QModelIndex&) const override { return m_loaded < m_total; }
    void fetchMore(const QModelIndex&) override
    {
        // Each fetch adds up to 100 rows. 1234 rows take thirteen fetches, the last one adding 34.
        const int n = qMin(100, m_total - m_loaded);
        beginInsertRows({}, m_loaded, m_loaded + n - 1);
        m_loaded += n;
        endInsertRows();
    }

private:
    int m_total;
    int m_loaded = 0;
};

} // namespace

class TestGridExport : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QStandardItemModel m_model;
    // With 2000 rows, prices and dates repeat patterns, and every special row of sampleRow is
    // included.
    static constexpr int kRows = 2000;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        fillModel(m_model, kRows);
        // readXlsx shells out to unzip, so the tool must be on the path before any xlsx test runs.
        QVERIFY(!QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty());
    }

    // The export window's formats, in this order, each with its display name and extension.
    void formatsOfTheExportWindow()
    {
        const QList<ExportFormatInfo>& f = exportFormats();
        QCOMPARE(f.size(), 4);
        QCOMPARE(f.at(0).name + f.at(0).extension, QStringLiteral("Excel 97-2003 格式.xls"));
        QCOMPARE(f.at(1).name + f.at(1).extension, QStringLiteral("Excel 2007 及以上格式.xlsx"));
        QCOMPARE(f.at(2).name + f.at(2).extension, QStringLiteral("Html 网页文件.html"));
        QCOMPARE(f.at(3).name + f.at(3).extension, QStringLiteral("文本文件.txt"));
    }

    void listReadsBackTheSame_data()
    {
        QTest::addColumn<ExportFormat>("format");
        QTest::newRow("xls") << ExportFormat::Xls;
        QTest::newRow("xlsx") << ExportFormat::Xlsx;
        QTest::newRow("html") << ExportFormat::Html;
        QTest::newRow("txt") << ExportFormat::Txt;
    }
    void listReadsBackTheSame()
    {
        QFETCH(ExportFormat, format);
        const QString path = m_dir.filePath(QStringLiteral("列表") + exportFormatInfo(format).extension);
        QString error;
        QVERIFY2(exportGrid({&m_model, kVisible}, format, path, &error), qPrintable(error));
        // No file with a .part suffix may remain next to the finished export.
        QVERIFY(!QFile::exists(path + QStringLiteral(".part")));
        switch (format) {
        case ExportFormat::Xls:
            // Spreadsheets are compared with the sheet values. Html and txt are compared with the
            // grid texts, and txt also has its tabs replaced.
            compareTables(readXls(path), expected(kRows, true, false));
            break;
        case ExportFormat::Xlsx: {
            QString problem;
            const Table t = readXlsx(path, &problem);
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
            compareTables(t, expected(kRows, true, false));
            break;
        }
        case ExportFormat::Html: {
            bool utf8 = false;
            compareTables(readHtml(path, &utf8), expected(kRows, false, false));
            QVERIFY(utf8);
            break;
        }
        case ExportFormat::Txt: {
            bool bom = false;
            compareTables(readTxt(path, &bom), expected(kRows, false, true));
            QVERIFY(bom);
            break;
        }
        }
    }

    // Thousands of texts longer than a cell label run over many records of the shared string
    // table; the program's own .xls reader (freexl) reads them back. Other programs read the
    // same kind of workbook in tst_spreadsheetreaders.
    void manyLongTextsInXls()
    {
        // Texts run from 256 to 956 characters: row 20 has 256 + 740 % 701 = 295 repeated
        // characters after its prefix.
        QStandardItemModel model(0, 1);
        model.setHorizontalHeaderLabels({QStringLiteral("题名")});
        Table wanted{{QStringLiteral("题名")}};
        for (int i = 0; i < 3000; ++i) {
            const QString text =
                QStringLiteral("第%1条").arg(i) + QString(256 + (i * 37) % 701, QChar(0x4E00 + i % 2000));
            model.appendRow(new QStandardItem(text));
            wanted.append({text});
        }
        const QString path = m_dir.filePath(QStringLiteral("many-texts.xls"));
        QString error;
        // An empty column list still exports the model's one column here.
        QVERIFY2(exportXls({&model, {}}, path, &error), qPrintable(error));
        compareTables(readXls(path), wanted);
    }

    // A .xls sheet holds 65536 rows; longer lists go on to further sheets instead of losing rows.
    void longListContinuesOnFurtherXlsSheets()
    {
        // The first sheet holds the header plus rows 1 to 65535. The second repeats the header and
        // holds the remaining 4465 rows, 4466 lines in all.
        const int rows = 70000;
        QStandardItemModel model(rows, 1);
        model.setHorizontalHeaderLabels({QStringLiteral("序号")});
        for (int r = 0; r < rows; ++r)
            model.setData(model.index(r, 0), r + 1);
        const QString path = m_dir.filePath(QStringLiteral("long.xls"));
        QString error;
        QVERIFY2(exportXls({&model, {}}, path, &error), qPrintable(error));
        unsigned sheets = 0;
        const Table first = readXls(path, 0, &sheets);
        QCOMPARE(sheets, 2u);
        QCOMPARE(first.size(), 65536);
        QCOMPARE(first.at(0), QStringList{QStringLiteral("序号")});
        QCOMPARE(first.at(65535), QStringList{QStringLiteral("65535")});
        const Table second = readXls(path, 1);
        QCOMPARE(second.size(), 1 + rows - 65535);
        QCOMPARE(second.at(0), QStringList{QStringLiteral("序号")});
        QCOMPARE(second.at(1), QStringList{QStringLiteral("65536")});
        QCOMPARE(second.last(), QStringList{QStringLiteral("70000")});
    }

    // The same four format rows are reused.
    void emptyListGivesTheHeaderRow_data() { listReadsBackTheSame_data(); }
    void emptyListGivesTheHeaderRow()
    {
        QFETCH(ExportFormat, format);
        // A model with two columns and no rows; the export must still write the header row in
        // every format.
        QStandardItemModel empty(0, 2);
        empty.setHorizontalHeaderLabels({QStringLiteral("题名"), QStringLiteral("条码")});
        const QString path = m_dir.filePath(QStringLiteral("empty") + exportFormatInfo(format).extension);
        QString error;
        QVERIFY2(exportGrid({&empty, {}}, format, path, &error), qPrintable(error));
        const Table header{{QStringLiteral("题名"), QStringLiteral("条码")}};
        QString problem;
        bool flag = false;
        switch (format) {
        case ExportFormat::Xls:
            compareTables(readXls(path), header);
            break;
        case ExportFormat::Xlsx:
            compareTables(readXlsx(path, &problem), header);
            break;
        case ExportFormat::Html:
            compareTables(readHtml(path, &flag), header);
            break;
        case ExportFormat::Txt:
            compareTables(readTxt(path, &flag), header);
            break;
        }
    }

    void unwritablePathFails_data() { listReadsBackTheSame_data(); }
    void unwritablePathFails()
    {
        QFETCH(ExportFormat, format);
        // The folders do not exist, so opening the file fails.
        const QString path =
            m_dir.filePath(QStringLiteral("no/such/folder/x") + exportFormatInfo(format).extension);
        QString error;
        QVERIFY(!exportGrid({&m_model, kVisible}, format, path, &error));
        // The error text begins with a fixed message, and no file may be left at the path.
        QVERIFY2(error.startsWith(QStringLiteral("无法写入文件 ")), qPrintable(error));
        QVERIFY(!QFile::exists(path));
    }

    void lazyModelIsFetchedCompletely()
    {
        // Before fetching, the model reports no rows, so an export that skipped fetching would
        // write only the header.
        LazyModel model(1234);
        QCOMPARE(model.rowCount(), 0);
        fetchAllRows(model);
        // fetchAllRows has to drive fetchMore until all 1234 rows are loaded.
        QCOMPARE(model.rowCount(), 1234);
        const QString path = m_dir.filePath(QStringLiteral("lazy.txt"));
        QString error;
        QVERIFY2(exportTxt({&model, {}}, path, &error), qPrintable(error));
        bool bom = false;
        const Table t = readTxt(path, &bom);
        // The header plus 1234 rows gives 1235 lines.
        QCOMPARE(t.size(), 1235);
        QCOMPARE(t.last(), QStringList{QStringLiteral("1234")});
    }
};

// The models need only a core application, not a GUI.
QTEST_GUILESS_MAIN(TestGridExport)
#include "tst_gridexport.moc"
