/*
 * Runs the built command-line program with the stocktake command against the test database that
 * the fixture seeds, using test::Cli for arguments, input files and the captured exit code, stdout
 * and stderr. One test takes a session through start, scanning a collector file, the three report
 * formats, close, reopen and list. The other starts two processes on one session at the same time.
 * It checks that every barcode is stored once and every shared one is reported as a duplicate by
 * only one of them. Printed summaries are parsed with countOf and cross-checked against
 * StockTakeScan_tab and an in-process report.
 */
#include "circulation/stocktake/StockTakeReport.h"
#include "core/UserInfo.h"
#include "tests/circulation/stocktake/StockTakeFixture.h"
#include "tests/support/CliRunner.h"
#include "tests/support/TestDatabase.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace dedizo;

namespace {

using Run = test::CliRun;

} // namespace

// dedizo-cli stocktake as a script or a collector's upload runs it: the real
// program on the test database, and two of them scanning one session at once.
class TestStockTakeCli : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDatabase> m_db;
    std::unique_ptr<test::StockTakeFixture> m_f;
    std::unique_ptr<test::Cli> m_cli;

    Connection& c() { return m_db->connection(); }

    Run cli(const QStringList& args) { return m_cli->run(args); }
    // Joins the lines with newlines and ends with one. If the file cannot be opened the path is
    // still returned, and the later run is what fails.
    QString writeFile(const QString& name, const QStringList& lines)
    {
        const QString path = m_cli->file(name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
        return path;
    }
    // Finds the summary line "label：n ..." (full-width colon, one character, hence +1) and returns
    // its first word as a number. For "在架：1 ..." this gives 1. Answer lines use two spaces instead
    // of the colon, so they never match. -1 for a missing label makes a check against 0 fail.
    static int countOf(const QString& out, const QString& label)
    {
        for (const QString& line : out.split(QLatin1Char('\n')))
            if (line.startsWith(label + QStringLiteral("：")))
                return line.mid(label.size() + 1).section(QLatin1Char(' '), 0, 0).toInt();
        return -1;
    }

private Q_SLOTS:
    void init()
    {
        m_db = std::make_unique<test::TestDatabase>();
        m_f = std::make_unique<test::StockTakeFixture>(c());
        m_cli =
            std::make_unique<test::Cli>(QStringLiteral(DEDIZO_CLI), QStringList{QStringLiteral("stocktake")});
        // Points the program at the same database the fixture writes to; every later run depends
        // on it.
        QVERIFY(m_cli->useDatabase(m_db->params()));
    }
    void cleanup()
    {
        m_f.reset();
        m_db.reset();
        m_cli.reset();
    }

    // start, scan (a collector's file with a shelf label, a time and a stray
    // blank line), report in its three forms, close marking lost, reopen.
    void wholeSession()
    {
        m_f->addBook("A1", "一室", "A01", "I1/1");
        m_f->addBook("A2", "一室", "A02", "I1/2");
        const int missing = m_f->addBook("A3", "一室", "A01", "I1/3");
        m_f->addBook("B1", "二室", "B01", "I1/4");
        // On success start prints only the new session id.
        Run r = cli({"start", "--name", "一室春季盘点", "--room", "一室"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const int id = r.out.trimmed().toInt();
        QVERIFY(id > 0);

        // The file holds a shelf label, A1 with a read time after a comma, a blank line, A2
        // (belongs on A02), B1 (another room), a repeated A1 and an unknown code. The blank line
        // prints nothing, so the seven input lines give six answer lines.
        const QString file = writeFile(
            "collector.txt", {"SHELF:一室/A01", "A1,2024-05-06 09:00:00", "", "A2", "B1", "A1", "NOPE"});
        r = cli({"scan", "--session", QString::number(id), file});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.value(0), QStringLiteral("当前书架：一室/A01"));
        QVERIFY2(lines.value(1).startsWith(QStringLiteral("在架  A1《书A1》I1/1")), qPrintable(r.out));
        QVERIFY2(lines.value(2).startsWith(QStringLiteral("位置错误  A2")), qPrintable(r.out));
        QVERIFY2(lines.value(3).endsWith(QStringLiteral("应在 二室/B01")), qPrintable(r.out));
        QVERIFY2(lines.value(4).startsWith(QStringLiteral("重复扫描  A1")), qPrintable(r.out));
        QCOMPARE(lines.value(5), QStringLiteral("未知条码  NOPE"));
        QCOMPARE(countOf(r.out, "在架"), 1);
        QCOMPARE(countOf(r.out, "位置错误"), 2);
        QCOMPARE(countOf(r.out, "重复扫描"), 1);
        QCOMPARE(countOf(r.out, "未知条码"), 1);
        // 3 expected (A1, A2, A3), 2 seen, with A3 the one not seen.
        QVERIFY2(r.out.contains(QStringLiteral("应盘：3  已盘：2  未盘：1")), qPrintable(r.out));

        r = cli({"report", "--session", QString::number(id)});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains(QStringLiteral("缺失（1）\nA3\t书A3\tI1/3\t一室\tA01\t\n")),
                 qPrintable(r.out));
        QVERIFY2(r.out.contains(QStringLiteral("未知条码（1）\nNOPE\t")), qPrintable(r.out));
        r = cli({"report", "--session", QString::number(id), "--format", "csv"});
        QVERIFY2(r.out.contains(QStringLiteral("\n缺失,A3,书A3,I1/3,一室,A01,\n")), qPrintable(r.out));
        r = cli({"report", "--session", QString::number(id), "--format", "json"});
        const QJsonObject json = QJsonDocument::fromJson(r.out.toUtf8()).object();
        QCOMPARE(json["counts"].toObject()["seen"].toInt(), 2);
        // The JSON category order is fixed; wrong place comes third.
        QCOMPARE(json["categories"].toArray()[2].toObject()["name"].toString(), QStringLiteral("位置错误"));
        // Exit code 2 is used for bad arguments (an unknown format, or start without --name). Code
        // 1 is used for a closed session or an unknown session id.
        QCOMPARE(cli({"report", "--session", QString::number(id), "--format", "xml"}).exitCode, 2);

        r = cli({"close", "--session", QString::number(id), "--mark-missing-lost"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(r.out.trimmed(), QStringLiteral("盘点已结束，1 册标记为遗失"));
        QCOMPARE(m_f->state(missing), QStringLiteral("遗失"));
        r = cli({"scan", "--session", QString::number(id), file});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QStringLiteral("已经结束")), qPrintable(r.err));
        r = cli({"reopen", "--session", QString::number(id)});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(m_f->state(missing), QStringLiteral("可借"));
        r = cli({"list"});
        QVERIFY2(r.out.startsWith(QStringLiteral("%1\t一室春季盘点\t进行中\t").arg(id)), qPrintable(r.out));
        QCOMPARE(cli({"report", "--session", "999"}).exitCode, 1);
        QCOMPARE(cli({"start", "--room", "一室"}).exitCode, 2);
    }

    // Two workstations (two programs, each with its own connection) scan
    // 2,000 barcodes each into one session at once; 1,000 of them both scan.
    // Every barcode is stored once, each shared one is a duplicate to exactly
    // one of them, and nothing is lost.
    void twoWorkstationsAtOnce()
    {
        // 3,000 copies, W00000..W02999, are inserted in one transaction so that seeding stays
        // quick.
        const int copies = 3000;
        inTransaction(c(), [&] {
            const int book = m_f->addTitle(QStringLiteral("共用书名"), QStringLiteral("I247"));
            for (int i = 0; i < copies; ++i)
                c().execute(QStringLiteral(
                                "INSERT INTO Copies_tab (BookID, BookBarCode, BookState, BookRoom, BookPos, "
                                "BookCode) VALUES (?, ?, '可借', '一室', 'A01', ?)"),
                            {book, QStringLiteral("W%1").arg(i, 5, 10, QLatin1Char('0')),
                             QStringLiteral("I247/%1").arg(i)});
        });
        Run r = cli({"start", "--name", "两台同时", "--room", "一室"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const int id = r.out.trimmed().toInt();
        QStringList first{"SHELF:一室/A01"}, second{"SHELF:一室/A01"};
        // The first workstation scans W00000..W01999 and the second W02999 down to W01000. They
        // share W01000..W01999, exactly 1,000 barcodes.
        for (int i = 0; i < 2000; ++i) {
            first << QStringLiteral("W%1").arg(i, 5, 10, QLatin1Char('0'));
            second << QStringLiteral("W%1").arg(copies - 1 - i, 5, 10, QLatin1Char('0'));
        }
        // Both processes are started before either is awaited, so their scans overlap in time.
        const auto a = m_cli->start({"scan", "--session", QString::number(id), writeFile("a.txt", first)});
        const auto b = m_cli->start({"scan", "--session", QString::number(id), writeFile("b.txt", second)});
        const Run ra = test::finishRun(*a), rb = test::finishRun(*b);
        QVERIFY2(ra.exitCode == 0, qPrintable(ra.err));
        QVERIFY2(rb.exitCode == 0, qPrintable(rb.err));
        for (const Run* run : {&ra, &rb}) {
            // Each of a workstation's 2,000 scans is either on shelf or a duplicate. There are no
            // wrong-place answers, since every copy is on A01.
            QCOMPARE(countOf(run->out, "在架") + countOf(run->out, "重复扫描"), 2000);
            // Output size is fixed: the shelf line, one line per barcode, then a fixed block of
            // further lines.
            QCOMPARE(run->out.count(QLatin1Char('\n')), 1 + 2000 + 7 + 1);
        }
        // Together the duplicates number exactly 1,000, so each shared barcode was a duplicate to
        // only one workstation.
        QCOMPARE(countOf(ra.out, "重复扫描") + countOf(rb.out, "重复扫描"), 1000);
        // 3,000 rows = 2,000 + 2,000 − 1,000: no scan was lost or stored twice.
        QCOMPARE(
            m_f->count(QStringLiteral("SELECT COUNT(*) FROM StockTakeScan_tab WHERE TakeID = %1").arg(id)),
            copies);
        QCOMPARE(m_f->count(QStringLiteral("SELECT COUNT(DISTINCT CopyID) FROM StockTakeScan_tab")), copies);
        const StockTakeReport report = readStockTakeReport(c(), id);
        QCOMPARE(report.all.expected, copies);
        QCOMPARE(report.all.seen, copies);
        QCOMPARE(report.all.missing, 0);
    }
};

QTEST_GUILESS_MAIN(TestStockTakeCli)
#include "tst_stocktakecli.moc"
