/*
 * Turns MarcOutRecord values into ISO 2709, MARCXML or the program's line form, collecting bytes
 * in a pending buffer and writing them to a QIODevice in pieces of about a megabyte. Every format
 * first builds the record's ISO 2709 image: its first 24 bytes become the leader of the XML and
 * line output, and an empty image marks a record too long for the format. Values pass through
 * clean, so control characters cannot pose as delimiters. A MARCXML writer opens its collection in
 * the constructor and closes it in finish, which runs once and is also called by the destructor.
 */
#include "acquisition/marc/MarcWriter.h"

#include <QIODevice>
#include <QXmlStreamWriter>
#include <algorithm>

namespace dedizo {

namespace {

// The ISO 2709 subfield mark, field terminator and record terminator.
constexpr char kSubfield = 0x1f;
constexpr char kFieldEnd = 0x1e;
constexpr char kRecordEnd = 0x1d;

// Records reach the device in pieces of about this size.
constexpr qsizetype kPiece = 1 << 20;

// Characters that MARC uses as delimiters cannot stand in values.
QString clean(const QString& text)
{
    // Any unit below 0x20 counts: the three delimiters above and also newlines, which would split
    // a field in the line form.
    const auto control = [](QChar c) { return c.unicode() < 0x20; };
    if (std::none_of(text.begin(), text.end(), control))
        return text; // shared, not copied
    // Only text holding a control character is copied; "a\x1fb" becomes "a b".
    QString out = text;
    for (QChar& c : out)
        if (control(c))
            c = QLatin1Char(' ');
    return out;
}

void appendUtf8(QByteArray& bytes, const QString& text)
{
    bytes += clean(text).toUtf8();
}

// The field's bytes, appended to `bytes`.
void appendField(QByteArray& bytes, const MarcOutField& f)
{
    if (f.isControl()) {
        appendUtf8(bytes, f.data);
        bytes += kFieldEnd;
        return;
    }
    // Indicators are padded with spaces or cut to exactly two characters: "1" becomes "1 ", "123"
    // becomes "12".
    appendUtf8(bytes, f.indicators.leftJustified(2, QLatin1Char(' '), true));
    for (const MarcSubfield& s : f.subfields) {
        bytes += kSubfield;
        // A code below 0x80 takes one byte; any other code is written as its UTF-8 bytes.
        if (s.code < 0x80)
            bytes += char(s.code);
        else
            bytes += QString(QChar(s.code)).toUtf8();
        appendUtf8(bytes, s.value);
    }
    bytes += kFieldEnd;
}

// Text for MARCXML: cleaned, UTF-8, with the characters XML reserves escaped
// (in element text and in attribute values alike).
void appendXmlText(QByteArray& bytes, const QString& text)
{
    const QByteArray utf8 = clean(text).toUtf8();
    const char* p = utf8.constData();
    const char* end = p + utf8.size();
    while (p < end) {
        const char* special =
            std::find_if(p, end, [](char c) { return c == '&' || c == '<' || c == '>' || c == '"'; });
        // The run before the reserved character is copied as it is, then the entity follows, so
        // a<b" becomes a&lt;b&quot;.
        bytes.append(p, special - p);
        if (special == end)
            break;
        bytes += *special == '&' ? "&amp;" : *special == '<' ? "&lt;" : *special == '>' ? "&gt;" : "&quot;";
        p = special + 1;
    }
}

// One <record> of a MARCXML collection, written directly (a collection of
// thousands of records through QXmlStreamWriter took several times as long).
void appendXmlRecord(QByteArray& bytes, const MarcOutRecord& record, const QByteArray& iso)
{
    bytes += "  <record>\n    <leader>";
    // The leader is taken from the ISO image so that it carries the computed record length and
    // base address.
    appendXmlText(bytes, QString::fromLatin1(iso.left(24)));
    bytes += "</leader>\n";
    for (const MarcOutField& f : record.fields) {
        if (f.isControl()) {
            bytes += "    <controlfield tag=\"";
            appendXmlText(bytes, f.tag);
            bytes += "\">";
            appendXmlText(bytes, f.data);
            bytes += "</controlfield>\n";
            continue;
        }
        const QString ind = f.indicators.leftJustified(2, QLatin1Char(' '), true);
        bytes += "    <datafield tag=\"";
        appendXmlText(bytes, f.tag);
        bytes += "\" ind1=\"";
        appendXmlText(bytes, ind.left(1));
        bytes += "\" ind2=\"";
        appendXmlText(bytes, ind.mid(1, 1));
        bytes += "\">\n";
        for (const MarcSubfield& s : f.subfields) {
            bytes += "      <subfield code=\"";
            appendXmlText(bytes, QString(QChar(s.code)));
            bytes += "\">";
            appendXmlText(bytes, s.value);
            bytes += "</subfield>\n";
        }
        bytes += "    </datafield>\n";
    }
    bytes += "  </record>\n";
}

// Writes n as exactly `digits` decimal digits, zero-padded, keeping the low digits: n=345 with
// digits=5 gives "00345"; callers check the range first.
void appendNumber(QByteArray& bytes, qsizetype n, int digits)
{
    char text[8];
    for (int i = digits - 1; i >= 0; --i, n /= 10)
        text[i] = char('0' + n % 10);
    bytes.append(text, digits);
}

// The program's line form (Marc): "001" + data, "2001 |a…|f…"; a '|' in
// a value becomes the full-width '｜' so that it starts no subfield.
QString lineOf(const MarcOutField& f)
{
    auto value = [](const QString& v) { return clean(v).replace(QLatin1Char('|'), QChar(0xFF5C)); };
    if (f.isControl())
        return f.tag + value(f.data);
    QString line = f.tag + f.indicators.leftJustified(2, QLatin1Char(' '), true);
    for (const MarcSubfield& s : f.subfields)
        line += QLatin1Char('|') + QChar(s.code) + value(s.value);
    return line;
}

} // namespace

void MarcOutRecord::add(const QString& tag, const QString& indicators, const QList<MarcSubfield>& subfields)
{
    // Values are trimmed and blank subfields dropped; for [a:"  ", b:"x "] the field holds only
    // b="x", and when nothing is left no field is added.
    MarcOutField f{tag, {}, indicators, {}};
    for (const MarcSubfield& s : subfields)
        if (!s.value.trimmed().isEmpty())
            f.subfields << MarcSubfield{s.code, s.value.trimmed()};
    if (!f.subfields.isEmpty())
        fields << f;
}

QByteArray MarcWriter::iso2709(const MarcOutRecord& record)
{
    QByteArray directory, data;
    // Each directory entry is 12 bytes (3 tag, 4 length, 5 start), plus one field terminator.
    directory.reserve(12 * record.fields.size() + 1);
    data.reserve(64 * record.fields.size());
    for (const MarcOutField& f : record.fields) {
        const qsizetype start = data.size();
        appendField(data, f);
        const qsizetype length = data.size() - start;
        // The length and start must fit the 4- and 5-digit directory slots; an empty result tells
        // the caller the record cannot be written.
        if (length > 9999 || start > 99999)
            return {};
        directory += f.tag.left(3).toLatin1();
        appendNumber(directory, length, 4);
        appendNumber(directory, start, 5);
    }
    directory += kFieldEnd;
    // The base address counts the 24-byte leader and the directory; the length adds data and the
    // record terminator. Fields of 10 and 20 bytes give a 25-byte directory, base 49 and length 49
    // + 30 + 1 = 80.
    const qsizetype base = 24 + directory.size();
    const qsizetype length = base + data.size() + 1;
    if (length > 99999)
        return {};
    // The leader is padded or cut to 24 bytes, then the writer sets the length, the UTF-8 mark at
    // 9, indicator count and subfield-code length at 10-11, the base address at 12-16 and the
    // entry map at 20-23.
    QByteArray leader = record.leader.toLatin1().leftJustified(24, ' ', true);
    leader.replace(0, 5, QByteArray::number(length).rightJustified(5, '0'));
    leader[9] = 'a';
    leader[10] = '2';
    leader[11] = '2';
    leader.replace(12, 5, QByteArray::number(base).rightJustified(5, '0'));
    leader.replace(20, 4, "4500");
    return leader + directory + data + kRecordEnd;
}

MarcWriter::MarcWriter(QIODevice& out, MarcOutputFormat format) : m_out(out), m_format(format)
{
    if (m_format != MarcOutputFormat::MarcXml)
        return;
    m_pending += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<collection xmlns=\"http://www.loc.gov/MARC21/slim\">\n";
}

MarcWriter::~MarcWriter()
{
    finish();
}

void MarcWriter::send(qsizetype least)
{
    // send(0) flushes whatever remains; an empty buffer is never written.
    if (m_pending.size() < least || m_pending.isEmpty())
        return;
    m_out.write(m_pending);
    m_pending.clear();
}

bool MarcWriter::write(const MarcOutRecord& record, QString* why)
{
    // The ISO image is built for every format, so a record over 99,999 bytes in ISO form is
    // refused for MARCXML and lines too; why is written only on this path.
    const QByteArray iso = iso2709(record);
    if (iso.isEmpty()) {
        *why = QStringLiteral("记录超过 ISO 2709 允许的 99999 字节");
        return false;
    }
    switch (m_format) {
    case MarcOutputFormat::Iso2709:
        m_pending += iso;
        send(kPiece);
        return true;
    case MarcOutputFormat::Lines: {
        // "LDR " and the leader, then one line per field; the extra newline below leaves the blank
        // line that ends the record.
        QString text = QStringLiteral("LDR ") + QString::fromLatin1(iso.left(24)) + QLatin1Char('\n');
        for (const MarcOutField& f : record.fields)
            text += lineOf(f) + QLatin1Char('\n');
        m_pending += (text + QLatin1Char('\n')).toUtf8();
        send(kPiece);
        return true;
    }
    case MarcOutputFormat::MarcXml:
        break;
    }
    // Only MARCXML falls through the switch to here.
    appendXmlRecord(m_pending, record, iso);
    send(kPiece);
    return true;
}

// The QXmlStreamWriter path, used by marcXmlRecord for a single record; here the stream writer
// does the escaping.
void MarcWriter::writeXmlRecord(QXmlStreamWriter& xml, const MarcOutRecord& record, const QByteArray& iso)
{
    xml.writeStartElement(QStringLiteral("record"));
    xml.writeTextElement(QStringLiteral("leader"), QString::fromLatin1(iso.left(24)));
    for (const MarcOutField& f : record.fields) {
        if (f.isControl()) {
            xml.writeStartElement(QStringLiteral("controlfield"));
            xml.writeAttribute(QStringLiteral("tag"), f.tag);
            xml.writeCharacters(clean(f.data));
            xml.writeEndElement();
            continue;
        }
        const QString ind = f.indicators.leftJustified(2, QLatin1Char(' '), true);
        xml.writeStartElement(QStringLiteral("datafield"));
        xml.writeAttribute(QStringLiteral("tag"), f.tag);
        xml.writeAttribute(QStringLiteral("ind1"), ind.left(1));
        xml.writeAttribute(QStringLiteral("ind2"), ind.mid(1, 1));
        for (const MarcSubfield& s : f.subfields) {
            xml.writeStartElement(QStringLiteral("subfield"));
            xml.writeAttribute(QStringLiteral("code"), QString(QChar(s.code)));
            xml.writeCharacters(clean(s.value));
            xml.writeEndElement();
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
}

QByteArray MarcWriter::marcXmlRecord(const MarcOutRecord& record)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    // Declared before the record element starts, the namespace is written on that element.
    xml.writeDefaultNamespace(QStringLiteral("http://www.loc.gov/MARC21/slim"));
    writeXmlRecord(xml, record, iso2709(record));
    return bytes;
}

void MarcWriter::finish()
{
    // A second call, such as the destructor's after an explicit finish, does nothing, so the
    // collection is closed once.
    if (m_finished)
        return;
    m_finished = true;
    if (m_format == MarcOutputFormat::MarcXml)
        m_pending += "</collection>\n";
    send(0);
}

} // namespace dedizo
