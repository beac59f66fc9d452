/*
 * Tests the slip, history and printing functions in-process, each test on a fresh TestDatabase and
 * SlipFixture. decode() turns ESC/POS bytes back into a PrinterTape of lines, using fromGb18030
 * for the text and tracking bold state, so slip tests compare readable lines and their emphasis
 * rather than raw bytes. slip() reads the fixture reader's slip for the fixture day, printed at
 * 16:30. Further tests cover column wrapping, history totals and model cells, CSV and XLSX export
 * checked through openpyxl, sending to a CUPS queue through an lp script found first on PATH, and
 * the PDF confirmation read back with pdftotext.
 */
#include "circulation/loans/EscPosEncoder.h"
#include "circulation/loans/LoanHistory.h"
#include "circulation/loans/LoanSlip.h"
#include "circulation/loans/LoanSlipPdf.h"
#include "circulation/loans/SlipPrinter.h"
#include "tests/circulation/loans/SlipFixture.h"
#include "tests/support/RequiredTools.h"
#include "tests/support/TestDatabase.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <iconv.h>

using namespace dedizo;

namespace {

// What a receipt printer makes of the bytes: the commands this program sends
// and the lines of text (GB18030 up to each LF), with the emphasis each line had.
struct PrinterTape
{
    bool initialised = false; // ESC @ first
    bool chineseMode = false; // FS &
    // lines, rawLines and bold are parallel lists with one entry per LF. rawLines keeps the
    // undecoded bytes so that widths can be measured in printer columns.
    QStringList lines;
    QList<QByteArray> rawLines;
    QList<bool> bold;
    // -1 means no ESC d was seen; otherwise it holds the last feed count.
    int feed = -1;
    bool cutLast = false; // GS V 66 0 ends the stream
    // Empty unless decoding met something unexpected. An unknown control byte stops decoding at
    // once, while the other faults are recorded and decoding goes on.
    QString fault;
};

QString fromGb18030(const QByteArray& bytes)
{
    // Converts with iconv; a failed conversion is reported through the returned text instead of
    // stopping the test.
    iconv_t cd = iconv_open("UTF-8", "GB18030");
    QByteArray in = bytes;
    // Three output bytes per input byte is ample. A GB18030 character of 1, 2 or 4 bytes becomes
    // at most 1, 3 or 4 UTF-8 bytes, and 3 of those for 2 input bytes is the highest ratio.
    QByteArray out(bytes.size() * 3 + 4, '\0');
    char* src = in.data();
    size_t srcLeft = size_t(in.size());
    char* dst = out.data();
    size_t dstLeft = size_t(out.size());
    const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (r == size_t(-1))
        return QStringLiteral("<not GB18030: %1>").arg(QString::fromLatin1(bytes.toHex(' ')));
    // The converted length is how far dst advanced, not the size of the zero-filled buffer.
    return QString::fromUtf8(out.constData(), dst - out.data());
}

PrinterTape decode(const QByteArray& bytes)
{
    PrinterTape tape;
    bool bold = false;
    QByteArray text;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = quint8(bytes.at(i));
        // Returns -1 past the end, so a command cut short at the end of the stream is not taken as
        // a command and falls through to the unknown-control fault.
        const auto next = [&](int ahead) {
            return i + ahead < bytes.size() ? quint8(bytes.at(i + ahead)) : -1;
        };
        // Reset on every byte, so cutLast ends up true only when GS V 66 n is the very last
        // command in the stream.
        tape.cutLast = false;
        if (b == 0x1b && next(1) == '@') {
            if (i != 0)
                tape.fault = QStringLiteral("ESC @ not first");
            tape.initialised = true;
            i += 1;
        } else if (b == 0x1c && next(1) == '&') {
            tape.chineseMode = true;
            i += 1;
        } else if (b == 0x1b && next(1) == 'E' && next(2) >= 0) {
            bold = next(2) != 0;
            i += 2;
        } else if (b == 0x1b && next(1) == 'd' && next(2) >= 0) {
            tape.feed = next(2);
            i += 2;
        } else if (b == 0x1d && next(1) == 'V' && next(2) == 66 && next(3) >= 0) {
            tape.cutLast = true;
            i += 3;
        } else if (b == 0x0a) {
            tape.rawLines << text;
            tape.lines << fromGb18030(text);
            tape.bold << bold;
            text.clear();
        } else if (b < 0x20) {
            tape.fault = QStringLiteral("unknown command 0x%1 at %2").arg(b, 2, 16, QLatin1Char('0')).arg(i);
            return tape;
        } else {
            // GB18030 lead bytes are at least 0x81 and trail bytes are at least 0x30, so
            // multi-byte characters never look like control bytes and collect here.
            text.append(char(b));
        }
    }
    // Text not ended by LF would never be printed as a line, so it counts as a fault.
    if (!text.isEmpty())
        tape.fault = QStringLiteral("text after the last line feed");
    return tape;
}

