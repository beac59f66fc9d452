/*
 * Exercises the CNMARC record reader. Each test builds a Marc from tagged text lines with its
 * Format set and hands it to MarcRecord, where the second argument true skips faults and false
 * throws MarcError. The parsed fields are compared mostly through jsonText, so key order and array
 * contents are checked exactly. marcSubfieldValues is tested on its own and also against a regular
 * expression over every short line of a small alphabet. marcToResource is checked for how the
 * parsed fields are joined into a flat Resource.
 */
#include "acquisition/marc/MarcRecord.h"
#include "acquisition/marc/Regex.h"

#include <QTest>

using namespace dedizo;

// Registers ResourceType with the meta-type system so resourceTypes_data can use it as a QTest
// column and QFETCH can read it back.
Q_DECLARE_METATYPE(dedizo::ResourceType)

namespace {

// Wraps the given lines in a Marc marked as CNMARC; tests that probe the format itself build their
// Marc directly instead.
Marc cnmarc(const QStringList& lines)
{
    Marc m;
    m.append(lines);
    // Without this a record with lines makes the reader throw, as lenientSkips shows for a Marc
    // left with its default format.
    m.Format = mfCNMarc;
    return m;
}

// Parses the lines leniently and returns only the standard numbers as JSON text, so one data row
// can state the whole expected list in one string.
QString numbersOf(const QStringList& lines)
{
    return jsonText(MarcRecord(cnmarc(lines), true).standardNumbers);
}

// A full record as a catalogue hands it over.
const QStringList kBook = {
    QStringLiteral("LDR 00810nam0 2200229   450 "),
    QStringLiteral("001CAL 012000123456"),
    QStringLiteral("010  |a978-7-5004-1234-5|b精装|dCNY38.00"),
    QStringLiteral("100  |a20210513d2020    em y0chiy50      ea"),
    QStringLiteral("1010 |achi|ceng|achi"),
    QStringLiteral("2001 |a图书馆管理概论|Atu shu guan|b中文图书|e理论与实践|f张三, 李四著|h第一卷|i总论"),
    QStringLiteral("205  |a第2版"),
    QStringLiteral("210  |a北京|c图书馆出版社|d2020"),
    QStringLiteral("210  |a上海|c图书馆出版社|d2021"),
    QStringLiteral("215  |a320页|c图|d26cm|e光盘1片"),
    QStringLiteral("2252 |a图书馆学丛书|i理论卷"),
    QStringLiteral("330  |a本书介绍图书馆管理的基本理论与方法。"),
    QStringLiteral("5101 |aIntroduction to library management|etheory and practice"),
    QStringLiteral("517  |a另一题名"),
    QStringLiteral("6060 |a图书馆管理|x概论"),
    QStringLiteral("6060 |a图书馆管理|x研究"),
    QStringLiteral("690  |aG251|v5"),
    QStringLiteral("690  |aG250"),
    QStringLiteral("676  |a025.1"),
    QStringLiteral("701 0|a张三|4著"),
    QStringLiteral("701 0|a李四|4著"),
    QStringLiteral("702 0|9zhang"),
};

} // namespace

// Each slot is one QTest case; a slot named X_data fills the table of rows that slot X then runs
// once per row.
class TestMarcRecord : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void subfields_data();
    void subfields();
    void subfieldsAgreeWithTheExpression();
    void fullRecord();
    void basicAndText();
    void resource();
    void resourceOfOtherKinds_data();
    void resourceOfOtherKinds();
    void resourceTypes_data();
    void resourceTypes();
    void resourceTypeOnlyUntilSet();
    void standardNumbers_data();
    void standardNumbers();
    void strictErrors_data();
    void strictErrors();
    void lenientSkips();
    void formats();
    void duplicateSubjects();
    void titleRules();
};

