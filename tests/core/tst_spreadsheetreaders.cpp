// Other programs read the exported spreadsheets: LibreOffice Calc and Gnumeric (each converting
// to CSV), python3-xlrd (.xls) and python3-openpyxl (.xlsx). Every workbook is written first and
// each program starts once for all of them: LibreOffice alone takes seconds to start.
#include "core/GridExport.h"
#include "tests/support/RequiredTools.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QtTest>

using namespace dedizo;

namespace {

using Table = QList<QStringList>;       // header row first
using Readings = QHash<QString, Table>; // by workbook file name

// The workbooks every reader gets.
const QString kSampleXls = QStringLiteral("sample.xls");
// LibreOffice names each CSV by the workbook's base name, so sample.xls and sample.xlsx would both
// become sample.csv in one output folder and one would overwrite the other.
const QString kSampleXlsx = QStringLiteral("sample-x.xlsx"); // its own name: the CSV files are named by it
const QString kLongTexts = QStringLiteral("long-texts.xls");
const QString kManyTexts = QStringLiteral("many-texts.xls");

// The header row every reader must give back exactly.
const QStringList kCaptions{"编号", "题名", "价格", "登记日期", "条码"};
// Each reader must return this many data rows plus the header.
constexpr int kSampleRows = 50;

QString sampleTitle(int i)
{
    // Quotes, markup-like text, an entity and an apostrophe in one title, so any escaping the
    // writer does must be undone by every reader.
    return QStringLiteral("红楼梦 第%1回 “测试” <b>&amp; O'Neil").arg(i);
}

// Row i holds i+1, its title, i plus a 0.25 fraction, 2020-01-01 plus i days and i padded to 8
// digits; for i = 4 that is 5, 4.25, 2020-01-05 and 00000004.
void fillSample(QStandardItemModel& model)
{
    model.setColumnCount(kCaptions.size());
    model.setHorizontalHeaderLabels(kCaptions);
    for (int i = 0; i < kSampleRows; ++i) {
        QList<QStandardItem*> items;
        for (const QVariant& v :
             QVariantList{i + 1, sampleTitle(i), (i % 100) + 0.25, QDate(2020, 1, 1).addDays(i),
                          QStringLiteral("%1").arg(i, 8, 10, QLatin1Char('0'))}) {
            // The model takes ownership of each item when the row is appended.
            auto* item = new QStandardItem;
            item->setData(v, Qt::DisplayRole);
            items.append(item);
        }
        model.appendRow(items);
    }
}

// Texts longer than a cell label holds go to the shared string table, whose records hold 8224
// bytes: lengths up to the cell limit (and beyond it, cut), and thousands of texts of many
// lengths, so that texts begin and end at every distance from a record's end.
QStringList longTexts()
{
    QStringList texts;
    // Each text gets one more character at its end, so lengths run 9002 to 40001; each uses its
    // own repeated character, and those past the cell limit are cut in oneColumn.
    const QList<int> lengths{9001, 20000, 32766, 40000};
    for (int r = 0; r < lengths.size(); ++r)
        texts << QString(lengths.at(r), QChar(0x957F + r)) + QStringLiteral("尾");
    return texts;
}

QStringList manyTexts()
{
    QStringList texts;
    // Filler lengths run from 256 to 956 after the numbered prefix: i = 1 gives 256 + 37 = 293,
    // and i = 19 gives 256 + (703 mod 701) = 258.
    for (int i = 0; i < 3000; ++i)
        texts << QStringLiteral("第%1条").arg(i) + QString(256 + (i * 37) % 701, QChar(0x4E00 + i % 2000));
    return texts;
}

Table oneColumn(const QString& caption, const QStringList& texts)
{
    // The expected table: the caption, then each text cut to exportdetail::kMaxCellText
    // characters.
    Table t{{caption}};
    for (const QString& s : texts)
        t.append({s.left(exportdetail::kMaxCellText)});
    return t;
}

// Comma-separated values as LibreOffice and Gnumeric write them ("" quotes, UTF-8).
Table parseCsv(const QString& text)
{
    // A quote opens a quoted field, in which a doubled quote stands for one quote and commas or
    // newlines stay in the text; outside quotes a comma ends a field, a newline ends a line and a
    // carriage return is dropped.
    Table t;
    QStringList line;
    QString field;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text.at(i + 1) == u'"')
                field += text.at(++i);
            else if (c == u'"')
                quoted = false;
            else
                field += c;
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            line << field;
            field.clear();
        } else if (c == u'\n') {
            line << field;
            field.clear();
            t << line;
            line.clear();
        } else if (c != u'\r') {
            field += c;
        }
    }
    // A last line without a closing newline is still kept; text ending in a newline adds no empty
    // line.
    if (!field.isEmpty() || !line.isEmpty())
        t << (line << field);
    return t;
}

