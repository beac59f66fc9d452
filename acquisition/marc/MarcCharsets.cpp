#include "acquisition/marc/MarcCharsets_p.h"

#include "acquisition/marc/Iso2709Reader.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <memory>
#include <yaz/yaz-iconv.h>

#include <algorithm>

namespace dedizo::marc_detail {

namespace {

constexpr char16_t kReplacement = 0xFFFD;
constexpr unsigned char kEscape = 0x1B;
constexpr unsigned char kSubfieldDelimiter = 0x1F;

#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr const char* kUtf16Name = "UTF-16LE";
#else
constexpr const char* kUtf16Name = "UTF-16BE";
#endif

// GB18030 through iconv, for the four-byte sequences that the table leaves out.
class Gb18030Iconv
{
public:
    Gb18030Iconv() : m_cd(iconv_open(kUtf16Name, "GB18030")) {}
    ~Gb18030Iconv()
    {
        if (m_cd != iconv_t(-1))
            iconv_close(m_cd);
    }
    Gb18030Iconv(const Gb18030Iconv&) = delete;
    Gb18030Iconv& operator=(const Gb18030Iconv&) = delete;

    // The UTF-16 units of one character; 0 units when the bytes are no character.
    int decode(const unsigned char* bytes, int size, char16_t out[2])
    {
        if (m_cd == iconv_t(-1))
            return 0;
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        char* in = reinterpret_cast<char*>(const_cast<unsigned char*>(bytes));
        size_t inLeft = size_t(size);
        char* o = reinterpret_cast<char*>(out);
        size_t outLeft = 2 * sizeof(char16_t);
        if (iconv(m_cd, &in, &inLeft, &o, &outLeft) == size_t(-1) || inLeft != 0)
            return 0;
        return int((2 * sizeof(char16_t) - outLeft) / sizeof(char16_t));
    }

private:
    iconv_t m_cd;
};

Gb18030Iconv& threadGb18030()
{
    thread_local Gb18030Iconv converter;
    return converter;
}

// Every two-byte cell (lead 0x81-0xFE, trail 0x40-0xFE) to its character; 0 for none.
struct TwoByteTable
{
    static constexpr int kTrails = 0xFF - 0x40;
    std::array<char16_t, 126 * kTrails> cell{};

    TwoByteTable()
    {
        Gb18030Iconv converter;
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                if (trail == 0x7F)
                    continue;
                const unsigned char bytes[2] = {static_cast<unsigned char>(lead),
                                                static_cast<unsigned char>(trail)};
                char16_t out[2];
                if (converter.decode(bytes, 2, out) == 1)
                    cell[(lead - 0x81) * kTrails + (trail - 0x40)] = out[0];
            }
        }
    }

    char16_t at(unsigned char lead, unsigned char trail) const
    {
        return cell[(lead - 0x81) * kTrails + (trail - 0x40)];
    }
};

const TwoByteTable& twoByteTable()
{
    static const auto table = std::make_unique<TwoByteTable>();
    return *table;
}

// Characters of MARC-8's default sets outside ASCII: the ANSEL special characters and
// combining marks, and the four control characters MARC-8 uses.
bool isMarc8Byte(unsigned char c)
{
    return c == 0x88 || c == 0x89 || c == 0x8D || c == 0x8E || (c >= 0xA1 && c <= 0xAE) ||
           (c >= 0xB0 && c <= 0xBA) || c == 0xBC || c == 0xBD || (c >= 0xC0 && c <= 0xC8) ||
           (c >= 0xE0 && c <= 0xFB) || c == 0xFE;
}

// A field that switches sets with escapes is left to the decoder; one without escapes
// must stay within the default sets.
bool isPlausibleMarc8(QByteArrayView bytes)
{
    if (bytes.contains(char(kEscape)))
        return true;
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80 && !isMarc8Byte(c))
            return false;
    }
    return true;
}

constexpr quint64 kHighBits = 0x8080808080808080ull;

qsizetype nonAsciiCount(QByteArrayView bytes)
{
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    qsizetype n = 0;
    for (; end - p >= 8; p += 8) {
        quint64 word;
        memcpy(&word, p, 8);
        // The high bits moved to the bottom of each byte, then summed across the bytes.
        n += qsizetype((((word & kHighBits) >> 7) * 0x0101010101010101ull) >> 56);
    }
    for (; p < end; ++p)
        n += static_cast<unsigned char>(*p) >= 0x80 ? 1 : 0;
    return n;
}

