#include "acquisition/marc/Iso2709Reader.h"

#include "acquisition/marc/MarcCharsets_p.h"
#include "acquisition/marc/MarcFormatDetect.h"

#include <QtAlgorithms>
#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dedizo {

using marc_detail::CharsetChoice;
using marc_detail::chooseCharset;
using marc_detail::decodeField;

namespace {

constexpr char kRecordTerminator = 0x1D;
constexpr char kFieldTerminator = 0x1E;
constexpr char kSubfieldDelimiter = 0x1F;
constexpr int kLeaderSize = 24;

bool readNumber(const char* p, int width, qsizetype& value)
{
    value = 0;
    for (int i = 0; i < width; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return false;
        value = value * 10 + (p[i] - '0');
    }
    return true;
}

int digitOr(char c, int fallback)
{
    return (c >= '1' && c <= '9') ? c - '0' : fallback;
}

// Copies a subfield's value up to the next delimiter (or the end), a '|' becoming the
// full-width '｜'. Runs of ordinary characters go sixteen bytes (eight units) at a time.
// From ASCII bytes: the line has room for a unit per byte of the field and `out` is never
// further into it than `c` into the field, so the sixteen units stored stay inside.
inline void copyValue(const unsigned char*& c, const unsigned char* const end, QChar*& out)
{
    for (;;) {
#if defined(__SSE2__)
        while (end - c >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c));
            const int special = _mm_movemask_epi8(_mm_or_si128(
                _mm_cmpeq_epi8(v, _mm_set1_epi8(kSubfieldDelimiter)), _mm_cmpeq_epi8(v, _mm_set1_epi8('|'))));
            // All sixteen widened; those from the first special one on are written over later.
            const __m128i zero = _mm_setzero_si128();
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(v, zero));
            const int n = special ? qCountTrailingZeroBits(quint32(special)) : 16;
            c += n;
            out += n;
            if (n < 16)
                break;
        }
#endif
        for (; c < end && *c != kSubfieldDelimiter && *c != '|'; ++c)
            *out++ = QChar(char16_t(*c));
        if (c == end || *c == kSubfieldDelimiter)
            return;
        *out++ = QChar(char16_t(0xFF5C));
        ++c;
    }
}

// From decoded text in the line itself: `out` never runs ahead of `c`, and is mostly `c`.
inline void copyValue(const char16_t*& c, const char16_t* const end, QChar*& out)
{
    for (;;) {
#if defined(__SSE2__)
        while (end - c >= 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c));
            const int special =
                _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16(kSubfieldDelimiter)),
                                               _mm_cmpeq_epi16(v, _mm_set1_epi16('|'))));
            const int n = special ? int(qCountTrailingZeroBits(quint32(special))) / 2 : 8;
            // Mostly the text is already in place. Behind it by eight units or more, all
            // eight can be stored; closer, storing them would overwrite units not read yet.
            const qptrdiff behind = reinterpret_cast<const QChar*>(c) - out;
            if (behind >= 8)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
            else if (behind > 0)
                std::copy(c, c + n, reinterpret_cast<char16_t*>(out));
            c += n;
            out += n;
            if (n < 8)
                break;
        }
#endif
        for (; c < end && *c != kSubfieldDelimiter && *c != u'|'; ++c)
            *out++ = QChar(*c);
        if (c == end || *c == kSubfieldDelimiter)
            return;
        *out++ = QChar(char16_t(0xFF5C));
        ++c;
    }
}

// Writes a data field in line form at `out`: its indicators, then "|", code and value for
// each subfield; a '|' inside becomes the full-width '｜'. Text between the indicators and
// the first delimiter carries no code and is left out, as is a delimiter with no code.
// The text may lie at `out` itself: the output never runs ahead of the text it comes from.
template <typename Unit>
QChar* putDataField(const Unit* c, const Unit* const end, QChar* out, int indicatorCount)
{
    const auto put = [&out](char16_t u) { *out++ = QChar(u == u'|' ? char16_t(0xFF5C) : u); };
    for (int i = 0; i < indicatorCount && c < end && *c != kSubfieldDelimiter; ++i, ++c)
        put(*c);
    while (c < end && *c != kSubfieldDelimiter)
        ++c;
    while (c < end) {
        ++c; // the delimiter; the code and the value follow up to the next one
        if (c == end || *c == kSubfieldDelimiter)
            continue;
        *out++ = QLatin1Char('|');
        copyValue(c, end, out);
    }
    return out;
}

} // namespace

