/*
 * Rewrites the ToUnicode maps of a PDF written by Qt, replacing each target character with
 * ideographOfRadical's result where that differs. TailReader parses the last cross-reference
 * section, finds the maps named by font dictionaries near the end of the file and decodes them.
 * mendedMap rewrites each map line by line. mendPdfTextMaps appends the changed maps as new
 * objects with their own cross-reference section and trailer, leaving the bytes already written in
 * place. Files it cannot parse, or whose maps need no change, are not touched.
 */
#include "core/pdf/PdfTextMaps.h"

#include "core/pdf/RadicalIdeographs.h"

#include <QFile>
#include <QList>
#include <QMap>
#include <QRegularExpression>

#include <algorithm>
#include <zlib.h>

namespace dedizo::pdf {

namespace {

// Objects read from the end of the file when looking for font dictionaries: Qt writes the
// fonts after the last page, a few objects each.
constexpr int kTailObjects = 256;
// The number of bytes read from the start of each object; a dictionary key beyond them is not
// seen.
constexpr int kObjectHead = 1024;

QByteArray inflate(const QByteArray& data)
{
    // The whole input is given at once and the loop stops when inflate stops returning Z_OK. Any
    // end other than Z_STREAM_END, such as corrupt or truncated data, gives an empty result.
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return {};
    QByteArray out;
    char chunk[16384];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = uInt(data.size());
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        rc = ::inflate(&z, Z_NO_FLUSH);
        out.append(chunk, int(sizeof chunk - z.avail_out));
    }
    inflateEnd(&z);
    return rc == Z_STREAM_END ? out : QByteArray();
}

// A character as a CMap writes it: its UTF-16 code units in hexadecimal.
QByteArray utf16Hex(char32_t c)
{
    QByteArray hex;
    // Each unit is padded to four digits, so 0x41 gives "<0041>" and U+20000 gives the surrogate
    // pair "<D840DC00>".
    for (QChar unit : QString::fromUcs4(&c, 1))
        hex += QByteArray::number(unit.unicode(), 16).toUpper().rightJustified(4, '0');
    return '<' + hex + '>';
}

QByteArray mendedTarget(const QString& hex)
{
    return utf16Hex(ideographOfRadical(char32_t(hex.toUInt(nullptr, 16))));
}

// The map with every radical target replaced by its ideograph; a range onto consecutive
// characters that holds a radical becomes a range onto an array.
QByteArray mendedMap(const QByteArray& map)
{
    // Only ranges with a single four-digit target match; a range whose target is already an array
    // is handled by the bracket branch below.
    static const QRegularExpression range(
        QStringLiteral(R"(^<([0-9A-Fa-f]+)> <([0-9A-Fa-f]+)> <([0-9A-Fa-f]{4})>$)"));
    static const QRegularExpression target(QStringLiteral(R"(<([0-9A-Fa-f]{4})>)"));
    QByteArray out;
    bool inRange = false, inChar = false;
    for (const QByteArray& line : map.split('\n')) {
        const QByteArray t = line.trimmed();
        // Section headers end with the keyword after an entry count, hence endsWith. The flags
        // switch on at the header line itself, which the tests below then skip.
        if (t.endsWith("beginbfrange"))
            inRange = true;
        else if (t.endsWith("beginbfchar"))
            inChar = true;
        else if (t == "endbfrange")
            inRange = false;
        else if (t == "endbfchar")
            inChar = false;
        QString text = QString::fromLatin1(line);
        if (inRange && !t.endsWith("beginbfrange")) {
            const auto m = range.match(text);
            const int bracket = int(text.indexOf(u'['));
            if (m.hasMatch()) {
                const uint from = m.captured(1).toUInt(nullptr, 16), to = m.captured(2).toUInt(nullptr, 16);
                const uint first = m.captured(3).toUInt(nullptr, 16);
                bool touched = false;
                QByteArray array;
                // A range <from> <to> <first> maps to − from + 1 codes onto first, first + 1 and
                // so on. Each is passed through ideographOfRadical, and a from above to yields no
                // entries.
                for (uint k = 0; k + from <= to; ++k) {
                    const char32_t c = ideographOfRadical(char32_t(first + k));
                    touched = touched || c != first + k;
                    array += (k ? " " : "") + utf16Hex(c);
                }
                // An untouched range keeps its exact text, so a map without radicals comes back
                // byte for byte.
                if (touched)
                    text = QStringLiteral("<%1> <%2> [%3]")
                               .arg(m.captured(1), m.captured(2), QString::fromLatin1(array));
            } else if (bracket >= 0) {
                // Each four-digit target in the array is replaced on its own; the text before the
                // bracket and after the last target is kept.
                const QString targets = text.mid(bracket);
                QString mended;
                qsizetype pos = 0;
                for (auto it = target.globalMatch(targets); it.hasNext();) {
                    const auto hit = it.next();
                    mended += targets.mid(pos, hit.capturedStart() - pos) +
                              QString::fromLatin1(mendedTarget(hit.captured(1)));
                    pos = hit.capturedEnd();
                }
                text = text.left(bracket) + mended + targets.mid(pos);
            }
        } else if (inChar && !t.endsWith("beginbfchar")) {
            // A bfchar line is "<source> <target>", so the target starts after the last space.
            // Only a four-digit, single-unit target is rewritten.
            const int space = int(text.lastIndexOf(u' '));
            const auto hit = target.match(text, space);
            if (space > 0 && hit.hasMatch())
                text = text.left(space + 1) + QString::fromLatin1(mendedTarget(hit.captured(1)));
        }
        out += text.toLatin1() + '\n';
    }
    // Removes the newline added after the last line, so an unchanged map equals its input and the
    // caller's comparison finds no change.
    out.chop(1);
    return out;
}

class TailReader
{
public:
    explicit TailReader(QFile& file) : m_file(file) {}