// Each row gives a line, one subfield code and the values marcSubfieldValues must return: values
// are trimmed of blanks and control characters, empty ones are dropped, and a code counts only
// right after a '|'.
void TestMarcRecord::subfields_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QStringList>("values");
    QTest::newRow("plain") << QStringLiteral("2001 |a书名|b中文图书") << "a"
                           << QStringList{QStringLiteral("书名")};
    QTest::newRow("repeated") << "225  |aone|itwo|athree"
                              << "a" << QStringList{"one", "three"};
    QTest::newRow("blanks trimmed") << "200  |a \t x y \r|b"
                                    << "a" << QStringList{"x y"};
    QTest::newRow("empty value skipped") << "200  |a|a  |ax"
                                         << "a" << QStringList{"x"};
    // |A opens a different subfield, so its value tu is not returned for code a.
    QTest::newRow("code is case-sensitive") << "200  |Atu|ashu"
                                            << "a" << QStringList{"shu"};
    // The b inside abc has no '|' before it, so only ab, after |b, is taken.
    QTest::newRow("code letter inside value") << "200  |aabc|bab"
                                              << "b" << QStringList{"ab"};
    QTest::newRow("digit code") << "701  |a张三|4著"
                                << "4" << QStringList{QStringLiteral("著")};
    // A line with no '|' has no subfields, so the result is empty rather than an error.
    QTest::newRow("no subfields") << "001CAL012"
                                  << "a" << QStringList{};
    // A delimiter and code with nothing after them give an empty value, which is dropped.
    QTest::newRow("delimiter at end") << "200  |a"
                                      << "a" << QStringList{};
    // The '|' that closes x also opens y; the expression check below needs every '|' doubled to
    // match this.
    QTest::newRow("neighbours share no delimiter") << "200|ax|ay"
                                                   << "a" << QStringList{"x", "y"};
}

void TestMarcRecord::subfields()
{
    QFETCH(QString, line);
    QFETCH(QString, code);
    QFETCH(QStringList, values);
    // code.at(0) turns the one-character column into a QChar; every row gives exactly one
    // character.
    QCOMPARE(marcSubfieldValues(line, code.at(0)), values);
}

// The subfield scanner gives what "(\|k)([^\|]*)(\|)" gives over the line with every "|"
// doubled and one appended, for every short line over a small alphabet.
void TestMarcRecord::subfieldsAgreeWithTheExpression()
{
    // The alphabet holds the delimiter, both codes, a blank and a control character, so trimming,
    // empty values and adjacent delimiters all come up. Six characters up to length 6 give
    // 1+6+36+216+1296+7776+46656 = 55987 lines.
    const QString alphabet = QStringLiteral("|ab x\x01");
    const Regex reA(QStringLiteral("(\\|a)([^\\|]*)(\\|)")), reB(QStringLiteral("(\\|b)([^\\|]*)(\\|)"));
    // Doubling each '|' lets one match consume its closing delimiter while a fresh '|' still opens
    // the next subfield. The appended '|' closes a value that runs to the end of the line. For
    // example, "|ax|ay" becomes "||ax||ay|", which yields x and then y.
    const auto byExpression = [&](const QString& line, QChar code) {
        QString prepared;
        for (QChar c : line) {
            prepared += c;
            if (c == QLatin1Char('|'))
                prepared += c;
        }
        prepared += QLatin1Char('|');
        const Regex& re = code == QLatin1Char('a') ? reA : reB;
        QStringList values;
        // Each search resumes at the end of the previous match, so matches never overlap; the loop
        // stops at the first failed search.
        for (qsizetype pos = 0;;) {
            const Regex::Match m = re.match(prepared, pos);
            if (!m.matched())
                break;
            pos = m.end(0);
            // Values are trimmed with trimControl and empty ones skipped, which gives the same
            // trimming and dropping rules that subfields_data checks.
            const QString v = trimControl(m.captured(prepared, 2));
            if (!v.isEmpty())
                values << v;
        }
        return values;
    };
    int lines = 0;
    for (int length = 0; length <= 6; ++length) {
        int combinations = 1;
        for (int i = 0; i < length; ++i)
            combinations *= int(alphabet.size());
        for (int n = 0; n < combinations; ++n) {
            QString line;
            // n is read as a base-6 number, one digit per character, least significant first. For
            // length 2, n = 13 gives digits 1 and 2, which is the line "ab".
            for (int i = 0, k = n; i < length; ++i, k /= int(alphabet.size()))
                line += alphabet[k % alphabet.size()];
            for (QChar code : {QLatin1Char('a'), QLatin1Char('b')})
                QCOMPARE(marcSubfieldValues(line, code), byExpression(line, code));
            ++lines;
        }
    }
    // Guards the enumeration itself: a loop that produced only a few lines would otherwise pass
    // without testing anything.
    QVERIFY(lines > 10000);
}

