/*
 * Interprets one CNMARC record in line form into the fields of MarcRecord and turns them into a
 * Resource. The constructor passes each line to parseLine. parseLine reads the three-digit tag and
 * sends the standard-number tags to parseStandardNumber. It splits the other interpreted tags with
 * Subfields, fills single texts only while they are empty, and adds list values only when they are
 * not already present, ignoring ASCII case. Standard numbers are collected key by key, and a price
 * is shared between neighbouring numbers. toString and the toJson methods render this state;
 * toResource flattens it, and marcToResource does both steps with errors ignored.
 */
#include "acquisition/marc/MarcRecord.h"
#include "acquisition/marc/PriceParser_p.h"

#include <QHash>
#include <QVarLengthArray>
#include <array>
#include <memory>

namespace dedizo {

using Json = MarcRecord::Json;

namespace {

std::string utf8(const QString& s)
{
    // toStdString yields UTF-8, which the JSON values hold.
    return s.toStdString();
}

// Leading and trailing characters below code 33 removed.
QStringView trimmedControl(QStringView text)
{
    // Codes below 33 are the space and the control characters; an all-blank text gives an empty
    // view.
    qsizetype b = 0, e = text.size();
    while (b < e && text[b].unicode() < 33)
        ++b;
    while (e > b && text[e - 1].unicode() < 33)
        --e;
    return text.sliced(b, e - b);
}

// The subfields of one line, found once: each "|" followed by a code character starts a
// subfield whose value runs to the next "|" or the end of the line. This is what matching
// "(\|k)([^\|]*)(\|)" over the line with every "|" doubled and one appended gives.
class Subfields
{
public:
    explicit Subfields(QStringView line)
    {
        if (line.isEmpty())
            return; // a null line has no data to step through
        const QChar* const begin = line.data();
        const QChar* const end = begin + line.size();
        const QChar* p = begin;
        // Everything before the first '|' (the tag and indicators) is skipped.
        while (p < end && *p != u'|')
            ++p;
        // p is at a '|' (or the end); its code follows, its value runs to the next '|'.
        while (p + 1 < end) {
            const char16_t code = p[1].unicode();
            // A doubled "||" opens no subfield: in "200 |aX||bY" the value of a ends at the first
            // '|', that '|' is stepped over, and the second one opens b with "Y".
            if (code == u'|') {
                ++p;
                continue;
            }
            // Codes are kept even when their value is empty, so hasCode sees a bare "|d".
            m_codes.append(code);
            const QChar* v = p + 2;
            const QChar* e = v;
            while (e < end && *e != u'|')
                ++e;
            // Values are trimmed, and empty ones are left out of m_items.
            const QStringView value = trimmedControl(QStringView(v, e));
            if (!value.isEmpty())
                m_items.append({code, value});
            p = e;
        }
    }

    // Whether a subfield of the code occurs, empty or not.
    bool hasCode(char16_t code) const { return m_codes.contains(code); }

