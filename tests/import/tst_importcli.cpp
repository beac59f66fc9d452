/*
 * Drives the dedizo-cli executable through test::Cli against a file database that init-db creates
 * before each test, then checks the printed summary and messages and the row counts left in
 * Books_tab and Copies_tab. importArgs builds the usual book import command line, and tests edit
 * that list for other cases: no header row, other duplicate fields, or other arguments. count
 * opens a new connection for each query, so each check reads what the CLI process committed. The
 * kill test starts the CLI as a separate QProcess, polls the copy count until some batches are in,
 * sends SIGKILL, and checks that the database is intact and consistent.
 */
#include "core/Connection.h"
#include "tests/support/CliRunner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace dedizo;

namespace {

// Appends name to the build-time test data directory's import folder as given, so a name such as
// "window/catalogue.xlsx" reaches a nested file.
QString dataFile(const QString& name)
{
    return QStringLiteral(DEDIZO_TEST_DATA_DIR "/import/") + name;
}

const QString kCatalogueMap = QStringLiteral("A=BookName,B=Author,C=BookType,D=ISBNISSN,E=BookBarCode,F="
                                             "BookCode,G=BookRoom,H=BookPrice,I=PublishDate");

} // namespace

// dedizo-cli import on a file database, as a scripted migration runs it.
class TestImportCli : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::Cli> m_cli;

    // Returns the CLI's exit code; out and err, when non-null, receive its standard output and
    // standard error.
    int cli(const QStringList& args, QString* out = nullptr, QString* err = nullptr)
    {
        return m_cli->exitCode(args, out, err);
    }
    // Path of DedIzo.DB as resolved by the Cli helper.
    QString databaseFile() const { return m_cli->file(QStringLiteral("DedIzo.DB")); }
    std::unique_ptr<Connection> open() { return m_cli->openFileDatabase(); }
    // A fresh connection per call, destroyed when it returns, so no connection is held open
    // between checks while the CLI runs.
    int count(const QString& sql)
    {
        auto c = open();
        return c->scalar(sql).toInt();
    }
    // Argument order: import, --target books, --map and the map, optionally --skip-first-row,
    // --duplicate-fields BookName,Author, and the file last.
    QStringList importArgs(const QString& file, const QString& map, bool skipFirst = true)
    {
        QStringList a{QStringLiteral("import"), QStringLiteral("--target"), QStringLiteral("books"),
                      QStringLiteral("--map"), map};
        if (skipFirst)
            a << QStringLiteral("--skip-first-row");
        a << QStringLiteral("--duplicate-fields") << QStringLiteral("BookName,Author") << file;
        return a;
    }