void TestMarcRecord::fullRecord()
{
    // Strict parse, so any fault in the sample record throws instead of being skipped.
    const MarcRecord r(cnmarc(kBook), false);
    QCOMPARE(r.state, msNormal);
    QCOMPARE(r.resourceType, rtBookChinese);
    // x is $a with its hyphens removed, and the price in $d splits into the number 38 and the
    // currency code.
    QCOMPARE(jsonText(r.standardNumbers),
             QStringLiteral(
                 R"([{"t":1,"x":"9787500412345","a":"978-7-5004-1234-5","b":"精装","d":38,"c":"CNY"}])"));
    QCOMPARE(r.titleProper, QStringLiteral("图书馆管理概论"));
    QCOMPARE(r.otherTitle, QStringLiteral("理论与实践")); // 200 $e came before 517
    QCOMPARE(r.partNumber, QStringLiteral("第一卷"));
    QCOMPARE(r.partName, QStringLiteral("总论"));
    QCOMPARE(r.edition, QStringLiteral("第2版"));
    QCOMPARE(r.titleProperParallel, QStringLiteral("Introduction to library management"));
    QCOMPARE(r.otherTitleParallel, QStringLiteral("theory and practice"));
    QCOMPARE(jsonText(r.language), QStringLiteral(R"({"a":["chi"],"c":["eng"]})"));
    // Repeated 210 fields collect per subfield in order; 图书馆出版社 appears once although both lines
    // give it, so equal values are merged.
    QCOMPARE(jsonText(r.publication),
             QStringLiteral(R"({"c":["图书馆出版社"],"a":["北京","上海"],"d":["2020","2021"]})"));
    QCOMPARE(jsonText(r.physical),
             QStringLiteral(R"({"a":["320页"],"d":["26cm"],"e":["光盘1片"],"c":["图"]})"));
    QCOMPARE(jsonText(r.series), QStringLiteral(R"(["图书馆学丛书","理论卷"])"));
    // Both 690 $a values go under z and the 676 $a goes under d; the 690 $v is not kept.
    QCOMPARE(jsonText(r.classNumber), QStringLiteral(R"({"z":["G251","G250"],"d":["025.1"]})"));
    // Subjects take $a and $x from both 606 lines, keeping the repeated 图书馆管理 only once.
    QCOMPARE(jsonText(r.subjects), QStringLiteral(R"(["图书馆管理","概论","研究"])"));
    // The 702 line has only $9 and so yields no responsibility; both 701 lines are kept, each with
    // its tag in t.
    QCOMPARE(jsonText(r.responsibilities),
             QStringLiteral(R"([{"a":"张三","4":"著","t":701},{"a":"李四","4":"著","t":701}])"));
    QCOMPARE(r.summary, QStringLiteral("本书介绍图书馆管理的基本理论与方法。"));
}

void TestMarcRecord::basicAndText()
{
    const MarcRecord r(cnmarc(kBook), true);
    const QString basic = QStringLiteral(
        R"({"x":"Introduction to library management","y":"理论与实践","z":"theory and practice","i":"总论","h":"第一卷","e":"第2版"})");
    // getBasic gathers the parallel and secondary title fields and the edition under one-letter
    // keys, and gives {} for a record that has none of them.
    QCOMPARE(jsonText(r.getBasic()), basic);
    QCOMPARE(jsonText(MarcRecord(cnmarc({"2001 |a书名|b中文图书"}), false).getBasic()), QStringLiteral("{}"));

    // toString writes one "Name: value" line per field, joined by CRLF, with State and
    // ResourceType first and Basic last.
    const QString text = r.toString();
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    QCOMPARE(lines.first(), QStringLiteral("State: msNormal"));
    QCOMPARE(lines.at(1), QStringLiteral("ResourceType: rtBookChinese"));
    QVERIFY(lines.contains(QStringLiteral("TitleProper: 图书馆管理概论")));
    QVERIFY(lines.contains(QStringLiteral(R"(Series: ["图书馆学丛书","理论卷"])")));
    QCOMPARE(lines.last(), QStringLiteral("Basic: ") + basic);
    // No two line feeds may stand together, so no empty line appears in the text.
    QVERIFY(!text.contains(QLatin1Char('\n') + QStringLiteral("\n")));
}

