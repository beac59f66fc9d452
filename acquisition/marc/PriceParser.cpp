// Price texts of catalogue records are dirty: full-width characters, Chinese numerals,
// misspelt currency codes and notes mixed in. The tables below were collected from real
// catalogue data; each entry is there because some record needed it.
#include "acquisition/marc/MarcRecord.h"
#include "acquisition/marc/PriceParser_p.h"
#include "acquisition/marc/PriceTables.h"

#include <QHash>
#include <QVarLengthArray>
#include <array>

namespace dedizo {

namespace {

// Currency code by alias (case-folded); the first list naming an alias wins.
const QHash<QString, QString>& currencyAliases()
{
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        const auto add = [&t](const auto& aliases, const QString& code) {
            for (const char16_t* alias : aliases) {
                const QString key = QString::fromUtf16(alias).toCaseFolded();
                if (!t.contains(key))
                    t.insert(key, code);
            }
        };
        using namespace price_tables;
        add(kDollarAliases, QStringLiteral("CNY"));
        add(kCnyAliases, QStringLiteral("CNY"));
        add(kHkdAliases, QStringLiteral("HKD"));
        add(kUsdAliases, QStringLiteral("USD"));
        add(kTwdAliases, QStringLiteral("TWD"));
        add(kMopAliases, QStringLiteral("MOP"));
        add(kJpyAliases, QStringLiteral("JPY"));
        add(kNoCurrencyAliases, QString());
        add(kGbpAliases, QStringLiteral("GBP"));
        add(kMyrAliases, QStringLiteral("MYR"));
        add(kKrwAliases, QStringLiteral("KRW"));
        add(kSgdAliases, QStringLiteral("SGD"));
        add(kAedAliases, QStringLiteral("AED"));
        add(kPhpAliases, QStringLiteral("PHP"));
        add(kThbAliases, QStringLiteral("THB"));
        add(kAudAliases, QStringLiteral("AUD"));
        // Codes kept as they are.
        for (const char16_t* code : kKeptCodes) {
            const QString c = QString::fromUtf16(code);
            if (!t.contains(c.toCaseFolded()))
                t.insert(c.toCaseFolded(), c);
        }
        return t;
    }();
    return table;
}

// A set of UTF-16 units, one bit each.
class UnitSet
{
public:
    void add(char16_t c) { m_bits[c >> 6] |= quint64(1) << (c & 63); }
    bool has(char16_t c) const { return m_bits[c >> 6] & (quint64(1) << (c & 63)); }
    // Whether a unit of the text is in the set.
    bool any(QStringView text) const
    {
        for (QChar c : text) {
            if (has(c.unicode()))
                return true;
        }
        return false;
    }

private:
    std::array<quint64, 0x10000 / 64> m_bits{};
};

bool inStripList(QChar c)
{
    static const UnitSet set = [] {
        UnitSet s;
        for (char16_t c : price_tables::kStripChars)
            s.add(c);
        return s;
    }();
    return set.has(c.unicode());
}

struct TextPair
{
    QString from;
    QString to;
};

// Texts looked for in a price, with the set of their first units: most prices hold none
// of them, which one pass over the price shows.
struct Needles
{
    QStringList texts;
    UnitSet firstUnits;

    void add(const QString& text)
    {
        texts.append(text);
        firstUnits.add(text.front().unicode());
    }