bool looksLikeIso2709(const QByteArray& data)
{
    return data.contains(kRecordTerminator) || data.contains(kFieldTerminator);
}

Iso2709Reader::Iso2709Reader(QByteArray data, MarcEncoding encoding, MarcFormat format)
    : m_data(std::move(data)), m_encoding(encoding), m_format(format),
      m_decoded(std::make_unique<marc_detail::DecodedFields>())
{
}

Iso2709Reader::~Iso2709Reader() = default;

void Iso2709Reader::continueWith(QByteArray data, qsizetype offset)
{
    m_data = std::move(data);
    m_pos = 0;
    m_offset = offset;
}

void Iso2709Reader::warn(qsizetype offset, const QString& field, const QString& reason)
{
    m_issues.append({m_recordNumber, m_offset + offset, reason, field, false});
}

// A leader could start here: record length, indicator and subfield code counts and base
// address are numbers, and the base lies inside the record.
bool Iso2709Reader::plausibleLeaderAt(qsizetype pos) const
{
    if (pos < 0 || pos + kLeaderSize > m_data.size())
        return false;
    const char* p = m_data.constData() + pos;
    qsizetype length = 0, base = 0;
    return readNumber(p, 5, length) && readNumber(p + 12, 5, base) && p[10] >= '0' && p[10] <= '9' &&
           p[11] >= '0' && p[11] <= '9' && length > kLeaderSize && base > kLeaderSize && base <= length;
}

bool Iso2709Reader::readNext(Marc& record)
{
    const qsizetype size = m_data.size();
    for (;;) {
        // Line breaks and padding between records are common in exported files.
        while (m_pos < size) {
            const char c = m_data[m_pos];
            if (c == '\n' || c == '\r' || c == ' ' || c == '\t' || c == '\0' || c == 0x1A)
                ++m_pos;
            else
                break;
        }
        if (m_pos >= size)
            return false;

        const qsizetype begin = m_pos;
        ++m_recordNumber;
        qsizetype length = -1;
        if (begin + 5 <= size && !readNumber(m_data.constData() + begin, 5, length))
            length = -1;
        const bool lengthUsable = length > kLeaderSize;
        const qsizetype claimedEnd = begin + length - 1; // where the terminator should be

        qsizetype end = -1;
        if (lengthUsable && claimedEnd < size && m_data[claimedEnd] == kRecordTerminator) {
            end = claimedEnd;
            m_pos = claimedEnd + 1;
        }
        qsizetype terminator = -1;
        if (end < 0) {
            terminator = m_data.indexOf(kRecordTerminator, begin);
            // No terminator where the length says, and none before it: when the next record
            // (or the end of the data) starts there, only the terminator is missing.
            if (lengthUsable && (terminator < 0 || terminator > claimedEnd)) {
                for (const qsizetype cut : {claimedEnd + 1, claimedEnd}) {
                    if (cut == size || plausibleLeaderAt(cut)) {
                        end = cut;
                        m_pos = cut;
                        warn(begin, {},
                             QStringLiteral("缺少记录结束符，已按首标中的记录长度 %1 断开").arg(length));
                        break;
                    }
                }
            }
        }
        if (end < 0 && terminator < 0) {
            m_pos = size;
            m_issues.append(
                {m_recordNumber, m_offset + begin, QStringLiteral("记录不完整：缺少记录结束符"), {}, true});
            continue;
        }
        const bool byTerminator = end < 0;
        if (byTerminator) {
            end = terminator;
            m_pos = terminator + 1;
        }

        QString reason;
        qsizetype dataEnd = 0;
        record.State = msNormal;
        record.Format = mfUnknown;
        // A record the caller did not keep lends its lines to this one (see parseRecord).
        const bool ok = parseRecord(begin, end, record, reason, dataEnd);
        if (!ok)
            record.clear();
        if (ok && byTerminator) {
            // The leader's length did not lead to a terminator. When the fields end well
            // before this terminator and a record starts right there, this record lost its
            // terminator and swallowed the next one.
            if (begin + dataEnd < end && plausibleLeaderAt(begin + dataEnd)) {
                m_pos = begin + dataEnd;
                warn(begin, {}, QStringLiteral("缺少记录结束符，首标中的记录长度 %1 也不对").arg(length));
            } else if (lengthUsable) {
                warn(begin, {},
                     QStringLiteral("首标中的记录长度 %1 与实际长度 %2 不符")
                         .arg(length)
                         .arg(end + 1 - begin));
            } else {
                warn(begin, {},
                     QStringLiteral("首标中的记录长度无效：%1")
                         .arg(QString::fromLatin1(m_data.constData() + begin,
                                                  std::min<qsizetype>(5, end - begin))));
            }
        }
        if (ok)
            return true;
        m_issues.append({m_recordNumber, m_offset + begin, reason, {}, true});
    }
}

