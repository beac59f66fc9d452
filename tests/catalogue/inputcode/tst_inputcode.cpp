/*
 * Checks the input-code routines against example tables and, for whole-range sweeps, against iconv
 * as an independent reference. Text is fed both straight to InputCode and through ToGbk then
 * InputCodeOfGbk, and most rows require both paths to give the same code. GbkCellReading and
 * GbkTranscription are checked cell by cell, while exhaustive tests cover every GBK double-byte
 * cell, every single byte and every BMP code unit. Each test that uses iconv opens and closes its
 * own descriptor, so the test functions share no state.
 */
#include "catalogue/inputcode/InputCode.h"

#include <QtTest>
#include <iconv.h>

using namespace dedizo;
using namespace Qt::StringLiterals;

namespace {

// The character of a GBK double-byte cell, decoded by iconv independently of the code under test.
QString decodeGbkCell(iconv_t cd, unsigned char lead, unsigned char trail)
{
    // Lead and trail form the two input bytes, and the UTF-32 output buffer has room for up to
    // four code points.
    char in[2] = {char(lead), char(trail)};
    char32_t out[4] = {};
    char* inPtr = in;
    char* outPtr = reinterpret_cast<char*>(out);
    size_t inLeft = 2, outLeft = sizeof(out);
    // Passing null buffers resets the descriptor's conversion state, so a failed conversion of an
    // earlier cell cannot affect this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // A conversion error or an unconsumed byte means iconv does not accept the pair as a cell, and
    // the empty result counts as neither an ideograph nor a match.
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == size_t(-1) || inLeft != 0)
        return {};
    // The number of code points is the number of output bytes used divided by four: one character
    // leaves outLeft at 12, giving (16 - 12) / 4 = 1.
    const qsizetype count = qsizetype((sizeof(out) - outLeft) / sizeof(char32_t));
    return QString::fromUcs4(out, count);
}

// Covers CJK Extension A, the unified block, the compatibility block and the supplementary
// ideographic planes, plus U+3007, which the cell tests expect to read as ling.
bool isCjkIdeograph(char32_t c)
{
    return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0x20000 && c <= 0x3FFFF) || c == 0x3007;
}

} // namespace