    // Whether any of the texts occurs in s.
    bool anyIn(QStringView s) const
    {
        for (qsizetype i = 0; i < s.size(); ++i) {
            if (!firstUnits.has(s[i].unicode()))
                continue;
            const QStringView rest = s.sliced(i);
            for (const QString& t : texts) {
                if (t.front() == s[i] && rest.startsWith(t))
                    return true;
            }
        }
        return false;
    }
};

struct Corrections
{
    QList<TextPair> pairs;
    Needles from;
};

template <size_t N> Corrections corrections(const price_tables::Correction (&table)[N])
{
    Corrections c;
    for (const auto& entry : table) {
        c.pairs.append({QString::fromUtf16(entry.from), QString::fromUtf16(entry.to)});
        c.from.add(c.pairs.back().from);
    }
    return c;
}

const Corrections& printingCorrections()
{
    static const Corrections table = corrections(price_tables::kPrintingCorrections);
    return table;
}

const Corrections& fixedCorrections()
{
    static const Corrections table = corrections(price_tables::kFixedCorrections);
    return table;
}

const Needles& qualifiers()
{
    static const Needles list = [] {
        Needles l;
        for (const char16_t* q : price_tables::kQualifiers)
            l.add(QString::fromUtf16(q));
        return l;
    }();
    return list;
}

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

bool containsChar(QStringView s, QChar c)
{
    for (QChar x : s) {
        if (x == c)
            return true;
    }
    return false;
}

// Applies the corrections in order; a correction whose first character is not in the
// text cannot apply and is passed over without a search. When none of them occurs in the
// text, none can apply: only one that applied could make another occur.
void applyCorrections(QString& s, const Corrections& corrections)
{
    if (!corrections.from.anyIn(s))
        return;
    for (const TextPair& c : corrections.pairs) {
        if (c.from.size() <= s.size() && containsChar(s, c.from.front()))
            s.replace(c.from, c.to);
    }
}

// The split of "([^\d]*)([\d\,\.]+)(.*)" (greedy, dot matching all): with a digit, the
// text before the first digit, the run of digits, commas and dots from there, and the rest;
// without one, the split falls on the last comma or dot; without either there is no match.
struct PriceSplit
{
    bool matched = false;
    QStringView before, amount, rest;
};

PriceSplit splitPrice(QStringView s)
{
    PriceSplit split;
    qsizetype begin = -1;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (isAsciiDigit(s[i])) {
            begin = i;
            break;
        }
    }
    qsizetype end = -1;
    if (begin >= 0) {
        end = begin;
        while (end < s.size() && (isAsciiDigit(s[end]) || s[end] == u',' || s[end] == u'.'))
            ++end;
    } else {
        for (qsizetype i = s.size(); i-- > 0;) {
            if (s[i] == u',' || s[i] == u'.') {
                begin = i;
                end = i + 1;
                break;
            }
        }
        if (begin < 0)
            return split;
    }
    split.matched = true;
    split.before = s.first(begin);
    split.amount = s.sliced(begin, end - begin);
    split.rest = s.sliced(end);
    return split;
}

// Characters trimmed from both ends of the note.
bool isNoteTrim(QChar c)
{
    switch (c.unicode()) {
    case u' ':
    case u';':
    case u'；':
    case u',':
    case u'，':
    case u'*':
        return true;
    default:
        return false;
    }
}

} // namespace

PriceDetail MarcRecord::parsePriceDetail(const QString& text, bool isIgnoreErrors)
{
    return parsePriceText(text, isIgnoreErrors);
}

