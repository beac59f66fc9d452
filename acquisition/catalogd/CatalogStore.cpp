/*
 * Builds an in-memory catalogue from parsed MARC records and answers lookups. Each record is kept
 * by position as prebuilt JSON plus a title key; a multi-hash maps normalized standard numbers to
 * positions, and a position list is sorted by title key lazily, at the first title search after
 * additions. Searches return positions, answer joins their JSON into one array, and countDownload
 * picks one position and counts it.
 */
#include "acquisition/catalogd/CatalogStore.h"

#include "acquisition/marc/MarcFileReader.h"
#include "acquisition/marc/MarcRecord.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace dedizo {

namespace {

using Json = nlohmann::ordered_json;

std::string utf8(const QString& text)
{
    return text.toStdString();
}

void putText(Json& object, const char* key, const QString& text)
{
    if (!text.isEmpty())
        object[key] = utf8(text);
}

void putObject(Json& object, const char* key, const MarcKeyedLists& lists)
{
    if (!lists.empty())
        object[key] = lists.toJson();
}

} // namespace

int ResourceTypeCode(const MarcRecord& record)
{
    const int t = int(record.resourceType);
    // With no known type, a record whose first standard number has type 2 gets the first serial
    // code 51, any other the first book code 1.
    if (record.resourceType == rtUnknown)
        return !record.standardNumbers.isEmpty() && record.standardNumbers.front().type == 2 ? 51 : 1;
    // The range checks rely on the enum listing books, serials and newspapers in that order; e.g.
    // the second serial type maps to 52.
    if (t <= rtBook6)
        return t;
    if (t <= rtSerial5)
        return 51 + t - rtSerialChinese;
    if (t <= rtn6)
        return 71 + t - rtNewspaperChinese;
    switch (record.resourceType) {
    case rtCD:
        return 81;
    case rtRecording:
        return 101;
    case rtMusic:
        return 102;
    case rtFilm:
        return 111;
    case rtTape:
        return 112;
    case rtThesis:
        return 121;
    default:
        return 122;
    }
}

QString CatalogStore::numberKey(const QString& raw)
{
    // Converting to the 13-digit or 8-digit form and dropping the last character makes both forms
    // of one ISBN, or of one ISSN, give one key; other numbers stay as normalized.
    QString n = normalizeStandardNumber(raw);
    if (isISBN(n))
        return ISBNTo13(n).left(12); // the check digit differs between the two forms
    if (isISSN(n))
        return ISSNTo8(n).left(7);
    return n;
}

QString CatalogStore::titleKey(const QString& title)
{
    QString key;
    key.reserve(title.size());
    // Case folding and removing every blank make "The Book" and "thebook" one key, so prefix
    // search ignores case and spacing.
    for (const QChar c : title.toCaseFolded()) {
        if (!c.isSpace())
            key.append(c);
    }
    return key;
}

bool CatalogStore::loadFile(const QString& path, QString& error, qsizetype* skipped,
                            QList<MarcReadIssue>* issues)
{
    // Record by record: only the store grows with the file.
    MarcFileReader reader;
    if (!reader.open(path, error))
        return false;
    qsizetype refused = 0;
    Marc marc;
    while (reader.readNext(marc)) {
        if (!add(marc))
            ++refused;
        // Issues are gathered after each record and once more after the loop, catching any raised
        // at the end of the file.
        if (issues)
            *issues += reader.takeIssues();
    }
    if (issues)
        *issues += reader.takeIssues();
    if (skipped)
        *skipped = refused;
    // A reader error still returns false, but records added before it stay in the store.
    if (!reader.error().isEmpty()) {
        error = reader.error();
        return false;
    }
    return true;
}

bool CatalogStore::add(const Marc& marc)
{
    try {
        add(MarcRecord(marc, true));
        return true;
    } catch (const MarcError&) {
        return false;
    }
}

