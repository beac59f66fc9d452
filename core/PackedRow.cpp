/*
 * Encodes and decodes the packed row format: a tag byte per column followed by that tag's payload.
 * Builder appends tags and payloads to a std::string, and pack() runs value() for each column. The
 * decoders walk the bytes with Reader from the start; there is no column index, so reaching column
 * n means skipping each payload before it. Signed integers are zigzag-encoded before the varint,
 * so small negative numbers stay short.
 */
#include "core/PackedRow.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <algorithm>
#include <cstring>

namespace dedizo::PackedRow {

namespace {

// The enumerator values are the stored tag bytes, so their order is part of the format: reordering
// or inserting changes what bytes packed earlier decode to.
enum Tag : quint8
{
    Null,
    Int,      // zigzag varint, read back as int
    LongLong, // zigzag varint, read back as qlonglong
    Double,   // 8 bytes
    False,
    True,
    Text,     // varint length + UTF-8
    Bytes,    // varint length + bytes
    Date,     // varint Julian day
    DateTime, // zigzag varint ms since the epoch (UTC)
    Time,     // varint ms since midnight
    EmptyText,
};

// Seven bits per byte, lowest first, with the high bit set on every byte but the last: 300 (0x12C)
// becomes 0xAC, 0x02.
void putVarint(std::string& out, quint64 v)
{
    while (v >= 0x80) {
        out.push_back(char(v | 0x80));
        v >>= 7;
    }
    out.push_back(char(v));
}

// Maps 0, -1, 1, -2, 2 to 0, 1, 2, 3, 4; v >> 63 is all ones for negatives. Example: -3 gives (-6
// as unsigned) ^ all ones = 5.
quint64 zigzag(qint64 v)
{
    return (quint64(v) << 1) ^ quint64(v >> 63);
}

qint64 unzigzag(quint64 v)
{
    // Reverses zigzag: 5 gives 2 ^ -1 = -3.
    return qint64(v >> 1) ^ -qint64(v & 1);
}

struct Reader
{
    const uchar* p;
    const uchar* end;

