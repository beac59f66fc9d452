/*
 * Scores one record as CNMARC/UNIMARC or MARC 21 from its fields and leader. Through the m_seen
 * bitset, each distinct tag adds points to one side only once. addField gives 3 to 008 and 4 to
 * 245 for MARC 21, and 3 to 200 and to a 100 $a shaped as processing data for CNMARC. Any other
 * tag found in one of the two exclusive lists adds 1. result doubles both field scores before
 * adding the leader's single point, so the leader can only break a tie. detectMarcFormat feeds the
 * lines of a line-form record to a detector.
 */
#include "acquisition/marc/MarcFormatDetect.h"

#include <QString>

namespace dedizo {

namespace {

// Tags that only one of the two tag sets defines (bibliographic, authority and holdings).
constexpr int kCnOnly[] = {101, 102, 105, 106, 135, 152, 210, 215, 225, 330, 517,
                           606, 690, 692, 701, 702, 711, 712, 801, 905, 906};
constexpr int kMarc21Only[] = {6,   7,   20,  22,  40,  50,  82,  250, 260, 264, 490,
                               520, 650, 651, 655, 670, 852, 863, 864, 866, 867, 868};

// A plain linear scan of one of the short tag lists.
bool contains(const int* begin, const int* end, int tag)
{
    for (const int* p = begin; p != end; ++p) {
        if (*p == tag)
            return true;
    }
    return false;
}

// UNIMARC 100 $a begins with the date the record was entered (yyyymmdd) and the kind of
// publication date (a letter); a MARC 21 100 $a is a name.
template <typename Char> bool isGeneralProcessingData(const Char* p, qsizetype size)
{
    // Nine characters are needed: eight digits, then a lower-case letter or a space. E.g.
    // "12345678a" counts, while a text starting with a letter fails at its first character.
    if (size < 9)
        return false;
    for (int i = 0; i < 8; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return false;
    }
    return (p[8] >= 'a' && p[8] <= 'z') || p[8] == ' ';
}

} // namespace

void MarcFormatDetector::addLeader(QByteArrayView leader)
{
    if (leader.size() < 24)
        return;
    // Characters 20-23 are the entry map. Any value other than the two known ones changes nothing,
    // and the flags are set rather than added, so repeated leaders count once.
    const QByteArrayView map = leader.sliced(20, 4);
    if (map == "450 ")
        m_leaderCn = 1;
    else if (map == "4500")
        m_leaderMarc21 = 1;
}

void MarcFormatDetector::addLeader(QStringView leader)
{
    if (leader.size() < 24)
        return;
    // Only the first 24 characters are converted to Latin-1 and passed to the byte overload.
    addLeader(QByteArrayView(leader.left(24).toLatin1()));
}

void MarcFormatDetector::addField(int tag, QByteArrayView firstA)
{
    // m_seen holds 32 words, that is 1024 bits, so only tags 0-999 are tracked; others are
    // dropped.
    if (tag < 0 || tag > 999)
        return;
    if (tag == 100) {
        // A 100 with an empty $a is not marked seen, so a later 100 that has text can still score.
        if (!firstA.isEmpty() && markSeen(tag))
            add100(isGeneralProcessingData(firstA.data(), firstA.size()));
        return;
    }
    // A repeated tag is ignored after its first occurrence.
    if (!markSeen(tag))
        return;
    switch (tag) {
    case 8: // fixed-length data elements
        m_marc21 += 3;
        return;
    case 245:
        m_marc21 += 4;
        return;
    case 200:
        m_cn += 3;
        return;
    default:
        break;
    }
    if (contains(std::begin(kCnOnly), std::end(kCnOnly), tag))
        m_cn += 1;
    else if (contains(std::begin(kMarc21Only), std::end(kMarc21Only), tag))
        m_marc21 += 1;
}

void MarcFormatDetector::addField(int tag, QStringView firstA)
{
    if (tag == 100) {
        if (!firstA.isEmpty() && markSeen(tag))
            add100(isGeneralProcessingData(firstA.utf16(), firstA.size()));
        return;
    }
    // Only 100 uses its $a text; other tags go to the byte overload, which also checks the range.
    addField(tag, QByteArrayView());
}

// The processing data of UNIMARC weighs like a title; a name in 100 (MARC 21) only a little.
void MarcFormatDetector::add100(bool processingData)
{
    if (processingData)
        m_cn += 3;
    else
        m_marc21 += 1;
}

bool MarcFormatDetector::markSeen(int tag)
{
    // E.g. tag 245 uses word 7 (245 / 32) and bit 21 (245 % 32).
    const unsigned bit = 1u << (tag % 32);
    if (m_seen[tag / 32] & bit)
        return false;
    m_seen[tag / 32] |= bit;
    return true;
}

MarcFormat MarcFormatDetector::result() const
{
    // E.g. a record with only a 200 gives cn = 6. With leader "4500" that gives marc21 = 1, so the
    // result is CNMARC. With field scores of 2 on each side, a "4500" leader makes 5 against 4.
    const int cn = m_cn * 2 + m_leaderCn;
    const int marc21 = m_marc21 * 2 + m_leaderMarc21;
    if (cn > marc21)
        return mfCNMarc;
    if (marc21 > cn)
        return mfMarc21;
    return mfUnknown;
}

MarcFormat detectMarcFormat(const Marc& record)
{
    MarcFormatDetector detector;
    for (const QString& line : record) {
        // The leader follows the four-character "LDR " prefix.
        if (line.startsWith(QLatin1String("LDR "))) {
            detector.addLeader(QStringView(line).sliced(4));
            continue;
        }
        if (line.size() < 3)
            continue;
        int tag = 0;
        bool digits = true;
        for (int i = 0; i < 3; ++i) {
            const char16_t c = line[i].unicode();
            if (c < '0' || c > '9') {
                digits = false;
                break;
            }
            tag = tag * 10 + (c - '0');
        }
        if (!digits)
            continue;
        if (tag == 100) {
            // Up to nine characters after the first "|a" are passed; a 100 without "|a" passes an
            // empty view and is not scored.
            const qsizetype a = line.indexOf(QLatin1String("|a"));
            detector.addField(tag, a < 0 ? QStringView() : QStringView(line).sliced(a + 2).left(9));
        } else {
            // Fields other than 100 are scored by tag alone.
            detector.addField(tag);
        }
    }
    return detector.result();
}

} // namespace dedizo
