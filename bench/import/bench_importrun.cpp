// Imports 10,000 book rows with copies from an .xlsx workbook (7,500 titles, so
// a quarter of the rows add a copy to a title imported before) into a new file
// database and a new PostgreSQL database, with every rule running: required
// fields, the barcode test, the duplicate test by title and author, the
// record rules of the shared datasets, one savepoint per row and a commit
// every 500 rows. The anchor is the same books and copies written by plain
// prepared INSERT/UPDATE statements in the same batches (no rules, no tests),
// measured in the same run on the same kind of database.
//   DEDIZO_BENCH_PG (or DEDIZO_TEST_PG) names the server; without it only the file database runs.
//   DEDIZO_BENCH_RUNS=n (default 3), DEDIZO_BENCH_IMPORT_ROWS=n (default 10000);
//   DEDIZO_BENCH_SKIP_FILE leaves the file database out, DEDIZO_BENCH_VERBOSE
//   prints the statements, the requests per row and the processor time.
#include "bench/support/BenchDatabase.h"
#include "bench/support/BenchFigures.h"
#include "core/UserInfo.h"
#include "import/ImportRun.h"
#include "import/ImportSourceExcel.h"
#include "import/ImportTarget.h"

#include "import/ZipArchive.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>

using namespace dedizo;

