#include "acquisition/marc/MarcWriter.h"

#include <QIODevice>
#include <QXmlStreamWriter>

namespace dedizo {

namespace {

constexpr char kSubfield = 0x1f;
constexpr char kFieldEnd = 0x1e;
constexpr char kRecordEnd = 0x1d;

// Characters that MARC uses as delimiters cannot stand in values.
QString clean(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        if (c.unicode() < 0x20)
            c = QLatin1Char(' ');
    return out;
}

QByteArray fieldBytes(const MarcOutField& f)
{
    if (f.isControl())
        return clean(f.data).toUtf8() + kFieldEnd;
    QByteArray bytes = clean(f.indicators).leftJustified(2, QLatin1Char(' '), true).toUtf8();
    for (const MarcSubfield& s : f.subfields)
        bytes += kSubfield + QString(QChar(s.code)).toUtf8() + clean(s.value).toUtf8();
    return bytes + kFieldEnd;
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
    for (const MarcOutField& f : record.fields) {
        const QByteArray bytes = fieldBytes(f);
        if (bytes.size() > 9999 || data.size() > 99999)
            return {};
        directory += f.tag.left(3).toLatin1() + QByteArray::number(bytes.size()).rightJustified(4, '0') +
                     QByteArray::number(data.size()).rightJustified(5, '0');
        data += bytes;
    }
    directory += kFieldEnd;
    const qsizetype base = 24 + directory.size();
    const qsizetype length = base + data.size() + 1;
    if (length > 99999)
        return {};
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
    m_xml = new QXmlStreamWriter(&m_out);
    m_xml->setAutoFormatting(true);
    m_xml->writeStartDocument();
    m_xml->writeDefaultNamespace(QStringLiteral("http://www.loc.gov/MARC21/slim"));
    m_xml->writeStartElement(QStringLiteral("collection"));
}

MarcWriter::~MarcWriter()
{
    finish();
    delete m_xml;
}

bool MarcWriter::write(const MarcOutRecord& record, QString* why)
{
    const QByteArray iso = iso2709(record);
    if (iso.isEmpty()) {
        *why = QStringLiteral("记录超过 ISO 2709 允许的 99999 字节");
        return false;
    }
    switch (m_format) {
    case MarcOutputFormat::Iso2709:
        m_out.write(iso);
        return true;
    case MarcOutputFormat::Lines: {
        QString text = QStringLiteral("LDR ") + QString::fromLatin1(iso.left(24)) + QLatin1Char('\n');
        for (const MarcOutField& f : record.fields)
            text += lineOf(f) + QLatin1Char('\n');
        m_out.write((text + QLatin1Char('\n')).toUtf8());
        return true;
    }
    case MarcOutputFormat::MarcXml:
        break;
    }
    writeXmlRecord(*m_xml, record, iso);
    return true;
}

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
    xml.writeDefaultNamespace(QStringLiteral("http://www.loc.gov/MARC21/slim"));
    writeXmlRecord(xml, record, iso2709(record));
    return bytes;
}

void MarcWriter::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    if (m_xml) {
        m_xml->writeEndElement();
        m_xml->writeEndDocument();
    }
}

} // namespace dedizo
