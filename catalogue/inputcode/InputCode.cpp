/*
 * Turns text into input codes. Each character is taken to GBK bytes, each GBK character to a
 * transcription, and the upper-cased first letter of that transcription becomes one letter of the
 * code. Single bytes keep a chosen set of ASCII signs; rows 0xA2, 0xA3 and 0xA6 give numbers,
 * full-width forms and Greek letters; other double-byte cells look up a syllable in the reading
 * table. Encoding goes through a per-thread iconv converter that also places private-use
 * characters in GBK's user-defined areas. InputCode skips the byte walk by reading a letter table
 * built once for every UTF-16 unit.
 */
#include "catalogue/inputcode/InputCode.h"

#include "catalogue/inputcode/GbkReadingData.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <iconv.h>
#include <memory>

namespace dedizo {

namespace {

namespace gr = gbkreading;

// Every ASCII character once, so a one-character transcription can point into it.
constexpr std::array<char, 128> kAscii = [] {
    // Built at compile time so that asciiChar can hand out one-character views of static storage.
    std::array<char, 128> a{};
    for (int i = 0; i < 128; ++i)
        a[i] = char(i);
    return a;
}();

// Index 0 is unused, so an offset into a range plus one picks the number; no range has more than
// twenty entries.
constexpr const char* kNumbers[] = {"",   "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9", "10",
                                    "11", "12", "13", "14", "15", "16", "17", "18", "19", "20"};

// Greek capitals (0xA6A1-0xA6B8) and small letters (0xA6C1-0xA6D8), in alphabet order.
constexpr const char* kGreek[24] = {"a", "b", "g", "d", "e", "z", "e", "th", "i",  "k",  "l",  "m",
                                    "n", "x", "o", "p", "r", "s", "t", "u",  "ph", "kh", "ps", "o"};

QLatin1StringView asciiChar(unsigned char c)
{
    // c must be below 128. Callers pass either a kept ASCII byte or a trail minus 0x80.
    return QLatin1StringView(&kAscii[c], 1);
}

bool isKeptSingleByte(unsigned char b)
{
    // ! " # $ % & ( ) * + - . 0-9 : < > ? @ A-Z [ ] ^ a-z
    return (b >= 0x21 && b <= 0x26) || (b >= 0x28 && b <= 0x2B) || b == 0x2D || b == 0x2E ||
           (b >= 0x30 && b <= 0x3A) || b == 0x3C || (b >= 0x3E && b <= 0x5B) || b == 0x5D || b == 0x5E ||
           (b >= 0x61 && b <= 0x7A);
}

QLatin1StringView transcribeSingle(unsigned char b)
{
    return isKeptSingleByte(b) ? asciiChar(b) : QLatin1StringView();
}

// Row 0xA2: ⅰ-ⅹ, ⒈-⒛, ⑴-⒇, ①-⑩, ㈠-㈩, Ⅰ-Ⅻ give their numbers.
QLatin1StringView enumeratedNumber(unsigned char trail)
{
    struct Range
    {
        unsigned char first, last;
    };
    static constexpr Range kRanges[] = {{0xA1, 0xAA}, {0xB1, 0xC4}, {0xC5, 0xD8},
                                        {0xD9, 0xE2}, {0xE5, 0xEE}, {0xF1, 0xFC}};
    for (const Range& r : kRanges) {
        // E.g. trail 0xB5 lies in the second range: 0xB5 - 0xB1 + 1 = 5 gives "5". Trails between
        // the ranges give nothing.
        if (trail >= r.first && trail <= r.last)
            return QLatin1StringView(kNumbers[trail - r.first + 1]);
    }
    return {};
}

// Row 0xA3, full-width forms: brackets, digits and letters stand for themselves.
QLatin1StringView fullWidthForm(unsigned char trail)
{
    if (trail < 0xA1)
        return {};
    // The full-width row mirrors ASCII 0x80 below it: trail 0xC1 gives 0x41, 'A', and trail 0xA8
    // gives '('.
    const unsigned char c = trail - 0x80;
    const bool kept = c == '(' || c == ')' || c == '[' || c == ']' || (c >= '0' && c <= '9') ||
                      (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    return kept ? asciiChar(c) : QLatin1StringView();
}

QLatin1StringView greekLetter(unsigned char trail)
{
    // Capitals and small letters share one table, so both cases give the same transliteration,
    // e.g. trails 0xA8 and 0xC8 both give "th".
    if (trail >= 0xA1 && trail <= 0xB8)
        return QLatin1StringView(kGreek[trail - 0xA1]);
    if (trail >= 0xC1 && trail <= 0xD8)
        return QLatin1StringView(kGreek[trail - 0xC1]);
    return {};
}

QLatin1StringView cellReading(unsigned char lead, unsigned char trail)
{
    if (lead < gr::kLeadFirst || lead > gr::kLeadLast || trail < gr::kTrailFirst || trail > gr::kTrailLast)
        return {};
    // The reading table is row-major, with kTrailCount cells per lead byte; kCellSyllable holds
    // each cell's index into kSyllables.
    const int cell = (lead - gr::kLeadFirst) * gr::kTrailCount + (trail - gr::kTrailFirst);
    return QLatin1StringView(gr::kSyllables[gr::kCellSyllable[cell]]);
}

QLatin1StringView transcribeDouble(unsigned char lead, unsigned char trail)
{
    // GBK trail bytes start at 0x40, so a lower second byte makes no double-byte character.
    if (trail < 0x40)
        return {};
    switch (lead) {
    case 0xA2:
        return enumeratedNumber(trail);
    case 0xA3:
        return fullWidthForm(trail);
    case 0xA6:
        return greekLetter(trail);
    default:
        // Every other lead byte, symbol rows included, is looked up in the reading table.
        return cellReading(lead, trail);
    }
}

bool isLeadByte(unsigned char b)
{
    return b >= 0x81 && b <= 0xFE;
}

QChar initialOf(QLatin1StringView transcription)
{
    // The transcription must not be empty; callers check this. Lower-case letters are raised and
    // digits and signs pass unchanged, so a number adds only its first digit: "10" gives '1'.
    const char c = transcription.front().toLatin1();
    return QLatin1Char(c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c);
}

// Code page 936 maps the private-use characters U+E000-U+E765 to the user-defined
// areas of GBK, which glibc's GBK leaves out: rows 0xAA-0xAF and 0xF8-0xFE (trail
// 0xA1-0xFE), then rows 0xA1-0xA7 (trail 0x40-0xA0 without 0x7F).
bool userDefinedCell(char16_t u, char* out)
{
    int lead = 0, trail = 0;
    // Six rows of 94 cells. E.g. U+E05E is 94 past the start, so lead 0xAB and trail 0xA1.
    if (u >= 0xE000 && u <= 0xE233) {
        lead = 0xAA + (u - 0xE000) / 94;
        trail = 0xA1 + (u - 0xE000) % 94;
    } else if (u >= 0xE234 && u <= 0xE4C5) {
        lead = 0xF8 + (u - 0xE234) / 94;
        trail = 0xA1 + (u - 0xE234) % 94;
    } else if (u >= 0xE4C6 && u <= 0xE765) {
        // Seven rows of 96 cells that skip 0x7F: offset 63 would land on 0x7F and is moved to
        // 0x80, and offset 95 ends at 0xA0.
        lead = 0xA1 + (u - 0xE4C6) / 96;
        trail = 0x40 + (u - 0xE4C6) % 96;
        if (trail >= 0x7F)
            ++trail;
    } else {
        return false;
    }
    out[0] = char(lead);
    out[1] = char(trail);
    return true;
}

#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr const char* kUtf16Name = "UTF-16LE";
#else
constexpr const char* kUtf16Name = "UTF-16BE";
#endif

// One iconv converter from UTF-16 to GBK per thread, opened once.
class GbkEncoder
{
public:
    // When iconv_open fails it leaves (iconv_t)-1, which valid() tests, and then nothing is
    // closed.
    GbkEncoder() : m_cd(iconv_open("GBK", kUtf16Name)) {}
    ~GbkEncoder()
    {
        if (valid())
            iconv_close(m_cd);
    }
    GbkEncoder(const GbkEncoder&) = delete;
    GbkEncoder& operator=(const GbkEncoder&) = delete;

    bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    QByteArray encode(QStringView text)
    {
        // A UTF-16 unit never takes more than two GBK bytes.
        QByteArray out(text.size() * 2 + 4, Qt::Uninitialized);
        if (!valid()) {
            out.fill('?', text.size());
            return out;
        }
        // Resets the shift state, since the same converter serves every call on this thread.
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        // iconv works on bytes, so the UTF-16 units go in native byte order, which kUtf16Name
        // names.
        auto* in = reinterpret_cast<char*>(const_cast<char16_t*>(text.utf16()));
        size_t inLeft = size_t(text.size()) * 2;
        char* o = out.data();
        size_t outLeft = size_t(out.size());
        while (inLeft > 0) {
            // A result other than -1 means all input was converted.
            if (iconv(m_cd, &in, &inLeft, &o, &outLeft) != size_t(-1))
                break;
            // The output is full: the buffer doubles and the write position is rebuilt, since a
            // resize may move the data.
            if (errno == E2BIG) {
                const qsizetype used = o - out.data();
                out.resize(out.size() * 2);
                o = out.data() + used;
                outLeft = size_t(out.size() - used);
                continue;
            }
            // EILSEQ or EINVAL: one character without a GBK form (or a broken surrogate).
            if (outLeft < 2) {
                const qsizetype used = o - out.data();
                out.resize(out.size() + 16);
                o = out.data() + used;
                outLeft = size_t(out.size() - used);
            }
            const auto* unit = reinterpret_cast<const char16_t*>(in);
            // The converter stopped with `in` on the unit it could not take. A private-use unit
            // becomes its user-defined cell, as code page 936 writes it.
            if (userDefinedCell(unit[0], o)) {
                o += 2;
                outLeft -= 2;
                in += 2;
                inLeft -= 2;
                continue;
            }
            *o++ = '?';
            --outLeft;
            size_t skip = 2;
            // A whole surrogate pair is one character and gives one "?"; any other unit skips two
            // bytes, and the skip never passes the end of the input.
            if (inLeft >= 4 && QChar::isHighSurrogate(unit[0]) && QChar::isLowSurrogate(unit[1]))
                skip = 4;
            skip = std::min(skip, inLeft);
            in += skip;
            inLeft -= skip;
        }
        out.truncate(o - out.data());
        return out;
    }

private:
    iconv_t m_cd;
};

GbkEncoder& threadEncoder()
{
    // An iconv converter holds state, so each thread opens its own on first use instead of sharing
    // one.
    thread_local GbkEncoder encoder;
    return encoder;
}

// The input code letter of every UTF-16 unit, worked out once through the GBK
// conversion and the byte walk; 0 for none. Surrogates stand for characters
// outside GBK and give "?".
struct UnitLetters
{
    std::array<char, 0x10000> letter{};

    UnitLetters()
    {
        GbkEncoder encoder;
        for (int u = 0; u < 0x10000; ++u) {
            // A character outside the BMP reaches the table as its high unit, so it gives one "?".
            if (u >= 0xD800 && u <= 0xDFFF) {
                letter[u] = '?';
                continue;
            }
            const char16_t unit = char16_t(u);
            // Each unit goes the full way once, first to GBK bytes and then to a transcription. A
            // unit without a GBK form encodes to '?', which is a kept byte, so it stores '?'. A
            // unit whose code is empty stores 0 and adds nothing to codes.
            const QString code = InputCodeOfGbk(encoder.encode(QStringView(&unit, 1)));
            letter[u] = code.isEmpty() ? 0 : code.front().toLatin1();
        }
    }
};

const UnitLetters& unitLetters()
{
    // The 64 KiB table lives on the heap and is built on first use; the static initialisation runs
    // the 65536 conversions once, even when several threads call at the same time.
    static const auto letters = std::make_unique<UnitLetters>();
    return *letters;
}

} // namespace

QByteArray ToGbk(const QString& text)
{
    return threadEncoder().encode(text);
}

QLatin1StringView GbkTranscription(QByteArrayView character)
{
    // One byte is read as a single-byte character, two bytes only when the first is a lead byte;
    // any other length gives nothing.
    if (character.size() == 1)
        return transcribeSingle(static_cast<unsigned char>(character[0]));
    if (character.size() == 2 && isLeadByte(static_cast<unsigned char>(character[0])))
        return transcribeDouble(static_cast<unsigned char>(character[0]),
                                static_cast<unsigned char>(character[1]));
    return {};
}

QLatin1StringView GbkCellReading(unsigned char lead, unsigned char trail)
{
    return cellReading(lead, trail);
}

QString InputCodeOfGbk(QByteArrayView gbk)
{
    QString code;
    // A code never has more letters than the bytes it comes from.
    code.reserve(gbk.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(gbk.data());
    const qsizetype n = gbk.size();
    for (qsizetype i = 0; i < n;) {
        QLatin1StringView t;
        // A lead byte with a byte after it starts a double-byte character. A lead byte at the very
        // end is tried as a single byte, which keeps nothing above 0x7F.
        if (isLeadByte(bytes[i]) && i + 1 < n) {
            t = transcribeDouble(bytes[i], bytes[i + 1]);
            i += 2;
        } else {
            t = transcribeSingle(bytes[i]);
            i += 1;
        }
        // Characters that transcribe to nothing, such as spaces and most punctuation, add no
        // letter.
        if (!t.isEmpty())
            code += initialOf(t);
    }
    return code;
}

QString InputCode(const QString& text)
{
    if (text.isEmpty())
        return {};
    const auto& letter = unitLetters().letter;
    // Each UTF-16 unit adds at most one letter, and a surrogate pair adds only one, so text.size()
    // is enough room; the string is then cut to the letters written.
    QString code(text.size(), Qt::Uninitialized);
    QChar* out = code.data();
    const auto* p = reinterpret_cast<const char16_t*>(text.utf16());
    const char16_t* const end = p + text.size();
    while (p < end) {
        const char16_t u = *p++;
        // A surrogate pair is one character, outside GBK.
        if (QChar::isHighSurrogate(u) && p < end && QChar::isLowSurrogate(*p))
            ++p;
        if (const char c = letter[u])
            *out++ = QLatin1Char(c);
    }
    code.truncate(out - code.data());
    return code;
}

QString TitleInputCode(const QString& title)
{
    QString code;
    bool inWord = false;
    bool digits = false; // inside a word that began with a digit
    for (const QChar c : title) {
        // One non-Latin letter anywhere, such as a Chinese character, hands the whole title to
        // InputCode, and whatever was collected so far is dropped.
        if (c.unicode() >= 0x80 && c.isLetter() && c.script() != QChar::Script_Latin)
            return InputCode(title);
        // A word is a run of letters and digits (an apostrophe stays inside
        // it) and gives its initial; a number is kept whole (Catch-22 -> C22).
        const bool wordChar = c.isLetterOrNumber() || (inWord && c == QLatin1Char('\''));
        // Only ASCII characters are written, so a word that starts with an accented Latin letter
        // adds nothing. For Catch-22: C starts a word and is written, and "atch" is inside it. The
        // hyphen ends the word. The first 2 starts a new word and sets digits, and the second 2 is
        // written because digits is still set.
        if (c.unicode() < 0x80 && ((wordChar && !inWord) || (c.isDigit() && digits)))
            code += c.toUpper();
        // Inside a word a digit leaves the flag as it is and a letter clears it, so "22a1" keeps
        // only 22. A new word sets the flag only when it starts with a digit.
        if (!inWord || !c.isDigit())
            digits = wordChar && !inWord && c.isDigit();
        inWord = wordChar;
    }
    return code;
}

} // namespace dedizo