class TestInputCode : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Ideographs give the uppercase initial of their reading, and ASCII letters are uppercased.
    // Full-width, numbered and Greek forms fold to the first character of their transcription, and
    // listed signs are dropped. For example, "Windows 7 教程" keeps WINDOWS and 7, drops the blank,
    // and adds J and C.
    void examples_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("code");
        QTest::newRow("book title") << u"物权法"_s << u"WQF"_s;
        QTest::newRow("publisher") << u"科学出版社"_s << u"KXCBS"_s;
        QTest::newRow("reader") << u"李明"_s << u"LM"_s;
        QTest::newRow("plain") << u"中国人民"_s << u"ZGRM"_s;
        // Multi-reading characters use one fixed syllable, so 重 counts as zhong and 行 as hang.
        QTest::newRow("重 as zhong") << u"重庆"_s << u"ZQ"_s;
        QTest::newRow("行 as hang") << u"银行"_s << u"YH"_s;
        QTest::newRow("full-width brackets") << u"Office办公（第2版）"_s << u"OFFICEBG(D2B)"_s;
        QTest::newRow("blank dropped") << u"Windows 7 教程"_s << u"WINDOWS7JC"_s;
        QTest::newRow("title marks") << u"《三国演义》"_s << u"SGYY"_s;
        QTest::newRow("full-width letters") << u"ＡＢＣ１２３"_s << u"ABC123"_s;
        // A multi-character transcription contributes only its first character, so ⑩, which
        // transcribes as 10, gives 1.
        QTest::newRow("circled numbers") << u"①②⑩"_s << u"121"_s;
        QTest::newRow("greek") << u"αβγ"_s << u"ABG"_s;
        // Underscore, blank and apostrophe are dropped, while the hyphen is kept.
        QTest::newRow("signs") << u"a_b-c d'e"_s << u"AB-CDE"_s;
        QTest::newRow("slash") << u"1/2"_s << u"12"_s;
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("kept ascii signs") << u"!\"#$%&()*+-.:<>?@[]^"_s << u"!\"#$%&()*+-.:<>?@[]^"_s;
        QTest::newRow("dropped ascii signs") << u" ',/;=\\_`{|}~\t\n"_s << QString();
        QTest::newRow("full-width punctuation") << u"，。：；！？＼＿｛｝"_s << QString();
        QTest::newRow("full-width square brackets") << u"［ａ］"_s << u"[A]"_s;
        // Ⅻ transcribes as 12 and ⅹ as 10, so each gives only its leading 1.
        QTest::newRow("roman numerals") << u"Ⅻⅹ"_s << u"11"_s;
        QTest::newRow("parenthesised and dotted") << u"⑴⒛㈩"_s << u"121"_s;
        // Θ, Ψ and Ω transcribe as th, ps and o, which gives T, P and O.
        QTest::newRow("greek capitals") << u"ΘΨΩ"_s << u"TPO"_s;
        QTest::newRow("other symbol rows") << u"、【】※→㎡"_s << QString();
        QTest::newRow("unit character") << u"瓸"_s << u"B"_s;
        QTest::newRow("compatibility ideograph") << u"\uF92C"_s << u"L"_s;
        // 〇 sits at cell A996 with the reading ling, so 二〇二一 gives E, L, E, Y.
        QTest::newRow("ling") << u"二〇二一"_s << u"ELEY"_s;
        // Surnames and places, where the fixed polyphones leave the reading open.
        QTest::newRow("surname 翟") << u"翟志刚"_s << u"ZZG"_s;
        QTest::newRow("surname 覃") << u"覃"_s << u"Q"_s;
        QTest::newRow("name 晟") << u"李晟"_s << u"LS"_s;
        QTest::newRow("surname 阚") << u"阚"_s << u"K"_s;
        QTest::newRow("place 黄埔") << u"黄埔"_s << u"HP"_s;
        QTest::newRow("place 番禺") << u"番禺"_s << u"FY"_s;
        QTest::newRow("蹒跚") << u"蹒跚"_s << u"PS"_s;
    }
    void examples()
    {
        QFETCH(QString, text);
        QFETCH(QString, code);
        // The Unicode path and the path through GBK bytes must agree on every row.
        QCOMPARE(InputCode(text), code);
        QCOMPARE(InputCodeOfGbk(ToGbk(text)), code);
    }

    // A title without Chinese gives the initials of its words.
    void titles_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("code");
        QTest::newRow("english") << u"Gone with the Wind"_s << u"GWTW"_s;
        QTest::newRow("apostrophe") << u"Harry Potter and the Philosopher's Stone"_s << u"HPATPS"_s;
        // Signs that stand alone as words add nothing, so C++, the colon, a and tutorial give C,
        // P, A and T.
        QTest::newRow("punctuation") << u"C++ primer : a tutorial"_s << u"CPAT"_s;
        // The hyphen separates words and a run of digits stays whole, so Catch-22 gives C22.
        QTest::newRow("numbers whole") << u"Catch-22"_s << u"C22"_s;
        QTest::newRow("year") << u"1984"_s << u"1984"_s;
        QTest::newRow("chinese") << u"物权法"_s << u"WQF"_s;
        QTest::newRow("mixed keeps the name rule") << u"Windows 7 教程"_s << u"WINDOWS7JC"_s;
        QTest::newRow("empty") << QString() << QString();
    }
    void titles()
    {
        QFETCH(QString, title);
        QFETCH(QString, code);
        QCOMPARE(TitleInputCode(title), code);
    }

    void polyphones_data()
    {
        QTest::addColumn<QString>("character");
        QTest::addColumn<QString>("syllable");
        // Each multi-reading character is paired with the single syllable its cell is fixed to.
        const char* const choices[][2] = {
            {"长", "zhang"}, {"重", "zhong"}, {"行", "hang"}, {"乐", "le"},    {"调", "tiao"}, {"还", "hai"},
            {"率", "lv"},    {"沈", "shen"},  {"都", "dou"},  {"着", "zhe"},   {"会", "hui"},  {"校", "xiao"},
            {"朝", "chao"},  {"单", "dan"},   {"参", "can"},  {"曾", "ceng"},  {"藏", "cang"}, {"薄", "bao"},
            {"说", "shuo"},  {"和", "he"},    {"的", "de"},   {"盛", "sheng"}, {"厦", "sha"},  {"仇", "chou"},
            {"秘", "mi"},    {"觉", "jiao"},  {"区", "qu"},   {"绿", "lv"},    {"女", "nv"},   {"略", "lve"},
            {"地", "di"},    {"著", "zhu"},   {"茄", "qie"},  {"咳", "ke"},
        };
        for (const auto& c : choices)
            QTest::newRow(c[0]) << QString::fromUtf8(c[0]) << QString::fromLatin1(c[1]);
    }
    void polyphones()
    {
        QFETCH(QString, character);
        QFETCH(QString, syllable);
        const QByteArray gbk = ToGbk(character);
        // Each character must occupy exactly one two-byte cell. The cell reading, the
        // transcription of those bytes and the input code (the first letter uppercased, e.g. zhang
        // gives Z) must all agree.
        QCOMPARE(gbk.size(), 2);
        QCOMPARE(GbkCellReading(uchar(gbk[0]), uchar(gbk[1])), syllable);
        QCOMPARE(GbkTranscription(gbk), syllable);
        QCOMPARE(InputCode(character), syllable.left(1).toUpper());
    }

    void sampleCells_data()
    {
        QTest::addColumn<int>("cell");
        QTest::addColumn<QString>("character");
        QTest::addColumn<QString>("syllable");
        // Cells are packed with the lead byte high and the trail byte low, so 0x8140 is lead 0x81
        // and trail 0x40.
        QTest::newRow("0x8140") << 0x8140 << u"丂"_s << u"yu"_s;
        QTest::newRow("0x8141") << 0x8141 << u"丄"_s << u"shang"_s;
        QTest::newRow("0xB0A1") << 0xB0A1 << u"啊"_s << u"a"_s;
        QTest::newRow("0xB0C5") << 0xB0C5 << u"芭"_s << u"ba"_s;
        QTest::newRow("0xD7F9") << 0xD7F9 << u"座"_s << u"zuo"_s;
        QTest::newRow("0xF7FE") << 0xF7FE << u"齄"_s << u"zha"_s;
        QTest::newRow("0xA996 ling") << 0xA996 << u"〇"_s << u"ling"_s;
        QTest::newRow("兝 has none") << 0x83C0 << u"兝"_s << QString();
        QTest::newRow("瓱 has none") << 0xAD9F << u"瓱"_s << QString();
        // The character is left empty because nothing converts to this cell, so only the reading
        // is checked.
        QTest::newRow("0x7F trail") << 0xB07F << QString() << QString();
        QTest::newRow("symbol row A1") << 0xA1A2 << u"、"_s << QString();
    }
    void sampleCells()
    {
        QFETCH(int, cell);
        QFETCH(QString, character);
        QFETCH(QString, syllable);
        const uchar lead = uchar(cell >> 8), trail = uchar(cell & 0xFF);
        // When a character is given, ToGbk must place it in exactly this cell before its reading
        // is compared.
        if (!character.isEmpty())
            QCOMPARE(ToGbk(character), QByteArray(1, char(lead)) + char(trail));
        QCOMPARE(GbkCellReading(lead, trail), syllable);
    }

    void outsideGbk_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("gbk");
        QTest::addColumn<QString>("code");
        // Characters GBK cannot hold become '?', which survives into the code. An emoji is a
        // surrogate pair, yet it yields a single '?'.
        QTest::newRow("emoji between") << u"物😀权"_s << QByteArray("\xCE\xEF?\xC8\xA8") << u"W?Q"_s;
        QTest::newRow("hangul") << u"한글"_s << QByteArray("??") << u"??"_s;
        QTest::newRow("extension B") << u"𠀀a"_s << QByteArray("?a") << u"?A"_s;
        // Each lone surrogate, whether high or low and wherever it stands, turns into one '?'.
        QTest::newRow("lone low surrogate") << u"a\xDC00"
                                               u"b"_s
                                            << QByteArray("a?b") << u"A?B"_s;
        QTest::newRow("lone high surrogate at end") << u"a\xD800"_s << QByteArray("a?") << u"A?"_s;
        QTest::newRow("two high surrogates") << u"\xD800\xD800"_s << QByteArray("??") << u"??"_s;
        // € converts to the single byte 0x80, which gives no code.
        QTest::newRow("euro is a single byte") << u"€"_s << QByteArray("\x80") << QString();
        // Private-use characters take code page 936's user-defined cells, which have no reading.
        QTest::newRow("user-defined area AAA1")
            << u"物\uE000权"_s << QByteArray("\xCE\xEF\xAA\xA1\xC8\xA8") << u"WQ"_s;
        QTest::newRow("user-defined area F8A1") << u"\uE234"_s << QByteArray("\xF8\xA1") << QString();
        QTest::newRow("user-defined area A140")
            << u"\uE4C6\uE765"_s << QByteArray("\xA1\x40\xA7\xA0") << QString();
        // Private-use characters after U+E765 have no cell and become '?' like any other
        // unmappable character.
        QTest::newRow("past the user-defined areas") << u"\uE766\uF8FF"_s << QByteArray("??") << u"??"_s;
    }
    void outsideGbk()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, gbk);
        QFETCH(QString, code);
        QCOMPARE(ToGbk(text), gbk);
        QCOMPARE(InputCode(text), code);
        QCOMPARE(InputCodeOfGbk(gbk), code);
    }

    // Code page 936 and GB18030 put the private-use characters U+E000-U+E765 in the same
    // user-defined cells; glibc's GB18030 serves as the independent reference.
    void userDefinedAreaAsCodePage936()
    {
        iconv_t cd = iconv_open("GB18030", "UTF-16LE");
        QVERIFY(cd != iconv_t(-1));
        // For each code point, glibc's bytes are what ToGbk must produce, and the code must be
        // empty because user-defined cells have no reading.
        for (char16_t u = 0xE000; u <= 0xE765; ++u) {
            // The code unit is stored little-endian to match the UTF-16LE source encoding given to
            // iconv_open.
            char16_t in[1] = {qToLittleEndian(u)};
            char out[8];
            char* inPtr = reinterpret_cast<char*>(in);
            char* outPtr = out;
            size_t inLeft = 2, outLeft = sizeof out;
            QVERIFY(iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1));
            const QByteArray expected(out, qsizetype(sizeof out - outLeft));
            const QString text{QChar(u)};
            QCOMPARE(ToGbk(text), expected);
            QCOMPARE(InputCode(text), QString());
        }
        iconv_close(cd);
    }

    // Byte sequences a conversion never yields but the walk must still handle.
    void byteWalk_data()
    {
        QTest::addColumn<QByteArray>("gbk");
        QTest::addColumn<QString>("code");
        // A lead byte with no trail at the end of the data is dropped.
        QTest::newRow("lead byte at the end") << QByteArray("A\xB0") << u"A"_s;
        // The literal is split so that \x81 does not swallow the following hex digits. Lead 0x81
        // takes '0' as its trail, which drops it and leaves only A.
        QTest::newRow("second byte below 0x40 is swallowed") << QByteArray("\x81"
                                                                           "0A")
                                                             << u"A"_s;
        // A trail of 0xFF is still consumed with its lead, so b is read on its own.
        QTest::newRow("trail 0xFF") << QByteArray("\xB0\xFF"
                                                  "b")
                                    << u"B"_s;
        // 0xFF does not start a pair, so it is dropped alone and b survives.
        QTest::newRow("0xFF is not a lead") << QByteArray("\xFF"
                                                          "b")
                                            << u"B"_s;
        QTest::newRow("0x80 alone") << QByteArray("\x80"
                                                  "c")
                                    << u"C"_s;
        QTest::newRow("row A2 below A1") << QByteArray("\xA2\xA0") << QString();
        QTest::newRow("row A3 low trail") << QByteArray("\xA3\x41") << QString();
        QTest::newRow("row A6 between ranges") << QByteArray("\xA6\xB9\xA6\xD9") << QString();
        // 0xB0A1 and 0xB0C5 read as 啊 (a) and 芭 (ba), which proves the walk advances two bytes per
        // cell.
        QTest::newRow("pairs stay aligned") << QByteArray("\xB0\xA1\xB0\xC5") << u"AB"_s;
    }
    void byteWalk()
    {
        QFETCH(QByteArray, gbk);
        QFETCH(QString, code);
        QCOMPARE(InputCodeOfGbk(gbk), code);
    }

    void transcriptions_data()
    {
        QTest::addColumn<QString>("character");
        QTest::addColumn<QString>("transcription");
        // Numbered forms transcribe to decimal digits and Greek letters to lowercase Latin
        // letters. Full-width ASCII folds to ASCII, signs such as ＠ and the blank give nothing,
        // and an ideograph gives its whole syllable.
        QTest::newRow("ⅰ") << u"ⅰ"_s << u"1"_s;
        QTest::newRow("ⅹ") << u"ⅹ"_s << u"10"_s;
        QTest::newRow("⒈") << u"⒈"_s << u"1"_s;
        QTest::newRow("⒛") << u"⒛"_s << u"20"_s;
        QTest::newRow("⑴") << u"⑴"_s << u"1"_s;
        QTest::newRow("⒇") << u"⒇"_s << u"20"_s;
        QTest::newRow("①") << u"①"_s << u"1"_s;
        QTest::newRow("⑩") << u"⑩"_s << u"10"_s;
        QTest::newRow("㈠") << u"㈠"_s << u"1"_s;
        QTest::newRow("㈩") << u"㈩"_s << u"10"_s;
        QTest::newRow("Ⅰ") << u"Ⅰ"_s << u"1"_s;
        QTest::newRow("Ⅻ") << u"Ⅻ"_s << u"12"_s;
        QTest::newRow("euro in row A2") << QString() << QString();
        QTest::newRow("Α") << u"Α"_s << u"a"_s;
        QTest::newRow("Η") << u"Η"_s << u"e"_s;
        QTest::newRow("Θ") << u"Θ"_s << u"th"_s;
        QTest::newRow("Ξ") << u"Ξ"_s << u"x"_s;
        QTest::newRow("υ") << u"υ"_s << u"u"_s;
        QTest::newRow("φ") << u"φ"_s << u"ph"_s;
        QTest::newRow("χ") << u"χ"_s << u"kh"_s;
        QTest::newRow("ψ") << u"ψ"_s << u"ps"_s;
        QTest::newRow("ω") << u"ω"_s << u"o"_s;
        QTest::newRow("（") << u"（"_s << u"("_s;
        QTest::newRow("ｚ") << u"ｚ"_s << u"z"_s;
        QTest::newRow("９") << u"９"_s << u"9"_s;
        QTest::newRow("＠") << u"＠"_s << QString();
        QTest::newRow("a") << u"a"_s << u"a"_s;
        QTest::newRow("blank") << u" "_s << QString();
        QTest::newRow("中") << u"中"_s << u"zhong"_s;
    }
    void transcriptions()
    {
        QFETCH(QString, character);
        QFETCH(QString, transcription);
        // An empty character selects the raw cell 0xA2 0xE3 for the row named euro in row A2,
        // since € itself converts to the single byte 0x80.
        const QByteArray gbk = character.isEmpty() ? QByteArray("\xA2\xE3") : ToGbk(character);
        QCOMPARE(GbkTranscription(gbk), transcription);
    }

    void keptSingleBytes()
    {
        const QByteArray kept = "!\"#$%&()*+-.0123456789:<>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^"
                                "abcdefghijklmnopqrstuvwxyz";
        // Tests all 256 byte values alone. Those in the kept list come back uppercased, and
        // everything else, including 0x80 to 0xFF without a trail, gives nothing.
        for (int b = 0; b < 256; ++b) {
            const QByteArray one(1, char(b));
            // QChar(b) reads b as Latin-1, and the kept list holds only ASCII, so toUpper maps
            // just a to z.
            const QString expected = kept.contains(char(b)) ? QString(QChar(b)).toUpper() : QString();
            QVERIFY2(InputCodeOfGbk(one) == expected, qPrintable(QString::number(b, 16)));
        }
    }

    void everyIdeographHasAReading()
    {
        iconv_t cd = iconv_open("UTF-32LE", "GBK");
        QVERIFY(cd != reinterpret_cast<iconv_t>(-1));
        const QString unread = u"兝瓱"_s;
        int ideographs = 0, filled = 0;
        QStringList missing, stray;
        // Sweeps lead bytes 0x81 to 0xFE and trail bytes 0x40 to 0xFE, with iconv deciding which
        // cells hold ideographs.
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                const QString ch = decodeGbkCell(cd, uchar(lead), uchar(trail));
                const QLatin1StringView reading = GbkCellReading(uchar(lead), uchar(trail));
                const bool ideograph = ch.size() == 1 && isCjkIdeograph(ch.front().unicode());
                ideographs += ideograph;
                filled += !reading.isEmpty();
                // An ideograph without a reading is missing, unless it is one of the two
                // characters listed as unread.
                if (ideograph && reading.isEmpty() && !unread.contains(ch))
                    missing << ch;
                // A reading on a cell that is not an ideograph, or on an unread one, is recorded
                // as a hex cell number.
                if (!reading.isEmpty() && (!ideograph || unread.contains(ch)))
                    stray << QString::number(lead * 256 + trail, 16);
                for (QChar c : reading)
                    QVERIFY(c >= u'a' && c <= u'z');
                // Readings are lowercase ASCII of at most six letters, such as zhuang.
                QVERIFY(reading.size() <= 6);
            }
        }
        iconv_close(cd);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u' ')));
        QVERIFY2(stray.isEmpty(), qPrintable(stray.join(u' ')));
        // Together with the stray check, this means the readings sit on exactly the ideographs
        // other than the two unread ones.
        QCOMPARE(filled, ideographs - 2);
        // The lower bound keeps the sweep from passing vacuously if iconv recognises few
        // ideographs.
        QVERIFY(ideographs > 20900);
    }

    // The per-character shortcut must give what converting the whole text and walking its bytes gives.
    void shortcutMatchesConversion()
    {
        QString all;
        // Holds every UTF-16 code unit once, including each surrogate on its own.
        for (int u = 0; u < 0x10000; ++u)
            all += QChar(char16_t(u));
        // Each 4096-unit chunk is compared separately, so a mismatch points to its range.
        for (qsizetype from = 0; from < all.size(); from += 4096) {
            const QString chunk = all.mid(from, 4096);
            QCOMPARE(InputCode(chunk), InputCodeOfGbk(ToGbk(chunk)));
        }
        // Mixes valid surrogate pairs (Extension B, an emoji, a musical symbol) with a lone high
        // and a lone low surrogate inside ordinary text.
        const QString mixed = u"𠀀中😀a\xD83D文b\xDE00𝄞Ⅻ"_s;
        QCOMPARE(InputCode(mixed), InputCodeOfGbk(ToGbk(mixed)));
    }
};

QTEST_GUILESS_MAIN(TestInputCode)
#include "tst_inputcode.moc"