    QByteArray at(qint64 offset, qint64 size)
    {
        if (!m_file.seek(offset))
            return {};
        return m_file.read(size);
    }

    // The offsets of the objects of the file's last cross-reference section; false when the
    // file is not as Qt writes it.
    bool readCrossReference()
    {
        const qint64 size = m_file.size();
        // The last 1024 bytes must end with startxref, its offset and %%EOF.
        const QByteArray tail = at(std::max<qint64>(0, size - 1024), 1024);
        static const QRegularExpression start(QStringLiteral(R"(startxref\s+(\d+)\s+%%EOF\s*$)"));
        const auto m = start.match(QString::fromLatin1(tail));
        if (!m.hasMatch())
            return false;
        m_xref = m.captured(1).toLongLong();
        QByteArray head = at(m_xref, 64);
        // Only a section that starts at object 0 is accepted. A file already mended ends with an
        // update section that starts at a map's object number, so it is left alone.
        static const QRegularExpression section(QStringLiteral(R"(^xref\s+0\s+(\d+)\s*\n)"));
        const auto s = section.match(QString::fromLatin1(head));
        if (!s.hasMatch())
            return false;
        const int count = s.captured(1).toInt();
        // Every entry is 20 bytes, the first 10 of them the object's byte offset; free entries are
        // read as well.
        const QByteArray entries = at(m_xref + s.capturedEnd(), qint64(count) * 20);
        if (entries.size() != qint64(count) * 20)
            return false;
        for (int i = 0; i < count; ++i)
            m_offsets.append(entries.mid(i * 20, 10).toLongLong());
        const QByteArray trailer = at(m_xref + s.capturedEnd() + entries.size(), 512);
        static const QRegularExpression root(QStringLiteral(R"(/Root\s+(\d+)\s+0\s+R)"));
        static const QRegularExpression info(QStringLiteral(R"(/Info\s+(\d+)\s+0\s+R)"));
        // A missing /Info gives 0, which is then left out of the new trailer.
        m_root = root.match(QString::fromLatin1(trailer)).captured(1).toInt();
        m_info = info.match(QString::fromLatin1(trailer)).captured(1).toInt();
        return m_root > 0;
    }

    // The ToUnicode objects named by the font dictionaries near the end of the file.
    QList<int> textMapObjects()
    {
        QList<int> byOffset;
        for (int i = 1; i < m_offsets.size(); ++i)
            byOffset.append(i);
        // Sorted by offset, highest first, so the scan below starts at the end of the file.
        std::sort(byOffset.begin(), byOffset.end(),
                  [this](int a, int b) { return m_offsets[a] > m_offsets[b]; });
        static const QRegularExpression named(QStringLiteral(R"(/ToUnicode\s+(\d+)\s+0\s+R)"));
        QList<int> maps;
        for (int i = 0; i < std::min<int>(kTailObjects, int(byOffset.size())); ++i) {
            const QString head = QString::fromLatin1(at(m_offsets[byOffset[i]], kObjectHead));
            // The search stops at the object's endobj, so a following object's reference is not
            // counted; if endobj is not in the head, the whole head is searched.
            for (auto it = named.globalMatch(head.left(int(head.indexOf(QLatin1String("endobj")))));
                 it.hasNext();) {
                const int object = it.next().captured(1).toInt();
                if (!maps.contains(object))
                    maps.append(object);
            }
        }
        return maps;
    }

