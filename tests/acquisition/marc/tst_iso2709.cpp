/*
 * Exercises the ISO 2709 reader, the MARC file layer and the conversion to resources with Qt Test.
 * Fixtures are loaded from the test data directory, or records are built byte by byte or damaged
 * in place, and the decoded lines are compared with reference text, with a fresh read or with
 * literal lines. The anonymous helpers build records (isoRecord), find record starts and field
 * spans in raw bytes (recordStarts, fieldSpan), and read a whole buffer through one reader
 * (readAll). A reader is driven by calling readNext until it returns false, and its issues are
 * taken only afterwards. Most damage tests expect exactly one issue, carrying the right 1-based
 * record number, offset, field and skipped flag.
 */
#include "acquisition/marc/Iso2709Reader.h"
#include "acquisition/marc/MarcFile.h"
#include "acquisition/marc/MarcRecord.h"

#include <QFile>
#include <QStringEncoder>
#include <QTest>

using namespace dedizo;
using namespace Qt::StringLiterals;

namespace {

// Loads a fixture from the marc subdirectory of the test data directory. A missing file stops the
// whole run through qFatal rather than failing one row, since no caller can go on without the
// bytes.
QByteArray fixture(const QString& name)
{
    // DEDIZO_TEST_DATA_DIR is a string literal that is joined at compile time with "/marc/".
    // QStringLiteral needs a literal, so this join cannot be done at run time.
    QFile f(QStringLiteral(DEDIZO_TEST_DATA_DIR "/marc/") + name);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return f.readAll();
}

// The line form of a record written as yaz-marcdump prints it: the leader, then
// "tag data" for control fields and "tag indicators $a value $b value" for the others.
QString asYazLines(const Marc& record)
{
    // Each Marc line is a three-character tag followed by its content, with '|' as the subfield
    // delimiter. The leader line is "LDR " followed by the leader.
    QString out;
    for (const QString& line : record) {
        // The leader is written out without its "LDR " prefix.
        if (line.startsWith(QLatin1String("LDR "))) {
            out += line.mid(4) + QLatin1Char('\n');
            continue;
        }
        const QString tag = line.left(3);
        const QString rest = line.mid(3);
        // Tags starting with 00 are control fields, and a space is put between tag and data, so
        // "001CAL 01" becomes "001 CAL 01".
        if (tag.startsWith(QLatin1String("00"))) {
            out += tag + QLatin1Char(' ') + rest + QLatin1Char('\n');
            continue;
        }
        // Everything before the first '|' is the indicators. For "2001 |aX|bY", rest is "1 |aX|bY"
        // and bar is 2, so parts are "200", "1 ", "$a X" and "$b Y", and the joined line is "200 1
        // $a X $b Y".
        const qsizetype bar = rest.indexOf(QLatin1Char('|'));
        QStringList parts{tag, bar < 0 ? rest : rest.left(bar)};
        if (bar >= 0) {
            for (const QString& sub : rest.mid(bar + 1).split(QLatin1Char('|')))
                parts << QLatin1Char('$') + sub.left(1) + QLatin1Char(' ') + sub.mid(1);
        }
        out += parts.join(QLatin1Char(' ')) + QLatin1Char('\n');
    }
    // A blank line follows each record, so the concatenated output of several records matches the
    // layout of the reference text files.
    return out + QLatin1Char('\n');
}

// Reads every record in order from one buffer. Issues are copied out only after the last readNext,
// so they cover the whole buffer, and leaving issues null discards them.
QList<Marc> readAll(const QByteArray& data, QList<MarcReadIssue>* issues = nullptr,
                    MarcEncoding encoding = MarcEncoding::Auto)
{
    Iso2709Reader reader(data, encoding);
    QList<Marc> records;
    // One Marc object is reused for every call and copied into the list. The last test checks that
    // such earlier copies stay intact when later reads go on.
    Marc m;
    while (reader.readNext(m))
        records << m;
    if (issues)
        *issues = reader.issues();
    return records;
}

// Builds one ISO 2709 record from "tag" + data pairs; data fields carry their indicators and
// use `delimiter` for the subfield delimiter.
QByteArray isoRecord(const QList<std::pair<QByteArray, QByteArray>>& fields, char delimiter = '$')
{
    QByteArray directory, data;
    for (const auto& [tag, content] : fields) {
        // The chosen delimiter becomes the subfield delimiter 0x1F, and each field ends with the
        // field terminator 0x1E, which counts in its length.
        QByteArray field = content;
        field.replace(delimiter, '\x1F');
        field += '\x1E';
        // Each directory entry is 12 bytes: a 3-byte tag, a 4-digit length and a 5-digit start
        // relative to the data base. A first field "001" holding "1" gets the entry
        // "001000200000", because its length is one byte plus the terminator.
        directory += tag + QByteArray::number(field.size()).rightJustified(4, '0') +
                     QByteArray::number(data.size()).rightJustified(5, '0');
        data += field;
    }
    directory += '\x1E';
    // The base address is the 24-byte leader plus the directory and its terminator. For one field
    // that is 24 + 12 + 1 = 37.
    const int base = 24 + directory.size();
    // The total length adds the data and the trailing record terminator 0x1D. One field holding
    // "1" gives 37 + 2 + 1 = 40.
    const int length = base + data.size() + 1;
    // The leader has the 5-digit length, "nam0 22" in positions 5-11, the 5-digit base in 12-16,
    // and "   450 " in 17-23, 24 bytes in all. Position 9 stays blank, and marc8 overwrites 20-23
    // with "4500".
    const QByteArray leader = QByteArray::number(length).rightJustified(5, '0') + "nam0 22" +
                              QByteArray::number(base).rightJustified(5, '0') + "   450 ";
    return leader + directory + data + '\x1D';
}

QList<qsizetype> recordStarts(const QByteArray& data)
{
    // Lists where each record begins: offset 0 plus the byte after every record terminator. A
    // terminator in the very last byte is skipped, so no empty record past the end is listed. It
    // expects no 0x1D byte inside field data.
    QList<qsizetype> starts{0};
    for (qsizetype i = 0; i < data.size() - 1; ++i) {
        if (data[i] == '\x1D')
            starts << i + 1;
    }
    return starts;
}

// Where the data of a field lies (absolute offset, length with its terminator), read from
// the directory of the record that starts at `start`.
std::pair<qsizetype, qsizetype> fieldSpan(const QByteArray& data, qsizetype start, const QByteArray& tag)
{
    // The base address is read from leader positions 12-16 of that record.
    const qsizetype base = data.mid(start + 12, 5).toLongLong();
    // Directory entries start after the 24-byte leader and take 12 bytes each, until the 0x1E that
    // ends the directory. Entry bytes 3-6 are the length and bytes 7-11 are the start relative to
    // the base.
    for (qsizetype e = start + 24; data[e] != '\x1E'; e += 12) {
        if (data.mid(e, 3) == tag)
            return {start + base + data.mid(e + 7, 5).toLongLong(), data.mid(e + 3, 4).toLongLong()};
    }
    // An absent tag ends the whole run, since every row that calls this names a field its record
    // must have.
    qFatal("no field %s", tag.constData());
}

// Records without their leader line (the leader holds the record length, which differs
// between character sets and after repairs).
QList<QStringList> bodies(const QList<Marc>& records)
{
    QList<QStringList> out;
    for (const Marc& m : records)
        out << m.mid(1);
    return out;
}

} // namespace

