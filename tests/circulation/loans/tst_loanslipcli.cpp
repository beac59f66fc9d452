/*
 * Runs the built dedizo-cli program, whose path comes from DEDIZO_CLI, against a fresh test
 * database for every test function. init builds the database and its SlipFixture, stops if the
 * fixture reported failures, and points the Cli helper at the database's parameters. Each test
 * passes an argument list through cli(), then checks the exit code and standard error, and then
 * inspects either a file named through path() or the captured standard output. The cases cover
 * ESC/POS bytes for 80 mm paper, a PDF read back with pdftotext, history as text and as CSV, and
 * misuse, where the program answers with exit code 2 and a usage message.
 */
#include "tests/circulation/loans/SlipFixture.h"
#include "tests/support/CliRunner.h"
#include "tests/support/RequiredTools.h"
#include "tests/support/TestDatabase.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace dedizo;

namespace {

using Run = test::CliRun;

} // namespace

// dedizo-cli slip and history as a script runs them: the real program on the test database.
class TestLoanSlipCli : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDatabase> m_db;
    std::unique_ptr<test::SlipFixture> m_f;
    std::unique_ptr<test::Cli> m_cli;

    // Every invocation goes through m_cli->run with the same second argument, 120000, so all tests
    // call the program the same way.
    Run cli(const QStringList& args) { return m_cli->run(args, 120000); }
    QString path(const QString& name) const { return m_cli->file(name); }

private Q_SLOTS:
    void init()
    {
        m_db = std::make_unique<test::TestDatabase>();
        m_f = std::make_unique<test::SlipFixture>(m_db->connection());
        // The fixture collects setup problems in failures, and comparing it with an empty list
        // shows them in the diff. The test then stops before any command runs on a half-built
        // database.
        QCOMPARE(m_f->failures, QStringList());
        m_cli = std::make_unique<test::Cli>(QStringLiteral(DEDIZO_CLI));
        // The program runs as a separate process and cannot share the in-process connection, so it
        // is given the database parameters. QVERIFY stops the test if that fails.
        QVERIFY(m_cli->useDatabase(m_db->params()));
    }
    void cleanup()
    {
        // The fixture was built over m_db's connection, so it is released before the database it
        // was built on.
        m_f.reset();
        m_db.reset();
        m_cli.reset();
    }

    // --escpos for 80 mm paper: the receipt bytes, 48 columns a line.
    void slipAsEscPos()
    {
        // --width 80 selects 80 mm paper, and the rule line checked below proves it maps to 48
        // columns.
        const Run r = cli({"slip", "--card", "C001", "--date", "2024-03-15", "--escpos", path("slip.bin"),
                           "--width", "80"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QFile f(path("slip.bin"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // The stream must open with the same ESC @ and FS & prefix that decode() in the library
        // test expects.
        QVERIFY(bytes.startsWith(QByteArray("\x1b@\x1c&")));
        // The literal is split after "\x1b" because "\x1bd" would be read as one hex escape, since
        // d is a hex digit. The explicit length 7 keeps the trailing NUL byte, which the const
        // char* constructor would otherwise stop at.
        QVERIFY(bytes.endsWith(QByteArray("\x1b"
                                          "d\x03\x1dV\x42\x00",
                                          7)));
        QVERIFY(bytes.contains(QByteArray(QByteArray(48, '-') + '\n')));
        // "借出 红楼梦" in GB18030
        QVERIFY(bytes.contains(QByteArray::fromHex("bde8b3f620baecc2a5c3ce0a")));
    }

    void slipAsPdf()
    {
        DEDIZO_REQUIRE_TOOL(test::haveTools({QStringLiteral("pdftotext")}), "pdftotext (poppler-utils)");
        const Run r = cli({"slip", "--card", "C001", "--date", "2024-03-15", "--pdf", path("slip.pdf")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QProcess p;
        // With "-" as the output file, pdftotext writes the extracted text to standard output,
        // which is read below.
        p.start(QStringLiteral("pdftotext"), {path("slip.pdf"), QStringLiteral("-")});
        // The process gets up to 60000 ms; if it does not finish, the test fails rather than
        // reading partial output.
        QVERIFY(p.waitForFinished(60000));
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        for (const QString& expected :
             {QStringLiteral("借还凭条"), QStringLiteral("读者：张三"), QStringLiteral("续借"),
              QStringLiteral("水浒传"), QStringLiteral("2024-04-15")})
            QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral(" not in:\n") + text));
    }

    void historyAsTextAndCsv()
    {
        Run r = cli({"history", "--card", "C001"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.first(), QStringLiteral("读者：张三（C001）"));
        // One reader header line, one further line, one line for each of the fixture reader's six
        // loans, and one totals line.
        QCOMPARE(lines.size(), 1 + 1 + 6 + 1);
        // Today is long after the fixture's days: every open loan is late by now.
        QCOMPARE(lines.last(), QStringLiteral("共借阅 6 次，在借 4 册，逾期 5 次"));
        r = cli({"history", "--card", "C001", "--format", "csv"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // CSV rows end in CRLF; the 7 lines are the header plus the six loans.
        lines = r.out.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 7);
        // The fifth line is the fourth loan, newest first, as in the model rows of the library
        // test. It ran from 2024-02-01 to its return on 2024-03-15, which is 29 days of February
        // 2024 plus 14, so 43 days. The line stops at the empty last column because the loan was
        // not late.
        QVERIFY(lines.at(4).startsWith(
            QStringLiteral("2024-02-01,西游记,B002,2024-03-17,2024-03-15,1,43,已还,")));
    }

    // Each row gives the arguments, the expected exit code and a substring the program must print
    // on standard error. An unknown card gives 1 with a message; wrong usage gives 2 with
    // "usage:".
    void wrongUse_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown card")
            << QStringList{"history", "--card", "NOPE"} << 1 << QStringLiteral("没有证号为 NOPE 的读者。");
        QTest::newRow("both outputs") << QStringList{"slip", "--card", "C001", "--escpos", "a", "--pdf", "b"}
                                      << 2 << QStringLiteral("usage:");
        QTest::newRow("no output") << QStringList{"slip", "--card", "C001"} << 2 << QStringLiteral("usage:");
        // 60 is neither of the two paper widths, 58 and 80, that the other tests print on.
        QTest::newRow("odd width") << QStringList{"slip", "--card", "C001", "--escpos", "a", "--width", "60"}
                                   << 2 << QStringLiteral("usage:");
        // Month 13 makes the date invalid, so it is rejected as usage and no slip is read.
        QTest::newRow("bad date") << QStringList{"slip",       "--card",   "C001", "--date",
                                                 "2024-13-01", "--escpos", "a"}
                                  << 2 << QStringLiteral("usage:");
        QTest::newRow("bad format") << QStringList{"history", "--card", "C001", "--format", "json"} << 2
                                    << QStringLiteral("usage:");
    }
    void wrongUse()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const Run r = cli(args);
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
    }
};

QTEST_GUILESS_MAIN(TestLoanSlipCli)
#include "tst_loanslipcli.moc"