// The end of the run of ASCII bytes at p, looked at eight bytes at a time.
const unsigned char* skipAscii(const unsigned char* p, const unsigned char* end)
{
    for (; end - p >= 8; p += 8) {
        quint64 word;
        memcpy(&word, p, 8);
        if (word & kHighBits)
            break;
    }
    while (p < end && *p < 0x80)
        ++p;
    return p;
}

// Strict UTF-8 (as utf8Errors has it) into `out`, which has room for one unit per byte;
// false at the first ill-formed sequence. A leading byte order mark is dropped, as Qt's
// decoders drop it.
bool decodeUtf8Strict(QByteArrayView bytes, char16_t* out, qsizetype& written)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    char16_t* o = out;
    if (end - p >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        p += 3;
    while (p < end) {
        const unsigned char* const ascii = skipAscii(p, end);
        for (; p < ascii; ++p)
            *o++ = *p;
        if (p == end)
            break;
        // Three-byte sequences (CJK among them) first, while they last.
        while (end - p >= 3 && (*p & 0xF0) == 0xE0) {
            const unsigned char c = *p;
            const unsigned char lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
            if (p[1] < lo || p[1] > hi || (p[2] & 0xC0) != 0x80)
                return false;
            *o++ = char16_t(((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
            p += 3;
        }
        if (p == end || *p < 0x80)
            continue;
        const unsigned char c = *p;
        if (c >= 0xC2 && c <= 0xDF) {
            if (end - p < 2 || (p[1] & 0xC0) != 0x80)
                return false;
            *o++ = char16_t(((c & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            return false; // cut short: the loop above takes every whole one
        } else if (c >= 0xF0 && c <= 0xF4) {
            const unsigned char lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
            if (end - p < 4 || p[1] < lo || p[1] > hi || (p[2] & 0xC0) != 0x80 || (p[3] & 0xC0) != 0x80)
                return false;
            const char32_t u = char32_t((c & 0x07) << 18) | char32_t((p[1] & 0x3F) << 12) |
                               char32_t((p[2] & 0x3F) << 6) | char32_t(p[3] & 0x3F);
            *o++ = QChar::highSurrogate(u);
            *o++ = QChar::lowSurrogate(u);
            p += 4;
        } else {
            return false;
        }
    }
    written = o - out;
    return true;
}

bool isValidGb18030(QByteArrayView bytes)
{
    bool bad = false;
    decodeGb18030(bytes, &bad);
    return !bad;
}

// The length of the escape sequence at bytes[i] when it designates a set MARC-8 knows (as
// YAZ reads one: ESC, "$" for a multibyte set, an intermediate naming G0 "(" "," or G1 ")"
// "-", "!", the final character; all but ESC and the final optional), else 0. `toG1` says
// which set it designates.
qsizetype designationLength(QByteArrayView bytes, qsizetype i, bool& toG1)
{
    static constexpr QByteArrayView kFinals = "BsEgbp2NQ34S1";
    if (i >= bytes.size() || static_cast<unsigned char>(bytes[i]) != kEscape)
        return 0;
    qsizetype j = i + 1;
    const auto at = [&](char c) { return j < bytes.size() && bytes[j] == c; };
    if (at('$'))
        ++j;
    toG1 = at(')') || at('-');
    if (toG1 || at('(') || at(','))
        ++j;
    if (at('!'))
        ++j;
    if (j >= bytes.size() || !kFinals.contains(bytes[j]))
        return 0;
    return j + 1 - i;
}

// The last designations of G0 and G1 in the bytes: put in front of the rest of a field they
// give a fresh decoder the sets in force there.
QByteArray designationsIn(QByteArrayView bytes)
{
    QByteArrayView g0, g1;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        bool toG1 = false;
        if (const qsizetype n = designationLength(bytes, i, toG1)) {
            (toG1 ? g1 : g0) = bytes.sliced(i, n);
            i += n - 1;
        }
    }
    return g0.toByteArray() + g1.toByteArray();
}

// MARC-8 through YAZ. The subfield delimiter and code are put out as they are and the
// decoder's state (the sets chosen by escapes) runs on across subfields, as MARC-8 has it.
// Bytes outside the default sets (in a field without escapes) and bytes the decoder
// refuses become U+FFFD.
//
// After refusing a byte YAZ's decoder may still hold combining marks it read ahead, and
// would count their bytes again on the next call, past the input it is given. So after
// every refusal it starts afresh, given again the sets that were in force there.
class Marc8Decoder
{
public:
    explicit Marc8Decoder(QByteArrayView field) : m_field(field), m_cd(yaz_iconv_open("UTF-8", "MARC8")) {}
    ~Marc8Decoder()
    {
        if (m_cd)
            yaz_iconv_close(m_cd);
    }
    Marc8Decoder(const Marc8Decoder&) = delete;
    Marc8Decoder& operator=(const Marc8Decoder&) = delete;

    bool isOpen() const { return m_cd != nullptr; }

    // Decodes the bytes from..end (a part of the field) into `out`.
    void run(const char* from, const char* end, QByteArray& out, bool& bad)
    {
        const char* at = from;
        while (at < end) {
            // No byte gives more than four bytes of UTF-8, so the output always has room.
            const qsizetype kept = out.size();
            out.resize(kept + 4 * (end - at) + 16);
            char* in = const_cast<char*>(at);
            size_t inLeft = size_t(end - at);
            char* o = out.data() + kept;
            size_t outLeft = size_t(out.size() - kept);
            const size_t rc = yaz_iconv(m_cd, &in, &inLeft, &o, &outLeft);
            out.truncate(o - out.constData());
            if (rc != size_t(-1) && in == end)
                return;
            finish(out);                // a fresh state from here on
            if (in < at || in >= end) { // the decoder lost count: nothing after is trusted
                out.append("\xEF\xBF\xBD");
                bad = true;
                return;
            }
            // A designation the decoder read ahead of a refused byte takes effect; any other
            // byte at `in` starts nothing the decoder knows.
            bool toG1 = false;
            const qsizetype designation = designationLength(m_field, in - m_field.data(), toG1);
            if (designation == 0) {
                out.append("\xEF\xBF\xBD");
                bad = true;
            }
            at = std::min<const char*>(in + std::max<qsizetype>(designation, 1), end);
            designate(at);
        }
    }

    // Puts out what the decoder still holds; it starts afresh after.
    void finish(QByteArray& out)
    {
        char buffer[64];
        char* o = buffer;
        size_t outLeft = sizeof buffer;
        yaz_iconv(m_cd, nullptr, nullptr, &o, &outLeft);
        out.append(buffer, o - buffer);
    }

private:
    // Gives a fresh decoder the sets designated in the field before `at`.
    void designate(const char* at)
    {
        QByteArray sets = designationsIn(m_field.first(at - m_field.data()));
        if (sets.isEmpty())
            return;
        char buffer[64];
        char* o = buffer;
        size_t outLeft = sizeof buffer;
        char* in = sets.data();
        size_t inLeft = size_t(sets.size());
        yaz_iconv(m_cd, &in, &inLeft, &o, &outLeft);
    }

    QByteArrayView m_field;
    yaz_iconv_t m_cd;
};

QString decodeMarc8(QByteArrayView bytes, bool& bad)
{
    Marc8Decoder decoder(bytes);
    if (!decoder.isOpen()) {
        bad = true;
        return QString::fromLatin1(bytes.data(), bytes.size());
    }
    const bool escapes = bytes.contains(char(kEscape));
    QByteArray out;
    out.reserve(bytes.size() * 2 + 16);
    const auto piece = [&](const char* data, qsizetype size) {
        if (escapes) {
            decoder.run(data, data + size, out, bad);
            return;
        }
        qsizetype start = 0;
        for (qsizetype i = 0; i < size; ++i) {
            const auto c = static_cast<unsigned char>(data[i]);
            if (c >= 0x80 && !isMarc8Byte(c)) {
                decoder.run(data + start, data + i, out, bad);
                out.append("\xEF\xBF\xBD");
                bad = true;
                start = i + 1;
            }
        }
        decoder.run(data + start, data + size, out, bad);
    };
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    const char* delimiter = static_cast<const char*>(memchr(p, kSubfieldDelimiter, size_t(end - p)));
    piece(p, (delimiter ? delimiter : end) - p);
    while (delimiter) {
        p = delimiter + 1;
        out.append(char(kSubfieldDelimiter));
        if (p < end) {
            out.append(*p); // the code, always ASCII
            ++p;
        }
        delimiter = static_cast<const char*>(memchr(p, kSubfieldDelimiter, size_t(end - p)));
        piece(p, (delimiter ? delimiter : end) - p);
    }
    decoder.finish(out);
    return QString::fromUtf8(out);
}

} // namespace

QString charsetName(Charset charset)
{
    switch (charset) {
    case Charset::Utf8:
        return QStringLiteral("UTF-8");
    case Charset::Gbk:
        return QStringLiteral("GBK");
    case Charset::Marc8:
        return QStringLiteral("MARC-8");
    }
    return {};
}

qsizetype utf8Errors(QByteArrayView bytes, bool stopAtFirst)
{
    qsizetype errors = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        p = skipAscii(p, end);
        if (p == end)
            break;
        const unsigned char c = *p;
        int extra = -1;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            if (c == 0xE0)
                lo = 0xA0;
            else if (c == 0xED)
                hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F;
        }
        bool ok = extra > 0 && end - p > extra && p[1] >= lo && p[1] <= hi;
        for (int i = 2; ok && i <= extra; ++i)
            ok = p[i] >= 0x80 && p[i] <= 0xBF;
        if (ok) {
            p += extra + 1;
            continue;
        }
        ++errors;
        if (stopAtFirst)
            return errors;
        ++p;
    }
    return errors;
}

bool isValidUtf8(QByteArrayView bytes)
{
    return utf8Errors(bytes, true) == 0;
}

bool hasHighByte(QByteArrayView bytes)
{
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    for (; end - p >= 8; p += 8) {
        quint64 word;
        memcpy(&word, p, 8);
        if (word & 0x8080808080808080ull)
            return true;
    }
    for (; p < end; ++p) {
        if (static_cast<unsigned char>(*p) >= 0x80)
            return true;
    }
    return false;
}

bool hasNonAscii(QByteArrayView bytes)
{
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80 || c == kEscape)
            return true;
    }
    return false;
}