Table readCsvFile(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened, as when a reader wrote nothing, gives an empty table, which
    // then fails the row-count check.
    return f.open(QIODevice::ReadOnly) ? parseCsv(QString::fromUtf8(f.readAll())) : Table();
}

Readings readWithLibreOffice(const QString& office, const QString& dir, const QStringList& files)
{
    const QString out = QDir(dir).filePath(QStringLiteral("office"));
    QProcess p;
    // The user installation points at a profile folder inside the temporary directory, so the run
    // does not use the user's own profile.
    QStringList args{QStringLiteral("-env:UserInstallation=file://") +
                         QDir(dir).filePath(QStringLiteral("profile")),
                     QStringLiteral("--headless"),
                     QStringLiteral("--convert-to"),
                     QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"),
                     QStringLiteral("--outdir"),
                     out};
    // One start converts every file given.
    p.start(office, args + files);
    // After five minutes only a warning is printed; files not yet converted then read as empty
    // tables.
    if (!p.waitForFinished(300000))
        qWarning("LibreOffice did not finish");
    Readings r;
    for (const QString& f : files)
        r.insert(QFileInfo(f).fileName(),
                 readCsvFile(QDir(out).filePath(QFileInfo(f).completeBaseName() + ".csv")));
    return r;
}

Readings readWithGnumeric(const QString& ssconvert, const QString& dir, const QStringList& files)
{
    Readings r;
    for (const QString& f : files) {
        // Output is named by the full file name plus a suffix, so the .xls and .xlsx samples get
        // separate CSV files.
        const QString csv = QDir(dir).filePath(QFileInfo(f).fileName() + QStringLiteral(".gnumeric.csv"));
        QProcess p;
        p.start(ssconvert, {QStringLiteral("-T"), QStringLiteral("Gnumeric_stf:stf_csv"), f, csv});
        // Each file has two minutes; a timeout is only warned about.
        if (!p.waitForFinished(120000))
            qWarning("ssconvert did not finish");
        r.insert(QFileInfo(f).fileName(), readCsvFile(csv));
    }
    return r;
}

// xlrd for .xls, openpyxl for .xlsx: texts as they are, whole numbers without a fraction, dates
// as ISO dates. One JSON object on standard output: file name → {"rows": [...]} or {"error": "..."}.
const char* const kPythonReader = R"(
import datetime, json, os, sys, traceback
import openpyxl, xlrd

def text(v):
    if isinstance(v, datetime.datetime):
        return v.date().isoformat()
    if isinstance(v, float):
        return str(int(v)) if v.is_integer() else repr(v)
    return '' if v is None else str(v)

def read(path):
    rows = []
    if path.endswith('.xlsx'):
        for row in openpyxl.load_workbook(path, read_only=True).worksheets[0].iter_rows(values_only=True):
            rows.append([text(v) for v in row])
    else:
        book = xlrd.open_workbook(path)
        s = book.sheet_by_index(0)
        for r in range(s.nrows):
            line = []
            for c in range(s.ncols):
                cell = s.cell(r, c)
                if cell.ctype == xlrd.XL_CELL_DATE:
                    line.append(xlrd.xldate_as_datetime(cell.value, book.datemode).date().isoformat())
                else:
                    line.append(text(cell.value))
            rows.append(line)
    return rows

out = {}
for path in sys.argv[1:]:
    try:
        out[os.path.basename(path)] = {'rows': read(path)}
    except Exception:
        out[os.path.basename(path)] = {'error': traceback.format_exc(limit=2)}
json.dump(out, sys.stdout)
)";

