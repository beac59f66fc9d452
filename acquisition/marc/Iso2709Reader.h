#pragma once

#include "acquisition/marc/Marc.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

namespace dedizo {

namespace marc_detail {
struct DecodedFields;
}

// The character set of MARC data. Auto decides record by record: leader position 9 "a"
// means UTF-8; otherwise a MARC 21 record is MARC-8 and any other record UTF-8 or GBK by
// what most of its fields are. Each field is then decoded on its own, so a bad byte
// damages at most its field (and is reported).
enum class MarcEncoding
{
    Auto,
    Utf8,
    Gbk, // read as GB18030, its superset
    Marc8,
};

// A record that could not be read, or damage found in a record that was read.
struct MarcReadIssue
{
    int record = 0;       // 1-based number of the record in the file
    qsizetype offset = 0; // byte offset (ISO 2709) or line number (line form) where it starts
    QString reason;
    QString field;       // tag of the damaged field; empty when the record as a whole is meant
    bool skipped = true; // false: the record was read, this is a warning about it
};

// Reads ISO 2709 records (leader, directory, fields; subfield delimiter 0x1F, field
// terminator 0x1E, record terminator 0x1D) into line form:
//   "LDR " + leader
//   control field:  tag + data                         "001012345"
//   data field:     tag + indicators + "|" code value   "2001 |a书名|f张三著"
// A '|' inside indicators, codes or values becomes the full-width '｜' so that it cannot
// start a subfield. A record ends where its leader's record length says when a record
// terminator stands there; otherwise the damage is reported and the record is cut where
// the next record begins. Corrupt records are skipped; they and the damage found in the
// records that were read are listed in issues().
class Iso2709Reader
{
public:
    // `format` fixes the tag set of every record; mfUnknown lets each record's leader and
    // fields decide it (see MarcFormatDetector).
    explicit Iso2709Reader(QByteArray data, MarcEncoding encoding = MarcEncoding::Auto,
                           MarcFormat format = mfUnknown);
    ~Iso2709Reader();
    Iso2709Reader(const Iso2709Reader&) = delete;
    Iso2709Reader& operator=(const Iso2709Reader&) = delete;

    // The next well-formed record with its format set; false at the end of the data.
    bool readNext(Marc& record);
    const QList<MarcReadIssue>& issues() const { return m_issues; }
    // Salvaging, a record with a damaged leader or directory is not skipped: what can be read
    // of it is returned, with a warning naming the damage (as yaz-marcdump prints such
    // records). Only data too short to hold a leader, or without terminator, is skipped.
    void setSalvage(bool salvage) { m_salvage = salvage; }
    // The number of the record read last (skipped ones counted), 1 for the first.
    int recordNumber() const { return m_recordNumber; }
    // The issues found since the last call, taken out of issues().
    QList<MarcReadIssue> takeIssues() { return std::exchange(m_issues, {}); }
    // Goes on with the next piece of a file (records numbered on, offsets of issues counted
    // from the start of the file, which is `offset` bytes before this piece). The pieces are
    // cut after record terminators.
    void continueWith(QByteArray data, qsizetype offset);

private:
    struct Field
    {
        const char* tag;
        const char* data;
        qsizetype size; // without the field terminator
    };

    bool parseRecord(qsizetype begin, qsizetype end, Marc& record, QString& reason, qsizetype& dataEnd);
    bool plausibleLeaderAt(qsizetype pos) const;
    void warn(qsizetype offset, const QString& field, const QString& reason);

    QByteArray m_data;
    MarcEncoding m_encoding;
    MarcFormat m_format;
    bool m_salvage = false;
    qsizetype m_pos = 0;
    qsizetype m_offset = 0; // of m_data in the file
    int m_recordNumber = 0;
    QList<MarcReadIssue> m_issues;
    std::vector<Field> m_fields;                           // of the record being read, reused
    std::vector<QByteArrayView> m_views;                   // the same fields as byte views
    std::unique_ptr<marc_detail::DecodedFields> m_decoded; // texts decoded while choosing the set
    std::vector<QString> m_spareLines;                     // lines of earlier records, their room kept
};

// True when the bytes look like ISO 2709 (they hold a field or record terminator).
bool looksLikeIso2709(const QByteArray& data);

} // namespace dedizo
