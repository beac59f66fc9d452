#pragma once

#include <QList>
#include <QString>

class QIODevice;
class QXmlStreamWriter;

namespace dedizo {

struct MarcSubfield
{
    char16_t code = u'a';
    QString value;
};

// A field to write: a control field (001-009) holds `data`, a data field
// its indicators and subfields.
struct MarcOutField
{
    QString tag;
    QString data;
    QString indicators = QStringLiteral("  ");
    QList<MarcSubfield> subfields;

    bool isControl() const { return tag.size() == 3 && tag.startsWith(QLatin1String("00")); }
};

// A record to write. The leader's record length and base address are the
// writer's; position 9 is "a": the record is UTF-8.
struct MarcOutRecord
{
    QString leader = QStringLiteral("     nam a22     3  4500");
    QList<MarcOutField> fields;

    // Adds a data field of the subfields that have a value; none when all are empty.
    void add(const QString& tag, const QString& indicators, const QList<MarcSubfield>& subfields);
};

enum class MarcOutputFormat
{
    Iso2709,
    MarcXml,
    Lines, // the program's line form (Marc, records apart by a blank line), as our MARC reader reads it
};

// Writes records one by one to a device, UTF-8.
class MarcWriter
{
public:
    MarcWriter(QIODevice& out, MarcOutputFormat format);
    ~MarcWriter();
    MarcWriter(const MarcWriter&) = delete;
    MarcWriter& operator=(const MarcWriter&) = delete;

    // False (with why) for a record ISO 2709 cannot hold (more than 99,999 bytes).
    bool write(const MarcOutRecord& record, QString* why);
    // Ends the document (MARCXML's collection).
    void finish();

    // One record in ISO 2709; empty when it is longer than the format allows.
    static QByteArray iso2709(const MarcOutRecord& record);
    // One record as a MARCXML <record> element of its own (SRU answers).
    static QByteArray marcXmlRecord(const MarcOutRecord& record);

private:
    static void writeXmlRecord(QXmlStreamWriter& xml, const MarcOutRecord& record, const QByteArray& iso);

    // Sends what was written to the device once it reaches `least` bytes
    // (records reach the device in large pieces, not field by field).
    void send(qsizetype least);

    QIODevice& m_out;
    MarcOutputFormat m_format;
    QByteArray m_pending;
    bool m_finished = false;
};

} // namespace dedizo
