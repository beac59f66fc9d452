/*
 * Drives the isbn, price and marc command functions through in-memory streams and checks their
 * return codes, their output and their error text. Each test calls run, which wraps QString
 * buffers in QTextStreams, hands them to the command as CliStreams, and copies out what was
 * written once the streams are flushed. The marc tests read sample files from the test data
 * folder, or damaged and hand-written copies saved in m_dir. Their JSON output is parsed with
 * ordered_json so member order can be checked. In these tests 0 means success, possibly with
 * warnings, 1 means a strict failure or no records, and 2 means bad arguments.
 */
#include "acquisition/marc/MarcCli.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <nlohmann/json.hpp>

using namespace dedizo;

namespace {

// Result of one command call: its return code and everything written to its output and error
// streams.
struct Run
{
    int rc = 0;
    QString out;
    QString err;
};

// The input string feeds the command's input stream. With no arguments, isbn reads its texts from
// it line by line, as the second call in isbn shows.
Run run(cli::CliCommandFn command, const QStringList& args, const QString& input = QString())
{
    QString in = input, out, err;
    QTextStream inStream(&in), outStream(&out), errStream(&err);
    cli::CliStreams io{inStream, outStream, errStream};
    Run r;
    r.rc = command(args, io);
    // QTextStream buffers its writes, so both streams are flushed before the strings are copied;
    // otherwise the copies could be short.
    outStream.flush();
    errStream.flush();
    r.out = out;
    r.err = err;
    return r;
}

QString sample(const char* name)
{
    // DEDIZO_TEST_DATA_DIR is a string literal, so it joins the folder suffix at compile time.
    return QStringLiteral(DEDIZO_TEST_DATA_DIR "/marc/") + QString::fromLatin1(name);
}

nlohmann::ordered_json parsed(const QString& out)
{
    // ordered_json keeps members in the order the command wrote them, which marcFile relies on.
    // parse throws on output that is not JSON.
    return nlohmann::ordered_json::parse(out.toStdString());
}

} // namespace

class TestMarcCli : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void isbn();
    void price();
    void marcFile();
    void marcOptions();
    void marcBadInput_data();
    void marcBadInput();
    void marcCorruptRecord();
    void marcStrict();
    void marcDamageWarnings();
    void marcUndecodableMarc8();
    void marcReadsLargeFilesInPieces();

private:
    // Holds the damaged and hand-written inputs of the marc tests. It lives as long as the test
    // object, so the files are shared by all slots.
    QTemporaryDir m_dir;
};

void TestMarcCli::isbn()
{
    // Each argument gives one output line, and an empty argument gives an empty line. The note in
    // parentheses is dropped, and the CN number keeps only its digits, 111234, without the /G4
    // suffix.
    Run r = run(isbnCommand, {"7-5004-1234-5 (精装)", "CN11-1234/G4", ""});
    QCOMPARE(r.rc, 0);
    QCOMPARE(r.out, QStringLiteral("9787500412342\n111234\n\n"));
    // An ISSN loses its hyphen, and an ISBN-10 ending in X becomes the ISBN-13 9787020034567.
    r = run(isbnCommand, {}, QStringLiteral("0378-5955\nISBN7-02-003456-X\n"));
    QCOMPARE(r.out, QStringLiteral("03785955\n9787020034567\n"));
}

void TestMarcCli::price()
{
    Run r = run(priceCommand, {QStringLiteral("全套定价CNY300.00"), "HK$120", "ZZZ12", "CNY0.0001"});
    QCOMPARE(r.rc, 0);
    // Each line is amount, currency and notes, separated by tabs. The unknown code ZZZ leaves the
    // currency column empty, and the four decimal places of 0.0001 are kept.
    QCOMPARE(r.out, QStringLiteral("300.00\tCNY\t全套定价\n120.00\tHKD\t\n12.00\t\t\n0.0001\tCNY\t\n"));

    // With --strict the bad text goes to the error stream while the other arguments are still
    // printed, and the return code becomes 1.
    r = run(priceCommand, {"--strict", "CNY1", "ZZZ12", "CNY2"});
    QCOMPARE(r.rc, 1);
    QCOMPARE(r.out, QStringLiteral("1.00\tCNY\t\n2.00\tCNY\t\n"));
    QCOMPARE(r.err, QStringLiteral("price: 未知币种：ZZZ >> ZZZ12 >> ZZZ12\n"));

    // A currency with only a dot after it fails as an invalid amount under --strict.
    r = run(priceCommand, {"--strict"}, QStringLiteral("CNY.\n"));
    QCOMPARE(r.rc, 1);
    QVERIFY(r.err.contains(QStringLiteral("无效的金额")));
}

