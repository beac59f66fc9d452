// The whole way from ISO 2709 bytes to the book editor's resource, over real and sample
// files (also damaged copies of them) and over generated price and standard-number texts,
// compared with outputs recorded in tests/data/marc/golden. The reader, the decoders and
// the mapping are tuned for speed; these outputs must not move while that happens.
// DEDIZO_UPDATE_GOLDEN=1 writes the outputs afresh (only after checking a change is meant).
#include "acquisition/marc/Iso2709Reader.h"
#include "acquisition/marc/Marc.h"
#include "acquisition/marc/MarcRecord.h"
#include "acquisition/marc/PriceTables.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace dedizo;

namespace {

// A missing fixture stops the whole run through qFatal, not just one row.
QByteArray readData(const QString& name)
{
    QFile f(QStringLiteral(DEDIZO_TEST_DATA_DIR "/") + name);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return f.readAll();
}

// A copy in which every n-th byte at or above 0x80 becomes `bad`: the records keep their
// lengths, some of their fields no longer decode.
QByteArray damaged(QByteArray data, int every, char bad)
{
    // high counts the bytes at or above 0x80 seen so far. With every set to 37, the 37th, 74th and
    // later such bytes are replaced. The unsigned cast matters because char may be signed, and
    // then those bytes would compare below 0x80.
    int high = 0;
    for (char& c : data) {
        if (static_cast<unsigned char>(c) >= 0x80 && ++high % every == 0)
            c = bad;
    }
    return data;
}

QString crlfToLf(QString text)
{
    // Line ends are turned into LF so the text splits into the same lines as the recorded file in
    // outputsAsRecorded.
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QString describeRecord(const Marc& record)
{
    // Starts with the record's raw lines, then its format and state as integers, so reordering
    // either enum also changes the recorded text.
    QString out = record.join(QLatin1Char('\n')) + QLatin1Char('\n');
    out += QStringLiteral("-- format %1 state %2\n").arg(int(record.Format)).arg(int(record.State));
    try {
        // The record is built twice, and true selects lenient, matching the section labels. A
        // MarcError from either build is written as text, so records that fail stay part of the
        // output instead of ending the test.
        const MarcRecord lenient(record, true);
        out += QStringLiteral("-- lenient\n") + crlfToLf(lenient.toString()) + QLatin1Char('\n');
        out += QStringLiteral("-- resource\n") +
               QString::fromStdString(resourceToJson(lenient.toResource()).dump(1)) + QLatin1Char('\n');
        // marcToResource must give the same resource as the lenient MarcRecord. Any difference is
        // written into the output, so it shows up as a changed line.
        if (!(resourceToJson(marcToResource(record)) == resourceToJson(lenient.toResource())))
            out += QStringLiteral("!! marcToResource differs\n");
    } catch (const MarcError& e) {
        out += QStringLiteral("-- lenient error: ") + e.message() + QLatin1Char('\n');
    }
    try {
        const MarcRecord strict(record, false);
        out += QStringLiteral("-- strict\n") + crlfToLf(strict.toString()) + QLatin1Char('\n');
    } catch (const MarcError& e) {
        out += QStringLiteral("-- strict error: ") + e.message() + QLatin1Char('\n');
    }
    return out;
}

QString describeIso(const QByteArray& data, MarcEncoding encoding)
{
    Iso2709Reader reader(data, encoding);
    QString out;
    Marc record;
    int n = 0;
    // Records are numbered from 1 until readNext returns false. Every collected issue then
    // follows, with its record, byte offset and field, and whether it was skipped or read.
    while (reader.readNext(record))
        out += QStringLiteral("== record %1\n").arg(++n) + describeRecord(record);
    out += QStringLiteral("== issues\n");
    for (const MarcReadIssue& issue : reader.issues()) {
        out += QStringLiteral("%1 %2 [%3] %4 %5\n")
                   .arg(issue.record)
                   .arg(issue.offset)
                   .arg(issue.field)
                   .arg(issue.skipped ? QStringLiteral("skipped") : QStringLiteral("read"))
                   .arg(issue.reason);
    }
    return out;
}

// Texts that reach every table of the price parser: the corrections, the qualifiers and the
// currency aliases, each with amounts and notes around it, and some dirty forms.
QStringList priceTexts()
{
    using namespace price_tables;
    // The fixed texts cover the empty text, full-width forms, letters o and O in place of zero, an
    // amount too long for any number type, zero, a negative sign and an unknown code.
    QStringList texts{
        QString(),
        QStringLiteral("CNY38.00"),
        QStringLiteral("定价：CNY38.00元"),
        QStringLiteral("HK$120"),
        QStringLiteral("全套定价CNY300.00"),
        QStringLiteral("ＣＮＹ３８．００"),
        QStringLiteral("（全二册）２５．００元"),
        QStringLiteral("(全二册)25.00元"),
        QStringLiteral("(精装)CNY12.50;"),
        QStringLiteral("CNY25.00(精装)"),
        QStringLiteral("CNY1,234.56.78元"),
        QStringLiteral("CNY."),
        QStringLiteral("CNY"),
        QStringLiteral("元"),
        QStringLiteral("..."),
        QStringLiteral("12"),
        QStringLiteral("￥o.50"),
        QStringLiteral("￥O.50"),
        QStringLiteral("o.65元"),
        QStringLiteral("台币一二元"),
        QStringLiteral("新台币三百元"),
        QStringLiteral("[CNY]15.00"),
        QStringLiteral("〔CNY〕15.00"),
        QStringLiteral("CNY15.00 $c精装"),
        QStringLiteral("CNY15.00$b"),
        QStringLiteral("USD20.00 ; *"),
        QStringLiteral("CNY20.00)元元"),
        QStringLiteral("JPY2000円"),
        QStringLiteral("？CNY9"),
        QStringLiteral("CNY 9,"),
        QStringLiteral("cny９.９"),
        QStringLiteral("ＣＮ￥8"),
        QStringLiteral("XYZ12.00"),
        QStringLiteral("CNY99999999999999999999"),
        QStringLiteral("CNY0.00"),
        QStringLiteral("CNY-3"),
    };
    // Each printing correction is tried alone, after an amount and before one.
    for (const Correction& c : kPrintingCorrections) {
        texts << QString::fromUtf16(c.from) << QStringLiteral("CNY12.00") + QString::fromUtf16(c.from)
              << QString::fromUtf16(c.from) + QStringLiteral("CNY12.00");
    }
    // Each fixed correction is tried alone, and after 定价 with 5.5 following.
    for (const Correction& c : kFixedCorrections)
        texts << QString::fromUtf16(c.from) << QStringLiteral("定价") + QString::fromUtf16(c.from) + u"5.5";
    // Each qualifier is tried before a whole price and between the code and the amount.
    for (const char16_t* q : kQualifiers) {
        texts << QString::fromUtf16(q) + u"CNY12.50" << QStringLiteral("CNY") + QString::fromUtf16(q) + u"8";
    }
    for (char16_t s : kStripChars)
        texts << QStringLiteral("CNY") + QChar(s) + u"7.5" << QChar(s) + QStringLiteral("HKD7.5");
    // Each alias appears once as written with 25.00, and once lowercased with a grouped amount, a
    // trailing 元 and a note in parentheses, so case and thousands separators are both exercised.
    const auto aliases = [&texts](const auto& list) {
        for (const char16_t* alias : list) {
            const QString a = QString::fromUtf16(alias);
            texts << a + u"25.00" << a.toLower() + u" 25,000.5元 (全套)";
        }
    };
    aliases(kDollarAliases);
    aliases(kCnyAliases);
    aliases(kHkdAliases);
    aliases(kUsdAliases);
    aliases(kTwdAliases);
    aliases(kMopAliases);
    aliases(kJpyAliases);
    aliases(kNoCurrencyAliases);
    aliases(kGbpAliases);
    aliases(kMyrAliases);
    aliases(kKrwAliases);
    aliases(kSgdAliases);
    aliases(kAedAliases);
    aliases(kPhpAliases);
    aliases(kThbAliases);
    aliases(kAudAliases);
    aliases(kKeptCodes);
    return texts;
}

QString describePrices()
{
    QString out;
    for (const QString& text : priceTexts()) {
        out += QStringLiteral("[%1]").arg(text);
        // Each text is parsed leniently and then strictly on one output line. An error becomes
        // text, so one failing form does not hide the rest.
        for (const bool lenient : {true, false}) {
            try {
                const PriceDetail d = MarcRecord::parsePriceDetail(text, lenient);
                out += QStringLiteral(" -> %1 |%2|%3|").arg(d.price.toString(), d.currency, d.notes);
            } catch (const MarcError& e) {
                out += QStringLiteral(" -> error ") + e.message();
            }
        }
        out += QLatin1Char('\n');
    }
    return out;
}

QString describeStandardNumbers()
{
    // Every combination of prefix, core and suffix is normalized: 8 prefixes times 12 cores times
    // 11 suffixes gives 1,056 lines.
    const QStringList prefixes{"", " \t", "ISBN ", "isbn", "ISSN", "ISRC ", "CN", "cn"};
    const QStringList cores{"7-5004-1234-5",
                            "750041234x",
                            "978-7-5004-1234-5",
                            "979 10 1234 567 8",
                            "0378-5955",
                            "977100234500",
                            "9771002345006",
                            "11-1234",
                            "12345678901234567",
                            QStringLiteral("Ａ１２"),
                            QStringLiteral("中文"),
                            ""};
    const QStringList suffixes{"",
                               " (精装)",
                               "/G4",
                               QStringLiteral("：CNY25"),
                               " : CNY25.00",
                               QStringLiteral(",平装"),
                               QStringLiteral("（平装）"),
                               "; 1",
                               "ISRC",
                               "ISBN7-111",
                               " isrc x"};
    QString out;
    for (const QString& p : prefixes) {
        for (const QString& c : cores) {
            for (const QString& s : suffixes) {
                const QString raw = p + c + s;
                out += QStringLiteral("[%1] %2\n").arg(raw, normalizeStandardNumber(raw));
            }
        }
    }
    return out;
}

} // namespace

class TestMarcMapping : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void outputsAsRecorded_data();
    void outputsAsRecorded();
};

