#pragma once

#include "acquisition/marc/Currency.h"
#include "acquisition/marc/Marc.h"
#include "acquisition/marc/Resource.h"

#include <QString>
#include <QVarLengthArray>
#include <algorithm>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace dedizo {

// Raised for data the parser refuses (strict mode) or cannot handle at all.
class MarcError : public std::runtime_error
{
public:
    explicit MarcError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

enum ResourceType : int
{
    rtUnknown,
    rtBookChinese,
    rtBookChineseOverseas,
    rtBookChineseMinority,
    rtBookChineseAncient,
    rtCBook3,
    rtCBook4,
    rtCBook5,
    rtBookWestern,
    rtBookJapanese,
    rtBookRussian,
    rtBookFrench,
    rtBookGerman,
    rtBookKorean,
    rtBook5,
    rtBook6,
    rtSerialChinese,
    rtSerialWestern,
    rtSerialJapanese,
    rtSerialRussian,
    rtSerial2,
    rtSerial3,
    rtSerialElectronic,
    rtSerial5,
    rtNewspaperChinese,
    rtn1,
    rtn2,
    rtn3,
    rtn4,
    rtn5,
    rtn6,
    rtCD,
    rtRecording,
    rtMusic,
    rtFilm,
    rtTape,
    rtThesis,
    rtMicroform,
};

QString resourceTypeName(ResourceType type);

// The result of reading one price text.
struct PriceDetail
{
    Currency price;
    QString currency; // ISO-like code ("CNY", "HKD" ...) or empty
    QString notes;
};

// A list of distinct texts (equality ignores the case of ASCII letters only); as JSON an
// array of strings.
class MarcTextList : public QStringList
{
public:
    void addDistinct(QStringView value);
    nlohmann::ordered_json toJson() const;
};

// Lists of distinct texts under one-character keys, keys in the order they were added;
// as JSON an object of string arrays.
class MarcKeyedLists
{
public:
    bool empty() const { return m_items.isEmpty(); }
    bool contains(char16_t key) const;
    // The texts under a key in the order they were added; empty when the key is absent.
    MarcTextList values(char16_t key) const;
    // The first text under a key, empty when there is none.
    QString first(char16_t key) const;
    // Adds a value under a key, creating the key with its first value.
    void addDistinct(char16_t key, QStringView value);
    nlohmann::ordered_json toJson() const;

private:
    // Every text with its key, in the order added (a key's texts are distinct). A record
    // has few of them: they stay inside the object, one allocation per text.
    QVarLengthArray<std::pair<char16_t, QString>, 8> m_items;
};

// One responsibility (fields 700-712): the first value of $a $b $c $f $4 and the tag.
struct MarcResponsibility
{
    QString a, b, c, f, relator; // relator is $4
    int tag = 0;
};

class MarcResponsibilities : public QList<MarcResponsibility>
{
public:
    nlohmann::ordered_json toJson() const;
};

// One standard number (fields 010, 011, 016, 019, 091). Its parts are present only when
// set to a non-empty value; as JSON an object with the keys "t" (type), "x" (normalised
// number), "a", "b", "d" (price), "c" (currency), "n" (price note) in the order they were set.
struct MarcStandardNumber
{
    int type = 0;
    QString x, a, b;
    Currency price;
    QString currency, notes;

    bool has(char key) const { return std::find(m_keys, m_keys + m_keyCount, key) != m_keys + m_keyCount; }
    qsizetype keyCount() const { return m_keyCount; }
    void set(char key) // marks a key present, keeping the order of first setting
    {
        if (!has(key) && m_keyCount < qsizetype(sizeof m_keys))
            m_keys[m_keyCount++] = key;
    }
    nlohmann::ordered_json toJson() const;

private:
    char m_keys[7] = {}; // each of "txabdcn" at most once, in the order of setting
    qsizetype m_keyCount = 0;
};

class MarcStandardNumbers : public QList<MarcStandardNumber>
{
public:
    nlohmann::ordered_json toJson() const;
};

// A CNMARC record taken apart into its bibliographic parts. The list-like parts are plain
// lists that read as the JSON shapes of the catalogue record (toJson, jsonText). Only
// records in the CNMARC tag set are interpreted.
class MarcRecord
{
public:
    using Json = nlohmann::ordered_json;

    // Parses the record. Strict mode (isIgnoreErrors false) raises MarcError for unlisted
    // resource types, currencies and standard-number tags; lenient mode skips them. A record
    // of unknown format raises in both modes.
    MarcRecord(const Marc& marc, bool isIgnoreErrors);

    MarcState state = msNormal;
    ResourceType resourceType = rtUnknown;
    MarcStandardNumbers standardNumbers;
    QString titleProper;
    QString titleProperParallel; // short key "x"
    QString otherTitle;          // "y"
    QString otherTitleParallel;  // "z"
    QString partName;            // "i"
    QString partNumber;          // "h"
    QString edition;             // "e"
    MarcResponsibilities responsibilities;
    QString responsibilityStatement; // 200$f then $g, joined by "; ": the author without a 7xx
    MarcTextList series;
    MarcKeyedLists publication;
    MarcKeyedLists physical;
    MarcKeyedLists classNumber;
    MarcKeyedLists language;
    MarcTextList subjects;
    QString summary;

    bool isIgnoreErrors() const { return m_isIgnoreErrors; }

    // The title parts that carry a short key, as {key: text} for the non-empty ones.
    Json getBasic() const;
    // Diagnostic dump: "Field: value" lines joined by CR LF, then "Basic: " and getBasic().
    QString toString() const;
    // The record as the book editor's resource (URL left empty).
    Resource toResource() const;

    // Reads a dirty catalogue price text ("定价：CNY38.00元", "HK$120", "全套定价CNY300.00").
    static PriceDetail parsePriceDetail(const QString& text, bool isIgnoreErrors);

private:
    void parseLine(const QString& line);
    void parseStandardNumber(const QString& line, int type);

    bool m_isIgnoreErrors = false;
};

// Lenient parse of a CNMARC record into a resource. Raises MarcError only for a record
// whose format is unknown.
Resource marcToResource(const Marc& marc);

// Values of one subfield code in a line; exposed for the line parser's tests.
QStringList marcSubfieldValues(const QString& line, QChar code);

// Dumps JSON as UTF-8 text; invalid text is replaced rather than raising.
QString jsonText(const nlohmann::ordered_json& json, int indent = -1);

// The JSON text of a record part (series, publication, responsibilities ...).
template <typename Part>
requires requires(const Part& part)
{
    part.toJson();
}
QString jsonText(const Part& part, int indent = -1)
{
    return jsonText(part.toJson(), indent);
}

} // namespace dedizo
