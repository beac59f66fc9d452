/*
 * Fills a test database with two titles and their copies, exports them as MARC in each output
 * format and flavour, and reads the files back with yaz-marcdump, with ImportSourceMarc, and with
 * readMarcData plus marc21ToResource. init builds a fresh database and fills it before every test
 * slot, so each test starts from the same two records. exportTo writes one file into a temporary
 * directory and keeps the counts and warnings in m_lastOutcome for the checks that follow.
 * library() is the single source of both the rows inserted and the values expected back.
 */
#include "acquisition/marc/MarcFile.h"
#include "acquisition/marcexport/MarcExport.h"
#include "acquisition/spiders/Z3950Spider.h"
#include "core/DatabaseError.h"
#include "import/ImportSourceMarc.h"
#include "tests/support/RequiredTools.h"
#include "tests/support/TestDatabase.h"

#include <QBuffer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace dedizo;

namespace {

// One Books_tab row keyed by column name, plus the Copies_tab rows that belong to it.
struct Title
{
    QVariantMap columns;
    QList<QVariantMap> copies;
};

// Two titles as a library has them: one with every field the import maps
// and two copies, one with little but its name.
QList<Title> library()
{
    Title full;
    // ContentIntro carries full-width punctuation, an apostrophe, a backslash and a percent sign,
    // and the MARC 21 round trip must return it unchanged.
    full.columns = {{"ISBNISSN", "9787536692930"},
                    {"BookName", "三体"},
                    {"Author", "刘慈欣著"},
                    {"BookType", "图书"},
                    {"CateCode", "I247.55"},
                    {"Publisher", "重庆出版社"},
                    {"PublishPlace", "重庆"},
                    {"PublishDate", "2008"},
                    {"BookPrice", "23.5"},
                    {"Keywords", "科学幻想小说 -- 中国"},
                    {"SeriesName", "中国科幻基石丛书"},
                    {"EditionTime", "第2版"},
                    {"BookLanguage", "chi"},
                    {"BookFaceInfo", "302页"},
                    {"BookAddons", "光盘1张"},
                    {"ContentIntro", "“文化大革命”期间，O'Neil \\ 50% 的秘密……"}};
    full.copies = {
        {{"BookBarCode", "T0001"}, {"BookRoom", "文学书库"}, {"BookCode", "I247.55/12"}, {"Price", "23.5"}},
        {{"BookBarCode", "T0002"}, {"BookRoom", "阅览室"}, {"BookCode", "I247.55/12"}, {"Price", "19.9"}}};
    Title bare;
    // The bare title has no copies, so it gives one record with no holdings; the LIKE condition in
    // conditionAndBarcodesChoose matches its apostrophe.
    bare.columns = {{"BookName", "O'Neil 选集"}, {"BookType", "图书"}};
    return {full, bare};
}

// The import's columns of a title and its first copy, as the library holds them.
QStringList expectedImportRow(const Title& t, int copy)
{
    // Follows the order of ImportSourceMarc::Columns(). The four copy columns come from
    // copies[copy], or are empty when the title has no such copy; every other column comes from
    // the title, and is empty when the title lacks it.
    QStringList row;
    for (const QString& column : ImportSourceMarc::Columns()) {
        const bool copyColumn = column == QLatin1String("BookBarCode") ||
                                column == QLatin1String("BookCode") || column == QLatin1String("BookRoom") ||
                                column == QLatin1String("Price");
        row << (copyColumn ? (copy < t.copies.size() ? t.copies.at(copy).value(column).toString() : QString())
                           : t.columns.value(column).toString());
    }
    return row;
}

// Waits up to 60 seconds. A crash reports exit code -1, and both output streams are decoded as
// UTF-8.
QString toolOutput(const QString& tool, const QStringList& args, int* exitCode, QString* err)
{
    QProcess p;
    p.start(tool, args);
    p.waitForFinished(60000);
    *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    *err = QString::fromUtf8(p.readAllStandardError());
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Returns the file's text, or an empty string if it cannot be opened; used only in failure
// messages.
QString contentsOf(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

// Titles with their copies out as MARC records: read back by yaz-marcdump
// and by our own MARC import.
class TestMarcExportDb : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDatabase> m_db;
    // Each export writes into this directory under the name it is given, replacing any earlier
    // file of that name.
    QTemporaryDir m_dir;

    Connection& c() { return m_db->connection(); }
    // Inserts each title with TotalCount set to its number of copies, then inserts its copies,
    // with state 在架, under the BookID just created.
    void fill()
    {
        for (const Title& t : library()) {
            QStringList names, marks;
            QVariantList values;
            for (auto it = t.columns.begin(); it != t.columns.end(); ++it) {
                names << it.key();
                marks << QStringLiteral("?");
                values << it.value();
            }
            names << QStringLiteral("TotalCount");
            marks << QStringLiteral("?");
            values << t.copies.size();
            c().execute(QStringLiteral("INSERT INTO Books_tab (%1) VALUES (%2)")
                            .arg(names.join(','), marks.join(',')),
                        values);
            // Relies on the title just inserted having the highest BookID.
            const qint64 book = c().scalar(QStringLiteral("SELECT MAX(BookID) FROM Books_tab")).toLongLong();
            for (const QVariantMap& copy : t.copies)
                c().execute(
                    QStringLiteral("INSERT INTO Copies_tab (BookID, BookBarCode, BookRoom, BookCode, Price, "
                                   "BookState) VALUES (?, ?, ?, ?, ?, '在架')"),
                    {book, copy.value("BookBarCode"), copy.value("BookRoom"), copy.value("BookCode"),
                     copy.value("Price")});
        }
    }
    // Closes the file before returning the path so that readers see all of it; a failed open or a
    // DatabaseError stops the whole run through qFatal.
    QString exportTo(const QString& name, MarcOutputFormat format, MarcFlavour flavour,
                     const QString& where = {}, const QStringList& barcodes = {})
    {
        const QString path = m_dir.filePath(name);
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        try {
            m_lastOutcome = exportMarc(c(), {format, flavour, where, barcodes, {}}, out);
        } catch (const DatabaseError& e) {
            qFatal("export: %s", qPrintable(e.message()));
        }
        out.close();
        return path;
    }
    MarcExportOutcome m_lastOutcome;

private slots:
    // A fresh database per slot keeps exports from seeing rows left by an earlier test; cleanup
    // drops it afterwards.
    void init()
    {
        m_db = std::make_unique<test::TestDatabase>();
        fill();
    }
    void cleanup() { m_db.reset(); }

    void yazReadsEveryRecord_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("flavour");
        // yazInput is the -i value yaz-marcdump needs for the output format of the same row.
        QTest::addColumn<QString>("yazInput");
        QTest::newRow("cnmarc iso2709")
            << int(MarcOutputFormat::Iso2709) << int(MarcFlavour::Cnmarc) << "marc";
        QTest::newRow("cnmarc marcxml")
            << int(MarcOutputFormat::MarcXml) << int(MarcFlavour::Cnmarc) << "marcxml";
        QTest::newRow("marc21 iso2709")
            << int(MarcOutputFormat::Iso2709) << int(MarcFlavour::Marc21) << "marc";
        QTest::newRow("marc21 marcxml")
            << int(MarcOutputFormat::MarcXml) << int(MarcFlavour::Marc21) << "marcxml";
    }
    // yaz-marcdump reads every record with its holdings and finds no fault.
    void yazReadsEveryRecord()
    {
        QFETCH(int, format);
        QFETCH(int, flavour);
        QFETCH(QString, yazInput);
        DEDIZO_REQUIRE_TOOL(test::haveTools({QStringLiteral("yaz-marcdump")}),
                            QStringLiteral("yaz-marcdump"));
        const QString file = exportTo(QStringLiteral("out"), MarcOutputFormat(format), MarcFlavour(flavour));
        // Two records, one per title, and two copies, both from the full title.
        QCOMPARE(m_lastOutcome.records, 2);
        QCOMPARE(m_lastOutcome.copies, 2);
        int code = 0;
        QString err;
        const QString lines =
            toolOutput(QStringLiteral("yaz-marcdump"),
                       {"-f", "utf-8", "-t", "utf-8", "-i", yazInput, "-o", "line", file}, &code, &err);
        QCOMPARE(code, 0);
        QVERIFY2(err.trimmed().isEmpty(), qPrintable(err));
        // The holdings line each flavour must carry for copy T0001 in yaz-marcdump's line output:
        // 905 for CNMARC, and 852 for MARC 21, with the call number split at '/' into $h and $i.
        const QString holdings = flavour == int(MarcFlavour::Cnmarc)
                                     ? QStringLiteral("905    $b T0001 $c 文学书库")
                                     : QStringLiteral("852    $b 文学书库 $h I247.55 $i 12 $p T0001");
        QVERIFY2(lines.contains(holdings), qPrintable(lines));
        QVERIFY2(lines.contains(QStringLiteral("O'Neil 选集")), qPrintable(lines));
        if (format == int(MarcOutputFormat::Iso2709)) {
            // Only the ISO 2709 output starts with the 24-byte leader read here.
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.read(24).at(9), 'a'); // UTF-8
        }
    }

