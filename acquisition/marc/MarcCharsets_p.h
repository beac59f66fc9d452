#pragma once

// Character sets of MARC data, shared by the ISO 2709 reader and the line-form reader.

#include "acquisition/marc/Marc.h"

#include <QByteArrayView>
#include <QString>
#include <vector>

namespace dedizo {

enum class MarcEncoding;

namespace marc_detail {

enum class Charset
{
    Utf8,
    Gbk, // read as GB18030, its superset
    Marc8,
};

QString charsetName(Charset charset);

// Strict UTF-8 (no overlongs, no surrogates, nothing past U+10FFFF).
bool isValidUtf8(QByteArrayView bytes);
// True when some byte is above 0x7F.
bool hasHighByte(QByteArrayView bytes);
// True when some byte is above 0x7F (or is an escape, which only MARC-8 gives a meaning).
bool hasNonAscii(QByteArrayView bytes);

// The character set of one record. `leader9` is the leader's coding position (0 when the
// record has no leader), `fields` the raw fields (or lines) of the record. Leader "a" means
// UTF-8; otherwise the content decides: a MARC 21 record is MARC-8 unless it is wholly
// valid UTF-8 (or plainly GBK and no MARC-8 at all, said in `note`); any other record is
// UTF-8 when its valid UTF-8 fields hold at least as many non-ASCII bytes as the fields
// that are only valid GBK (a damaged field counts for the set with fewer bad bytes), else GBK.
struct CharsetChoice
{
    Charset charset = Charset::Utf8;
    bool fromLeader = false; // the leader (or the caller) fixed it; fields never fall back
    QString note;            // non-empty when the choice itself is worth a warning
};
// Text of fields decoded while their character set was chosen: field i's text in a set
// starts at units[offsets[i]] and is utf8[i] (gbk[i]) units long, -1 when the field was
// not decoded in that set (or is not valid in it). Reused from record to record.
struct DecodedFields
{
    std::vector<char16_t> units;
    std::vector<qsizetype> offsets, utf8, gbk;

    void prepare(const std::vector<QByteArrayView>& fields);
};

// `decoded`, when given, receives the texts decoded on the way (see DecodedFields).
CharsetChoice chooseCharset(MarcEncoding forced, char leader9, MarcFormat format,
                            const std::vector<QByteArrayView>& fields, DecodedFields* decoded = nullptr);

// Decodes one field. A field that is not valid in the record's set is read as UTF-8 when
// it is valid UTF-8 and the set was chosen by content; otherwise its bad bytes become
// U+FFFD. `warning` receives what was done about a bad field (empty when it was sound).
QString decodeField(QByteArrayView bytes, const CharsetChoice& choice, QString& warning);

// The fast paths of decodeField, written to `out` (room for one unit per byte): the units
// written, or -1 when the field needs decodeField (MARC-8, or bytes not valid in the
// record's set). A field decoded here is sound: decodeField would give the same text and
// no warning.
qsizetype decodeFieldTo(QByteArrayView bytes, const CharsetChoice& choice, char16_t* out);

// GB18030 with every byte that starts no character replaced by U+FFFD.
QString decodeGb18030(QByteArrayView bytes, bool* bad = nullptr, qsizetype* errors = nullptr);

} // namespace marc_detail

} // namespace dedizo