// Each slot ending in _data supplies the rows for the slot of the same name, which QFETCHes its
// columns.
class TestIso2709 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void agreesWithYaz_data();
    void agreesWithYaz();
    void gbkAndUtf8Agree();
    void resourcesFromFile();
    void corruptRecordSkipped_data();
    void corruptRecordSkipped();
    // Reuses the damage rows of corruptRecordSkipped, so each kind of damage is checked once with
    // skipping and once with salvage.
    void corruptRecordSalvaged_data() { corruptRecordSkipped_data(); }
    void corruptRecordSalvaged();
    void truncatedLastRecord();
    void delimiterInDataCannotStartSubfield_data();
    void delimiterInDataCannotStartSubfield();
    void gbkBytesThatAreNoCharacter();
    void paddingBetweenRecords();
    void lineForm_data();
    void lineForm();
    void formatDetection_data();
    void formatDetection();
    void formatOfIsoRecords();
    void badByteDamagesOnlyItsField_data();
    void badByteDamagesOnlyItsField();
    void lineFormDecodedPerRecordAndLine();
    void marc8_data();
    void marc8();
    void recordLengthAndTerminator_data();
    void recordLengthAndTerminator();
    void utf8FieldStartingWithByteOrderMark_data();
    void utf8FieldStartingWithByteOrderMark();
    void oneRecordReadIntoAgainAndAgain_data();
    void oneRecordReadIntoAgainAndAgain();
};

// Each row pairs a binary record file with the reference dump text made from it, and gives the
// number of records both must hold.
void TestIso2709::agreesWithYaz_data()
{
    QTest::addColumn<QString>("mrc");
    QTest::addColumn<QString>("yazText");
    QTest::addColumn<int>("count");
    // The .yaz.txt files are yaz-marcdump's own line output for the .mrc files it wrote.
    QTest::newRow("utf-8") << "samples-utf8.mrc"
                           << "samples-utf8.yaz.txt" << 4;
    QTest::newRow("gbk") << "samples-gbk.mrc"
                         << "samples-gbk.yaz.txt" << 4;
    // Real CNMARC records of a university library, as delivered (GBK) and converted to
    // UTF-8 by yaz-marcdump (which leaves leader position 9 blank).
    QTest::newRow("real gbk") << "bnu_cnmarc.gbk.iso"
                              << "bnu_cnmarc.gbk.yaz.txt" << 10;
    QTest::newRow("real utf-8") << "bnu_cnmarc.utf8.iso"
                                << "bnu_cnmarc.utf8.yaz.txt" << 10;
}

// Reading must raise no issue and give the expected count. Rendered through asYazLines, the
// records must then reproduce the reference text character for character, including the blank line
// after each record.
void TestIso2709::agreesWithYaz()
{
    QFETCH(QString, mrc);
    QFETCH(QString, yazText);
    QFETCH(int, count);
    QList<MarcReadIssue> issues;
    const QList<Marc> records = readAll(fixture(mrc), &issues);
    QVERIFY(issues.isEmpty());
    QCOMPARE(records.size(), count);
    QString ours;
    for (const Marc& m : records)
        ours += asYazLines(m);
    QCOMPARE(ours, QString::fromUtf8(fixture(yazText)));
}

// The same records stored in two character sets must decode to identical lines.
void TestIso2709::gbkAndUtf8Agree()
{
    const QList<Marc> utf8 = readAll(fixture(QStringLiteral("samples-utf8.mrc")));
    const QList<Marc> gbk = readAll(fixture(QStringLiteral("samples-gbk.mrc")));
    QCOMPARE(gbk.size(), utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        // Only the record length in the leader differs.
        QCOMPARE(gbk[i].mid(1), utf8[i].mid(1));
        // The leader line must match from position 9 on. Its first 9 characters are "LDR " and the
        // five-digit record length, which differs because the two encodings take different numbers
        // of bytes.
        QCOMPARE(gbk[i].first().mid(9), utf8[i].first().mid(9));
    }
    // Index 6 of the first record is its 200 field. The literal shows that both upper-case and
    // lower-case subfield codes are kept in order.
    QCOMPARE(utf8[0].at(6),
             QStringLiteral("2001 |a图书馆管理概论|Atu shu guan guan li gai lun|b中文图书|e理论与实践|f张三, "
                            "李四著|h第一卷"));
}