void TestMarcCli::marcFile()
{
    const Run r = run(marcCommand, {sample("samples-utf8.mrc")});
    QCOMPARE(r.rc, 0);
    QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
    const nlohmann::ordered_json j = parsed(r.out);
    // samples-utf8.mrc holds four records.
    QCOMPARE(j.size(), size_t(4));
    QCOMPARE(QString::fromStdString(j[0]["Title"]), QStringLiteral("图书馆管理概论: 理论与实践 第一卷"));
    QCOMPARE(j[0]["Price"].get<double>(), 38.0);
    QCOMPARE(QString::fromStdString(j[1]["ResourceType"]), QStringLiteral("期刊"));
    QCOMPARE(QString::fromStdString(j[3]["Responsibility"]), QString()); // never a placeholder
    // Members in the order of the resource record.
    QStringList keys;
    // items() walks members in stored order, so keys lists them as the command emitted them.
    for (const auto& [key, value] : j[0].items())
        keys << QString::fromStdString(key);
    QCOMPARE(keys.first(), QStringLiteral("Title"));
    // URL is the fifth member of the record.
    QCOMPARE(keys.indexOf(QStringLiteral("URL")), 4);
    QCOMPARE(keys.last(), QStringLiteral("Summary"));
}

void TestMarcCli::marcOptions()
{
    // Forcing MARC 21 leaves every record uninterpreted.
    Run r = run(marcCommand, {"--format", "marc21", sample("samples-gbk.mrc")});
    QCOMPARE(r.rc, 0);
    // Every record of the GBK sample has an empty title when read as MARC 21.
    for (const auto& record : parsed(r.out))
        QCOMPARE(record["Title"].get<std::string>(), std::string());

    // Naming the encoding and --lenient explicitly still reads all four records.
    r = run(marcCommand, {"--encoding", "utf8", "--lenient", sample("samples-utf8.mrc")});
    QCOMPARE(r.rc, 0);
    QCOMPARE(parsed(r.out).size(), size_t(4));
}

void TestMarcCli::marcBadInput_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("rc");
    QTest::addColumn<QString>("message");
    // Every usage error returns 2, and its message is matched as a substring of the error text. A
    // --format with nothing after it counts as an unexpected argument.
    QTest::newRow("no file") << QStringList{} << 2 << "usage:";
    QTest::newRow("missing file") << QStringList{"/nonexistent/x.mrc"} << 2
                                  << "cannot read /nonexistent/x.mrc";
    QTest::newRow("folder") << QStringList{QStringLiteral(DEDIZO_TEST_DATA_DIR)} << 2 << "is a folder";
    QTest::newRow("unknown option") << QStringList{"--fast", "x"} << 2 << "unexpected argument '--fast'";
    QTest::newRow("two files") << QStringList{"a", "b"} << 2 << "unexpected argument 'b'";
    QTest::newRow("bad format") << QStringList{"--format", "usmarc", "x"} << 2 << "unknown format 'usmarc'";
    QTest::newRow("bad encoding") << QStringList{"--encoding", "big5", "x"} << 2 << "unknown encoding 'big5'";
    QTest::newRow("format without value")
        << QStringList{"x", "--format"} << 2 << "unexpected argument '--format'";
}

void TestMarcCli::marcBadInput()
{
    QFETCH(QStringList, args);
    QFETCH(int, rc);
    QFETCH(QString, message);
    const Run r = run(marcCommand, args);
    QCOMPARE(r.rc, rc);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
}