void TestMarcRecord::resource()
{
    // The title joins $a, ": " plus $e, then $h and $i with spaces. Responsibility takes only the
    // first 701 author with its role, and publisher, date and place come from the first 210.
    const Resource r = marcToResource(cnmarc(kBook));
    QCOMPARE(r.title, QStringLiteral("图书馆管理概论: 理论与实践 第一卷 总论"));
    QCOMPARE(r.responsibility, QStringLiteral("张三 著"));
    QCOMPARE(r.publisher, QStringLiteral("图书馆出版社"));
    QCOMPARE(r.publicationDate, QStringLiteral("2020"));
    QCOMPARE(r.publicationPlace, QStringLiteral("北京"));
    QCOMPARE(r.standardNumber, QStringLiteral("9787500412345"));
    QCOMPARE(r.resourceType, QStringLiteral("图书"));
    // Currency holds a scaled integer, so 38.00 is stored as 38 times kScale units.
    QCOMPARE(r.price.units(), 38 * Currency::kScale);
    QCOMPARE(r.edition, QStringLiteral("第2版"));
    QCOMPARE(r.series, QStringLiteral("图书馆学丛书"));
    // physical joins 215 $a, $d and $c in that order, while $e goes to accompanying.
    QCOMPARE(r.physical, QStringLiteral("320页 26cm 图"));
    QCOMPARE(r.accompanying, QStringLiteral("光盘1片"));
    QCOMPARE(r.language, QStringLiteral("chi"));
    QCOMPARE(r.classNumber, QStringLiteral("G251"));
    // Subjects are joined with " -- " and classNumber takes only the first 690.
    QCOMPARE(r.subjects, QStringLiteral("图书馆管理 -- 概论 -- 研究"));
    QCOMPARE(r.summary, QStringLiteral("本书介绍图书馆管理的基本理论与方法。"));
    QVERIFY(r.url.isEmpty());
}

// physical is $a, $d and $c joined by single spaces even when they are empty, so a record with no
// 215 gives two spaces. In the same way, "王五 " is the name, a space and an empty role.
void TestMarcRecord::resourceOfOtherKinds_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("responsibility");
    QTest::addColumn<QString>("physical");
    // A serial with two $d prices takes the last one, 144.5.
    QTest::newRow("serial") << QStringList{"011  |a0378-5955|dCNY12.00|dCNY144.50",
                                           QStringLiteral("2001 |a杂志|b期刊")}
                            << QStringLiteral("期刊") << "144.5" << QString() << "  ";
    QTest::newRow("recording") << QStringList{"016  |aCN-A01-99-0001|dCNY30"} << QStringLiteral("光盘")
                               << "30" << QString() << "  ";
    QTest::newRow("national number") << QStringList{"091  |aCN11-1234/G4|dCNY5"} << QStringLiteral("图书")
                                     << "5" << QString() << "  ";
    QTest::newRow("no number, author without role")
        << QStringList{"7010 |a王五", "215  |d20cm"} << QStringLiteral("图书") << "0"
        << QStringLiteral("王五 ") << " 20cm ";
    // Without a 7xx the title's statement of responsibility is the author.
    QTest::newRow("200$f and $g, no 7xx")
        << QStringList{QStringLiteral("2001 |a中国发展报告|b中文图书|f叶震主编|g国家统计局编")}
        << QStringLiteral("图书") << "0" << QStringLiteral("叶震主编; 国家统计局编") << "  ";
    // When a 7xx is present the 200 $f is not used.
    QTest::newRow("a 7xx wins over 200$f")
        << QStringList{QStringLiteral("2001 |a书|b中文图书|f张三著"), "7010 |a张三|4著"}
        << QStringLiteral("图书") << "0" << QStringLiteral("张三 著") << "  ";
}

void TestMarcRecord::resourceOfOtherKinds()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, type);
    QFETCH(QString, price);
    QFETCH(QString, responsibility);
    QFETCH(QString, physical);
    const Resource r = marcToResource(cnmarc(lines));
    QCOMPARE(r.resourceType, type);
    // The expected price is parsed from text, so "0" stands for a record with no price at all.
    QCOMPARE(r.price, Currency::fromText(price).value());
    QCOMPARE(r.responsibility, responsibility);
    QCOMPARE(r.physical, physical);
}