// Goes through the file entry point, readMarcFile, which returns true and fills contents on
// success. MarcRecord then maps the fields of each record to resource properties.
void TestIso2709::resourcesFromFile()
{
    MarcFileContents contents;
    QString error;
    QVERIFY(readMarcFile(QStringLiteral(DEDIZO_TEST_DATA_DIR "/marc/samples-gbk.mrc"), contents, error));
    QCOMPARE(contents.records.size(), 4);
    // The format is judged per record, so one file can mix CNMARC and MARC 21 records.
    QCOMPARE(contents.records[0].Format, mfCNMarc);
    QCOMPARE(contents.records[3].Format, mfMarc21);

    const Resource book = MarcRecord(contents.records[0], false).toResource();
    QCOMPARE(book.title, QStringLiteral("图书馆管理概论: 理论与实践 第一卷"));
    QCOMPARE(book.standardNumber, QStringLiteral("9787500412345"));
    // The expected price is built with Currency::fromText and unwrapped with value(), so the
    // comparison is made between Currency values rather than text.
    QCOMPARE(book.price, Currency::fromText(u"38").value());
    QCOMPARE(book.subjects, QStringLiteral("图书馆管理 -- 概论 -- 研究"));
    QCOMPARE(book.physical, QStringLiteral("320页 26cm 图"));

    const Resource serial = MarcRecord(contents.records[1], false).toResource();
    QCOMPARE(serial.resourceType, QStringLiteral("期刊"));
    QCOMPARE(serial.standardNumber, QStringLiteral("03785955"));
    QCOMPARE(serial.price, Currency::fromText(u"144").value());

    const MarcRecord overseas(contents.records[2], false);
    QCOMPARE(overseas.resourceType, rtBookChineseOverseas);
    QCOMPARE(overseas.toResource().price, Currency::fromText(u"120").value());
    // The subjects of this record are a list. Comparing its JSON text checks the order of the
    // headings and that the final heading is present.
    QCOMPARE(jsonText(overseas.subjects), QStringLiteral(R"(["章回小说","中国","清代","Novel"])"));

    const Resource marc21 = MarcRecord(contents.records[3], false).toResource();
    QVERIFY(marc21.title.isEmpty());
    // An absent statement of responsibility must come out as an empty string.
    QCOMPARE(marc21.responsibility, QString()); // never a placeholder
}

void TestIso2709::corruptRecordSkipped_data()
{
    // Every offset falls within the leader and the first directory entry: 12 is the base address,
    // 20 the entry map, 24 the first entry's tag, 27 its length and 31 its start.
    QTest::addColumn<int>("at");         // offset inside the second record
    QTest::addColumn<QByteArray>("put"); // bytes written there
    QTest::addColumn<QString>("reason");
    // The replacement is the same length as the bytes it covers, and the reason column is a
    // fragment that the issue text must contain.
    QTest::newRow("base address not a number") << 12 << QByteArray("00A") << QStringLiteral("数据基地址无效");
    QTest::newRow("base address past the end")
        << 12 << QByteArray("99999") << QStringLiteral("数据基地址无效");
    // A base of 10 points inside the 24-byte leader.
    QTest::newRow("base address inside the leader")
        << 12 << QByteArray("00010") << QStringLiteral("数据基地址无效");
    // The base is a valid number, but it does not lead to a directory terminator where one is
    // expected.
    QTest::newRow("directory not terminated") << 12 << QByteArray("00084") << QStringLiteral("目录区");
    QTest::newRow("field length not a number") << 27 << QByteArray("x") << QStringLiteral("目录项无效");
    QTest::newRow("field past the end") << 27 << QByteArray("9999") << QStringLiteral("超出记录范围");
    QTest::newRow("field start past the end") << 31 << QByteArray("99999") << QStringLiteral("超出记录范围");
    QTest::newRow("control character in tag") << 24 << QByteArray("\x01") << QStringLiteral("字段标识符无效");
    // Changes the entry map, so the directory length is no longer a whole multiple of the entry
    // size.
    QTest::newRow("entry map makes a ragged directory") << 20 << QByteArray("5") << QStringLiteral("整数倍");
}

// Damage to one record must drop only that record. The other three are read, and exactly one issue
// names record 2, 1-based, at the byte offset where that record starts.
void TestIso2709::corruptRecordSkipped()
{
    QFETCH(int, at);
    QFETCH(QByteArray, put);
    QFETCH(QString, reason);
    QByteArray data = fixture(QStringLiteral("samples-utf8.mrc"));
    const QList<qsizetype> starts = recordStarts(data);
    QCOMPARE(starts.size(), 4);
    // Replacing with bytes of equal length keeps every later record start where recordStarts found
    // it.
    data.replace(starts[1] + at, put.size(), put);

    QList<MarcReadIssue> issues;
    const QList<Marc> records = readAll(data, &issues);
    QCOMPARE(records.size(), 3);
    // The first and third sample records, found by their 001 lines, show that the neighbours
    // survive and keep their order.
    QVERIFY(records[0].contains(QStringLiteral("001CAL 012000123456")));
    QVERIFY(records[1].contains(QStringLiteral("001CAL 012000777777")));
    QCOMPARE(issues.size(), 1);
    QCOMPARE(issues[0].record, 2);
    QCOMPARE(issues[0].offset, starts[1]);
    QVERIFY2(issues[0].reason.contains(reason), qPrintable(issues[0].reason));
}

// Salvaging (as dedizo-cli marc reads leniently, and yaz-marcdump prints them), the same
// records are read as far as they can be, with one warning naming the damage.
void TestIso2709::corruptRecordSalvaged()
{
    QFETCH(int, at);
    QFETCH(QByteArray, put);
    QFETCH(QString, reason);
    QByteArray data = fixture(QStringLiteral("samples-utf8.mrc"));
    const QList<qsizetype> starts = recordStarts(data);
    data.replace(starts[1] + at, put.size(), put);

    Iso2709Reader reader(data);
    // In salvage mode the damaged record is kept as far as it can be read, so all four records
    // come back and the one issue is marked not skipped.
    reader.setSalvage(true);
    QList<Marc> records;
    for (Marc m; reader.readNext(m);)
        records << m;
    QCOMPARE(records.size(), 4);
    // Each damage row writes at offset 12 or later, so the record length in leader positions 0-4
    // is untouched, and the salvaged leader still starts with it.
    QVERIFY(records[1].first().startsWith(QStringLiteral("LDR 00225")));
    QVERIFY(records[2].contains(QStringLiteral("001CAL 012000777777")));
    QCOMPARE(reader.issues().size(), 1);
    const MarcReadIssue& issue = reader.issues().first();
    QCOMPARE(issue.record, 2);
    QCOMPARE(issue.offset, starts[1]);
    QVERIFY(!issue.skipped);
    QVERIFY2(issue.reason.contains(reason), qPrintable(issue.reason));
}