// Decodes into `out` (room for one unit per byte) when it is given; the count of bytes
// that start no character either way. `written` receives the units put out.
qsizetype decodeGb18030Into(QByteArrayView bytes, char16_t* out, qsizetype* written)
{
    const TwoByteTable& table = twoByteTable();
    char16_t* const start = out;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    qsizetype failed = 0;
    const auto put = [&out](char16_t u) {
        if (out)
            *out++ = u;
    };
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            put(c);
            ++p;
            continue;
        }
        if (c >= 0x81 && c <= 0xFE && end - p >= 2) {
            const unsigned char t = p[1];
            if (t >= 0x40 && t <= 0xFE && t != 0x7F) {
                if (const char16_t u = table.at(c, t)) {
                    put(u);
                    p += 2;
                    continue;
                }
            } else if (t >= 0x30 && t <= 0x39 && end - p >= 4) {
                char16_t units[2];
                const int n = threadGb18030().decode(p, 4, units);
                if (n > 0) {
                    for (int i = 0; i < n; ++i)
                        put(units[i]);
                    p += 4;
                    continue;
                }
            }
        }
        // A byte that starts no character: marked, and the next byte starts afresh.
        put(kReplacement);
        ++p;
        ++failed;
    }
    if (written)
        *written = out ? out - start : 0;
    return failed;
}