// Each row maps a 200 $b text to the enum. The 海外 rows allow either a space or a run of zeros
// before 中文图书, and the CD rows match the suffix regardless of case.
void TestMarcRecord::resourceTypes_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<ResourceType>("type");
    QTest::newRow("中文图书") << QStringLiteral("2001 |a书|b中文图书") << rtBookChinese;
    QTest::newRow("地方志") << QStringLiteral("2001 |a书|b地方志") << rtBookChinese;
    QTest::newRow("overseas with space")
        << QStringLiteral("2001 |a书|b海外 中文图书") << rtBookChineseOverseas;
    QTest::newRow("overseas with zeros")
        << QStringLiteral("2001 |a书|b海外00000000000000000000000中文图书") << rtBookChineseOverseas;
    QTest::newRow("民语文献") << QStringLiteral("2001 |b民语文献") << rtBookChineseMinority;
    QTest::newRow("中文古籍") << QStringLiteral("2001 |b中文古籍") << rtBookChineseAncient;
    QTest::newRow("西文图书") << QStringLiteral("2001 |b西文图书") << rtBookWestern;
    QTest::newRow("韩文图书") << QStringLiteral("2001 |b韩文图书") << rtBookKorean;
    QTest::newRow("中文连续出版物") << QStringLiteral("2001 |b中文连续出版物") << rtSerialChinese;
    QTest::newRow("日文连续出版物") << QStringLiteral("2001 |b日文连续出版物") << rtSerialJapanese;
    QTest::newRow("电子期刊") << QStringLiteral("2001 |b电子期刊") << rtSerialElectronic;
    QTest::newRow("中文报纸") << QStringLiteral("2001 |b中文报纸") << rtNewspaperChinese;
    QTest::newRow("CD, any case") << QStringLiteral("2001 |b电子资源.cd") << rtCD;
    QTest::newRow("CD, upper case") << QStringLiteral("2001 |b电子资源.CD") << rtCD;
    QTest::newRow("多媒体资料") << QStringLiteral("2001 |b多媒体资料") << rtRecording;
    QTest::newRow("音乐录音") << QStringLiteral("2001 |b音乐录音") << rtMusic;
    QTest::newRow("电影胶片") << QStringLiteral("2001 |b电影胶片") << rtFilm;
    QTest::newRow("磁带") << QStringLiteral("2001 |b磁带") << rtTape;
    QTest::newRow("博士论文") << QStringLiteral("2001 |b博士论文") << rtThesis;
    QTest::newRow("缩微制品") << QStringLiteral("2001 |b缩微制品") << rtMicroform;
    // With two $b in one 200 field, the later one gives the type.
    QTest::newRow("last $b decides") << QStringLiteral("2001 |b中文图书|b期刊") << rtSerialChinese;
    QTest::newRow("类型不详") << QStringLiteral("2001 |b类型不详") << rtUnknown;
}

void TestMarcRecord::resourceTypes()
{
    QFETCH(QString, line);
    QFETCH(ResourceType, type);
    // Strict mode, so a row whose $b is not listed would throw instead of comparing.
    QCOMPARE(MarcRecord(cnmarc({line}), false).resourceType, type);
}

void TestMarcRecord::resourceTypeOnlyUntilSet()
{
    // The first 200 with a listed type wins; "类型不详" leaves room for a later one.
    QCOMPARE(MarcRecord(cnmarc({QStringLiteral("2001 |b期刊"), QStringLiteral("2001 |b中文图书")}), false)
                 .resourceType,
             rtSerialChinese);
    QCOMPARE(MarcRecord(cnmarc({QStringLiteral("2001 |b类型不详"), QStringLiteral("2001 |b中文图书")}), false)
                 .resourceType,
             rtBookChinese);
    // Once set, an unlisted type in a later 200 raises nothing even in strict mode.
    QCOMPARE(MarcRecord(cnmarc({QStringLiteral("2001 |b期刊"), QStringLiteral("2001 |b奇怪")}), false)
                 .resourceType,
             rtSerialChinese);
}

