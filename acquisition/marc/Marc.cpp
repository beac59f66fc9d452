/*
 * Cleans and normalizes text taken from MARC records: trimming, digit tests, and reducing raw ISBN
 * and ISSN fields to a bare number. isISBN and isISSN test only the shape (length, digits,
 * prefix). ISBNTo13 and ISSNTo8 compute a new check digit. normalizeStandardNumber strips a field
 * down to upper-case letters and digits, turns ISBN-10 into ISBN-13 and a 977 ISSN barcode into
 * the 8-character ISSN, and drops a leading "CN". When upper-casing could change lengths or
 * produce ASCII, it hands the raw text to normalizeStandardNumberGeneral, which repeats the same
 * steps on a QString.
 */
#include "acquisition/marc/Marc.h"

#include <QVarLengthArray>
#include <algorithm>

namespace dedizo {

namespace {

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

bool allDigits(QStringView text)
{
    for (QChar c : text) {
        if (!isAsciiDigit(c))
            return false;
    }
    return true;
}

} // namespace

// Everything below 33 (control characters and the space) is trimmed from both ends; text made only
// of such characters gives an empty string.
QString trimControl(QStringView text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && text[b].unicode() < 33)
        ++b;
    while (e > b && text[e - 1].unicode() < 33)
        --e;
    return text.mid(b, e - b).toString();
}

// Unlike allDigits, which is true for empty text, empty text is not digits here.
bool isDigits(QStringView text)
{
    return !text.isEmpty() && allDigits(text);
}

// Shape only: no check digit is verified. For 10 characters the tenth may be anything (such as X),
// and for 13 only the prefix is tested.
bool isISBN(QStringView text)
{
    if (text.size() == 10)
        return allDigits(text.left(9));
    if (text.size() == 13)
        return text.startsWith(u"978") || text.startsWith(u"979");
    return false;
}

bool isISSN(QStringView text)
{
    if (text.size() == 8)
        return allDigits(text.left(7));
    if (text.size() == 13)
        return text.startsWith(u"977") && allDigits(text.mid(3, 7));
    return false;
}

// Example: "7500412345" becomes t = "978750041234"; weighting its digits alternately 1 and 3 gives
// 98, rest 8, check 2, so the result is "9787500412342". The old tenth character is ignored.
QString ISBNTo13(const QString& text)
{
    if (text.size() != 10 || !isISBN(text))
        return text;
    const QString t = QStringLiteral("978") + text.left(9);
    int sum = 0;
    for (int i = 0; i < 12; ++i) {
        const int digit = t[i].unicode() - '0';
        sum += (i % 2 == 0) ? digit : 3 * digit; // positions 1, 3, ... count once
    }
    const int rest = sum % 10;
    return t + QString::number(rest == 0 ? 0 : 10 - rest);
}

// Example: "9771234567003" gives t = "1234567" and sum 8·1+7·2+6·3+5·4+4·5+3·6+2·7 = 112; 112 % 11
// = 2, so c = 9 and the result is "12345679". A remainder of 0 gives "0" and a remainder of 1
// gives "X".
QString ISSNTo8(const QString& text)
{
    if (text.size() != 13 || !isISSN(text))
        return text;
    const QString t = text.mid(3, 7);
    int sum = 0;
    for (int p = 1; p <= 7; ++p)
        sum += (9 - p) * (t[p - 1].unicode() - '0');
    const int c = 11 - sum % 11;
    const QString check = c == 11 ? QStringLiteral("0") : c == 10 ? QStringLiteral("X") : QString::number(c);
    return t + check;
}

namespace {

// The general form, for text whose upper case may differ in length or become ASCII.
QString normalizeStandardNumberGeneral(const QString& raw)
{
    QString s = raw;

    qsizetype lead = 0;
    while (lead < s.size() && s[lead].unicode() < 33)
        ++lead;
    s.remove(0, lead);

    // A space after the 13th character ends the number ("7-5004-1234-5 : CNY25.00").
    const qsizetype space = s.indexOf(QLatin1Char(' '));
    if (space > 12)
        s.truncate(space);

    // Qualifiers behind the number: "(精装)", "/G4", ", 平装" ...
    static const char16_t kCut[] = u"/\\(\uFF08,\uFF0C;\uFF1B";
    qsizetype cut = -1;
    for (qsizetype i = 0; i < s.size() && cut < 0; ++i) {
        for (const char16_t* c = kCut; *c; ++c) {
            if (s[i].unicode() == *c) {
                cut = i;
                break;
            }
        }
    }
    // A qualifier sign at the very start cuts nothing, so the text is kept whole.
    if (cut > 0)
        s.truncate(cut);

    s = s.toUpper();

    const qsizetype a = s.indexOf(QLatin1String("ISBN"));
    const qsizetype r = s.indexOf(QLatin1String("ISRC"));
    // With both labels present the text ends at the later one. ISRC alone cuts only past index 10,
    // so a leading label stays and is removed below.
    if (a >= 0 && r >= 0)
        s.truncate(r > a ? r : a);
    else if (a < 0 && r > 10)
        s.truncate(r);

    s.remove(QLatin1String("ISBN"));
    s.remove(QLatin1String("ISSN"));
    s.remove(QLatin1String("ISRC"));

    // Only ASCII digits and capitals survive; hyphens and spaces drop out.
    QString bare;
    bare.reserve(s.size());
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z'))
            bare.append(c);
    }