QString decodeGb18030(QByteArrayView bytes, bool* bad, qsizetype* errors)
{
    // No character takes fewer bytes than UTF-16 units.
    QString text(bytes.size(), Qt::Uninitialized);
    qsizetype written = 0;
    const qsizetype failed = decodeGb18030Into(bytes, reinterpret_cast<char16_t*>(text.data()), &written);
    text.truncate(written);
    if (bad)
        *bad = failed > 0;
    if (errors)
        *errors = failed;
    return text;
}

void DecodedFields::prepare(const std::vector<QByteArrayView>& fields)
{
    offsets.resize(fields.size());
    utf8.assign(fields.size(), -1);
    gbk.assign(fields.size(), -1);
    qsizetype total = 0;
    for (size_t i = 0; i < fields.size(); ++i) {
        offsets[i] = total;
        total += fields[i].size();
    }
    if (units.size() < size_t(total))
        units.resize(size_t(total));
}

CharsetChoice chooseCharset(MarcEncoding forced, char leader9, MarcFormat format,
                            const std::vector<QByteArrayView>& fields, DecodedFields* decoded)
{
    if (decoded)
        decoded->prepare(fields);
    CharsetChoice choice;
    switch (forced) {
    case MarcEncoding::Utf8:
        choice.charset = Charset::Utf8;
        choice.fromLeader = true;
        return choice;
    case MarcEncoding::Gbk:
        choice.charset = Charset::Gbk;
        choice.fromLeader = true;
        return choice;
    case MarcEncoding::Marc8:
        choice.charset = Charset::Marc8;
        choice.fromLeader = true;
        return choice;
    case MarcEncoding::Auto:
        break;
    }
    if (leader9 == 'a') {
        choice.charset = Charset::Utf8;
        choice.fromLeader = true;
        return choice;
    }
    int nonAscii = 0, utf8 = 0;
    qsizetype utf8Bytes = 0, gbkBytes = 0;
    const bool marc21 = format == mfMarc21;
    // Outside MARC 21 the fields are decoded while they are looked at, when asked: the
    // reader then copies the text of the chosen set instead of decoding it again.
    if (marc21)
        decoded = nullptr;
    for (size_t k = 0; k < fields.size(); ++k) {
        const QByteArrayView f = fields[k];
        if (marc21 ? !hasNonAscii(f) : !hasHighByte(f))
            continue;
        ++nonAscii;
        char16_t* const out = decoded ? decoded->units.data() + decoded->offsets[k] : nullptr;
        qsizetype written = 0;
        const bool validUtf8 = out ? decodeUtf8Strict(f, out, written) : isValidUtf8(f);
        if (validUtf8 && !(marc21 && f.contains(char(kEscape)))) {
            ++utf8;
            utf8Bytes += nonAsciiCount(f);
            if (decoded)
                decoded->utf8[k] = written;
        } else if (!marc21) {
            const qsizetype badGbk = decodeGb18030Into(f, out, &written);
            if (badGbk == 0) {
                gbkBytes += nonAsciiCount(f);
                if (decoded)
                    decoded->gbk[k] = written;
                continue;
            }
            // Damaged: it counts for the set it fits better.
            const qsizetype badUtf8 = utf8Errors(f, false);
            if (badGbk < badUtf8)
                gbkBytes += nonAsciiCount(f) - badGbk;
            else
                utf8Bytes += nonAsciiCount(f) - badUtf8;
        }
    }
    if (format == mfMarc21) {
        if (nonAscii > 0 && utf8 == nonAscii) {
            choice.charset = Charset::Utf8;
            return choice;
        }
        int marc8 = 0, gbkOnly = 0;
        for (QByteArrayView f : fields) {
            if (!hasNonAscii(f))
                continue;
            if (isPlausibleMarc8(f))
                ++marc8;
            else if (isValidGb18030(f))
                ++gbkOnly;
        }
        if (gbkOnly > marc8) {
            choice.charset = Charset::Gbk;
            choice.note = QStringLiteral("首标未标明 UTF-8（应为 MARC-8），但内容不是 MARC-8，按 GBK 读取");
            return choice;
        }
        choice.charset = Charset::Marc8;
        return choice;
    }
    // Text of some length that is valid UTF-8 is hardly ever GBK, while GBK is often valid
    // GB18030 and UTF-8 too; fields valid in neither are damaged and do not count.
    choice.charset = utf8Bytes >= gbkBytes ? Charset::Utf8 : Charset::Gbk;
    return choice;
}