PriceDetail parsePriceText(QStringView text, bool isIgnoreErrors)
{
    // Read where it lies; the first change copies it (only the copy may reach the result).
    QString s = QString::fromRawData(text.data(), text.size());

    // Full-width forms and brackets.
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = std::as_const(s)[i].unicode(); // reading must not copy the text
        char16_t r = 0;
        if (c >= 0xFF10 && c <= 0xFF19)
            r = char16_t('0' + (c - 0xFF10));
        else {
            switch (c) {
            case 0xFF08:
                r = '(';
                break;
            case 0xFF09:
                r = ')';
                break;
            case 0xFF04:
                r = '$';
                break;
            case 0xFF1F:
                r = '?';
                break;
            case 0xFF23:
                r = 'C';
                break;
            case 0xFF2E:
                r = 'N';
                break;
            case 0xFF39:
                r = 'Y';
                break;
            case '[':
            case ']':
            case 0x3014:
            case 0x3015:
            case 0xFF3B:
            case 0xFF3D:
                r = ' ';
                break;
            default:
                break;
            }
        }
        if (r)
            s[i] = QChar(r);
    }

    // Printing statements whose dates would otherwise be read as the amount.
    applyCorrections(s, printingCorrections());

    // "(全二册)25.00元": a leading parenthesised note moves behind the amount.
    {
        const qsizetype p = s.indexOf(QLatin1Char('('));
        const qsizetype q = s.indexOf(QLatin1Char(')'));
        qsizetype digit = -1;
        for (qsizetype i = 0; i < s.size(); ++i) {
            if (isAsciiDigit(std::as_const(s)[i])) {
                digit = i;
                break;
            }
        }
        // Only a well-formed "(...)" that closes before the first digit is moved.
        if (p >= 0 && q > p && digit > q) {
            const QString note = s.mid(p, q - p + 1);
            s.remove(p, q - p + 1);
            s += note;
        }
    }

    applyCorrections(s, fixedCorrections());
    if (containsChar(s, QChar(u'￥'))) {
        const qsizetype i = s.indexOf(QStringLiteral("￥o."), 0, Qt::CaseInsensitive);
        if (i >= 0)
            s.replace(i, 3, QStringLiteral("￥0."));
    }
    if (containsChar(s, QLatin1Char('o')))
        s.replace(QLatin1String("o.65"), QLatin1String("0.65"));

    if (s.startsWith(u"台币") || s.startsWith(u"新台币")) {
        static const char16_t kNumerals[] = u"一二三四五六七八九";
        for (qsizetype i = 0; i < s.size(); ++i) {
            for (int n = 0; n < 9; ++n) {
                if (s[i].unicode() == kNumerals[n])
                    s[i] = QChar(char16_t('1' + n));
            }
        }
    }

    PriceDetail result;
    const PriceSplit m = splitPrice(s);
    QString unit;
    if (!m.matched) {
        result.notes = s.isDetached() ? s : QString(s.constData(), s.size());
    } else {
        // The currency text: upper case, a qualifier taken out, stray characters removed.
        // ASCII text (most of it) holds no qualifier and is handled without copies.
        const QHash<QString, QString>& aliases = currencyAliases();
        QVarLengthArray<char16_t, 32> ascii; // the currency text in upper case, when ASCII
        bool isAscii = true;
        for (QChar ch : m.before) {
            char16_t u = ch.unicode();
            if (u >= 0x80) {
                isAscii = false;
                break;
            }
            if (u >= 'a' && u <= 'z')
                u = char16_t(u - 'a' + 'A');
            if (!inStripList(QChar(u)))
                ascii.append(u);
        }
        QString c;
        QHash<QString, QString>::const_iterator alias;
        if (isAscii) {
            QVarLengthArray<char16_t, 32> folded;
            for (char16_t u : ascii)
                folded.append(u >= 'A' && u <= 'Z' ? char16_t(u - 'A' + 'a') : u);
            alias = aliases.constFind(
                QString::fromRawData(reinterpret_cast<const QChar*>(folded.constData()), folded.size()));
            if (alias == aliases.constEnd())
                c = QString(reinterpret_cast<const QChar*>(ascii.constData()), ascii.size());
        } else {
            c = m.before.toString().toUpper();
            if (qualifiers().anyIn(c)) {
                for (const QString& q : qualifiers().texts) {
                    if (q.size() > c.size() || !containsChar(c, q.front()))
                        continue;
                    const qsizetype at = c.indexOf(q);
                    if (at >= 0) {
                        c.remove(at, q.size());
                        unit = q;
                        break;
                    }
                }
            }
            for (qsizetype i = c.size() - 1; i >= 0; --i) {
                if (inStripList(std::as_const(c)[i]))
                    c.remove(i, 1);
            }
            alias = aliases.constFind(c.toCaseFolded());
        }
        if (alias != aliases.constEnd())
            result.currency = alias.value();
        else if (!isIgnoreErrors)
            throw MarcError(QStringLiteral("未知币种：") + c + QStringLiteral(" >> ") + s +
                            QStringLiteral(" >> ") + text.toString());

        // The amount up to a second dot, without its commas.
        QVarLengthArray<char16_t, 32> amount;
        bool dot = false;
        for (QChar ch : m.amount) {
            if (ch == u'.') {
                if (dot)
                    break;
                dot = true;
            }
            if (ch != u',')
                amount.append(ch.unicode());
        }
        const QStringView amountText(amount.constData(), amount.size());
        const std::optional<Currency> value = Currency::fromText(amountText);
        if (value)
            result.price = *value;
        else if (!isIgnoreErrors)
            throw MarcError(QStringLiteral("无效的金额：") + amountText + QStringLiteral(" >> ") +
                            text.toString());
        // Lenient mode: an unreadable amount ("CNY.") counts as no price.

        QStringView notes = m.rest;
        while (!notes.isEmpty() && isNoteTrim(notes.front()))
            notes = notes.sliced(1);
        while (!notes.isEmpty() && isNoteTrim(notes.back()))
            notes.chop(1);
        while (!notes.isEmpty() &&
               (notes.front() == QLatin1Char(')') || notes.front() == u'元' || notes.front() == u'円'))
            notes = notes.sliced(1);
        result.notes = notes.toString();
    }

    // A neighbouring subfield leaked into the price.
    if (result.notes.contains(QLatin1String("$c")) || result.notes.contains(QLatin1String("$b")))
        result.notes.clear();
    if (result.notes.isEmpty())
        result.notes = unit;
    else if (!unit.isEmpty())
        result.notes = unit + QLatin1Char(' ') + result.notes;
    return result;
}

} // namespace dedizo