void TestIso2709::truncatedLastRecord()
{
    const QByteArray data = fixture(QStringLiteral("samples-utf8.mrc"));
    const QList<qsizetype> starts = recordStarts(data);
    // Cuts the fourth record inside its leader, just past the leader, and two bytes before the
    // end. Each cut must drop only that record and report one skipped issue at its start.
    for (qsizetype cut : {starts[3] + 5, starts[3] + 30, data.size() - 2}) {
        QList<MarcReadIssue> issues;
        const QList<Marc> records = readAll(data.left(cut), &issues);
        QCOMPARE(records.size(), 3);
        QCOMPARE(issues.size(), 1);
        QCOMPARE(issues[0].record, 4);
        QCOMPARE(issues[0].offset, starts[3]);
        QVERIFY(issues[0].skipped);
    }
    // Only the terminator of the last record is missing: the record is whole and kept.
    {
        QList<MarcReadIssue> issues;
        // Dropping just the final byte removes the record terminator and nothing else.
        const QList<Marc> records = readAll(data.left(data.size() - 1), &issues);
        QCOMPARE(records.size(), 4);
        // The kept records must equal a read of the untouched data, leaders included.
        QCOMPARE(records, readAll(data));
        QCOMPARE(issues.size(), 1);
        QCOMPARE(issues[0].record, 4);
        QVERIFY(!issues[0].skipped);
        QVERIFY2(issues[0].reason.contains(QStringLiteral("记录结束符")), qPrintable(issues[0].reason));
    }
    // A record shorter than a leader.
    QList<MarcReadIssue> issues;
    // The declared length, 26, is a number, but only 9 bytes are present, fewer than a 24-byte
    // leader.
    QVERIFY(readAll(QByteArray("00026nam\x1D"), &issues).isEmpty());
    QCOMPARE(issues.size(), 1);
    QVERIFY(issues[0].reason.contains(QStringLiteral("过短")));
}

void TestIso2709::delimiterInDataCannotStartSubfield_data()
{
    // Each row appears twice, as UTF-8 and as GB18030 bytes read with GBK forced, and both forms
    // must give the same line.
    QTest::addColumn<QByteArray>("field"); // field 200; '$' is the subfield delimiter
    QTest::addColumn<bool>("gbk");
    QTest::addColumn<QString>("line");
    // The expected lines show each '|' in data turned into U+FF5C, text between the indicators and
    // the first delimiter dropped, empty codes and a trailing lone delimiter dropped, and a code
    // with no value kept as "|c".
    const QList<std::pair<const char*, std::pair<QString, QString>>> rows{
        {"bars and an empty code", {u"1|$aA|B$b中文图书$$c"_s, u"2001｜|aA｜B|b中文图书|c"_s}},
        {"text before the first delimiter",
         {u"1 垃圾文字$a中文长标题第一部分|第二部分的内容很长很长$bx"_s,
          u"2001 |a中文长标题第一部分｜第二部分的内容很长很长|bx"_s}},
        {"ten characters before the first delimiter",
         {u"1 一二三四五六七八九十$a这是一个相当长的正题名|其中有竖线|还有更多的文字直到结束|$b另一个也很长的子字段内容"_s,
          u"2001 |a这是一个相当长的正题名｜其中有竖线｜还有更多的文字直到结束｜|b另一个也很长的子字段内容"_s}},
        {"stray delimiters",
         {u"1 $$$a长长长长长长长长长长长长|长长长长$$b短$"_s,
          u"2001 |a长长长长长长长长长长长长｜长长长长|b短"_s}},
        {"long ascii values",
         {u"1 $aA very long ASCII title with | bars | inside it|$bsecond value longer than sixteen"_s,
          u"2001 |aA very long ASCII title with ｜ bars ｜ inside it｜|bsecond value longer than sixteen"_s}},
        {"long ascii after text before the first delimiter",
         {u"1 junk before it all$aA very long ASCII title, no bars at all, more than sixteen$b|"_s,
          u"2001 |aA very long ASCII title, no bars at all, more than sixteen|b｜"_s}},
    };
    for (const auto& [name, texts] : rows) {
        QTest::newRow(name) << texts.first.toUtf8() << false << texts.second;
        QTest::newRow(qPrintable(QLatin1String(name) + u", gbk"))
            << QByteArray(QStringEncoder("GB18030").encode(texts.first)) << true << texts.second;
    }
}

void TestIso2709::delimiterInDataCannotStartSubfield()
{
    QFETCH(QByteArray, field);
    QFETCH(bool, gbk);
    QFETCH(QString, line);
    // The 001 control field holds a '|', which must stay as it is. The 215 field holds only its
    // two blank indicators.
    const QByteArray rec = isoRecord({{"001", "a|b"}, {"200", field}, {"215", "  "}});
    const QList<Marc> records = readAll(rec, nullptr, gbk ? MarcEncoding::Gbk : MarcEncoding::Utf8);
    QCOMPARE(records.size(), 1);
    // Control fields stay as they are; in data fields '|' becomes '｜'; text before the
    // first delimiter and empty codes are dropped.
    QCOMPARE(records[0].mid(1), QStringList({QStringLiteral("001a|b"), line, QStringLiteral("215  ")}));
    // Format is set by hand to CNMARC before conversion.
    Marc m = records[0];
    m.Format = mfCNMarc;
    // The title proper must equal the first $a value of the expected line, so the replaced bar
    // carries through into the converted record.
    QCOMPARE(MarcRecord(m, true).titleProper, marcSubfieldValues(line, QLatin1Char('a')).value(0));
}

void TestIso2709::gbkBytesThatAreNoCharacter()
{
    // "中" in GBK, a byte no GB18030 sequence starts with, and a lead byte cut off at the end.
    const QByteArray rec = isoRecord({{"200", QByteArray("1 $a\xD6\xD0") + '\xFF' + "x" + '\x81'}});
    // Each undecodable byte becomes one U+FFFD and decoding resumes after it: the 0xFF before "x",
    // and then the cut-off lead byte at the end.
    const QList<Marc> gbk = readAll(rec, nullptr, MarcEncoding::Gbk);
    QCOMPARE(gbk.size(), 1);
    QCOMPARE(gbk[0].at(1), QStringLiteral("2001 |a中\uFFFDx\uFFFD"));
    // Not UTF-8, so automatic detection reads it as GBK too.
    QCOMPARE(readAll(rec).at(0).at(1), gbk[0].at(1));
    // Forced UTF-8 on the same bytes replaces, never fails.
    QVERIFY(readAll(rec, nullptr, MarcEncoding::Utf8).at(0).at(1).startsWith(QStringLiteral("2001 |a")));
}