bool Iso2709Reader::parseRecord(qsizetype begin, qsizetype end, Marc& record, QString& reason,
                                qsizetype& dataEnd)
{
    const char* rec = m_data.constData() + begin;
    const qsizetype size = end - begin; // without the record terminator
    if (size < kLeaderSize + 1) {
        reason = QStringLiteral("记录过短：%1 字节").arg(size);
        return false;
    }
    // Damage that skips the record, or (salvaging) is noted while what can be read is kept.
    QStringList damage;
    const auto damaged = [&](const QString& why) {
        if (!m_salvage)
            reason = why;
        else
            damage << why;
        return !m_salvage;
    };
    const auto firstFieldTerminator = [&] {
        const char* t =
            static_cast<const char*>(memchr(rec + kLeaderSize, kFieldTerminator, size_t(size - kLeaderSize)));
        return t ? qsizetype(t - rec) : size;
    };
    qsizetype base = 0;
    if (!readNumber(rec + 12, 5, base) || base < kLeaderSize + 1 || base > size) {
        if (damaged(QStringLiteral("数据基地址无效：%1").arg(QString::fromLatin1(rec + 12, 5))))
            return false;
        base = std::min(firstFieldTerminator() + 1, size);
    }
    qsizetype directoryEnd = base - 1; // its field terminator
    if (rec[base - 1] != kFieldTerminator) {
        if (damaged(QStringLiteral("目录区没有以字段结束符结尾")))
            return false;
        directoryEnd = std::min(firstFieldTerminator(), base - 1);
    }
    const int indicatorCount = rec[10] >= '0' && rec[10] <= '9' ? rec[10] - '0' : 2;
    const int lengthWidth = digitOr(rec[20], 4);
    const int startWidth = digitOr(rec[21], 5);
    const int implWidth = rec[22] >= '0' && rec[22] <= '9' ? rec[22] - '0' : 0;
    const int entrySize = 3 + lengthWidth + startWidth + implWidth;
    const qsizetype directorySize = directoryEnd - kLeaderSize;
    if (directorySize % entrySize != 0 &&
        damaged(QStringLiteral("目录区长度 %1 不是目录项长度 %2 的整数倍").arg(directorySize).arg(entrySize)))
        return false;

    // The directory first: the tag set and the character set depend on all fields.
    m_fields.clear();
    dataEnd = base;
    MarcFormatDetector detector;
    detector.addLeader(QByteArrayView(rec, kLeaderSize));
    for (qsizetype e = kLeaderSize; e + entrySize <= directoryEnd; e += entrySize) {
        const char* entry = rec + e;
        bool printable = true;
        for (int i = 0; i < 3; ++i) {
            const unsigned char t = static_cast<unsigned char>(entry[i]);
            printable = printable && t >= 0x20 && t <= 0x7E;
        }
        if (!printable) {
            if (damaged(QStringLiteral("目录项 %1 的字段标识符无效").arg((e - kLeaderSize) / entrySize + 1)))
                return false;
            continue;
        }
        qsizetype length = 0, start = 0;
        if (!readNumber(entry + 3, lengthWidth, length) ||
            !readNumber(entry + 3 + lengthWidth, startWidth, start)) {
            if (damaged(QStringLiteral("字段 %1 的目录项无效").arg(QString::fromLatin1(entry, 3))))
                return false;
            continue;
        }
        if (start > size - base || length > size - base - start) {
            if (damaged(QStringLiteral("字段 %1 超出记录范围").arg(QString::fromLatin1(entry, 3))))
                return false;
            continue;
        }
        const char* field = rec + base + start;
        dataEnd = std::max(dataEnd, base + start + length);
        qsizetype fieldSize = length;
        if (fieldSize > 0 && field[fieldSize - 1] == kFieldTerminator)
            --fieldSize;
        m_fields.push_back({entry, field, fieldSize});

        qsizetype tagNumber = 0;
        if (readNumber(entry, 3, tagNumber)) {
            QByteArrayView firstA;
            if (tagNumber == 100) {
                const QByteArrayView data(field, fieldSize);
                const qsizetype a = data.indexOf(QByteArrayView("\x1F"
                                                                "a"));
                if (a >= 0)
                    firstA = data.sliced(a + 2).first(std::min<qsizetype>(9, data.size() - a - 2));
            }
            detector.addField(int(tagNumber), firstA);
        }
    }
    record.Format = m_format != mfUnknown ? m_format : detector.result();

    m_views.clear();
    for (const Field& f : m_fields)
        m_views.emplace_back(f.data, f.size);
    if (!damage.isEmpty())
        warn(begin, {},
             QStringLiteral("记录已损坏，只读出了可读的部分：") + damage.join(QStringLiteral("；")));
    const CharsetChoice charset = chooseCharset(m_encoding, rec[9], record.Format, m_views, m_decoded.get());
    if (!charset.note.isEmpty())
        warn(begin, {}, charset.note);

    // The lines are written over those of the record read before, when the caller did not
    // keep them: most records then need no new memory.
    qsizetype used = 0;
    const auto nextLine = [this, &record, &used](qsizetype capacity) -> QString& {
        if (used == record.size()) {
            if (m_spareLines.empty()) {
                record.append(QString());
            } else {
                record.append(std::move(m_spareLines.back()));
                m_spareLines.pop_back();
            }
        }
        QString& line = record[used++];
        if (!line.isDetached() || line.capacity() < capacity)
            line = QString(capacity, Qt::Uninitialized);
        else
            line.resize(capacity);
        return line;
    };

    {
        QString& leader = nextLine(4 + kLeaderSize);
        QChar* out = leader.data();
        for (const char c : {'L', 'D', 'R', ' '})
            *out++ = QLatin1Char(c);
        const QByteArrayView bytes(rec, kLeaderSize);
        if (!marc_detail::hasHighByte(bytes)) {
            for (const char c : bytes)
                *out++ = QLatin1Char(c);
        } else {
            leader = QStringLiteral("LDR ") + QString::fromUtf8(bytes);
        }
    }
    QString warning;
    for (size_t k = 0; k < m_fields.size(); ++k) {
        const Field& f = m_fields[k];
        const QByteArrayView bytes(f.data, f.size);
        QString* line = &nextLine(3 + f.size + 1);
        QChar* start = line->data();
        for (int i = 0; i < 3; ++i)
            start[i] = QLatin1Char(f.tag[i]);
        const bool control = f.tag[0] == '0' && f.tag[1] == '0';
        qsizetype units = charset.charset == marc_detail::Charset::Utf8  ? m_decoded->utf8[k]
                          : charset.charset == marc_detail::Charset::Gbk ? m_decoded->gbk[k]
                                                                         : -1;
        // ASCII (most fields) goes straight from the bytes to the line.
        if (units < 0 && charset.charset != marc_detail::Charset::Marc8 && !marc_detail::hasHighByte(bytes)) {
            const auto* from = reinterpret_cast<const unsigned char*>(f.data);
            QChar* end = start + 3;
            if (control) {
                for (const unsigned char* b = from; b < from + f.size; ++b)
                    *end++ = QChar(char16_t(*b));
            } else {
                end = putDataField(from, from + f.size, start + 3, indicatorCount);
            }
            line->truncate(end - start);
            continue;
        }
        // Otherwise the text goes behind the tag (no text takes more units than bytes): copied
        // from what choosing the character set decoded already, or decoded now. The other
        // paths (MARC-8, damaged fields) give their text to be copied there.
        char16_t* const text = reinterpret_cast<char16_t*>(start + 3);
        if (units >= 0) {
            const char16_t* const from = m_decoded->units.data() + m_decoded->offsets[k];
            std::copy(from, from + units, text);
        } else {
            units = marc_detail::decodeFieldTo(bytes, charset, text);
        }
        if (units < 0) {
            const QString decoded = marc_detail::decodeField(bytes, charset, warning);
            if (!warning.isEmpty())
                warn(begin, QString::fromLatin1(f.tag, 3), warning);
            if (line->size() < 3 + decoded.size() + 1)
                line->resize(3 + decoded.size() + 1);
            start = line->data();
            std::copy(decoded.constData(), decoded.constData() + decoded.size(), start + 3);
            units = decoded.size();
        }
        if (control) {
            line->truncate(3 + units);
            continue;
        }
        // Rewritten in place.
        const auto* const from = reinterpret_cast<const char16_t*>(start + 3);
        line->truncate(putDataField(from, from + units, start + 3, indicatorCount) - start);
    }
    // Lines left over keep their room for a longer record later.
    while (record.size() > used) {
        m_spareLines.push_back(std::move(record.back()));
        record.removeLast();
    }
    return true;
}

} // namespace dedizo