    // The first (last) non-empty value of a code; empty when there is none.
    QStringView first(char16_t code) const
    {
        for (const Item& i : m_items) {
            if (i.code == code)
                return i.value;
        }
        return {};
    }
    QStringView last(char16_t code) const
    {
        for (qsizetype k = m_items.size(); k-- > 0;) {
            if (m_items[k].code == code)
                return m_items[k].value;
        }
        return {};
    }
    template <typename F> void forEach(char16_t code, F&& f) const
    {
        for (const Item& i : m_items) {
            if (i.code == code)
                f(i.value);
        }
    }

private:
    struct Item
    {
        char16_t code;
        QStringView value;
    };
    // The items are views into the line, so a Subfields must not outlive the string it was built
    // from.
    QVarLengthArray<Item, 16> m_items;
    QVarLengthArray<char16_t, 16> m_codes;
};

bool sameIgnoringAsciiCase(QStringView a, QStringView b)
{
    // Only A-Z are folded; every other character must match exactly.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x >= 'A' && x <= 'Z')
            x = char16_t(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char16_t(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

void fillIfEmpty(QString& target, const Subfields& line, char16_t code)
{
    // The first non-empty value wins, and later lines never overwrite it.
    if (target.isEmpty())
        target = line.first(code).toString();
}

void addDistinct(MarcTextList& list, const Subfields& line, QStringView codes)
{
    for (QChar code : codes)
        line.forEach(code.unicode(), [&list](QStringView v) { list.addDistinct(v); });
}

// For each code: its values under the code (or under `key` when given), in lower case.
void objectOfLists(MarcKeyedLists& object, const Subfields& line, QStringView codes, char16_t key = 0)
{
    for (QChar code : codes) {
        // A given key replaces the code, so 675 $a is stored under 'g'; upper-case keys are
        // lowered.
        char16_t k = key ? key : code.unicode();
        if (k >= 'A' && k <= 'Z')
            k = char16_t(k - 'A' + 'a');
        line.forEach(code.unicode(), [&object, k](QStringView v) { object.addDistinct(k, v); });
    }
}

// The tag in characters 1-3, or 0 when they are not three digits.
int lineTag(const QString& line)
{
    // Returning 0 sends a line without a numeric tag to the default path, where tag 0 is not
    // interpreted.
    if (line.size() < 3)
        return 0;
    int tag = 0;
    for (int i = 0; i < 3; ++i) {
        const char16_t c = line[i].unicode();
        if (c < '0' || c > '9')
            return 0;
        tag = tag * 10 + (c - '0');
    }
    return tag;
}

const QHash<QString, ResourceType>& resourceTypeTable()
{
    // Built once, on first use, as a function-local static.
    static const QHash<QString, ResourceType> table = [] {
        struct Row
        {
            const char16_t* texts[5];
            ResourceType type;
        };
        static const Row rows[] = {
            {{u"中文图书", u"专著", u"地方文献", u"规范文档", u"地方志"}, rtBookChinese},
            {{u"海外中文图书", u"海外 中文图书", u"海外00000000000000000000000中文图书"},
             rtBookChineseOverseas},
            {{u"民语文献"}, rtBookChineseMinority},
            {{u"中文古籍"}, rtBookChineseAncient},
            {{u"西文图书"}, rtBookWestern},
            {{u"日文图书"}, rtBookJapanese},
            {{u"俄文图书"}, rtBookRussian},
            {{u"法文图书"}, rtBookFrench},
            {{u"德文图书"}, rtBookGerman},
            {{u"韩文图书"}, rtBookKorean},
            {{u"中文期刊", u"期刊", u"中文连续出版物"}, rtSerialChinese},
            {{u"西文期刊", u"西文连续出版物"}, rtSerialWestern},
            {{u"日文期刊", u"日文连续出版物"}, rtSerialJapanese},
            {{u"俄文期刊"}, rtSerialRussian},
            {{u"电子期刊"}, rtSerialElectronic},
            {{u"中文报纸"}, rtNewspaperChinese},
            {{u"电子资源.CD", u"光盘", u"视频光盘"}, rtCD},
            {{u"录像资料", u"多媒体资料"}, rtRecording},
            {{u"音乐录音"}, rtMusic},
            {{u"电影胶片"}, rtFilm},
            {{u"磁带"}, rtTape},
            {{u"学位论文", u"博士论文"}, rtThesis},
            {{u"缩微制品"}, rtMicroform},
            {{u"类型不详"}, rtUnknown},
        };
        QHash<QString, ResourceType> t;
        for (const Row& row : rows) {
            // Rows with fewer than five texts leave the rest null, and the null check skips them.
            for (const char16_t* text : row.texts) {
                // Keys are stored case-folded, so a folded lookup text can match.
                if (text)
                    t.insert(QString::fromUtf16(text).toCaseFolded(), row.type);
            }
        }
        return t;
    }();
    return table;
}

} // namespace

QString resourceTypeName(ResourceType type)
{
    // Indexed by the enum value; the static_assert ties the count to rtMicroform.
    static const char* const kNames[] = {
        "rtUnknown",
        "rtBookChinese",
        "rtBookChineseOverseas",
        "rtBookChineseMinority",
        "rtBookChineseAncient",
        "rtCBook3",
        "rtCBook4",
        "rtCBook5",
        "rtBookWestern",
        "rtBookJapanese",
        "rtBookRussian",
        "rtBookFrench",
        "rtBookGerman",
        "rtBookKorean",
        "rtBook5",
        "rtBook6",
        "rtSerialChinese",
        "rtSerialWestern",
        "rtSerialJapanese",
        "rtSerialRussian",
        "rtSerial2",
        "rtSerial3",
        "rtSerialElectronic",
        "rtSerial5",
        "rtNewspaperChinese",
        "rtn1",
        "rtn2",
        "rtn3",
        "rtn4",
        "rtn5",
        "rtn6",
        "rtCD",
        "rtRecording",
        "rtMusic",
        "rtFilm",
        "rtTape",
        "rtThesis",
        "rtMicroform",
    };
    static_assert(std::size(kNames) == rtMicroform + 1);
    // A value outside the table is rendered as its number.
    if (type < 0 || type > rtMicroform)
        return QString::number(int(type));
    return QString::fromLatin1(kNames[type]);
}

QStringList marcSubfieldValues(const QString& line, QChar code)
{
    QStringList values;
    // Empty values are not listed, because Subfields drops them.
    Subfields(line).forEach(code.unicode(), [&values](QStringView v) { values.append(v.toString()); });
    return values;
}

void MarcTextList::addDistinct(QStringView value)
{
    // The first spelling of a value is kept; later ones that differ only in ASCII case are
    // dropped.
    for (const QString& e : std::as_const(*this)) {
        if (sameIgnoringAsciiCase(e, value))
            return;
    }
    if (isEmpty())
        reserve(4); // room for the usual few at once
    append(value.toString());
}

Json MarcTextList::toJson() const
{
    Json j = Json::array();
    for (const QString& s : *this)
        j.push_back(utf8(s));
    return j;
}

bool MarcKeyedLists::contains(char16_t key) const
{
    // The items are (key, text) pairs in the order they were added, and keys may repeat.
    for (const auto& [k, text] : m_items) {
        if (k == key)
            return true;
    }
    return false;
}

MarcTextList MarcKeyedLists::values(char16_t key) const
{
    MarcTextList list;
    for (const auto& [k, text] : m_items) {
        if (k == key)
            list.append(text);
    }
    return list;
}

QString MarcKeyedLists::first(char16_t key) const
{
    for (const auto& [k, text] : m_items) {
        if (k == key)
            return text;
    }
    return QString();
}

void MarcKeyedLists::addDistinct(char16_t key, QStringView value)
{
    for (const auto& [k, text] : m_items) {
        if (k == key && sameIgnoringAsciiCase(text, value))
            return;
    }
    m_items.append({key, value.toString()});
}

Json MarcKeyedLists::toJson() const
{
    // The keys in the order they first came, each with its texts.
    Json j = Json::object();
    // Records the keys already written, so each key appears once with all of its texts.
    QVarLengthArray<char16_t, 8> done;
    for (const auto& [key, first] : m_items) {
        if (done.contains(key))
            continue;
        done.append(key);
        Json list = Json::array();
        for (const auto& [k, text] : m_items) {
            if (k == key)
                list.push_back(utf8(text));
        }
        // The key becomes a one-character JSON member name.
        j[utf8(QString(QChar(key)))] = std::move(list);
    }
    return j;
}

Json MarcResponsibilities::toJson() const
{
    Json j = Json::array();
    for (const MarcResponsibility& r : *this) {
        Json o = Json::object();
        const std::pair<const char*, const QString*> keys[] = {
            {"a", &r.a}, {"b", &r.b}, {"c", &r.c}, {"f", &r.f}, {"4", &r.relator}};
        for (const auto& [key, text] : keys) {
            if (!text->isEmpty())
                o[key] = utf8(*text);
        }
        // The tag is always written; empty texts are omitted.
        o["t"] = r.tag;
        j.push_back(std::move(o));
    }
    return j;
}

QString jsonText(const Json& json, int indent)
{
    // With the replace handler, invalid UTF-8 is replaced in the output instead of making dump
    // throw.
    return QString::fromStdString(json.dump(indent, ' ', false, Json::error_handler_t::replace));
}

MarcRecord::MarcRecord(const Marc& marc, bool isIgnoreErrors)
    : state(marc.State), m_isIgnoreErrors(isIgnoreErrors)
{
    // An empty record keeps its defaults, and its format is not checked.
    if (marc.isEmpty())
        return;
    switch (marc.Format) {
    case mfCNMarc:
        for (const QString& line : marc)
            parseLine(line);
        break;
    case mfMarc21:
        break; // carried, not interpreted
    default:
        // Any format other than CNMARC and MARC 21 throws, whether or not errors are ignored.
        throw MarcError(QStringLiteral("未处理的MARC格式"));
    }
}

void MarcRecord::parseLine(const QString& line)
{
    const int tag = lineTag(line);
    switch (tag) {
    // The type numbers are 1 for 010, 2 for 011, 3 for 016, and 4 for both 019 and 091.
    case 10:
        parseStandardNumber(line, 1);
        return;
    case 11:
        parseStandardNumber(line, 2);
        return;
    case 16:
        parseStandardNumber(line, 3);
        return;
    case 19:
    case 91:
        parseStandardNumber(line, 4);
        return;
    case 14:
    case 18:
    case 73:
        // These tags throw unless errors are ignored; otherwise they are dropped.
        if (!m_isIgnoreErrors)
            throw MarcError(QStringLiteral("未处理的标准号类型：") + QString::number(tag));
        return;
    default:
        break;
    }

    // A table of tags with meaning, computed once; every other tag is ignored.
    static constexpr auto kInterpreted = [] {
        std::array<bool, 1000> interpreted{};
        for (const int t : {101, 200, 205, 210, 215, 225, 330, 510, 517, 600, 601, 605, 606, 607,
                            610, 675, 676, 680, 690, 692, 696, 700, 701, 702, 710, 711, 712})
            interpreted[size_t(t)] = true;
        return interpreted;
    }();
    if (!kInterpreted[size_t(tag)]) // lineTag gives 0-999
        return;

    const Subfields l(line);
    switch (tag) {
    case 101:
        objectOfLists(language, l, u"ace");
        break;
    case 200:
        // Each 200 tries the lookup until one sets the type, using its last $b.
        if (resourceType == rtUnknown) {
            // Looked up as it stands first: a text equal to a (folded) key folds to that key.
            const QStringView text = l.last(u'b');
            const QHash<QString, ResourceType>& table = resourceTypeTable();
            auto it = table.constFind(QString::fromRawData(text.data(), text.size()));
            if (it == table.constEnd())
                it = table.constFind(text.toString().toCaseFolded());
            if (it != table.constEnd())
                resourceType = it.value();
            else if (!m_isIgnoreErrors)
                throw MarcError(QStringLiteral("Parser: 未处理的资源类型：") + text.toString());
        }
        fillIfEmpty(titleProper, l, u'a');
        fillIfEmpty(partName, l, u'i');
        fillIfEmpty(partNumber, l, u'h');
        fillIfEmpty(otherTitle, l, u'e');
        // All $f values come before all $g values, joined with "; ", whatever their order on the
        // line.
        if (responsibilityStatement.isEmpty()) {
            QStringList statement;
            l.forEach(u'f', [&statement](QStringView v) { statement << v.toString(); });
            l.forEach(u'g', [&statement](QStringView v) { statement << v.toString(); });
            responsibilityStatement = statement.join(QStringLiteral("; "));
        }
        break;
    case 205:
        fillIfEmpty(edition, l, u'a');
        break;
    case 210:
        objectOfLists(publication, l, u"cad");
        break;
    case 215:
        objectOfLists(physical, l, u"adec");
        break;
    case 225:
        addDistinct(series, l, u"ai");
        break;
    case 330:
        fillIfEmpty(summary, l, u'a');
        break;
    case 510:
        fillIfEmpty(titleProperParallel, l, u'a');
        fillIfEmpty(otherTitleParallel, l, u'e');
        break;
    case 517:
        fillIfEmpty(otherTitle, l, u'a');
        break;
    case 600:
    case 601:
    case 605:
    case 606:
    case 607:
        // Subject fields add every value of $a, $j, $x, $y and $z to one list, without duplicates.
        addDistinct(subjects, l, u"ajxyz");
        break;
    case 610:
        addDistinct(subjects, l, u"a");
        break;
    case 675:
        objectOfLists(classNumber, l, u"a", u'g');
        break;
    case 676:
        objectOfLists(classNumber, l, u"a", u'd');
        break;
    case 680:
        objectOfLists(classNumber, l, u"a", u'h');
        break;
    case 690:
        objectOfLists(classNumber, l, u"a", u'z');
        break;
    case 692:
        objectOfLists(classNumber, l, u"a", u'k');
        break;
    case 696:
        objectOfLists(classNumber, l, u"a", u'q');
        break;
    default: { // 700, 701, 702, 710, 711, 712
        // Only the first value of each code is taken; a field with none of them adds nothing.
        MarcResponsibility person;
        person.a = l.first(u'a').toString();
        person.b = l.first(u'b').toString();
        person.c = l.first(u'c').toString();
        person.f = l.first(u'f').toString();
        person.relator = l.first(u'4').toString();
        if (!person.a.isEmpty() || !person.b.isEmpty() || !person.c.isEmpty() || !person.f.isEmpty() ||
            !person.relator.isEmpty()) {
            person.tag = tag;
            if (responsibilities.isEmpty())
                responsibilities.reserve(4); // room for the usual few at once
            responsibilities.append(std::move(person));
        }
        break;
    }
    }
}

void MarcRecord::parseStandardNumber(const QString& rawLine, int type)
{
    // Some catalogues lose the price delimiter: "...|b平装dCNY25.00".
    const Subfields raw(rawLine);
    QString repaired;
    // Only a line without a $d is repaired, and only for the first of the three patterns it
    // contains: "...|bXdCNY25.00" becomes "...|bX|dCNY25.00".
    if (!raw.hasCode(u'd')) {
        if (rawLine.contains(QLatin1String("dCNY")))
            repaired = QString(rawLine).replace(QLatin1String("dCNY"), QLatin1String("|dCNY"));
        else if (rawLine.contains(QLatin1String("dKRW")))
            repaired = QString(rawLine).replace(QLatin1String("dKRW"), QLatin1String("|dKRW"));
        else if (rawLine.contains(QLatin1String("TWD")))
            repaired = QString(rawLine).replace(QLatin1String("TWD"), QLatin1String("|dTWD"));
    }
    // When nothing was repaired, `repaired` is null and l falls back to the raw subfields.
    const Subfields repairedSubfields(repaired);
    const Subfields& l = repaired.isNull() ? raw : repairedSubfields;

    QString a = l.first(u'a').toString();
    if (a.contains(QLatin1String("y0chi"))) // coded data of field 100 leaked into the number
        a.clear();
    if (a.startsWith(QLatin1String("10256.2700674nam2")))
        a = QStringLiteral("10256.27");
    QString b;
    // When $a is only "CN", in any case, the number is taken from $b, and b stays empty.
    if (a.compare(QLatin1String("CN"), Qt::CaseInsensitive) == 0)
        a = l.first(u'b').toString();
    else
        b = l.first(u'b').toString();
    const QString x = normalizeStandardNumber(a);
    // Types 2 and 4 take the last $d, and the others take the first.
    const PriceDetail price =
        parsePriceText((type == 2 || type == 4) ? l.last(u'd') : l.first(u'd'), m_isIgnoreErrors);

    // A price line may come before its number line; the number then joins it.
    if (standardNumbers.empty() || standardNumbers.back().has('x'))
        standardNumbers.append(MarcStandardNumber());
    MarcStandardNumber& target = standardNumbers.back();
    target.type = type;
    // 't' is always set, so a key count below 2 means the line gave nothing but its type.
    target.set('t');
    const auto setText = [&target](char key, QString& member, const QString& value) {
        if (!value.isEmpty()) {
            member = value;
            target.set(key);
        }
    };
    setText('x', target.x, x);
    setText('a', target.a, a);
    setText('b', target.b, b);
    if (!price.price.isZero()) {
        target.price = price.price;
        target.set('d');
    }
    setText('c', target.currency, price.currency);
    setText('n', target.notes, price.notes);
    // An entry holding only its type is dropped.
    if (target.keyCount() < 2)
        standardNumbers.removeLast();

    // Numbers printed together share one price.
    if (standardNumbers.size() >= 2) {
        MarcStandardNumber& last = standardNumbers[standardNumbers.size() - 1];
        MarcStandardNumber& prev = standardNumbers[standardNumbers.size() - 2];
        const auto copyPrice = [](const MarcStandardNumber& from, MarcStandardNumber& to) {
            if (from.has('d')) {
                to.price = from.price;
                to.set('d');
            }
            if (from.has('c')) {
                to.currency = from.currency;
                to.set('c');
            }
            if (from.has('n')) {
                to.notes = from.notes;
                to.set('n');
            }
        };
        // When only the last entry has a price, the previous one takes it. When the last has none,
        // it takes whichever of price, currency and notes the previous entry has.
        if (last.has('d')) {
            if (!prev.has('d'))
                copyPrice(last, prev);
        } else {
            copyPrice(prev, last);
        }
    }
}

Json MarcStandardNumber::toJson() const
{
    Json j = Json::object();
    // Keys are written in the order they were first set.
    for (const char key : QByteArrayView(m_keys, m_keyCount)) {
        const std::string k(1, key);
        switch (key) {
        case 't':
            j[k] = type;
            break;
        case 'x':
            j[k] = utf8(x);
            break;
        case 'a':
            j[k] = utf8(a);
            break;
        case 'b':
            j[k] = utf8(b);
            break;
        case 'd':
            j[k] = currencyToJson(price);
            break;
        case 'c':
            j[k] = utf8(currency);
            break;
        case 'n':
            j[k] = utf8(notes);
            break;
        default:
            break;
        }
    }
    return j;
}

Json MarcStandardNumbers::toJson() const
{
    Json j = Json::array();
    for (const MarcStandardNumber& n : *this)
        j.push_back(n.toJson());
    return j;
}

Json MarcRecord::getBasic() const
{
    Json basic = Json::object();
    // Only non-empty texts become members, so the object may be empty.
    const std::pair<const char*, const QString*> fields[] = {
        {"x", &titleProperParallel}, {"y", &otherTitle}, {"z", &otherTitleParallel}, {"i", &partName},
        {"h", &partNumber},          {"e", &edition},
    };
    for (const auto& [key, text] : fields) {
        if (!text->isEmpty())
            basic[key] = utf8(*text);
    }
    return basic;
}

QString MarcRecord::toString() const
{
    const QString crlf = QStringLiteral("\r\n");
    QStringList lines;
    lines << QStringLiteral("State: ") +
                 (state == msIncomplete ? QStringLiteral("msIncomplete") : QStringLiteral("msNormal"))
          << QStringLiteral("ResourceType: ") + resourceTypeName(resourceType)
          << QStringLiteral("StandardNumbers: ") + jsonText(standardNumbers)
          << QStringLiteral("TitleProper: ") + titleProper
          << QStringLiteral("TitleProperParallel: ") + titleProperParallel
          << QStringLiteral("OtherTitle: ") + otherTitle
          << QStringLiteral("OtherTitleParallel: ") + otherTitleParallel
          << QStringLiteral("PartName: ") + partName << QStringLiteral("PartNumber: ") + partNumber
          << QStringLiteral("Edition: ") + edition
          << QStringLiteral("Responsibilities: ") + jsonText(responsibilities)
          << QStringLiteral("Series: ") + jsonText(series)
          << QStringLiteral("Publication: ") + jsonText(publication)
          << QStringLiteral("Physical: ") + jsonText(physical)
          << QStringLiteral("ClassNumber: ") + jsonText(classNumber)
          << QStringLiteral("Language: ") + jsonText(language)
          << QStringLiteral("Subjects: ") + jsonText(subjects) << QStringLiteral("Summary: ") + summary
          << QStringLiteral("IsIgnoreErrors: ") +
                 (m_isIgnoreErrors ? QStringLiteral("True") : QStringLiteral("False"));
    // "Basic" comes last, after a CRLF that follows the joined lines.
    return lines.join(crlf) + crlf + QStringLiteral("Basic: ") + jsonText(getBasic());
}

Resource MarcRecord::toResource() const
{
    Resource r;
    // Built in one piece: "proper: other part-number part-name", trimmed.
    QString title;
    title.reserve(titleProper.size() + 2 + otherTitle.size() + 2 + partNumber.size() + partName.size());
    title += titleProper;
    if (!otherTitle.isEmpty()) {
        title += u": ";
        title += otherTitle;
    }
    // The spaces are always added and only the ends are trimmed. E.g. proper "A", with no other
    // title, an empty part number and part name "B", gives "A  B".
    title += u' ';
    title += partNumber;
    title += u' ';
    title += partName;
    const QStringView trimmed = trimmedControl(title);
    // When nothing was trimmed, the built string is moved rather than copied.
    r.title = trimmed.size() == title.size() ? std::move(title) : trimmed.toString();

    // Without a 7xx the title's statement of responsibility names the author;
    // without either the author stays empty (the editor then asks for one).
    if (responsibilities.empty())
        r.responsibility = responsibilityStatement;
    else
        r.responsibility = responsibilities.front().a + QLatin1Char(' ') + responsibilities.front().relator;

    // These keys come from 210 $c, $d and $a; a missing one yields an empty text.
    r.publisher = publication.first(u'c');
    r.publicationDate = publication.first(u'd');
    r.publicationPlace = publication.first(u'a');

    // Without a standard number, the type text takes the default, and the number and price stay
    // unset.
    if (standardNumbers.isEmpty()) {
        r.resourceType = QStringLiteral("图书");
    } else {
        const MarcStandardNumber& number = standardNumbers.front();
        r.standardNumber = number.x;
        // Only the first number decides. Types 2 and 3 get their own texts, and types 1 and 4 get
        // the default.
        r.resourceType = number.type == 2   ? QStringLiteral("期刊")
                         : number.type == 3 ? QStringLiteral("光盘")
                                            : QStringLiteral("图书");
        r.price = number.price;
    }

    r.edition = edition;
    // value(0) gives an empty text when there is no series.
    r.series = series.value(0);
    // The parts are joined with spaces even when some are empty.
    r.physical = physical.first(u'a') + QLatin1Char(' ') + physical.first(u'd') + QLatin1Char(' ') +
                 physical.first(u'c');
    r.accompanying = physical.first(u'e');
    r.language = language.first(u'a');
    // Key 'z' holds the 690 $a values.
    r.classNumber = classNumber.first(u'z');
    r.subjects = subjects.join(QStringLiteral(" -- "));
    r.summary = summary;
    return r;
}

Resource marcToResource(const Marc& marc)
{
    // Ignoring errors stops unknown resource types, unhandled number tags and price errors from
    // throwing. An unhandled record format still throws.
    return MarcRecord(marc, true).toResource();
}

} // namespace dedizo