private slots:
    // Every test function gets a new Cli and a database from init-db; a non-zero init-db exit
    // fails the test before its body runs.
    void init()
    {
        m_cli = std::make_unique<test::Cli>(QStringLiteral(DEDIZO_CLI));
        QString out, err;
        QCOMPARE(cli({QStringLiteral("init-db")}, &out, &err), 0);
    }
    // Drops the Cli so that the next init starts from a new one.
    void cleanup() { m_cli.reset(); }

    void importTwice()
    {
        QString out, err;
        // The first run prints the three totals and then one line per refused row, named by its
        // sheet row number.
        QCOMPARE(cli(importArgs(dataFile("catalogue.xlsx"), kCatalogueMap), &out, &err), 0);
        QCOMPARE(out, QStringLiteral("成功：6\n重复：0\n错误：1\n第 7 行：错误 书刊名称不能为空。"));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Books_tab")), 5);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Copies_tab WHERE BookBarCode LIKE '0002%'")), 5);

        // The same file again: each row written before now counts as a duplicate, either because
        // its barcode already exists or because it meets the BookName,Author check, while the row
        // without a title is still an error.
        QCOMPARE(cli(importArgs(dataFile("catalogue.xlsx"), kCatalogueMap), &out, &err), 0);
        QVERIFY2(out.startsWith(QStringLiteral("成功：0\n重复：6\n错误：1\n")), qPrintable(out));
        QVERIFY(out.contains(QStringLiteral("第 2 行：重复 书刊条码 (自编号)已存在。")));
        QVERIFY(out.contains(QStringLiteral("第 5 行：重复 记录重复：满足重复记录检查条件。")));
        // The second run added no title.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Books_tab")), 5);
    }

    // CNMARC records with holdings, columns assigned by name: one row per copy.
    void cnmarcWithHoldings()
    {
        QString out, err;
        const QString map =
            QStringLiteral("BookName=BookName,Author=Author,BookType=BookType,ISBNISSN=ISBNISSN,"
                           "BookBarCode=BookBarCode,BookCode=BookCode,BookRoom=BookRoom");
        // A CNMARC file has no header row, so the skip flag is removed from the common arguments.
        QStringList args = importArgs(dataFile("cnmarc-holdings.iso"), map);
        args.removeAll(QStringLiteral("--skip-first-row"));
        // Duplicate checks use title and ISBN here instead of title and author.
        args.replace(args.indexOf(QStringLiteral("BookName,Author")), QStringLiteral("BookName,ISBNISSN"));
        QCOMPARE(cli(args, &out, &err), 0);
        // The printed '97 report repeats the electronic one (same title and ISBN) and has no copy.
        QVERIFY2(out.startsWith(QStringLiteral("成功：14\n重复：1\n错误：0\n")), qPrintable(out + err));
        // Ten copies even though fourteen records succeed, so successes are not a count of copies.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Copies_tab")), 10);
        QCOMPARE(count(QStringLiteral(
                     "SELECT COUNT(*) FROM Copies_tab WHERE BookRoom = '二楼书库' AND BookCode = 'F124/26'")),
                 2);
    }

    // A blank sheet row is no record: skipped without a word, the rows after it
    // still named by their sheet rows.
    void blankRowsSkipped_data()
    {
        // One catalogue in two formats, each expected to give the same output below.
        QTest::addColumn<QString>("file");
        QTest::newRow("xlsx") << "window/catalogue.xlsx";
        QTest::newRow("csv") << "window/catalogue.csv";
    }
    void blankRowsSkipped()
    {
        QFETCH(QString, file);
        QString out, err;
        QCOMPARE(cli(importArgs(dataFile(file), QStringLiteral("A=BookName,B=Author,C=BookType,D=ISBNISSN,"
                                                               "E=BookBarCode,F=BookPrice")),
                     &out, &err),
                 0);
        // Exact output: row 4 lacks an author and row 7 repeats a barcode, so both keep their
        // sheet row numbers.
        QCOMPARE(out, QStringLiteral("成功：4\n重复：1\n错误：1\n第 4 行：错误 著者不能为空。\n"
                                     "第 7 行：重复 书刊条码 (自编号)已存在。"));
    }

    // A refused copy of a CNMARC file is named by its record, not by a row.
    void cnmarcRecordsNamed()
    {
        const QString map = QStringLiteral("BookName=BookName,Author=Author,BookType=BookType,"
                                           "ISBNISSN=ISBNISSN,BookBarCode=BookBarCode");
        QStringList args = importArgs(dataFile("cnmarc-holdings.iso"), map);
        // A CNMARC file has no header row, so the skip flag is removed; the default
        // BookName,Author duplicate fields stay.
        args.removeAll(QStringLiteral("--skip-first-row"));
        QString out, err;
        QCOMPARE(cli(args, &out, &err), 0);
        // The second run finds every record already present, and out holds only this run's output.
        QCOMPARE(cli(args, &out, &err), 0);
        // mid(3) drops the three totals lines (成功, 重复, 错误) and leaves one line per refused record.
        const QStringList lines = out.split(QLatin1Char('\n')).mid(3);
        QVERIFY2(!lines.isEmpty(), qPrintable(out));
        // Each line must begin with 记录, a record number, the title in 《》 and 重复.
        static const QRegularExpression named(QStringLiteral("^记录 \\d+《[^》]+》：重复 "));
        for (const QString& line : lines)
            QVERIFY2(named.match(line).hasMatch(), qPrintable(line));
        QVERIFY2(out.contains(QStringLiteral("记录 3《")), qPrintable(out));
    }

    // Without --skip-first-row the header row is data like any other.
    void headerRowUnticked()
    {
        QString out, err;
        // The skipFirst flag is false, so the header row is imported as data.
        QCOMPARE(cli(importArgs(dataFile("catalogue.xls"), kCatalogueMap, false), &out, &err), 0);
        QVERIFY2(out.startsWith(QStringLiteral("成功：6\n重复：0\n错误：2\n")), qPrintable(out));
        // The header's price cell holds the text 定价, which fails the money check; this gives the
        // second error.
        QVERIFY2(out.contains(QStringLiteral("第 1 行：错误 无效的书刊定价：“定价”不是有效的金额。")),
                 qPrintable(out));
    }

    // In these rows, exit status 2 goes with rejected arguments (target, field, column, duplicate
    // field), and status 1 goes with a required column left unassigned, a missing file or a
    // missing sheet.
    void refusals_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        const QString file = dataFile("catalogue.csv");
        QTest::newRow("required field not assigned")
            << importArgs(file, "A=BookName,B=Author") << 1 << "请指定馆藏类型列。";
        QTest::newRow("unknown target")
            << QStringList{"import", "--target", "loans", "--map", "A=BookName", file} << 2
            << "import: --target books|readers|publishers is required";
        QTest::newRow("unknown field") << importArgs(file, "A=BookTitle,B=Author,C=BookType") << 2
                                       << "import: 书刊信息 has no field 'BookTitle'";
        QTest::newRow("unknown column")
            << importArgs(file, "A=BookName,B=Author,Z=BookType") << 2 << "import: no column 'Z'";
        QTest::newRow("copy field as duplicate field")
            << QStringList{"import",
                           "--target",
                           "books",
                           "--map",
                           "A=BookName,B=Author,C=BookType,E=BookBarCode",
                           "--duplicate-fields",
                           "BookBarCode",
                           file}
            << 2 << "import: duplicate field 'BookBarCode' is not an assigned field of the main table";
        QTest::newRow("missing file")
            << importArgs(dataFile("none.xlsx"), kCatalogueMap) << 1 << "import: 文件不存在";
        // A positional argument after the file names the sheet to read.
        QTest::newRow("unknown sheet")
            << QStringList{"import", "--target", "books", "--map", kCatalogueMap, file, "Sheet9"} << 1
            << "import: no table 'Sheet9'";
    }
    void refusals()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, error);
        QString out, err;
        QCOMPARE(cli(args, &out, &err), status);
        // Only the start of standard error is compared, so further text after the message is
        // allowed.
        QVERIFY2(err.startsWith(error), qPrintable(err));
        // Every refusal leaves Books_tab empty.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Books_tab")), 0);
    }

    // Killed midway, the file database holds whole rows only: it is sound and every
    // title's TotalCount is its number of copies.
    void killedMidway()
    {
        QTemporaryDir dir;
        // The file is inside the temporary directory and is removed with it when the test ends.
        const QString file = dir.filePath(QStringLiteral("big.csv"));
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QTextStream s(&f);
            s << "书名,著者,馆藏类型,条码\n";
            // 20,000 copies of 5,000 titles, the copies of a title spread over the file.
            for (int i = 0; i < 20000; ++i)
                s << "书" << (i % 5000) << ",作者" << (i % 5000) << ",图书,"
                  << QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0')) << '\n';
        }
        const QString map = QStringLiteral("A=BookName,B=Author,C=BookType,D=BookBarCode");
        // The CLI runs as its own process so that it can be killed while it works; the unique_ptr
        // owns the QProcess.
        const std::unique_ptr<QProcess> started = m_cli->start(importArgs(file, map));
        QProcess& p = *started;
        QVERIFY(p.waitForStarted());
        // Until a few batches are in, then SIGKILL in the middle of the next.
        QElapsedTimer t;
        t.start();
        int seen = 0;
        // Polls every 50 ms for up to 60 s. It stops early if the process exits or once 1500
        // copies are visible.
        while (t.elapsed() < 60000 && p.state() == QProcess::Running) {
            QTest::qWait(50);
            try {
                // seen keeps the last count that could be read, a floor for what the kill must not
                // lose.
                seen = count(QStringLiteral("SELECT COUNT(*) FROM Copies_tab"));
            } catch (const std::exception&) {
                continue; // busy while a batch commits
            }
            if (seen >= 1500)
                break;
        }
        // If the import finished first, nothing was interrupted and the checks below would prove
        // nothing.
        QVERIFY2(p.state() == QProcess::Running, "the import ended before it could be killed");
        QTest::qWait(137);
        ::kill(pid_t(p.processId()), SIGKILL);
        // A SIGKILL-ed process is reported as CrashExit, not as a normal exit with a code.
        QVERIFY(p.waitForFinished());
        QCOMPARE(p.exitStatus(), QProcess::CrashExit);

        {
            auto c = open();
            // SQLite's integrity_check returns the single row "ok" when the file is undamaged.
            QCOMPARE(c->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
            const int copies = c->scalar(QStringLiteral("SELECT COUNT(*) FROM Copies_tab")).toInt();
            // Copies seen committed before the kill must survive, and the import must not have
            // reached all 20,000.
            QVERIFY2(copies >= seen && copies < 20000, qPrintable(QString::number(copies)));
            // Each title's TotalCount must equal its actual copies, so no batch left a title
            // counted apart from its copies.
            QCOMPARE(
                c->scalar(QStringLiteral("SELECT COUNT(*) FROM Books_tab b WHERE TotalCount <> "
                                         "(SELECT COUNT(*) FROM Copies_tab c WHERE c.BookID = b.BookID)"))
                    .toInt(),
                0);
            // No copy without its title, no title twice.
            QCOMPARE(c->scalar(QStringLiteral("SELECT COUNT(*) FROM Copies_tab WHERE BookID NOT IN "
                                              "(SELECT BookID FROM Books_tab)"))
                         .toInt(),
                     0);
            // COUNT(*) minus COUNT(DISTINCT BookName) is zero only if no title name appears twice.
            QCOMPARE(c->scalar(QStringLiteral("SELECT COUNT(*) - COUNT(DISTINCT BookName) FROM Books_tab"))
                         .toInt(),
                     0);
        }
    }
};

// QTEST_MAIN supplies main(); the .moc include is needed because the Q_OBJECT class is declared in
// this .cpp.
QTEST_MAIN(TestImportCli)
#include "tst_importcli.moc"