QString centred(const QString& text, int columns)
{
    // Counts every character as two columns, so it suits only all-Chinese titles. For example,
    // "借还凭条" in 32 columns gets (32 − 8) / 2 = 12 leading spaces.
    return QString((columns - text.size() * 2) / 2, QLatin1Char(' ')) + text;
}

} // namespace

// Loan slips and loan histories over one reader's loans written by the
// desk's service, on both database kinds.
class TestLoanSlips : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDatabase> m_db;
    std::unique_ptr<test::SlipFixture> m_f;

    Connection& c() { return m_db->connection(); }
    LoanSlip slip()
    {
        // The print time 16:30 on the fixture day gives the expected line "时间：2024-03-15 16:30".
        return readLoanSlip(c(), m_f->reader, test::SlipFixture::day(),
                            QDateTime(test::SlipFixture::day(), QTime(16, 30)));
    }

private Q_SLOTS:
    void init()
    {
        m_db = std::make_unique<test::TestDatabase>();
        m_f = std::make_unique<test::SlipFixture>(c());
        QCOMPARE(m_f->failures, QStringList());
    }
    void cleanup()
    {
        m_f.reset();
        m_db.reset();
    }

    void encoderSpeaksEscPos()
    {
        EscPosEncoder e;
        // The builder calls chain, and bytes() is compared in full as hex, so any extra or
        // reordered byte fails the test.
        e.initialise()
            .bold(true)
            .line(QStringLiteral("借还凭条"))
            .bold(false)
            .line(QStringLiteral("A1"))
            .feed(3)
            .cut();
        QCOMPARE(
            e.bytes().toHex(' '),
            QByteArray(
                "1b 40 1c 26 1b 45 01 bd e8 bb b9 c6 be cc f5 0a 1b 45 00 41 31 0a 1b 64 03 1d 56 42 00"));
        // A character outside GB2312 (U+20BB7) takes GB18030's four bytes.
        QCOMPARE(EscPosEncoder::gb18030(QString::fromUcs4(U"𠮷")).toHex(), QByteArray("9534b235"));
    }

    void slipDecodesLineByLine_data()
    {
        QTest::addColumn<int>("paper");
        QTest::addColumn<QStringList>("expected");
        // Builds the whole expected slip for a column count. today and open are the wrapped
        // long-title lines, placed before the B005 barcode line in each section, and the rule is
        // as wide as the paper.
        const auto lines = [](int columns, const QStringList& today, const QStringList& open) {
            const QString rule(columns, QLatin1Char('-'));
            return QStringList{centred(QStringLiteral("实验小学图书馆"), columns),
                               centred(QStringLiteral("借还凭条"), columns),
                               rule,
                               QStringLiteral("读者：张三"),
                               QStringLiteral("证号：C001"),
                               QStringLiteral("时间：2024-03-15 16:30"),
                               rule,
                               QStringLiteral("本日借还（4 笔）"),
                               QStringLiteral("归还 西游记"),
                               QStringLiteral("  B002  应还 2024-03-17"),
                               QStringLiteral("续借 水浒传"),
                               QStringLiteral("  B007  应还 2024-04-15"),
                               QStringLiteral("借出 红楼梦"),
                               QStringLiteral("  B001  应还 2024-04-14")} +
                   today +
                   QStringList{QStringLiteral("  B005  应还 2024-04-14"),
                               rule,
                               QStringLiteral("在借图书（4 册）"),
                               QStringLiteral("三国演义"),
                               QStringLiteral("  B003  应还 2024-02-01 已逾期"),
                               QStringLiteral("水浒传"),
                               QStringLiteral("  B007  应还 2024-04-15"),
                               QStringLiteral("红楼梦"),
                               QStringLiteral("  B001  应还 2024-04-14")} +
                   open +
                   QStringList{QStringLiteral("  B005  应还 2024-04-14"), rule,
                               QStringLiteral("请于应还日期前归还，谢谢！")};
        };
        // The long title wraps at the paper's width (a Chinese character is two columns),
        // the lines after the first indented by two.
        QTest::newRow("58 mm, 32 columns") << 58
                                           << lines(32,
                                                    {QStringLiteral("借出 中华人民共和国义务教育课程"),
                                                     QStringLiteral("  标准实验教科书数学七年级上册")},
                                                    {QStringLiteral("中华人民共和国义务教育课程标准实"),
                                                     QStringLiteral("  验教科书数学七年级上册")});
        // At 48 columns, 5 + 21 × 2 = 47 leaves no room for another character. The open-loan line
        // of 24 characters fills exactly 48.
        QTest::newRow("80 mm, 48 columns")
            << 80
            << lines(48,
                     {QStringLiteral("借出 中华人民共和国义务教育课程标准实验教科书数"),
                      QStringLiteral("  学七年级上册")},
                     {QStringLiteral("中华人民共和国义务教育课程标准实验教科书数学七年"),
                      QStringLiteral("  级上册")});
    }
    void slipDecodesLineByLine()
    {
        QFETCH(int, paper);
        QFETCH(QStringList, expected);
        // The paper width in millimetres is turned into columns: 32 for 58 and 48 for 80, as the
        // row names state.
        const int columns = slipColumnsForPaper(paper);
        const PrinterTape tape = decode(escPosSlip(slip(), columns));
        QVERIFY2(tape.fault.isEmpty(), qPrintable(tape.fault));
        QVERIFY(tape.initialised);
        QVERIFY(tape.chineseMode);
        QCOMPARE(tape.feed, 3);
        QVERIFY2(tape.cutLast, "the stream ends with the cut");
        // Comparing line by line first means a mismatch names the first differing line, before the
        // count comparison.
        for (qsizetype i = 0; i < qMin(tape.lines.size(), expected.size()); ++i)
            QCOMPARE(tape.lines.at(i), expected.at(i));
        QCOMPARE(tape.lines.size(), expected.size());
        for (qsizetype i = 0; i < tape.lines.size(); ++i) {
            // The printer's columns are GB18030's bytes here (one for ASCII, two for Chinese).
            QVERIFY2(tape.rawLines.at(i).size() <= columns, qPrintable(tape.lines.at(i)));
            // Bold is expected exactly on the two centred title lines and the two section
            // headings, and nowhere else.
            const bool heading = i < 2 || tape.lines.at(i).startsWith(QStringLiteral("本日借还")) ||
                                 tape.lines.at(i).startsWith(QStringLiteral("在借图书"));
            QCOMPARE(tape.bold.at(i), heading);
        }
    }

    void slipOfAReaderWithoutLoans()
    {
        // The other reader, a day after the fixture's day, has no transactions that day but still
        // has one loan open.
        const LoanSlip empty = readLoanSlip(c(), m_f->other, test::SlipFixture::day().addDays(1),
                                            QDateTime(test::SlipFixture::day().addDays(1), QTime(9, 0)));
        QVERIFY(empty.today.isEmpty());
        QCOMPARE(empty.open.size(), 1); // 李四's copy is still out
        const QStringList lines = decode(escPosSlip(empty, 32)).lines;
        QCOMPARE(lines.value(lines.indexOf(QStringLiteral("本日借还（0 笔）")) + 1),
                 QStringLiteral("（无）"));
    }

    void wrapCountsChineseTwice_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QStringList>("lines");
        // 3 × 2 + 1 + 4 = 11 columns, an exact fit.
        QTest::newRow("fits") << QStringLiteral("红楼梦 B001") << 11
                              << QStringList{QStringLiteral("红楼梦 B001")};
        // ab uses 2 columns and 红楼 brings it to 6. 梦 would reach 8, so column 7 stays empty and 梦
        // moves to an indented line.
        QTest::newRow("odd column left empty")
            << QStringLiteral("ab红楼梦") << 7
            << QStringList{QStringLiteral("ab红楼"), QStringLiteral("  梦")};
        // The space at the break is dropped. With a two-column indent, each continuation line has
        // room for only two letters.
        QTest::newRow("no line starts with the broken space")
            << QStringLiteral("ABCD EFGH") << 4
            << QStringList{QStringLiteral("ABCD"), QStringLiteral("  EF"), QStringLiteral("  GH")};
        // Empty text still yields one empty line, not an empty list.
        QTest::newRow("empty") << QString() << 8 << QStringList{QString()};
    }
    void wrapCountsChineseTwice()
    {
        QFETCH(QString, text);
        QFETCH(int, columns);
        QFETCH(QStringList, lines);
        QCOMPARE(wrapColumns(text, columns, 2), lines);
    }

    // Renewals, a late return, a return on time, an open loan overdue; the
    // other reader's loan never counts.
    void historyTotals()
    {
        // At the fixture day, two loans are late: B004, returned 02-10 after its 02-04 due date,
        // and B003, still open and due 02-01.
        const LoanHistory h = readLoanHistory(c(), m_f->reader, test::SlipFixture::day());
        QCOMPARE(h.readerName, QStringLiteral("张三"));
        QCOMPARE(h.totals.loans, 6);
        QCOMPARE(h.totals.open, 4);
        QCOMPARE(h.totals.late, 2);
        QCOMPARE(h.totalsText(), QStringLiteral("共借阅 6 次，在借 4 册，逾期 2 次"));
        LoanHistoryModel model;
        model.setHistory(h);
        QStringList rows;
        // Every cell of the model is read and joined with '|', so one QCOMPARE checks the whole
        // table, row order included.
        for (int r = 0; r < model.rowCount(); ++r) {
            QStringList cells;
            for (int col = 0; col < model.columnCount(); ++col)
                cells << model.cellText(r, col);
            rows << cells.join(QLatin1Char('|'));
        }
        // Newest loan first; days kept to the return, or to today while open.
        const QString t = test::SlipFixture::longTitle();
        // Days count to the return or to the fixture day. For B003, from 01-02 to 03-15 is 30 + 29
        // + 14 = 73; for B004, 26 + 10 = 36.
        QCOMPARE(rows, (QStringList{
                           QStringLiteral("2024-03-15|%1|B005|2024-04-14||0|0|在借|").arg(t),
                           QStringLiteral("2024-03-15|红楼梦|B001|2024-04-14||0|0|在借|"),
                           QStringLiteral("2024-03-01|水浒传|B007|2024-04-15||1|14|在借|"),
                           QStringLiteral("2024-02-01|西游记|B002|2024-03-17|2024-03-15|1|43|已还|"),
                           QStringLiteral("2024-01-05|水浒传|B004|2024-02-04|2024-02-10|0|36|已还|逾期"),
                           QStringLiteral("2024-01-02|三国演义|B003|2024-02-01||0|73|在借|逾期"),
                       }));
        // A day later nothing changes but the open loans' days.
        const LoanHistory later = readLoanHistory(c(), m_f->reader, test::SlipFixture::day().addDays(60));
        QCOMPARE(later.totals.late, 5); // all four open ones and the late return
        // History is scoped by reader: the other reader's single loan is counted only for that
        // reader.
        QCOMPARE(readLoanHistory(c(), m_f->other, test::SlipFixture::day()).totals.loans, 1);
    }

    void historyAsCsvAndXlsx()
    {
        const LoanHistory h = readLoanHistory(c(), m_f->reader, test::SlipFixture::day());
        // The 7 rows are the column header plus the six loans.
        const QStringList csv = loanHistoryCsv(h).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(csv.size(), 7);
        QCOMPARE(
            csv.first(),
            QStringLiteral("借出日期,书刊名称,书刊条码,应还日期,归还日期,续借次数,借阅天数,状态,是否逾期"));
        // The oldest loan comes last; it is still open, so its return date is empty.
        QCOMPARE(csv.last(), QStringLiteral("2024-01-02,三国演义,B003,2024-02-01,,0,73,在借,逾期"));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.xlsx"));
        QString error;
        // The export itself is checked before the openpyxl requirement, so writing the file is
        // tested even where Python cannot read it back.
        QVERIFY2(exportLoanHistoryXlsx(h, path, &error), qPrintable(error));
        DEDIZO_REQUIRE_TOOL(test::pythonHasModule(QStringLiteral("openpyxl")), "python3-openpyxl");
        QProcess p;
        // The script prints each sheet row joined with '|', with empty cells as "" and dates as
        // YYYY-MM-DD, so rows compare as plain text like the model rows.
        p.start(
            test::systemPython(),
            {QStringLiteral("-c"),
             QStringLiteral("import openpyxl,sys\nws=openpyxl.load_workbook(sys.argv[1]).active\n"
                            "for r in ws.iter_rows(values_only=True): print('|'.join('' if v is None else "
                            "(v.strftime('%Y-%m-%d') if hasattr(v,'strftime') else str(v)) for v in r))"),
             path});
        QVERIFY(p.waitForFinished(60000));
        const QStringList rows =
            QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(rows.size(), 7);
        // Index 5 is the sixth line: the header, then the fifth loan, which is the late return of
        // B004.
        QCOMPARE(rows.at(5), QStringLiteral("2024-01-05|水浒传|B004|2024-02-04|2024-02-10|0|36|已还|逾期"));
    }

    // A CUPS raw queue gets the bytes on lp's standard input (a stand-in lp on the PATH
    // records them); a queue lp refuses is said with lp's own words.
    void slipToRawQueue_data()
    {
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("error");
        QTest::newRow("accepted") << 0 << QString();
        QTest::newRow("refused")
            << 1 << QStringLiteral("打印队列 receipt 未接受小票：lp: The printer or class does not exist.");
    }
    void slipToRawQueue()
    {
        QFETCH(int, exitCode);
        QFETCH(QString, error);
        QTemporaryDir dir;
        QFile lp(dir.filePath(QStringLiteral("lp")));
        QVERIFY(lp.open(QIODevice::WriteOnly));
        // The script stores its arguments and standard input in files under the temporary
        // directory. When the row's code is non-zero, it prints lp's refusal on standard error and
        // exits with that code.
        lp.write(
            QStringLiteral("#!/bin/sh\necho \"$@\" > '%1/args'\ncat > '%1/data'\n"
                           "[ %2 = 0 ] || echo 'lp: The printer or class does not exist.' >&2\nexit %2\n")
                .arg(dir.path())
                .arg(exitCode)
                .toUtf8());
        lp.close();
        // Without the owner-execute bit, PATH lookup cannot run the script.
        lp.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray path = qgetenv("PATH");
        // Putting the temporary directory first makes this lp the one found. PATH is restored
        // right after sendEscPos and before any QCOMPARE can return early.
        qputenv("PATH", dir.path().toUtf8() + ':' + path);
        SlipPrinterSettings settings;
        settings.kind = SlipPrinterSettings::Kind::Queue;
        settings.target = QStringLiteral("receipt");
        const QByteArray bytes = escPosSlip(slip(), 32);
        QString said;
        const bool sent = sendEscPos(bytes, settings, &said);
        qputenv("PATH", path);
        // On success nothing is said. On refusal the message names the queue and quotes lp's
        // standard error.
        QCOMPARE(sent, exitCode == 0);
        QCOMPARE(said, error);
        QFile args(dir.filePath(QStringLiteral("args"))), data(dir.filePath(QStringLiteral("data")));
        QVERIFY(args.open(QIODevice::ReadOnly) && data.open(QIODevice::ReadOnly));
        // The queue is chosen with -d and sent raw, and the recorded input must match the ESC/POS
        // bytes exactly.
        QCOMPARE(args.readAll().trimmed(), QByteArray("-d receipt -o raw"));
        QCOMPARE(data.readAll(), bytes);
    }

    // The confirmation of the day as PDF: its Chinese text reads back as typed.
    void confirmationPdfReadsBack()
    {
        DEDIZO_REQUIRE_TOOL(test::haveTools({QStringLiteral("pdftotext")}), "pdftotext (poppler-utils)");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("slip.pdf"));
        QString error;
        QVERIFY2(writeLoanSlipPdf(slip(), path, &error), qPrintable(error));
        QProcess p;
        // -layout keeps the columns of a line together, so "2024-02-01 已逾期" can be found as one
        // phrase.
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
        QVERIFY(p.waitForFinished(60000));
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        for (const QString& expected :
             {QStringLiteral("实验小学图书馆"), QStringLiteral("借还凭条"), QStringLiteral("读者：张三"),
              QStringLiteral("证号：C001"), QStringLiteral("本日借还（4 笔）"), QStringLiteral("归还"),
              QStringLiteral("西游记"), QStringLiteral("B002"), QStringLiteral("2024-03-17"),
              QStringLiteral("在借图书（4 册）"), QStringLiteral("三国演义"),
              QStringLiteral("2024-02-01 已逾期"), QStringLiteral("请于应还日期前归还，谢谢！")})
            QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral(" not in:\n") + text));
    }
};

QTEST_MAIN(TestLoanSlips)
#include "tst_loanslips.moc"