QString decodeField(QByteArrayView bytes, const CharsetChoice& choice, QString& warning)
{
    warning.clear();
    if (choice.charset == Charset::Marc8 ? !hasNonAscii(bytes) : !hasHighByte(bytes))
        return QString::fromLatin1(bytes.data(), bytes.size());
    bool bad = false;
    QString text;
    switch (choice.charset) {
    case Charset::Utf8:
        bad = !isValidUtf8(bytes);
        text = QString::fromUtf8(bytes.data(), bytes.size());
        break;
    case Charset::Gbk:
        text = decodeGb18030(bytes, &bad);
        break;
    case Charset::Marc8:
        bad = !isPlausibleMarc8(bytes);
        text = bad ? QString() : decodeMarc8(bytes, bad);
        break;
    }
    if (!bad)
        return text;
    // (Escapes are MARC-8's: a field with one is no UTF-8 text.)
    if (!choice.fromLeader && choice.charset != Charset::Utf8 && isValidUtf8(bytes) &&
        !bytes.contains(char(kEscape))) {
        warning = QStringLiteral("不是有效的 %1，按 UTF-8 读取").arg(charsetName(choice.charset));
        return QString::fromUtf8(bytes.data(), bytes.size());
    }
    if (choice.charset == Charset::Marc8 && text.isNull()) {
        bool ignored = false;
        text = decodeMarc8(bytes, ignored);
    }
    warning = QStringLiteral("含有无效的 %1 字节，已替换为 U+FFFD").arg(charsetName(choice.charset));
    return text;
}

} // namespace dedizo::marc_detail

namespace dedizo::marc_detail {

qsizetype decodeFieldTo(QByteArrayView bytes, const CharsetChoice& choice, char16_t* out)
{
    if (choice.charset == Charset::Marc8)
        return -1;
    if (!hasHighByte(bytes)) {
        for (qsizetype i = 0; i < bytes.size(); ++i)
            out[i] = static_cast<unsigned char>(bytes[i]);
        return bytes.size();
    }
    qsizetype written = 0;
    if (choice.charset == Charset::Utf8)
        return decodeUtf8Strict(bytes, out, written) ? written : -1;
    return decodeGb18030Into(bytes, out, &written) == 0 ? written : -1;
}

} // namespace dedizo::marc_detail