void TestIso2709::paddingBetweenRecords()
{
    const QByteArray one = isoRecord({{"001", "1"}});
    const QByteArray two = isoRecord({{"001", "2"}});
    QList<MarcReadIssue> issues;
    // CR and LF bytes before, between and after records are skipped without any issue, and the
    // second record still reads its own 001.
    const QList<Marc> records = readAll("\r\n" + one + "\r\n\n" + two + "\n", &issues);
    QVERIFY(issues.isEmpty());
    QCOMPARE(records.size(), 2);
    QCOMPARE(records[1].at(1), QStringLiteral("0012"));
}

void TestIso2709::lineForm_data()
{
    // readMarcData also takes the text line form, with one line per field and records separated by
    // blank lines.
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("records");
    QTest::addColumn<QString>("title");
    // Three newlines between the two records still give a single break, so two records result.
    const QByteArray text = QStringLiteral("2001 |a书名一|b中文图书\n010  |a7-5004-1234-5\n\n\n"
                                           "2001 |a书名二|b期刊\n")
                                .toUtf8();
    QTest::newRow("utf-8") << text << 2 << QStringLiteral("书名一");
    QTest::newRow("crlf and bom") << QByteArray("\xEF\xBB\xBF") + QByteArray(text).replace("\n", "\r\n") << 2
                                  << QStringLiteral("书名一");
    QTest::newRow("gbk") << QByteArray("2001 |a\xCA\xE9\xC3\xFB|b\xC6\xDA\xBF\xAF\n") << 1
                         << QStringLiteral("书名");
    // Input holding only whitespace lines yields no record at all.
    QTest::newRow("blank lines only") << QByteArray("\n \n\t\n") << 0 << QString();
}

// A line-form record has no leader line, so the title is checked through conversion. The format
// must come out as CNMARC.
void TestIso2709::lineForm()
{
    QFETCH(QByteArray, data);
    QFETCH(int, records);
    QFETCH(QString, title);
    const MarcFileContents contents = readMarcData(data);
    QCOMPARE(contents.records.size(), records);
    if (records > 0) {
        QCOMPARE(contents.records[0].Format, mfCNMarc);
        QCOMPARE(MarcRecord(contents.records[0], false).titleProper, title);
    }
}

void TestIso2709::formatDetection_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("format");
    QTest::newRow("cnmarc title") << QStringList{"2001 |a书"} << int(mfCNMarc);
    // When both a 200 and a 245 appear, MARC 21 is chosen.
    QTest::newRow("marc21 title wins over a stray 200")
        << QStringList{"2001 |a书", "24510|aBook"} << int(mfMarc21);
    // A control field alone gives no evidence, so the format stays unknown.
    QTest::newRow("nothing to tell") << QStringList{"001x"} << int(mfUnknown);
    // The real records carry a MARC 21 style entry map ("4500") in a CNMARC leader.
    QTest::newRow("cnmarc with a 4500 leader")
        << QStringList{"LDR 01539nam0 2200445   4500", "001990002180740203961",
                       "100  |a20020204d1994    em y0chiy0120    ea", "2001 |a'94中国发展报告", "210  |a北京"}
        << int(mfCNMarc);
    // Records with no title field, as in these four rows, must still be told apart by their other
    // fields and leader.
    QTest::newRow("cnmarc authority (no title)")
        << QStringList{"LDR 00330nx  a2200109   450 ", "001A000001", "100  |a20050101aczhy0120    ba",
                       "152  |aCCR", "801 0|aCN|b100000"}
        << int(mfCNMarc);
    QTest::newRow("cnmarc holdings (no title)")
        << QStringList{"001H0001", "100  |a20210101d2021    em y0chiy50      ea", "905  |aLIB|dTP311|e12",
                       "906  |a1|b1683011"}
        << int(mfCNMarc);
    QTest::newRow("marc21 authority (no title)") << QStringList{"LDR 00345cz  a2200121n  4500",
                                                                "001n79021164",
                                                                "008790521n| acannaabn          |a aaa      ",
                                                                "040  |aDLC|cDLC",
                                                                "1001 |aTwain, Mark,|d1835-1910",
                                                                "670  |aHuck Finn"}
                                                 << int(mfMarc21);
    QTest::newRow("marc21 holdings (no title)")
        << QStringList{"LDR 00182cx  a22000853  4500", "001h12345", "0080506034u    8   1001uu   0901128",
                       "85201|aDLC|hQA76|i.B3"}
        << int(mfMarc21);
    // Here only the leader differs from the "nothing to tell" row, and it decides for CNMARC.
    QTest::newRow("leader alone breaks the tie")
        << QStringList{"LDR 00060nam  2200037   450 ", "001x"} << int(mfCNMarc);
}

void TestIso2709::formatDetection()
{
    QFETCH(QStringList, lines);
    QFETCH(int, format);
    Marc m;
    // The rows' lines, leader lines included, are streamed straight into the Marc, with no reading
    // step.
    m << lines;
    QCOMPARE(int(detectMarcFormat(m)), format);
    // Read from line form, the record gets the same format and, when known, converts.
    const MarcFileContents contents = readMarcData(lines.join(QLatin1Char('\n')).toUtf8());
    QCOMPARE(contents.records.size(), 1);
    QCOMPARE(int(contents.records[0].Format), format);
    // Conversion is run only to show that it completes for a detected format, and the resource is
    // discarded.
    if (format != mfUnknown)
        (void)MarcRecord(contents.records[0], true).toResource();
    // A format given by the caller wins over detection.
    QCOMPARE(readMarcData(QByteArray("001x\n"), mfCNMarc).records.at(0).Format, mfCNMarc);
}