namespace {

// Any failed archive entry ends the process through qFatal, so writeWorkbook never returns after a
// partial write.
void writePart(ZipWriter& zip, const QString& name, const QByteArray& data)
{
    if (!zip.add(name, data))
        qFatal("cannot write %s", qPrintable(name));
}

// Columns: title, author, type, ISBN (number), barcode (text, leading zeros),
// call number, room, price (number), publication date (date cell).
void writeWorkbook(const QString& path, int rows)
{
    const QByteArray ns =
        R"( xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";
    QByteArray sst = "<sst" + ns + ">";
    QByteArray sheet = "<worksheet" + ns + "><sheetData>";
    int strings = 0;
    // Each call adds a new shared-string entry, even for repeated texts such as the type column,
    // and returns its index. Six columns per row use it, so row 1 takes indexes 0–5 and row 2
    // takes 6–11.
    auto str = [&](const QByteArray& text) {
        sst += "<si><t>" + text + "</t></si>";
        return QByteArray::number(strings++);
    };
    // Three quarters of the rows are distinct titles. With 10,000 rows, titles is 7,500, and row
    // 7,501 gives title (7501 − 1) % 7500 = 0. That repeats row 1's title and author, so the
    // import adds a second copy to that book.
    const int titles = rows * 3 / 4;
    for (int r = 1; r <= rows; ++r) {
        const QByteArray n = QByteArray::number(r);
        const int title = (r - 1) % titles;
        const QByteArray t = QByteArray::number(title);
        // Writes one cell whose reference is the column letter followed by the row number; column
        // 'E' in row 12 gives r="E12". The body supplies the attributes and the value.
        auto cell = [&](char column, const QByteArray& body) {
            sheet += "<c r=\"" + QByteArray(1, column) + n + "\"" + body + "</c>";
        };
        sheet += "<row r=\"" + n + "\">";
        cell('A', " t=\"s\"><v>" + str("图书标题第" + t + "种") + "</v>");
        cell('B', " t=\"s\"><v>" + str("作者" + QByteArray::number(title % 997)) + "</v>");
        cell('C', " t=\"s\"><v>" + str("图书") + "</v>");
        cell('D', "><v>" + QByteArray::number(9787111000000LL + title) + "</v>");
        // The barcode follows the row, not the title, so every copy gets its own eight-digit text
        // code, such as "00000012".
        cell('E', " t=\"s\"><v>" + str(n.rightJustified(8, '0')) + "</v>");
        // The call number ends with the title number, so all copies of one title share it.
        cell('F', " t=\"s\"><v>" + str("I247." + QByteArray::number(title % 90) + "/" + t) + "</v>");
        cell('G', " t=\"s\"><v>" + str("书库" + QByteArray::number(r % 3)) + "</v>");
        // Price for r = 3 is 10 + 3 × 0.5 = 11.5, stored as a plain number.
        cell('H', "><v>" + QByteArray::number(10 + (r % 200) * 0.5) + "</v>");
        // Style 1 is the numFmtId 14 entry (a built-in date format) with applyNumberFormat set,
        // which marks this serial number as a date cell.
        cell('I', " s=\"1\"><v>" + QByteArray::number(40000 + r % 5000) + "</v>");
        sheet += "</row>";
    }
    sheet += "</sheetData></worksheet>";
    sst += "</sst>";
    ZipWriter zip;
    if (!zip.open(path))
        qFatal("cannot create %s", qPrintable(path));
    // The content-types and package-relationship parts let a reader find xl/workbook.xml starting
    // from the package root.
    writePart(
        zip, "[Content_Types].xml",
        R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="xml" ContentType="application/xml"/><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/></Types>)");
    writePart(
        zip, "_rels/.rels",
        R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)");
    writePart(zip, "xl/workbook.xml",
              "<workbook" + ns +
                  R"(><sheets><sheet name="书目" sheetId="1" r:id="rId1"/></sheets></workbook>)");
    // rId2 and rId3 link the shared strings and styles, which the cells marked t="s" and s="1"
    // depend on.
    writePart(
        zip, "xl/_rels/workbook.xml.rels",
        R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/><Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/></Relationships>)");
    writePart(
        zip, "xl/styles.xml",
        "<styleSheet" + ns +
            R"(><cellXfs count="2"><xf numFmtId="0"/><xf numFmtId="14" applyNumberFormat="1"/></cellXfs></styleSheet>)");
    writePart(zip, "xl/sharedStrings.xml", sst);
    writePart(zip, "xl/worksheets/sheet1.xml", sheet);
    zip.close();
}

// The order must match columns A to I. Each row is passed with this list to MakeImportPairs, and
// rawRun reads the same positions by index.
const QStringList kFields{"BookName", "Author",   "BookType",  "ISBNISSN",   "BookBarCode",
                          "BookCode", "BookRoom", "BookPrice", "PublishDate"};

ImportTable readSheet(const QString& path)
{
    ImportSourceExcel source;
    ImportTable table;
    // Reads only the first sheet. A failure to open or read ends the process with the source's
    // error text.
    if (!source.Open(path) || !source.ReadTable(source.TableNames().first(), &table))
        qFatal("cannot read %s: %s", qPrintable(path), qPrintable(source.errorText()));
    return table;
}

// The whole import as the window and the CLI run it: read the sheet, then every row.
double importRun(const QString& path, int* written)
{
    QElapsedTimer t;
    t.start();
    // Reading the sheet falls inside the timed span, as it does in rawRun, so both figures include
    // it.
    const ImportTable table = readSheet(path);
    auto target = ImportTarget::Create(ImportTargetKind::Books);
    target->setImportFields(kFields);
    // Duplicates are looked for by title and author, the same pair rawRun uses as its book key.
    target->setDuplicateCheckFields({QStringLiteral("BookName"), QStringLiteral("Author")});
    // A non-empty result from Prepare is treated as failure.
    if (!target->Prepare().isEmpty())
        qFatal("prepare failed");
    ImportRun run(*target);
    // The run is driven as begin, then one importRow per sheet row, then finish. The counts are
    // read only after finish.
    run.begin();
    for (const QStringList& row : table.rows)
        run.importRow(MakeImportPairs(row, kFields));
    run.finish();
    *written = run.count(ImportRecordState::Success);
    // Any refused row aborts the benchmark with the target's messages, so an import time is
    // printed only when every row succeeded.
    if (run.count(ImportRecordState::Error) > 0)
        qFatal("rows refused: %s", qPrintable(target->lastImportMsgs().join(QLatin1Char(' '))));
    return double(t.nsecsElapsed()) / 1e6;
}

// The anchor: the same rows read from the sheet and written by plain statements.
double rawRun(Connection& c, const QString& path)
{
    QElapsedTimer t;
    t.start();
    const ImportTable table = readSheet(path);
    // Maps a title–author key to the BookID already inserted, so a later row with the same pair
    // only adds a copy.
    QHash<QString, qlonglong> bookOf;
    // The dialect builds an INSERT that returns the generated BookID, which is read below through
    // q.next().
    const QString insertBook = c.dialect().insertReturningKey(
        QStringLiteral("Books_tab"),
        {"BookName", "Author", "BookType", "ISBNISSN", "BookPrice", "PublishDate", "TotalCount"},
        QStringLiteral("BookID"));
    c.beginTransaction();
    int n = 0;
    for (const QStringList& row : table.rows) {
        // QChar(1) separates the two parts so that, for example, "ab"+"c" and "a"+"bc" produce
        // different keys.
        const QString key = row[0] + QChar(1) + row[1];
        qlonglong book = bookOf.value(key, -1);
        if (book < 0) {
            QSqlQuery q(c.database());
            q.prepare(insertBook);
            // TotalCount starts at 0 and the UPDATE below adds one for each copy, the first
            // included. Column 7 is the price and column 8 the date.
            const QVariantList values{row[0], row[1], row[2], row[3], row[7].toDouble(), row[8], 0};
            for (int i = 0; i < values.size(); ++i)
                q.bindValue(i, values[i]);
            if (!q.exec() || !q.next())
                qFatal("raw insert failed");
            book = q.value(0).toLongLong();
            bookOf.insert(key, book);
        }
        c.execute(QStringLiteral("INSERT INTO Copies_tab(BookID, BookBarCode, BookCode, BookRoom, BookState) "
                                 "VALUES (?, ?, ?, ?, ?)"),
                  {book, row[4], row[5], row[6], QStringLiteral("可借")});
        c.execute(QStringLiteral("UPDATE Books_tab SET TotalCount = TotalCount + 1 WHERE BookID = ?"),
                  {book});
        // Commits every 500 rows and opens the next transaction. With 10,000 rows this commits 20
        // times inside the loop, and the final commit closes whatever remains, which may be an
        // empty transaction.
        if (++n % 500 == 0) {
            c.commit();
            c.beginTransaction();
        }
    }
    c.commit();
    return double(t.nsecsElapsed()) / 1e6;
}

void measure(DbKind kind, const QString& server, const QString& path, int rows, int runs, double limitMs)
{
    bench::Figures import, raw;
    for (int i = 0; i < runs; ++i) {
        int written = 0;
        {
            // A new database for each run and each path keeps the import and the anchor from
            // seeing each other's rows.
            bench::BenchDatabase db(kind, server);
            QHash<QString, int> statements;
            // The observer counts statements by the first 60 characters of their
            // whitespace-normalized text. Without verbose mode the count stays empty and the loop
            // below prints nothing.
            if (qEnvironmentVariableIsSet("DEDIZO_BENCH_VERBOSE"))
                db.connection().setStatementObserver(
                    [&statements](const QString& sql) { ++statements[sql.simplified().left(60)]; });
            // Requests and processor time are sampled around importRun only. Requests are divided
            // by rows, so 25,000 requests for 10,000 rows prints 2.50.
            const qint64 requestsBefore = db.connection().requestsSent();
            const std::clock_t cpuBefore = std::clock();
            import.ms << importRun(path, &written);
            if (qEnvironmentVariableIsSet("DEDIZO_BENCH_VERBOSE"))
                std::printf("  requests per row: %.2f, processor time of this process %.0f ms\n",
                            double(db.connection().requestsSent() - requestsBefore) / rows,
                            double(std::clock() - cpuBefore) * 1000.0 / CLOCKS_PER_SEC);
            for (auto it = statements.cbegin(); it != statements.cend(); ++it)
                if (it.value() >= rows / 10)
                    std::printf("  %6d  %s\n", it.value(), qPrintable(it.key()));
            // written is importRun's success count, so a short import aborts before any summary is
            // printed.
            if (written != rows)
                qFatal("%d of %d rows written", written, rows);
        }
        {
            bench::BenchDatabase db(kind, server);
            raw.ms << rawRun(db.connection(), path);
        }
    }
    const char* name = kind == DbKind::File ? "file database" : "PostgreSQL";
    // limitMs is only printed as a goal: 10,000 ms for the file database and 20,000 ms for
    // PostgreSQL. Nothing fails when a run exceeds it.
    std::printf("%-14s import %d rows: min %8.0f ms  median %8.0f ms  (goal <= %.0f ms)\n", name, rows,
                import.min(), import.median(), limitMs);
    std::printf("%-14s anchor raw SQL:  min %8.0f ms  median %8.0f ms\n", name, raw.min(), raw.median());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rows = qEnvironmentVariableIsSet("DEDIZO_BENCH_IMPORT_ROWS")
                         ? qEnvironmentVariableIntValue("DEDIZO_BENCH_IMPORT_ROWS")
                         : 10000;
    const int runs = qEnvironmentVariableIsSet("DEDIZO_BENCH_RUNS")
                         ? qEnvironmentVariableIntValue("DEDIZO_BENCH_RUNS")
                         : 3;
    currentUser().UserCode = QStringLiteral("Admin");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("books.xlsx"));
    writeWorkbook(path, rows);
    if (!qEnvironmentVariableIsSet("DEDIZO_BENCH_SKIP_FILE"))
        measure(DbKind::File, {}, path, rows, runs, 10000);
    QString server = qEnvironmentVariable("DEDIZO_BENCH_PG");
    if (server.isEmpty())
        server = qEnvironmentVariable("DEDIZO_TEST_PG");
    if (!server.isEmpty())
        measure(DbKind::PostgreSql, server, path, rows, runs, 20000);
    else
        std::printf("PostgreSQL: no server named (DEDIZO_BENCH_PG)\n");
    // Reaching the end always returns 0; failures leave earlier through qFatal.
    return 0;
}