void CatalogStore::add(const MarcRecord& r)
{
    // The position is the index the record is about to take, so the keys inserted below point at
    // it.
    const quint32 position = quint32(m_records.size());
    Json j = Json::object();
    putText(j, "1", r.titleProper);
    putText(j, "2", r.otherTitle);
    putText(j, "5", r.partNumber);
    putText(j, "6", r.partName);
    // One-character keys make the compact wire format; empty texts and lists are left out, and
    // each responsibility carries its relator as a one-element or empty array.
    if (!r.responsibilities.isEmpty()) {
        Json people = Json::array();
        for (const MarcResponsibility& p : r.responsibilities) {
            Json person = Json::object();
            person["a"] = utf8(p.a);
            person["4"] = p.relator.isEmpty() ? Json::array() : Json::array({utf8(p.relator)});
            people.push_back(std::move(person));
        }
        j["r"] = std::move(people);
    } else {
        putText(j, "f", r.responsibilityStatement); // 200 $f $g: the author without a 7xx
    }
    putObject(j, "p", r.publication);
    j["i"] = std::to_string(position + 1);
    QString number;
    if (!r.standardNumbers.isEmpty()) {
        const MarcStandardNumber& n = r.standardNumbers.front();
        number = n.x;
        Json o = Json::object();
        o["n"] = utf8(n.x);
        if (!n.price.isZero())
            o["p"] = utf8(n.price.toString());
        j["n"] = std::move(o);
    }
    j["t"] = std::to_string(ResourceTypeCode(r));
    putText(j, "e", r.edition);
    if (!r.series.isEmpty())
        j["s"] = r.series.toJson();
    putObject(j, "y", r.physical);
    putObject(j, "l", r.language);
    if (r.classNumber.contains(u'z'))
        j["c"] = Json{{"1", r.classNumber.values(u'z').toJson()}};
    if (!r.subjects.isEmpty())
        j["k"] = r.subjects.toJson();
    putText(j, "m", r.summary);

    Record record;
    const std::string text = j.dump(-1, ' ', false, Json::error_handler_t::replace);
    record.wire = QByteArray(text.data(), qsizetype(text.size()));
    // The title key joins title proper, other title, part number and part name, so a prefix search
    // can run past the title proper into the other parts.
    record.titleKey = titleKey(r.titleProper + r.otherTitle + r.partNumber + r.partName);
    m_records.push_back(std::move(record));

    // Each key once per record (a union catalogue holds thousands of records of one number:
    // asking the hash whether this record is among them would grow with them).
    QStringList keys;
    for (const MarcStandardNumber& n : r.standardNumbers) {
        const QString key = numberKey(n.x.isEmpty() ? n.a : n.x);
        if (!key.isEmpty() && !keys.contains(key))
            keys << key;
    }
    for (const QString& key : std::as_const(keys))
        m_numbers.insert(key, position);
    // Appending unsorted and clearing the flag defers sorting to the next title search, so loading
    // a file sorts once rather than per record.
    m_titleOrder.push_back(position);
    m_titlesSorted = false;
}

void CatalogStore::sortTitles() const
{
    if (m_titlesSorted)
        return;
    std::stable_sort(m_titleOrder.begin(), m_titleOrder.end(),
                     [this](quint32 a, quint32 b) { return m_records[a].titleKey < m_records[b].titleKey; });
    m_titlesSorted = true;
}

QList<qsizetype> CatalogStore::search(SearchField field, const QString& value) const
{
    QList<qsizetype> hits;
    if (field == sfStandardNumber) {
        const QString key = numberKey(value);
        if (key.isEmpty())
            return hits;
        const auto [first, last] = m_numbers.equal_range(key);
        for (auto it = first; it != last; ++it)
            hits.append(*it);
        // Hash order is arbitrary, so hits are sorted into loading order before truncation keeps
        // the earliest kMaxHits.
        std::sort(hits.begin(), hits.end());
        if (hits.size() > kMaxHits)
            hits.resize(kMaxHits);
        return hits;
    }
    const QString prefix = titleKey(value);
    if (prefix.isEmpty())
        return hits;
    sortTitles();
    // In sorted order every key with the prefix follows the lower bound contiguously, so the walk
    // stops at the first key without it.
    auto it = std::lower_bound(m_titleOrder.begin(), m_titleOrder.end(), prefix,
                               [this](quint32 p, const QString& k) { return m_records[p].titleKey < k; });
    for (; it != m_titleOrder.end() && hits.size() < kMaxHits; ++it) {
        if (!m_records[*it].titleKey.startsWith(prefix))
            break;
        hits.append(*it);
    }
    return hits;
}

QByteArray CatalogStore::answer(const QList<qsizetype>& positions) const
{
    qsizetype length = 2;
    for (qsizetype p : positions)
        length += m_records[size_t(p)].wire.size() + 1;
    QByteArray out;
    out.reserve(length);
    out += '[';
    for (qsizetype i = 0; i < positions.size(); ++i) {
        if (i > 0)
            out += ',';
        out += m_records[size_t(positions[i])].wire;
    }
    out += ']';
    return out;
}

qsizetype CatalogStore::countDownload(const QString& standardNumber, const QString& title)
{
    // A blank number skips the number search; when no number matched, title hits count only if
    // their whole key equals the wanted one, not merely its prefix.
    QList<qsizetype> hits =
        standardNumber.trimmed().isEmpty() ? QList<qsizetype>() : search(sfStandardNumber, standardNumber);
    const QString wanted = titleKey(title);
    if (hits.isEmpty() && !wanted.isEmpty()) {
        for (qsizetype p : search(sfTitle, title)) {
            if (m_records[size_t(p)].titleKey == wanted)
                hits.append(p);
        }
    }
    if (hits.isEmpty())
        return -1;
    // Several editions may share a number: the one whose title matches is the one taken.
    qsizetype taken = hits.front();
    // Among the hits the first whose key equals the title wins, else the earliest; e.g. hits 4 and
    // 9 where only 9 matches the title take 9.
    for (qsizetype p : hits) {
        if (m_records[size_t(p)].titleKey == wanted) {
            taken = p;
            break;
        }
    }
    ++m_records[size_t(taken)].downloads;
    return taken;
}

} // namespace dedizo