void TestIso2709::formatOfIsoRecords()
{
    for (const char* name : {"bnu_cnmarc.gbk.iso", "bnu_cnmarc.utf8.iso", "samples-gbk.mrc"}) {
        const QList<Marc> records = readAll(fixture(QString::fromLatin1(name)));
        QVERIFY(!records.isEmpty());
        for (qsizetype i = 0; i < records.size(); ++i) {
            // Every fixture record is CNMARC, except index 3 of the GBK sample file, which is MARC
            // 21.
            const MarcFormat expected =
                QString::fromLatin1(name) == QLatin1String("samples-gbk.mrc") && i == 3 ? mfMarc21 : mfCNMarc;
            QCOMPARE(records[i].Format, expected);
        }
    }
    // A MARC 21 authority record has neither 200 nor 245; it is read, not refused.
    QByteArray rec = isoRecord({{"001", "n79021164"},
                                {"008", "790521n| acannaabn          |a aaa      "},
                                {"040", "  $aDLC$cDLC"},
                                {"100", "1 $aTwain, Mark,$d1835-1910"}});
    // Leader positions 5-7 are set to "cz ", as in the MARC 21 authority row of
    // formatDetection_data.
    rec.replace(5, 3, "cz ");
    const MarcFileContents contents = readMarcData(rec);
    QCOMPARE(contents.records.size(), 1);
    QCOMPARE(contents.records[0].Format, mfMarc21);
    QCOMPARE(MarcRecord(contents.records[0], false).toResource().responsibility, QString());
}

void TestIso2709::badByteDamagesOnlyItsField_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("leaderSaysUtf8");
    // Each row names a fixture and whether every leader is marked UTF-8, then the record to damage
    // and the field to damage in it.
    QTest::addColumn<int>("record"); // 0-based
    QTest::addColumn<QByteArray>("tag");
    QTest::newRow("gbk record") << "bnu_cnmarc.gbk.iso" << false << 2 << QByteArray("200");
    QTest::newRow("utf-8 record, leader silent") << "bnu_cnmarc.utf8.iso" << false << 2 << QByteArray("200");
    QTest::newRow("utf-8 record, leader says so") << "bnu_cnmarc.utf8.iso" << true << 5 << QByteArray("606");
    QTest::newRow("utf-8 record, responsibility") << "bnu_cnmarc.utf8.iso" << false << 0 << QByteArray("701");
}

void TestIso2709::badByteDamagesOnlyItsField()
{
    QFETCH(QString, file);
    QFETCH(bool, leaderSaysUtf8);
    QFETCH(int, record);
    QFETCH(QByteArray, tag);
    QByteArray data = fixture(file);
    const QList<qsizetype> starts = recordStarts(data);
    // Setting leader position 9 to 'a' makes each leader declare UTF-8. The damage must stay local
    // whether the encoding is declared or taken from the content.
    if (leaderSaysUtf8) {
        for (qsizetype start : starts)
            data[start + 9] = 'a';
    }
    // The undamaged reading serves as the reference, and all ten records must come back from it.
    const QList<Marc> sound = readAll(data);
    QCOMPARE(sound.size(), 10);

    // The first byte of the field's first non-ASCII character becomes a byte no
    // character set here has.
    const auto [at, length] = fieldSpan(data, starts[record], tag);
    // Scans from the field start to its first byte at or above 0x80, the lead byte of a multibyte
    // character. The QVERIFY below fails if the field holds ASCII only.
    qsizetype bad = at;
    while (bad < at + length && uchar(data[bad]) < 0x80)
        ++bad;
    QVERIFY(bad < at + length);
    // Only one byte changes, so every length and offset stays valid and the record still parses.
    data[bad] = '\xFF';

    QList<MarcReadIssue> issues;
    const QList<Marc> records = readAll(data, &issues);
    QCOMPARE(records.size(), 10);
    // Every other record must equal its undamaged reading. The damaged record must differ in
    // exactly one line, the line of the chosen tag, and that line must carry U+FFFD.
    for (qsizetype r = 0; r < records.size(); ++r) {
        if (r != record) {
            QCOMPARE(records[r], sound[r]);
            continue;
        }
        QCOMPARE(records[r].size(), sound[r].size());
        int damaged = 0;
        for (qsizetype l = 0; l < records[r].size(); ++l) {
            if (records[r][l] == sound[r][l])
                continue;
            ++damaged;
            QVERIFY(records[r][l].startsWith(QString::fromLatin1(tag)));
            QVERIFY(records[r][l].contains(QChar(0xFFFD)));
        }
        QCOMPARE(damaged, 1);
    }
    QCOMPARE(issues.size(), 1);
    // The issue's record number is 1-based, one above the 0-based row value.
    QCOMPARE(issues[0].record, record + 1);
    QCOMPARE(issues[0].field, QString::fromLatin1(tag));
    QVERIFY(!issues[0].skipped);
    QVERIFY2(issues[0].reason.contains(QStringLiteral("U+FFFD")), qPrintable(issues[0].reason));
}

void TestIso2709::lineFormDecodedPerRecordAndLine()
{
    // A GBK record, a UTF-8 record with one damaged line and a sound UTF-8 record.
    QByteArray text = QByteArray("2001 |a\xCA\xE9\xC3\xFB|b\xC6\xDA\xBF\xAF\n\n");
    text += QStringLiteral("2001 |a红楼梦|b中文图书\n606 0|a章回小说|y中国\n").toUtf8();
    // Overwrites the first byte of the UTF-8 form of "中国", which first occurs in the 606 line.
    const qsizetype bad = text.indexOf(QStringLiteral("中国").toUtf8());
    text[bad] = '\xFF';
    text += QStringLiteral("\n2001 |a物权法|b中文图书\n").toUtf8();

    // Decoding is chosen per record and per line. The GBK first record still decodes as GBK
    // although the others are UTF-8, and the bad byte harms only its own line.
    const MarcFileContents contents = readMarcData(text);
    QCOMPARE(contents.records.size(), 3);
    QCOMPARE(contents.records[0].first(), QStringLiteral("2001 |a书名|b期刊"));
    QCOMPARE(contents.records[1].first(), QStringLiteral("2001 |a红楼梦|b中文图书"));
    QVERIFY(contents.records[1].at(1).startsWith(QStringLiteral("606 0|a章回小说|y\uFFFD")));
    QCOMPARE(contents.records[2].first(), QStringLiteral("2001 |a物权法|b中文图书"));
    QCOMPARE(contents.issues.size(), 1);
    QCOMPARE(contents.issues[0].record, 2);
    QCOMPARE(contents.issues[0].field, QStringLiteral("606"));
    // For line form, the offset holds the 1-based input line: the 200 line is 1, the blank is 2,
    // the second 200 is 3 and the 606 is 4.
    QCOMPARE(contents.issues[0].offset, 4); // line number
    QVERIFY(!contents.issues[0].skipped);
}