void TestMarcRecord::standardNumbers_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("json");
    // A price on one 010 is shared with every 010 that lacks one, in either order. The note after
    // the price, (精装), travels with it as n. Each ten-digit ISBN becomes the 13-digit form with
    // its check digit recomputed: 7-5004-1234-5 gives 9787500412342.
    QTest::newRow("two numbers, only the second priced")
        << QStringList{"010  |a7-5004-1234-5", QStringLiteral("010  |a7-5004-1235-3|dCNY25.00(精装)")}
        << QStringLiteral(
               R"j([{"t":1,"x":"9787500412342","a":"7-5004-1234-5","d":25,"c":"CNY","n":"(精装)"},)j"
               R"j({"t":1,"x":"9787500412359","a":"7-5004-1235-3","d":25,"c":"CNY","n":"(精装)"}])j");
    QTest::newRow("two numbers, only the first priced")
        << QStringList{"010  |a7-5004-1234-5|dCNY25.00", "010  |a7-5004-1235-3"}
        << QStringLiteral(R"([{"t":1,"x":"9787500412342","a":"7-5004-1234-5","d":25,"c":"CNY"},)"
                          R"({"t":1,"x":"9787500412359","a":"7-5004-1235-3","d":25,"c":"CNY"}])");
    QTest::newRow("two numbers, each priced")
        << QStringList{"010  |a7-5004-1234-5|dCNY25.00", "010  |a7-5004-1235-3|dCNY30"}
        << QStringLiteral(R"([{"t":1,"x":"9787500412342","a":"7-5004-1234-5","d":25,"c":"CNY"},)"
                          R"({"t":1,"x":"9787500412359","a":"7-5004-1235-3","d":30,"c":"CNY"}])");
    // A 010 holding only a price is merged into the next 010 that brings a number, instead of
    // being kept as an entry of its own.
    QTest::newRow("price line, then number line: merged")
        << QStringList{"010  |dCNY25.50", "010  |a7-5004-1234-5"}
        << QStringLiteral(R"([{"t":1,"d":25.5,"c":"CNY","x":"9787500412342","a":"7-5004-1234-5"}])");
    // When the '|' before d is missing, a known currency code after the number is split off as if
    // the delimiter were there; the TWD row shows this works for the code alone, without d.
    QTest::newRow("missing delimiter before dCNY")
        << QStringList{"010  |a7-5004-1234-5dCNY25.00"}
        << QStringLiteral(R"([{"t":1,"x":"9787500412342","a":"7-5004-1234-5","d":25,"c":"CNY"}])");
    QTest::newRow("missing delimiter before dKRW")
        << QStringList{"010  |a89-7012-345-6dKRW15000"}
        << QStringLiteral(R"([{"t":1,"x":"9788970123455","a":"89-7012-345-6","d":15000,"c":"KRW"}])");
    QTest::newRow("missing delimiter before TWD")
        << QStringList{"010  |a957-08-1234-5TWD300"}
        << QStringLiteral(R"([{"t":1,"x":"9789570812343","a":"957-08-1234-5","d":300,"c":"TWD"}])");
    // With a real $d present, the stray dCNY stays in $a, and x is its hyphen-free, upper-cased
    // text with no 13-digit conversion.
    QTest::newRow("delimiter present, no repair")
        << QStringList{"010  |a7-5004-1234-5dCNY|dCNY8"}
        << QStringLiteral(R"([{"t":1,"x":"7500412345DCNY","a":"7-5004-1234-5dCNY","d":8,"c":"CNY"}])");
    // An $a that is not a number is dropped while the price is kept.
    QTest::newRow("coded data instead of number") << QStringList{"010  |a20210513d2020 em y0chiy50|dCNY10"}
                                                  << QStringLiteral(R"([{"t":1,"d":10,"c":"CNY"}])");
    // Only the leading 10256.27 of this $a is kept, and x drops its dot.
    QTest::newRow("known broken number")
        << QStringList{"010  |a10256.2700674nam2 2200|b平装"}
        << QStringLiteral(R"([{"t":1,"x":"1025627","a":"10256.27","b":"平装"}])");
    // When the 091 $a is only cn, the number is taken from $b; as with 011, the last price wins.
    QTest::newRow("CN in $a, number in $b")
        << QStringList{"091  |acn|b11-1234/G4|dCNY5|dCNY6"}
        << QStringLiteral(R"([{"t":4,"x":"111234","a":"11-1234/G4","d":6,"c":"CNY"}])");
    QTest::newRow("serial takes the last price")
        << QStringList{"011  |a0378-5955|dCNY12.00|dCNY144.00"}
        << QStringLiteral(R"([{"t":2,"x":"03785955","a":"0378-5955","d":144,"c":"CNY"}])");
    // Unlike 011 and 091, the 016 keeps its first price.
    QTest::newRow("isrc takes the first price")
        << QStringList{"016  |aCN-A01-99-0001|dCNY30|dCNY40"}
        << QStringLiteral(R"([{"t":3,"x":"A01990001","a":"CN-A01-99-0001","d":30,"c":"CNY"}])");
    QTest::newRow("019 is a national number")
        << QStringList{"019  |a1234-567"} << QStringLiteral(R"([{"t":4,"x":"1234567","a":"1234-567"}])");
    // An entry with no number, price or other kept subfield is not stored, so these two lines give
    // an empty list.
    QTest::newRow("nothing but the type: dropped")
        << QStringList{"010  |zjunk", "010"} << QStringLiteral("[]");
    // A zero price leaves out d but keeps the currency as c.
    QTest::newRow("zero price not stored")
        << QStringList{"010  |a7-5004-1234-5|dCNY0.00"}
        << QStringLiteral(R"([{"t":1,"x":"9787500412342","a":"7-5004-1234-5","c":"CNY"}])");
}