    // The decoded stream of object `n`, or empty.
    QByteArray stream(int n)
    {
        if (n <= 0 || n >= m_offsets.size())
            return {};
        const QByteArray head = at(m_offsets[n], kObjectHead);
        const qsizetype begin = head.indexOf("stream");
        if (begin < 0)
            return {};
        const QByteArray dict = head.left(begin);
        // direct excludes a /Length given as a reference, and the reference form is tried first.
        static const QRegularExpression direct(QStringLiteral(R"(/Length\s+(\d+)(?!\s+\d+\s+R))"));
        static const QRegularExpression indirect(QStringLiteral(R"(/Length\s+(\d+)\s+0\s+R)"));
        qint64 length = -1;
        if (const auto r = indirect.match(QString::fromLatin1(dict)); r.hasMatch()) {
            const int lengthObject = r.captured(1).toInt();
            if (lengthObject <= 0 || lengthObject >= m_offsets.size())
                return {};
            static const QRegularExpression number(QStringLiteral(R"(obj\s+(\d+))"));
            // The length object's value is read as the first number after "obj", so "12 0 obj 345"
            // gives 345.
            length =
                number.match(QString::fromLatin1(at(m_offsets[lengthObject], 64))).captured(1).toLongLong();
        } else if (const auto d = direct.match(QString::fromLatin1(dict)); d.hasMatch()) {
            length = d.captured(1).toLongLong();
        }
        if (length <= 0 || length > (64 << 20))
            return {};
        // Skips the "stream" keyword and then the line end after it, whether CR LF, LF or CR.
        qint64 dataStart = m_offsets[n] + begin + 6;
        const QByteArray eol = at(dataStart, 2);
        dataStart += eol.startsWith("\r\n") ? 2 : eol.startsWith('\n') || eol.startsWith('\r') ? 1 : 0;
        const QByteArray data = at(dataStart, length);
        // Streams with other filters are returned undecoded, and a failed inflate returns empty.
        return dict.contains("/FlateDecode") ? inflate(data) : data;
    }

    qint64 crossReference() const { return m_xref; }
    int objectCount() const { return int(m_offsets.size()); }
    int root() const { return m_root; }
    int info() const { return m_info; }

private:
    QFile& m_file;
    QList<qint64> m_offsets;
    qint64 m_xref = 0;
    int m_root = 0, m_info = 0;
};

} // namespace

bool mendPdfTextMaps(const QString& pdfPath, QString* error)
{
    QFile file(pdfPath);
    if (!file.open(QIODevice::ReadWrite)) {
        if (error)
            *error = QStringLiteral("无法写入 %1。").arg(pdfPath);
        return false;
    }
    TailReader reader(file);
    if (!reader.readCrossReference())
        return true; // not a file as Qt writes it: left alone
    QMap<int, QByteArray> mended;
    for (int object : reader.textMapObjects()) {
        const QByteArray map = reader.stream(object);
        // The begincmap test skips streams that are not CMaps or that could not be decoded.
        if (map.contains("begincmap")) {
            const QByteArray fixed = mendedMap(map);
            if (fixed != map)
                mended.insert(object, fixed);
        }
    }
    if (mended.isEmpty())
        return true;

    qint64 position = file.size();
    file.seek(position);
    // The leading newline puts the first object on its own line even if the file lacks a final
    // newline, and the recorded offsets include it.
    QByteArray update = "\n";
    QMap<int, qint64> offsets;
    for (auto it = mended.cbegin(); it != mended.cend(); ++it) {
        offsets.insert(it.key(), position + update.size());
        // Each map is written under its old object number, uncompressed and with a direct /Length,
        // so it needs no filter.
        update += QByteArray::number(it.key()) + " 0 obj\n<<\n/Length " +
                  QByteArray::number(it.value().size()) + "\n>>\nstream\n" + it.value() +
                  "\nendstream\nendobj\n";
    }
    const qint64 xref = position + update.size();
    update += "xref\n";
    // One subsection per object: for object 57 at offset 123456 this writes "57 1" and then
    // "0000123456 00000 n " plus a newline, the 20 bytes an entry takes.
    for (auto it = offsets.cbegin(); it != offsets.cend(); ++it)
        update += QByteArray::number(it.key()) + " 1\n" +
                  QByteArray::number(it.value()).rightJustified(10, '0') + " 00000 n \n";
    // /Size stays the old count because no object number is added. /Prev links to the earlier
    // section, so every other object is still found there.
    update += "trailer\n<<\n/Size " + QByteArray::number(reader.objectCount()) + "\n/Root " +
              QByteArray::number(reader.root()) + " 0 R\n";
    if (reader.info() > 0)
        update += "/Info " + QByteArray::number(reader.info()) + " 0 R\n";
    update += "/Prev " + QByteArray::number(reader.crossReference()) + "\n>>\nstartxref\n" +
              QByteArray::number(xref) + "\n%%EOF\n";
    // A failed write returns false, and PdfFile::finish and writeHtmlPdf then delete the file.
    if (file.write(update) != update.size() || !file.flush()) {
        if (error)
            *error = QStringLiteral("无法写入 %1：%2").arg(pdfPath, file.errorString());
        return false;
    }
    return true;
}

} // namespace dedizo::pdf