void TestIso2709::marc8_data()
{
    QTest::addColumn<QByteArray>("title"); // 245 field bytes, '#' for the delimiter
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("warning"); // part of the one expected warning, empty for none
    // MARC-8 puts a combining mark before its base letter. The expected text is compared after
    // NFC, so the decoded mark must combine with the following letter.
    QTest::newRow("combining acute") << QByteArray("10#aCaf\xE2"
                                                   "e /#cby J. Smith.")
                                     << u"24510|aCafé /|cby J. Smith."_s << QString();
    // Escape sequences switch the graphic set in force, and a later escape switches back to the
    // basic set.
    QTest::newRow("cjk by escape") << QByteArray(
                                          "10#a\x1B$1\x21\x30\x64\x1B(B ren /#b\x1B$1\x21\x30\x64\x1B(B")
                                   << u"24510|a人 ren /|b人"_s << QString();
    // The CJK set designated in $a stays in force through the delimiter, so $b decodes without a
    // new escape.
    QTest::newRow("escape state runs on across subfields")
        << QByteArray("10#a\x1B$1\x21\x30\x64#b\x21\x30\x64\x1B(B.") << u"24510|a人|b人."_s << QString();
    QTest::newRow("special characters") << QByteArray("10#a\xA2sterreich \xB9"
                                                      "5")
                                        << u"24510|aØsterreich £5"_s << QString();
    // Neither MARC-8 nor GBK: the bad byte is replaced and reported, never read as GBK.
    QTest::newRow("byte outside MARC-8")
        << QByteArray("10#aAB\xD6#bxy") << u"24510|aAB\uFFFD|bxy"_s << u"MARC-8"_s;
    // Bytes the decoder refuses become U+FFFD, and decoding goes on with the sets in force.
    QTest::newRow("bad escape, combining mark at the end")
        << QByteArray("10#aSoci\x1Bt\xE2") << u"24510|aSoci\uFFFDt\uFFFD"_s << u"MARC-8"_s;
    // A combining mark with no base letter after it inside its subfield is refused and replaced.
    QTest::newRow("combining mark at the end of a subfield")
        << QByteArray("10#aab\xE2#bcd") << u"24510|aab\uFFFD|bcd"_s << u"MARC-8"_s;
    // For an escape sequence cut off at the end, the escape byte becomes U+FFFD and the byte after
    // it is kept as text.
    QTest::newRow("escape cut short") << QByteArray("10#aab\x1B$") << u"24510|aab\uFFFD$"_s << u"MARC-8"_s;
    QTest::newRow("designation before a refused combining mark")
        << QByteArray("10#a\x1B$1\x21\x30\x64\x1B(B\xE2#b\x1B$1\x21\x30\x64") << u"24510|a人\uFFFD|b人"_s
        << u"MARC-8"_s;
    QTest::newRow("refused byte inside cjk keeps the set")
        << QByteArray("10#a\x1B$1\x21\x30\x64\xE2#b\x21\x30\x64\x1B(B.") << u"24510|a人\uFFFD|b人."_s
        << u"MARC-8"_s;
    // Plainly GBK and no MARC-8 at all: read as GBK and said so.
    QTest::newRow("gbk in a marc21 record")
        << QByteArray("10#a\xD6\xD0\xCE\xC4\xCA\xE9") << u"24510|a中文书"_s << u"GBK"_s;
}

void TestIso2709::marc8()
{
    QFETCH(QByteArray, title);
    QFETCH(QString, expected);
    QFETCH(QString, warning);
    // '#' serves as the delimiter, so the '$' bytes in the escape sequences stay data.
    QByteArray rec = isoRecord(
        {{"001", "ocm1"}, {"008", "991231s1999    nyu           000 0 eng d"}, {"245", title}}, '#');
    rec.replace(20, 4, "4500"); // MARC 21, leader position 9 blank: MARC-8
    QList<MarcReadIssue> issues;
    const QList<Marc> records = readAll(rec, &issues);
    QCOMPARE(records.size(), 1);
    QCOMPARE(records[0].Format, mfMarc21);
    // last() is the 245 line. NFC normalisation lets a base letter followed by a combining mark
    // compare equal to the precomposed expected text.
    QCOMPARE(records[0].last().normalized(QString::NormalizationForm_C), expected);
    if (warning.isEmpty()) {
        QVERIFY(issues.isEmpty());
    } else {
        QCOMPARE(issues.size(), 1);
        QVERIFY2(issues[0].reason.contains(warning), qPrintable(issues[0].reason));
        QCOMPARE(issues[0].field, warning.contains(u"GBK"_s) ? QString() : u"245"_s); // GBK: the record's
        QVERIFY(!issues[0].skipped);
    }
}

void TestIso2709::recordLengthAndTerminator_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("reason");
    QTest::newRow("terminator missing") << "drop terminator" << u"缺少记录结束符"_s;
    QTest::newRow("terminator missing, length wrong") << "drop terminator, bad length" << u"缺少记录结束符"_s;
    QTest::newRow("length too long") << "length +7" << u"不符"_s;
    QTest::newRow("length too short") << "length -7" << u"不符"_s;
    QTest::newRow("length not a number") << "length x" << u"无效"_s;
}