void TestMarcMapping::outputsAsRecorded_data()
{
    QTest::addColumn<QString>("golden");
    QTest::addColumn<QString>("text");
    // Each ISO row stores its whole description as the text to compare, under the name of its
    // recorded file.
    const auto iso = [](const char* golden, const QByteArray& data, MarcEncoding encoding) {
        QTest::newRow(golden) << QString::fromLatin1(golden) << describeIso(data, encoding);
    };
    const QByteArray gbk = readData(QStringLiteral("marc/bnu_cnmarc.gbk.iso"));
    const QByteArray utf8 = readData(QStringLiteral("marc/bnu_cnmarc.utf8.iso"));
    // Automatic detection is compared with forced encodings, including UTF-8 data forced to GBK.
    iso("bnu-gbk", gbk, MarcEncoding::Auto);
    iso("bnu-utf8", utf8, MarcEncoding::Auto);
    iso("bnu-gbk-as-gbk", gbk, MarcEncoding::Gbk);
    iso("bnu-utf8-as-utf8", utf8, MarcEncoding::Utf8);
    iso("bnu-utf8-as-gbk", utf8, MarcEncoding::Gbk);
    // The two damaged copies use different intervals and replacement bytes. 0xFF cannot lead a GBK
    // character, and 0xC0 is never valid in UTF-8.
    iso("bnu-gbk-damaged", damaged(gbk, 37, char(0xFF)), MarcEncoding::Auto);
    iso("bnu-utf8-damaged", damaged(utf8, 41, char(0xC0)), MarcEncoding::Auto);
    iso("samples-gbk", readData(QStringLiteral("marc/samples-gbk.mrc")), MarcEncoding::Auto);
    iso("samples-utf8", readData(QStringLiteral("marc/samples-utf8.mrc")), MarcEncoding::Auto);
    iso("holdings", readData(QStringLiteral("import/cnmarc-holdings.iso")), MarcEncoding::Auto);
    QTest::newRow("prices") << QStringLiteral("prices") << describePrices();
    QTest::newRow("standard-numbers") << QStringLiteral("standard-numbers") << describeStandardNumbers();
}