    if (isISBN(bare))
        return ISBNTo13(bare);
    if (isISSN(bare))
        return ISSNTo8(bare);
    if (bare.startsWith(QLatin1String("CN")))
        return bare.mid(2);
    return bare;
}

// Upper case that cannot change the outcome: ASCII, and characters from U+2000 on (but
// the Latin ligatures U+FB00-FB17), whose upper case keeps its length and is never ASCII.
bool upperCaseIsSimple(QStringView text)
{
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c >= 0x80 && (c < 0x2000 || (c >= 0xFB00 && c <= 0xFB17)))
            return false;
    }
    return true;
}

// Index of the first occurrence of the four-letter word, or -1 if there is none.
qsizetype indexIn(const char16_t* text, qsizetype size, const char (&word)[5])
{
    for (qsizetype i = 0; i + 4 <= size; ++i) {
        if (text[i] == word[0] && text[i + 1] == word[1] && text[i + 2] == word[2] && text[i + 3] == word[3])
            return i;
    }
    return -1;
}

// Removes every occurrence found from left to right, as QString::remove does.
qsizetype removeAll(char16_t* text, qsizetype size, const char (&word)[5])
{
    qsizetype out = 0;
    for (qsizetype i = 0; i < size;) {
        if (i + 4 <= size && text[i] == word[0] && text[i + 1] == word[1] && text[i + 2] == word[2] &&
            text[i + 3] == word[3]) {
            i += 4;
            continue;
        }
        text[out++] = text[i++];
    }
    return out;
}

} // namespace

QString normalizeStandardNumber(const QString& raw)
{
    QStringView s = raw;
    qsizetype lead = 0;
    while (lead < s.size() && s[lead].unicode() < 33)
        ++lead;
    s = s.sliced(lead);

    // A space after the 13th character ends the number ("7-5004-1234-5 : CNY25.00").
    const qsizetype space = s.indexOf(QLatin1Char(' '));
    if (space > 12)
        s.truncate(space);

    // Qualifiers behind the number: "(精装)", "/G4", ", 平装" ...
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c == u'/' || c == u'\\' || c == u'(' || c == u'\uFF08' || c == u',' || c == u'\uFF0C' ||
            c == u';' || c == u'\uFF1B') {
            if (i > 0)
                s.truncate(i);
            break;
        }
    }

    // The general form starts again from `raw`, so nothing done above is kept.
    if (!upperCaseIsSimple(s))
        return normalizeStandardNumberGeneral(raw);

    QVarLengthArray<char16_t, 64> upper(s.size());
    char16_t* u = upper.data();
    qsizetype size = s.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = s[i].unicode();
        u[i] = (c >= 'a' && c <= 'z') ? char16_t(c - 'a' + 'A') : c;
    }

    const qsizetype a = indexIn(u, size, "ISBN");
    const qsizetype r = indexIn(u, size, "ISRC");
    if (a >= 0 && r >= 0)
        size = r > a ? r : a;
    else if (a < 0 && r > 10)
        size = r;

    // None of the three words can occur without an 'I', so the scans are skipped.
    if (std::find(u, u + size, u'I') != u + size) {
        size = removeAll(u, size, "ISBN");
        size = removeAll(u, size, "ISSN");
        size = removeAll(u, size, "ISRC");
    }

    // Written back into the same buffer; `bare` never passes the read position.
    qsizetype bare = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = u[i];
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))
            u[bare++] = c;
    }
    const QStringView number(u, bare);
    if (isISBN(number)) {
        // A 13-character ISBN is returned as it stands.
        if (bare != 10)
            return number.toString();
        // ISBN-10 to ISBN-13: "978", the first nine digits and a new check digit.
        char16_t isbn[13] = {u'9', u'7', u'8'};
        // 38 is "978" weighted 1, 3, 1; the nine copied digits go on at positions 3 to 11 with the
        // same alternation.
        int sum = 9 + 3 * 7 + 8;
        for (int i = 0; i < 9; ++i) {
            isbn[3 + i] = u[i];
            const int digit = u[i] - '0';
            sum += ((3 + i) % 2 == 0) ? digit : 3 * digit;
        }
        const int rest = sum % 10;
        isbn[12] = char16_t('0' + (rest == 0 ? 0 : 10 - rest));
        return QString(reinterpret_cast<const QChar*>(isbn), 13);
    }
    if (isISSN(number))
        return ISSNTo8(number.toString());
    if (number.startsWith(u"CN"))
        return number.sliced(2).toString();
    return number.toString();
}

// No-break and ideographic spaces become plain spaces so that trimControl can remove them at the
// ends.
QString cleanCellText(const QString& text)
{
    QString s = text;
    s.replace(QChar(0x00A0), QLatin1Char(' '));
    s.replace(QChar(0x3000), QLatin1Char(' '));
    return trimControl(s);
}

} // namespace dedizo