void TestMarcRecord::standardNumbers()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, json);
    QCOMPARE(numbersOf(lines), json);
}

// Each row must make the strict constructor throw MarcError with exactly this message. format is
// an int so that MarcFormat needs no meta-type registration.
void TestMarcRecord::strictErrors_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("error");
    QTest::newRow("014") << QStringList{"014  |a123"} << int(mfCNMarc)
                         << QStringLiteral("未处理的标准号类型：14");
    QTest::newRow("018") << QStringList{"018  |a123"} << int(mfCNMarc)
                         << QStringLiteral("未处理的标准号类型：18");
    QTest::newRow("073") << QStringList{"073  |a123"} << int(mfCNMarc)
                         << QStringLiteral("未处理的标准号类型：73");
    QTest::newRow("unlisted type") << QStringList{QStringLiteral("2001 |a书|b怪书")} << int(mfCNMarc)
                                   << QStringLiteral("Parser: 未处理的资源类型：怪书");
    QTest::newRow("200 without $b") << QStringList{QStringLiteral("2001 |a书")} << int(mfCNMarc)
                                    << QStringLiteral("Parser: 未处理的资源类型：");
    QTest::newRow("unknown currency in 010") << QStringList{"010  |a7-5004-1234-5|dXYZ5"} << int(mfCNMarc)
                                             << QStringLiteral("未知币种：XYZ >> XYZ5 >> XYZ5");
    QTest::newRow("unknown format") << QStringList{QStringLiteral("2001 |a书|b中文图书")} << int(mfUnknown)
                                    << QStringLiteral("未处理的MARC格式");
}

void TestMarcRecord::strictErrors()
{
    QFETCH(QStringList, lines);
    QFETCH(int, format);
    QFETCH(QString, error);
    Marc m;
    m.append(lines);
    m.Format = MarcFormat(format);
    // QFAIL runs only if construction returns; an exception other than MarcError is not caught
    // here.
    try {
        MarcRecord r(m, false);
        QFAIL("no error raised");
    } catch (const MarcError& e) {
        QCOMPARE(e.message(), error);
    }
}

void TestMarcRecord::lenientSkips()
{
    // The same faults that throw in strict mode are skipped here. The unhandled number types drop
    // out, the unlisted type leaves rtUnknown, and the unknown currency keeps the amount 5 but no
    // c.
    const MarcRecord r(
        cnmarc({"014  |a123", QStringLiteral("2001 |a书|b怪书"), "010  |a7-5004-1234-5|dXYZ5", "073  |a1"}),
        true);
    QCOMPARE(r.resourceType, rtUnknown);
    QCOMPARE(r.titleProper, QStringLiteral("书"));
    QCOMPARE(jsonText(r.standardNumbers),
             QStringLiteral(R"([{"t":1,"x":"9787500412342","a":"7-5004-1234-5","d":5}])"));

    // The format is checked in lenient mode too.
    Marc unknown;
    unknown << QStringLiteral("2001 |a书");
    QVERIFY_THROWS_EXCEPTION(MarcError, MarcRecord(unknown, true));
}