void TestMarcMapping::outputsAsRecorded()
{
    QFETCH(QString, golden);
    QFETCH(QString, text);
    const QString path = QStringLiteral(DEDIZO_TEST_DATA_DIR "/marc/golden/") + golden + u".txt";
    // With DEDIZO_UPDATE_GOLDEN set to 1, the row writes its text, creating the folder if needed,
    // and returns without comparing, so it passes whatever the text is.
    if (qEnvironmentVariableIntValue("DEDIZO_UPDATE_GOLDEN") == 1) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
        return;
    }
    QFile f(path);
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(path));
    // Both texts are split on LF, so a trailing newline gives each side a final empty element.
    const QStringList expected = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    const QStringList actual = text.split(QLatin1Char('\n'));
    // The first differing line, with its neighbours, says more than a whole-file compare.
    for (qsizetype i = 0; i < std::min(expected.size(), actual.size()); ++i) {
        if (expected[i] != actual[i]) {
            QFAIL(qPrintable(QStringLiteral("%1.txt line %2:\n  expected: %3\n  actual:   %4")
                                 .arg(golden)
                                 .arg(i + 1)
                                 .arg(expected[i], actual[i])));
        }
    }
    // Once the shared lines match, a difference only in the number of lines is caught here.
    QCOMPARE(actual.size(), expected.size());
}

QTEST_GUILESS_MAIN(TestMarcMapping)
#include "tst_marcmapping.moc"