    // Through our own MARC import every field it maps comes back as the library holds it.
    void cnmarcComesBackThroughTheImport_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("iso2709") << int(MarcOutputFormat::Iso2709);
        QTest::newRow("lines") << int(MarcOutputFormat::Lines);
    }
    void cnmarcComesBackThroughTheImport()
    {
        QFETCH(int, format);
        const QString file =
            exportTo(QStringLiteral("out.iso"), MarcOutputFormat(format), MarcFlavour::Cnmarc);
        ImportSourceMarc source;
        QVERIFY2(source.Open(file), qPrintable(source.errorText()));
        ImportTable table;
        QVERIFY2(source.ReadTable(source.TableNames().first(), &table), qPrintable(source.errorText()));
        QVERIFY2(source.warnings().isEmpty(), qPrintable(source.warnings().join('\n')));
        const QList<Title> titles = library();
        // Three rows in this order: one per copy of the full title, then one for the bare title.
        // On a mismatch the message shows the rows read and the raw file.
        const QList<QStringList> expected{expectedImportRow(titles[0], 0), expectedImportRow(titles[0], 1),
                                          expectedImportRow(titles[1], 0)};
        QStringList read;
        for (const QStringList& row : std::as_const(table.rows))
            read << row.join(QLatin1Char('|'));
        QVERIFY2(table.rows.size() == expected.size(), qPrintable(read.join('\n') + '\n' + contentsOf(file)));
        // Values are trimmed before comparing, and a read row shorter than expected gives empty
        // strings through value().
        for (qsizetype r = 0; r < expected.size(); ++r)
            for (qsizetype col = 0; col < expected[r].size(); ++col)
                QVERIFY2(
                    table.rows[r].value(col).trimmed() == expected[r][col],
                    qPrintable(QStringLiteral("row %1 %2: %3 / %4")
                                   .arg(r)
                                   .arg(table.columns[col], table.rows[r].value(col), expected[r][col])));
    }

    // MARC 21 through the catalogue client's MARC 21 reading.
    void marc21ComesBackThroughTheCatalogueReader()
    {
        const QString file =
            exportTo(QStringLiteral("out.mrc"), MarcOutputFormat::Iso2709, MarcFlavour::Marc21);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const MarcFileContents contents = readMarcData(f.readAll(), mfMarc21);
        QCOMPARE(contents.records.size(), 2);
        const Resource r = marc21ToResource(contents.records.first());
        const QVariantMap t = library().first().columns; // a copy: the list is a temporary
        QCOMPARE(r.title, t.value("BookName").toString());
        QCOMPARE(r.responsibility, t.value("Author").toString());
        QCOMPARE(r.standardNumber, t.value("ISBNISSN").toString());
        QCOMPARE(r.publisher, t.value("Publisher").toString());
        QCOMPARE(r.publicationPlace, t.value("PublishPlace").toString());
        QCOMPARE(r.publicationDate, t.value("PublishDate").toString());
        QCOMPARE(r.edition, t.value("EditionTime").toString());
        QCOMPARE(r.series, t.value("SeriesName").toString());
        QCOMPARE(r.classNumber, t.value("CateCode").toString());
        QCOMPARE(r.subjects, t.value("Keywords").toString());
        QCOMPARE(r.summary, t.value("ContentIntro").toString());
        // The price comes back as the number 23.5, compared as a double.
        QCOMPARE(r.price.toDouble(), 23.5);
    }

    // The books list's condition and a list of barcodes choose what is written.
    void conditionAndBarcodesChoose()
    {
        // The SQL condition picks only the bare title, which has no copies.
        exportTo(QStringLiteral("where"), MarcOutputFormat::Lines, MarcFlavour::Cnmarc,
                 QStringLiteral("BookName LIKE 'O''Neil%'"));
        QCOMPARE(m_lastOutcome.records, 1);
        QCOMPARE(m_lastOutcome.copies, 0);
        // Barcode matching ignores case, so t0002 finds T0002, while X9 matches nothing and gives
        // a warning rather than an error.
        const QString file =
            exportTo(QStringLiteral("barcodes"), MarcOutputFormat::Lines, MarcFlavour::Cnmarc, {},
                     {QStringLiteral("t0002"), QStringLiteral("X9")});
        QCOMPARE(m_lastOutcome.records, 1);
        QCOMPARE(m_lastOutcome.copies, 1);
        QCOMPARE(m_lastOutcome.warnings, QStringList{QStringLiteral("条码 X9 不存在")});
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        // The lines output writes a subfield as '|', its code and its value, so the chosen barcode
        // is searched for directly and the other must be absent.
        QVERIFY2(text.contains(QStringLiteral("|bT0002")), qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("|bT0001")));
    }
};

// Creates an application object before running the slots.
QTEST_MAIN(TestMarcExportDb)
#include "tst_marcexport_db.moc"