void TestMarcRecord::formats()
{
    // MARC 21 records are carried, not interpreted.
    Marc m21;
    // These 200 and 010 lines would parse under CNMARC; under MARC 21 nothing is read from them,
    // while state is still copied from the Marc.
    m21 << QStringLiteral("245 10|aLibrary science") << QStringLiteral("2001 |a书|b中文图书")
        << "010  |a7-5004-1234-5";
    m21.Format = mfMarc21;
    m21.State = msIncomplete;
    const MarcRecord r(m21, false);
    QCOMPARE(r.state, msIncomplete);
    QCOMPARE(r.resourceType, rtUnknown);
    QVERIFY(r.titleProper.isEmpty());
    QVERIFY(r.standardNumbers.empty() && r.publication.empty() && r.subjects.empty());
    QCOMPARE(jsonText(r.getBasic()), QStringLiteral("{}"));

    // A record without lines needs no format.
    Marc empty;
    empty.State = msIncomplete;
    QCOMPARE(MarcRecord(empty, false).state, msIncomplete);

    // Lines that do not begin with a tag are carried but never read.
    const MarcRecord odd(cnmarc({"LDR 00810nam", "20", "2x0  |a书", "+20 |a书", ""}), false);
    // The odd lines are skipped without an error even in strict mode.
    QVERIFY(odd.titleProper.isEmpty());
}

void TestMarcRecord::duplicateSubjects()
{
    // Subjects are collected across 606, 607 and 601 with duplicates removed, and the 610 line
    // adds nothing, since its 不取 does not appear.
    const MarcRecord r(
        cnmarc({"6060 |aHistory|xChina", "6060 |ahistory|xCHINA|yMing", QStringLiteral("6060 |a历史|x中国"),
                QStringLiteral("607  |a中国|x历史"), QStringLiteral("610  |a历史|x不取"),
                QStringLiteral("6010 |aÉcole"), QStringLiteral("6010 |aécole")}),
        true);
    // ASCII case is ignored, other letters are compared as they are.
    QCOMPARE(jsonText(r.subjects),
             QStringLiteral(R"(["History","China","Ming","历史","中国","École","école"])"));
}

void TestMarcRecord::titleRules()
{
    // 517 gives the other title only when 200 $e did not.
    QCOMPARE(
        MarcRecord(cnmarc({QStringLiteral("517  |a副题"), QStringLiteral("2001 |a书|b中文图书|e另题")}), true)
            .otherTitle,
        QStringLiteral("副题"));
    // Blanks around $a are trimmed before the title is joined.
    QCOMPARE(marcToResource(cnmarc({QStringLiteral("2001 |a 书名 |b中文图书")})).title,
             QStringLiteral("书名"));
    // An $i with no $h still leaves the blank for $h, which gives two spaces.
    QCOMPARE(marcToResource(cnmarc({QStringLiteral("2001 |a书名|b中文图书|i分册名")})).title,
             QStringLiteral("书名  分册名"));
    QCOMPARE(marcToResource(cnmarc({QStringLiteral("2001 |a书名|b中文图书|h卷一")})).title,
             QStringLiteral("书名 卷一"));
    // A responsibility needs at least one of $a $b $c $f $4.
    const MarcRecord r(
        cnmarc({"701  |9x", QStringLiteral("711  |b部门"), QStringLiteral("712  |a机构|a第二")}), true);
    // The 701 with only $9 is dropped, and the 712 keeps only the first of its two $a.
    QCOMPARE(jsonText(r.responsibilities), QStringLiteral(R"([{"b":"部门","t":711},{"a":"机构","t":712}])"));
}

// Runs the slots without creating an application object.
QTEST_APPLESS_MAIN(TestMarcRecord)
#include "tst_marcrecord.moc"