void TestMarcCli::marcCorruptRecord()
{
    QFile source(sample("samples-utf8.mrc"));
    QVERIFY(source.open(QIODevice::ReadOnly));
    QByteArray data = source.readAll();
    // The byte after the first 0x1D record terminator is where the second record starts. Bytes 12
    // to 16 of a record's leader hold its base address of data, so offset 13 falls inside it, and
    // a letter there makes it no longer a number.
    const qsizetype second = data.indexOf('\x1D') + 1;
    data[second + 13] = 'Z'; // base address of the second record
    const QString path = m_dir.filePath(QStringLiteral("corrupt.mrc"));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(data);
    out.close();

    // Leniently the damaged record is printed as far as it can be read, with a warning (as
    // yaz-marcdump prints it); strictly it is skipped and the run fails.
    Run r = run(marcCommand, {path});
    QCOMPARE(r.rc, 0);
    // The warning gives the record's number, counted from 1, and its starting byte in the file.
    QVERIFY2(r.err.startsWith(QStringLiteral("marc: record 2 at byte %1: 记录已损坏").arg(second)),
             qPrintable(r.err));
    QCOMPARE(parsed(r.out).size(), size_t(4));
    r = run(marcCommand, {"--strict", path});
    QCOMPARE(r.rc, 1);
    QVERIFY2(r.err.startsWith(QStringLiteral("marc: record 2 at byte %1 skipped: ").arg(second)),
             qPrintable(r.err));
    // Strictly the damaged second record is left out, so three of the four remain.
    QCOMPARE(parsed(r.out).size(), size_t(3));

    // For an empty file the output is still an empty JSON array, but the run returns 1.
    const QString empty = m_dir.filePath(QStringLiteral("empty.txt"));
    QFile e(empty);
    QVERIFY(e.open(QIODevice::WriteOnly));
    e.close();
    r = run(marcCommand, {empty});
    QCOMPARE(r.rc, 1);
    QVERIFY(r.err.contains(QStringLiteral("no MARC records")));
    QCOMPARE(r.out, QStringLiteral("[]\n"));
}

void TestMarcCli::marcStrict()
{
    const QString path = m_dir.filePath(QStringLiteral("lines.txt"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(
        QStringLiteral("2001 |a好书|b怪书\n\n2001 |a第二本|b中文图书\n010  |a7-5004-1234-5|dCNY9\n\n001x\n")
            .toUtf8());
    f.close();

    Run r = run(marcCommand, {"--strict", path});
    QCOMPARE(r.rc, 1);
    // Strictly records 1 and 3 are skipped, with one error line each, and only record 2 is
    // printed.
    QCOMPARE(r.err, QStringLiteral("marc: record 1: Parser: 未处理的资源类型：怪书\n"
                                   "marc: record 3: 未处理的MARC格式\n"));
    nlohmann::ordered_json j = parsed(r.out);
    QCOMPARE(j.size(), size_t(1));
    QCOMPARE(QString::fromStdString(j[0]["Title"]), QStringLiteral("第二本"));
    QCOMPARE(j[0]["Price"].get<int>(), 9);

    // Leniently every record is printed: the third, of no known format, read as CNMARC.
    r = run(marcCommand, {path});
    QCOMPARE(r.rc, 0);
    QCOMPARE(r.err, QStringLiteral("marc: record 3: 未能判断 MARC 格式，按 CNMARC 读取\n"));
    QCOMPARE(parsed(r.out).size(), size_t(3));
}

void TestMarcCli::marcDamageWarnings()
{
    // Real records: a byte of record 3's title made invalid, and record 5's terminator lost.
    QFile source(sample("bnu_cnmarc.gbk.iso"));
    QVERIFY(source.open(QIODevice::ReadOnly));
    QByteArray data = source.readAll();
    // starts holds each record's first byte: 0, then the byte after every 0x1D. The loop stops one
    // byte short of the end, so the file's final terminator adds no entry, and the ten records
    // give ten starts.
    QList<qsizetype> starts{0};
    for (qsizetype i = 0; i < data.size() - 1; ++i) {
        if (data[i] == '\x1D')
            starts << i + 1;
    }
    QCOMPARE(starts.size(), 10);
    // The five digits at leader offset 12 are the third record's base address. Directory entries
    // of 12 bytes begin at offset 24 and run up to the 0x1E field terminator. Each entry holds a
    // 3-digit tag, a 4-digit length and a 5-digit start relative to the base, so field 200 begins
    // at the record start plus the base plus that start.
    const qsizetype base = data.mid(starts[2] + 12, 5).toLongLong();
    qsizetype at = -1;
    for (qsizetype e = starts[2] + 24; data[e] != '\x1E'; e += 12) {
        if (data.mid(e, 3) == "200")
            at = starts[2] + base + data.mid(e + 7, 5).toLongLong();
    }
    QVERIFY(at > 0);
    // Moves to the first byte at or above 0x80 in field 200 and sets it to 0xFF, which does not
    // decode.
    while (uchar(data[at]) < 0x80)
        ++at;
    data[at] = '\xFF';
    // Removes the terminator that ends record 5, the byte just before record 6 starts; the warning
    // is expected at record 5's own start, starts[4].
    data.remove(starts[5] - 1, 1);
    const QString path = m_dir.filePath(QStringLiteral("damaged.iso"));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(data);
    out.close();

    const Run r = run(marcCommand, {path});
    QCOMPARE(r.rc, 0); // damage in records that were read is a warning
    const QStringList lines = r.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Exactly one warning is expected for each of the two damages. Both damaged records are still
    // printed, so all ten appear.
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[0].startsWith(QStringLiteral("marc: record 3 field 200: ")), qPrintable(lines[0]));
    QVERIFY2(lines[1].startsWith(QStringLiteral("marc: record 5 at byte %1: ").arg(starts[4])),
             qPrintable(lines[1]));
    QVERIFY(lines[1].contains(QStringLiteral("记录结束符")));
    const nlohmann::ordered_json j = parsed(r.out);
    QCOMPARE(j.size(), size_t(10));
    // The other fields of the damaged record are sound.
    QCOMPARE(QString::fromStdString(j[2]["Publisher"]), QStringLiteral("中国统计出版社"));
    // Record 6, after the lost terminator, still yields a full 13-character standard number.
    QCOMPARE(QString::fromStdString(j[5]["StandardNumber"]).size(), 13);
}

void TestMarcCli::marcUndecodableMarc8()
{
    // A MARC 21 record whose title holds an escape to no known set and a combining mark with
    // nothing to combine with, then a sound record.
    const Run r = run(marcCommand, {sample("marc8-damaged.mrc")});
    QCOMPARE(r.rc, 0);
    QVERIFY2(r.err.startsWith(QStringLiteral("marc: record 1 field 245: ")), qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("U+FFFD")), qPrintable(r.err));
    // Both faults in the title give a single warning line, which names field 245 and the U+FFFD
    // replacement.
    QCOMPARE(r.err.count(QLatin1Char('\n')), 1);
    QCOMPARE(parsed(r.out).size(), size_t(2));
}