// One Python run reads every file; each file's error text, empty when it read, goes into problems.
Readings readWithPython(const QStringList& files, QHash<QString, QString>* problems)
{
    QProcess p;
    p.start(test::systemPython(),
            QStringList{QStringLiteral("-c"), QString::fromUtf8(kPythonReader)} + files);
    // The wait's result is not checked: whatever output arrived is parsed, and a non-zero exit
    // only prints standard error.
    p.waitForFinished(300000);
    const QByteArray out = p.readAllStandardOutput();
    if (p.exitCode() != 0)
        qWarning("%s", p.readAllStandardError().constData());
    Readings r;
    // Output that is not a JSON object gives an empty object, so no readings are recorded and the
    // tests fail on row counts.
    const QJsonObject books = QJsonDocument::fromJson(out).object();
    for (auto it = books.begin(); it != books.end(); ++it) {
        const QJsonObject book = it.value().toObject();
        problems->insert(it.key(), book.value(QLatin1String("error")).toString());
        Table t;
        for (const QJsonValue& row : book.value(QLatin1String("rows")).toArray()) {
            QStringList line;
            for (const QJsonValue& v : row.toArray())
                line << v.toString();
            t << line;
        }
        r.insert(it.key(), t);
    }
    return r;
}

// Strips empty cells from line ends, so a reader that pads lines to the sheet's width compares the
// same as one that does not.
void dropTrailingEmptyCells(Table& t)
{
    for (QStringList& line : t)
        while (!line.isEmpty() && line.last().isEmpty())
            line.removeLast();
}

} // namespace