void TestIso2709::recordLengthAndTerminator()
{
    QFETCH(QString, damage);
    QFETCH(QString, reason);
    const QByteArray sound = fixture(QStringLiteral("bnu_cnmarc.gbk.iso"));
    const QList<qsizetype> starts = recordStarts(sound);
    QByteArray data = sound;
    const qsizetype second = starts[1];
    // The declared length of the second record, taken from its first five bytes.
    const qsizetype length = data.mid(second, 5).toLongLong();
    if (damage.startsWith(QLatin1String("drop terminator"))) {
        // The terminator is the last byte of the declared extent, which checks that the length is
        // sound before it is damaged.
        QCOMPARE(data[second + length - 1], '\x1D');
        data.remove(second + length - 1, 1);
        if (damage.endsWith(QLatin1String("bad length")))
            data.replace(second, 5, "00999");
    } else if (damage == QLatin1String("length x")) {
        data.replace(second, 5, "0x5z9");
    } else {
        // For "length +7", mid(7) is "+7" and toInt gives 7, and "length -7" gives -7. The new
        // length is written back as five zero-padded digits.
        const qsizetype changed = length + damage.mid(7).toInt();
        data.replace(second, 5, QByteArray::number(changed).rightJustified(5, '0'));
    }

    QList<MarcReadIssue> issues;
    const QList<Marc> records = readAll(data, &issues);
    // No record is lost, none swallows another, and the damage is said.
    QCOMPARE(bodies(records), bodies(readAll(sound)));
    QCOMPARE(issues.size(), 1);
    QCOMPARE(issues[0].record, 2);
    QCOMPARE(issues[0].offset, second);
    // In every damage row the record is kept, and the one issue is marked not skipped.
    QVERIFY(!issues[0].skipped);
    QVERIFY2(issues[0].reason.contains(reason), qPrintable(issues[0].reason));
}

// A UTF-8 field that starts with a byte order mark loses it, as Qt's decoders drop it; one
// inside a field stays.
void TestIso2709::utf8FieldStartingWithByteOrderMark_data()
{
    QTest::addColumn<MarcEncoding>("encoding");
    QTest::newRow("chosen by content") << MarcEncoding::Auto;
    QTest::newRow("given") << MarcEncoding::Utf8;
}

void TestIso2709::utf8FieldStartingWithByteOrderMark()
{
    QFETCH(MarcEncoding, encoding);
    const QByteArray bom("\xEF\xBB\xBF");
    // Byte order marks sit at the start of the 001 data, at the start of the 200 before its
    // indicators, and in the middle of 210 just before a delimiter.
    const QByteArray rec = isoRecord({{"001", bom + "CAL 01"},
                                      {"200", bom + QStringLiteral("1 $a书名$b中文图书").toUtf8()},
                                      {"210", QStringLiteral("  $a北京").toUtf8() + bom + "$c"}});
    const QList<Marc> records = readAll(rec, nullptr, encoding);
    QCOMPARE(records.size(), 1);
    // The leading marks vanish, while the inner one stays as U+FEFF at the end of the $a value.
    QCOMPARE(records[0].mid(1),
             QStringList({QStringLiteral("001CAL 01"), QStringLiteral("2001 |a书名|b中文图书"),
                          QStringLiteral("210  |a北京\uFEFF|c")}));
}

// The reader writes each record over the lines of the one before when the caller did not
// keep them. Whatever the caller kept (whole records, single lines, changed copies) must
// stay as it was, and every record must read as it does into a fresh object, however the
// number and the length of the lines change from record to record.
void TestIso2709::oneRecordReadIntoAgainAndAgain_data()
{
    QTest::addColumn<QByteArray>("data");
    const QByteArray samples =
        fixture(QStringLiteral("samples-gbk.mrc")) + fixture(QStringLiteral("samples-utf8.mrc"));
    const QByteArray real =
        fixture(QStringLiteral("bnu_cnmarc.gbk.iso")) + fixture(QStringLiteral("bnu_cnmarc.utf8.iso"));
    // The two sample files concatenated, then doubled, so the line count and line lengths change
    // from record to record.
    QTest::newRow("samples, 17 to 6 lines and back") << samples + samples;
    QTest::newRow("real and samples mixed") << samples + real + samples;
    // A short invalid record is placed between the sample and real sets. Whatever the reader makes
    // of it, the reused reads must still match the fresh ones.
    QTest::newRow("a corrupt record between")
        << samples + QByteArray("00030nam0 2200025   450 \x1e\x1d") + real;
}

void TestIso2709::oneRecordReadIntoAgainAndAgain()
{
    QFETCH(QByteArray, data);
    // Each record read into an object of its own.
    QList<Marc> fresh;
    {
        // Reference pass: a new Marc for each call, so no object is reused.
        Iso2709Reader reader(data);
        for (;;) {
            Marc m;
            if (!reader.readNext(m))
                break;
            fresh << m;
        }
    }
    // More than eight records are needed, so that the every-second, every-third and every-fifth
    // selections each keep several.
    QVERIFY(fresh.size() > 8);

    Iso2709Reader reader(data);
    Marc record;
    QList<Marc> kept;      // every other record, kept whole
    QStringList keptLines; // the second line of every third record
    QList<Marc> changed;   // copies changed by the caller
    qsizetype n = 0;
    // The same record object is passed on every call.
    for (; reader.readNext(record); ++n) {
        // value(n) gives an empty Marc if the reused pass yields more records than the fresh one,
        // so the comparison fails instead of reading out of range.
        QCOMPARE(QStringList(record), QStringList(fresh.value(n)));
        QCOMPARE(record.Format, fresh.value(n).Format);
        if (n % 2 == 0)
            kept << record;
        if (n % 3 == 0)
            keptLines << record.value(1);
        if (n % 5 == 0) {
            // The caller changes a copy, and that change must not reach the reader's later output
            // or any other kept line.
            Marc copy = record;
            copy[1] += QStringLiteral("|z改");
            changed << copy;
        }
    }
    // Both passes must yield the same number of records.
    QCOMPARE(n, fresh.size());
    // The kept records and lines are checked only after all reads, so any later overwrite of them
    // would show here.
    for (qsizetype i = 0; i < kept.size(); ++i)
        QCOMPARE(QStringList(kept[i]), QStringList(fresh[2 * i]));
    for (qsizetype i = 0; i < keptLines.size(); ++i)
        QCOMPARE(keptLines[i], fresh[3 * i].value(1));
    for (qsizetype i = 0; i < changed.size(); ++i)
        QCOMPARE(changed[i].value(1), fresh[5 * i].value(1) + QStringLiteral("|z改"));
}

// Runs the slots without creating an application object. The moc include supplies the Q_OBJECT
// code for this class, which is defined in the .cpp file.
QTEST_APPLESS_MAIN(TestIso2709)
#include "tst_iso2709.moc"