void TestMarcCli::marcReadsLargeFilesInPieces()
{
    // 1,500 real records (2.2 MB, read in pieces of a megabyte): record 1,234 loses its
    // terminator, and the records, their numbers and the byte offsets run on across pieces.
    QFile source(sample("bnu_cnmarc.gbk.iso"));
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QByteArray ten = source.readAll();
    QByteArray data;
    // Repeating the ten-record sample 150 times gives 1,500 records.
    for (int i = 0; i < 150; ++i)
        data += ten;
    qsizetype start = 0;
    // After 1,233 terminators have been passed, start is the first byte of record 1,234, whose own
    // terminator is then removed.
    for (int record = 1; record < 1234; ++record)
        start = data.indexOf('\x1D', start) + 1;
    data.remove(data.indexOf('\x1D', start), 1);
    const QString path = m_dir.filePath(QStringLiteral("large.iso"));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(data);
    out.close();

    const Run r = run(marcCommand, {path});
    QCOMPARE(r.rc, 0);
    // The offset is counted from the start of the whole file, across the pieces it is read in.
    QVERIFY2(r.err.startsWith(QStringLiteral("marc: record 1234 at byte %1: ").arg(start)), qPrintable(r.err));
    QCOMPARE(r.err.count(QLatin1Char('\n')), 1);
    const nlohmann::ordered_json j = parsed(r.out);
    QCOMPARE(j.size(), size_t(1500));
    // Record 1,500 is the tenth record of the last copy, so its title equals that of record 10.
    QCOMPARE(QString::fromStdString(j[1499]["Title"]), QString::fromStdString(j[9]["Title"]));
}

QTEST_GUILESS_MAIN(TestMarcCli)
#include "tst_marccli.moc"