// initTestCase writes all four workbooks and runs each installed reader once over them, keeping
// the tables in m_readings; the data-driven tests only look readings up, and skip through
// DEDIZO_REQUIRE_TOOL when a reader is missing.
class TestSpreadsheetReaders : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_office;
    QString m_ssconvert;
    bool m_python = false;
    // Keyed "LibreOffice", "Gnumeric" and "xlrd"; the xlrd entry holds the .xlsx readings from
    // openpyxl too.
    QHash<QString, Readings> m_readings; // by reader
    QHash<QString, QString> m_problems;  // by file: what python said when it failed

    // An export failure is only warned about here; the size check in initTestCase then fails on
    // the missing or empty file.
    QString write(QAbstractItemModel& model, ExportFormat format, const QString& name)
    {
        const QString path = m_dir.filePath(name);
        QString error;
        if (!exportGrid({&model, {}}, format, path, &error))
            qWarning("%s", qPrintable(error));
        return path;
    }

    // Only the Python reader reports a per-file error, so the other readers give an empty problem.
    QString problemOf(const QString& reader, const QString& file) const
    {
        return reader == QLatin1String("xlrd") ? m_problems.value(file) : QString();
    }

    // Whether `reader` is installed; `what` names its package.
    bool installed(const QString& reader, QString* what) const
    {
        // Any name other than the two programs is taken as the Python reader.
        if (reader == QLatin1String("LibreOffice")) {
            *what = QStringLiteral("LibreOffice Calc (libreoffice-calc-nogui)");
            return !m_office.isEmpty();
        }
        if (reader == QLatin1String("Gnumeric")) {
            *what = QStringLiteral("Gnumeric's ssconvert (gnumeric)");
            return !m_ssconvert.isEmpty();
        }
        *what = QStringLiteral("python3-xlrd or python3-openpyxl");
        return m_python;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QStandardItemModel sample;
        fillSample(sample);
        QStandardItemModel longModel, manyModel;
        // Both models get one column under the same caption and one row per text.
        for (auto [model, texts] : {std::pair{&longModel, longTexts()}, std::pair{&manyModel, manyTexts()}}) {
            model->setColumnCount(1);
            model->setHorizontalHeaderLabels({QStringLiteral("题名")});
            for (const QString& s : texts)
                model->appendRow(new QStandardItem(s));
        }
        // Every workbook is written before any reader starts, so each reader runs once over all
        // four.
        const QStringList files{
            write(sample, ExportFormat::Xls, kSampleXls), write(sample, ExportFormat::Xlsx, kSampleXlsx),
            write(longModel, ExportFormat::Xls, kLongTexts), write(manyModel, ExportFormat::Xls, kManyTexts)};
        for (const QString& f : files)
            QVERIFY2(QFileInfo(f).size() > 0, qPrintable(f));

        m_office = test::findTool({QStringLiteral("libreoffice"), QStringLiteral("soffice")});
        if (!m_office.isEmpty())
            m_readings.insert(QStringLiteral("LibreOffice"),
                              readWithLibreOffice(m_office, m_dir.path(), files));
        m_ssconvert = test::findTool({QStringLiteral("ssconvert")});
        if (!m_ssconvert.isEmpty())
            m_readings.insert(QStringLiteral("Gnumeric"), readWithGnumeric(m_ssconvert, m_dir.path(), files));
        // Both modules are needed, since one script reads both formats.
        m_python = test::pythonHasModule(QStringLiteral("xlrd")) &&
                   test::pythonHasModule(QStringLiteral("openpyxl"));
        if (m_python)
            m_readings.insert(QStringLiteral("xlrd"), readWithPython(files, &m_problems));
    }

    // Numbers stay numbers, dates dates, and a barcode with leading zeros a text.
    void readersGiveTheSampleBack_data()
    {
        // Six rows: each reader with each of the two sample files.
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QString>("file");
        for (const char* reader : {"LibreOffice", "Gnumeric", "xlrd"})
            for (const QString& file : {kSampleXls, kSampleXlsx})
                QTest::addRow("%s %s", reader, qPrintable(file)) << QString::fromLatin1(reader) << file;
    }
    void readersGiveTheSampleBack()
    {
        QFETCH(QString, reader);
        QFETCH(QString, file);
        QString what;
        DEDIZO_REQUIRE_TOOL(installed(reader, &what), what);
        // A missing reading gives an empty table, which fails the row-count check below.
        Table t = m_readings.value(reader).value(file);
        dropTrailingEmptyCells(t);
        QVERIFY2(t.size() == 1 + kSampleRows,
                 qPrintable(QStringLiteral("%1 rows; %2").arg(t.size()).arg(problemOf(reader, file))));
        QCOMPARE(t.at(0), kCaptions);
        // Index 5 is the data row for i = 4, since the header sits at 0.
        const QStringList row = t.at(5);
        QCOMPARE(row.size(), kCaptions.size());
        QCOMPARE(row.at(0), QStringLiteral("5"));
        QCOMPARE(row.at(1), sampleTitle(4));
        QCOMPARE(row.at(2), QStringLiteral("4.25"));
        // Either date form passes, since readers write dates differently.
        QVERIFY2(row.at(3) == QStringLiteral("2020/01/05") || row.at(3) == QStringLiteral("2020-01-05"),
                 qPrintable(row.at(3)));
        // The leading zeros survive only if the barcode was stored as text.
        QCOMPARE(row.at(4), QStringLiteral("00000004"));
    }

    // Texts up to the cell limit over several records of the shared string table, and thousands
    // of texts whose records end at every place in a text, come back whole.
    void readersGiveLongAndManyTextsBack_data()
    {
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QList<QStringList>>("wanted");
        for (const char* reader : {"LibreOffice", "Gnumeric", "xlrd"}) {
            QTest::addRow("%s long texts", reader) << QString::fromLatin1(reader) << kLongTexts
                                                   << oneColumn(QStringLiteral("题名"), longTexts());
            QTest::addRow("%s many texts", reader) << QString::fromLatin1(reader) << kManyTexts
                                                   << oneColumn(QStringLiteral("题名"), manyTexts());
        }
    }
    void readersGiveLongAndManyTextsBack()
    {
        QFETCH(QString, reader);
        QFETCH(QString, file);
        QFETCH(QList<QStringList>, wanted);
        QString what;
        DEDIZO_REQUIRE_TOOL(installed(reader, &what), what);
        const Table t = m_readings.value(reader).value(file);
        // The row count is checked first, with Python's error text when it gave one.
        QVERIFY2(t.size() == wanted.size(), qPrintable(QStringLiteral("%1 rows of %2; %3")
                                                           .arg(t.size())
                                                           .arg(wanted.size())
                                                           .arg(problemOf(reader, file))));
        for (int r = 0; r < wanted.size(); ++r) {
            // A mismatch reports only lengths and the first 8 characters, since texts run to tens
            // of thousands of characters.
            if (t.at(r) != wanted.at(r))
                QFAIL(
                    qPrintable(QStringLiteral("row %1: got %2 characters beginning %3, want %4 beginning %5")
                                   .arg(r)
                                   .arg(t.at(r).value(0).size())
                                   .arg(t.at(r).value(0).left(8))
                                   .arg(wanted.at(r).value(0).size())
                                   .arg(wanted.at(r).value(0).left(8))));
        }
    }
};

// No GUI is needed: the models are item models and the readers run as separate processes.
QTEST_GUILESS_MAIN(TestSpreadsheetReaders)
#include "tst_spreadsheetreaders.moc"