    quint64 varint()
    {
        quint64 v = 0;
        int shift = 0;
        // Also stops at the end of the buffer, returning the bits gathered so far.
        while (p < end) {
            const uchar b = *p++;
            v |= quint64(b & 0x7F) << shift;
            if (!(b & 0x80))
                break;
            shift += 7;
        }
        return v;
    }
    // Steps over the payload of a tag.
    void skip(quint8 tag)
    {
        switch (tag) {
        case Int:
        case LongLong:
        case Date:
        case DateTime:
        case Time:
            varint();
            break;
        case Double:
            p += 8;
            break;
        case Text:
        case Bytes:
            p += varint();
            break;
        // Null, False, True, EmptyText and unknown tags have no payload, so nothing is stepped
        // over.
        default:
            break;
        }
    }
    QVariant read(quint8 tag)
    {
        switch (tag) {
        case Int:
            // Int payloads are narrowed to int, as the Builder wrote them for values that fit in
            // one.
            return int(unzigzag(varint()));
        case LongLong:
            return qlonglong(unzigzag(varint()));
        case Double: {
            double d;
            std::memcpy(&d, p, 8);
            p += 8;
            return d;
        }
        case False:
            return false;
        case True:
            return true;
        case Text: {
            const qsizetype n = qsizetype(varint());
            const QString s = QString::fromUtf8(reinterpret_cast<const char*>(p), n);
            p += n;
            return s;
        }
        case EmptyText:
            // A non-null empty string, told apart from Null by its own tag.
            return QString(QLatin1String(""));
        case Bytes: {
            const qsizetype n = qsizetype(varint());
            const QByteArray b(reinterpret_cast<const char*>(p), n);
            p += n;
            return b;
        }
        case Date:
            return QDate::fromJulianDay(qint64(varint()));
        case DateTime:
            // Stored as UTC milliseconds and given back in local time.
            return QDateTime::fromMSecsSinceEpoch(unzigzag(varint()), Qt::UTC).toLocalTime();
        case Time:
            return QTime::fromMSecsSinceStartOfDay(int(varint()));
        default:
            return QVariant();
        }
    }
};

} // namespace

void Builder::null()
{
    m_out.push_back(char(Null));
}

void Builder::integer(qint64 v)
{
    m_out.push_back(char(Int));
    putVarint(m_out, zigzag(v));
}

void Builder::longLong(qint64 v)
{
    m_out.push_back(char(LongLong));
    putVarint(m_out, zigzag(v));
}

void Builder::real(double d)
{
    m_out.push_back(char(Double));
    m_out.append(reinterpret_cast<const char*>(&d), 8);
}

void Builder::boolean(bool v)
{
    m_out.push_back(char(v ? True : False));
}

void Builder::text(const char* utf8, qsizetype size)
{
    // Empty text takes a one-byte tag of its own instead of Text plus a zero length.
    if (size == 0) {
        m_out.push_back(char(EmptyText));
        return;
    }
    m_out.push_back(char(Text));
    putVarint(m_out, quint64(size));
    m_out.append(utf8, std::size_t(size));
}

void Builder::bytes(const char* data, qsizetype size)
{
    m_out.push_back(char(Bytes));
    putVarint(m_out, quint64(size));
    m_out.append(data, std::size_t(size));
}

void Builder::date(qint64 julianDay)
{
    m_out.push_back(char(Date));
    putVarint(m_out, quint64(julianDay));
}

// Short integer types go in as Int; UInt and the long types go in as LongLong, so reading gives
// back qlonglong for them. Any type not listed, QString included, is stored as the UTF-8 of its
// toString().
void Builder::value(const QVariant& v)
{
    if (!v.isValid() || v.isNull()) {
        null();
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        integer(v.toInt());
        break;
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        longLong(v.toLongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        real(v.toDouble());
        break;
    case QMetaType::Bool:
        boolean(v.toBool());
        break;
    case QMetaType::QDate:
        date(v.toDate().toJulianDay());
        break;
    case QMetaType::QDateTime:
        // DateTime and Time have no Builder method, so their tag and payload are written here;
        // they must match what Reader::read expects for those tags.
        m_out.push_back(char(DateTime));
        putVarint(m_out, zigzag(v.toDateTime().toMSecsSinceEpoch()));
        break;
    case QMetaType::QTime:
        m_out.push_back(char(Time));
        putVarint(m_out, quint64(v.toTime().msecsSinceStartOfDay()));
        break;
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        bytes(b.constData(), b.size());
        break;
    }
    default: {
        const QByteArray u = v.toString().toUtf8();
        text(u.constData(), u.size());
        break;
    }
    }
}

// The row in an array of its own size; the builder keeps its buffer for the next row.
QByteArray Builder::take()
{
    QByteArray out(m_out.data(), qsizetype(m_out.size()));
    m_out.clear();
    return out;
}

QByteArray pack(const QVector<QVariant>& values)
{
    // Reserves eight bytes per column as a first guess: ten columns reserve 80 bytes.
    Builder b(values.size() * 8);
    for (const QVariant& v : values)
        b.value(v);
    return b.take();
}

QVariant value(const QByteArray& packed, int column)
{
    // Each call walks from the first column, so reading column n costs skipping n payloads; past
    // the last column the result is a null QVariant.
    Reader r{reinterpret_cast<const uchar*>(packed.constData()),
             reinterpret_cast<const uchar*>(packed.constData()) + packed.size()};
    for (int i = 0; r.p < r.end; ++i) {
        const quint8 tag = *r.p++;
        if (i == column)
            return r.read(tag);
        r.skip(tag);
    }
    return QVariant();
}

QVector<QVariant> unpack(const QByteArray& packed, int columns)
{
    // Columns missing from the bytes stay null QVariants; columns beyond `columns` are not read.
    QVector<QVariant> out(columns);
    Reader r{reinterpret_cast<const uchar*>(packed.constData()),
             reinterpret_cast<const uchar*>(packed.constData()) + packed.size()};
    for (int i = 0; i < columns && r.p < r.end; ++i) {
        const quint8 tag = *r.p++;
        out[i] = r.read(tag);
    }
    return out;
}

void unpackWanted(const QByteArray& packed, const QVector<bool>& wanted, QVector<QVariant>& out)
{
    Reader r{reinterpret_cast<const uchar*>(packed.constData()),
             reinterpret_cast<const uchar*>(packed.constData()) + packed.size()};
    // Stops at the shorter of `wanted` and `out`, so neither is indexed past its end.
    const int columns = int(std::min(wanted.size(), out.size()));
    for (int i = 0; i < columns && r.p < r.end; ++i) {
        const quint8 tag = *r.p++;
        if (wanted[i])
            out[i] = r.read(tag);
        else
            r.skip(tag);
    }
}

} // namespace dedizo::PackedRow
