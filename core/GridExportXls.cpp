// Excel 97-2003 workbooks: a BIFF8 workbook stream in an OLE2 compound document
// (the container written by libgsf).
#include "core/GridExport.h"

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

#include <QFile>
#include <QHash>
#include <QTemporaryFile>
#include <QtEndian>
#include <cstring>
#include <mutex>

namespace dedizo {

namespace {

using namespace exportdetail;

// Record types.
enum : quint16
{
    kBof = 0x0809,
    kEof = 0x000A,
    kCodepage = 0x0042,
    kWindow1 = 0x003D,
    kDateMode = 0x0022,
    kPrecision = 0x000E,
    kFont = 0x0031,
    kFormat = 0x041E,
    kXf = 0x00E0,
    kStyle = 0x0293,
    kBoundSheet = 0x0085,
    kSst = 0x00FC,
    kContinue = 0x003C,
    kExtSst = 0x00FF,
    kColInfo = 0x007D,
    kDimensions = 0x0200,
    kWindow2 = 0x023E,
    kLabelSst = 0x00FD,
    kLabel = 0x0204,
    kNumber = 0x0203,
};

// Largest body a BIFF8 record may carry; the shared string table spills past it into CONTINUE
// records.
constexpr int kMaxRecordData = 8224;
constexpr int kStringHeader = 3;     // character count (16 bits) and flags
constexpr quint8 kUtf16Flags = 0x01; // characters stored as UTF-16, no rich text, no phonetics
constexpr int kRowsPerSheet = 65536; // header row included
// Column limit of the format; exportXls refuses wider sources.
constexpr int kMaxColumns = 256;

// Cell formats: 0-14 style formats, 15 the default cell format, then ours.
constexpr quint16 kXfDefault = 15;
// These indexes are the positions of the XF records buildGlobals writes; changing the order there
// shifts them.
constexpr quint16 kXfHeader = 16;
constexpr quint16 kXfDate = 17;
constexpr quint16 kXfDateTime = 18;
constexpr quint16 kXfTime = 19;

// Builds record bytes in little-endian order, as BIFF8 stores its numbers.
class Bytes
{
public:
    QByteArray data;

    void u8(quint8 v) { data.append(char(v)); }
    void u16(quint16 v)
    {
        char b[2];
        qToLittleEndian(v, b);
        data.append(b, 2);
    }
    void u32(quint32 v)
    {
        char b[4];
        qToLittleEndian(v, b);
        data.append(b, 4);
    }
    void f64(double v)
    {
        quint64 bits;
        // The double's bits are copied as they are, so the file holds the IEEE 754 value.
        std::memcpy(&bits, &v, 8);
        char b[8];
        qToLittleEndian(bits, b);
        data.append(b, 8);
    }
    // Appends the raw UTF-16 code units; lengths written alongside count code units, two bytes
    // each.
    void utf16(const QString& s) { data.append(reinterpret_cast<const char*>(s.utf16()), s.size() * 2); }
    // XLUnicodeString: 16-bit length, flags (UTF-16), characters.
    void string16(const QString& s)
    {
        u16(quint16(s.size()));
        u8(0x01);
        utf16(s);
    }
    // ShortXLUnicodeString: 8-bit length.
    void string8(const QString& s)
    {
        u8(quint8(s.size()));
        u8(0x01);
        utf16(s);
    }
    void record(quint16 type, const Bytes& body)
    {
        // Record header: 16-bit type, then the body length in 16 bits.
        u16(type);
        u16(quint16(body.data.size()));
        data.append(body.data);
    }
    int size() const { return int(data.size()); }
};

Bytes bof(quint16 kind)
{
    // `kind` selects the substream: callers pass 0x0005 for the workbook globals and 0x0010 for a
    // worksheet.
    Bytes b;
    b.u16(0x0600); // BIFF8
    b.u16(kind);
    b.u16(0x0DBB);
    b.u16(0x07CC);
    b.u32(0x00000041);
    b.u32(0x00000006);
    return b;
}

Bytes font(bool bold)
{
    Bytes b;
    // Font height in twentieths of a point; weight 700 is bold, 400 normal.
    b.u16(220); // 11 pt
    b.u16(0);
    b.u16(0x7FFF);
    b.u16(bold ? 700 : 400);
    b.u16(0);
    b.u8(0);
    b.u8(0);
    b.u8(0x86); // GB2312 character set
    b.u8(0);
    b.string8(QStringLiteral("宋体"));
    return b;
}

Bytes xf(quint16 fontIndex, quint16 formatIndex, bool style, quint8 usedAttributes)
{
    // `style` picks a style record rather than a cell record; `usedAttributes` marks which parts
    // of the record apply.
    Bytes b;
    b.u16(fontIndex);
    b.u16(formatIndex);
    b.u16(style ? 0xFFF5 : 0x0001); // style: parent none; cell: locked, parent style 0
    b.u8(0x20);                     // bottom aligned
    b.u8(0);
    b.u8(0);
    b.u8(usedAttributes);
    b.u32(0);
    b.u32(0);
    b.u16(0x20C0); // automatic pattern colours
    return b;
}

// The shared strings of the workbook, in order of first use.
class StringTable
{
public:
    // Every call counts as one use, repeats included; a new string gets the next index. Example:
    // "a", "b", "a" give 0, 1, 0 with 3 uses and 2 distinct strings.
    quint32 index(const QString& s)
    {
        ++m_total;
        auto it = m_index.constFind(s);
        if (it != m_index.constEnd())
            return it.value();
        const quint32 i = quint32(m_strings.size());
        m_index.insert(s, i);
        m_strings.append(s);
        return i;
    }

    // Appends SST (+ CONTINUE) and EXTSST to `out`, whose first byte lies at `streamOffset`.
    void write(Bytes& out, int streamOffset) const
    {
        // Strings per EXTSST bucket, at least 8: 3000 strings give 3000 / 128 + 1 = 24.
        const int bucket = qMax(8, int(m_strings.size()) / 128 + 1);
        struct Pos
        {
            quint32 stream;
            quint16 inRecord;
        };
        QList<Pos> buckets;

        Bytes current;
        quint16 type = kSst;
        // Absolute stream offset of the record being filled; EXTSST stores positions counted from
        // the stream's start.
        int recordStart = streamOffset + out.size();
        // The first record written is the SST, and every later one is a CONTINUE.
        const auto flush = [&] {
            out.record(type, current);
            type = kContinue;
            current = Bytes();
            recordStart = streamOffset + out.size();
        };
        // The SST body starts with the total uses and the number of distinct strings.
        current.u32(m_total);
        current.u32(quint32(m_strings.size()));
        for (int i = 0; i < m_strings.size(); ++i) {
            const QString& s = m_strings.at(i);
            // Records are filled as Excel fills them. A string's header (length, flags) and its
            // first character share a record; the characters may run on into CONTINUE records,
            // each of which starts by repeating the flags byte. A reader that meets a header cut
            // in two, or a continued string without its flags, reads everything after it wrongly.
            if (current.size() + kStringHeader + 2 > kMaxRecordData)
                flush();
            // Every bucket-th string records where its header starts, both as a stream offset past
            // the 4-byte record header and as the same place counted within the record.
            if (i % bucket == 0)
                buckets.append({quint32(recordStart + 4 + current.size()), quint16(4 + current.size())});
            current.u16(quint16(s.size()));
            current.u8(kUtf16Flags);
            int done = 0;
            for (;;) {
                // As many characters as fit in the room left, two bytes each: with 8220 bytes
                // filled, (8224 - 8220) / 2 = 2 characters go in before a CONTINUE.
                const int take = qMin((kMaxRecordData - current.size()) / 2, int(s.size()) - done);
                current.utf16(s.mid(done, take));
                done += take;
                if (done == s.size())
                    break;
                flush();
                current.u8(kUtf16Flags);
            }
        }
        // The last record is always written, so an empty table still gives an SST with both counts
        // 0.
        flush();

        Bytes ext;
        // EXTSST holds the bucket size, then 8 bytes per bucket.
        ext.u16(quint16(bucket));
        for (const Pos& p : buckets) {
            ext.u32(p.stream);
            ext.u16(p.inRecord);
            ext.u16(0);
        }
        out.record(kExtSst, ext);
    }

private:
    QHash<QString, quint32> m_index;
    QStringList m_strings;
    quint32 m_total = 0;
};

QString sheetName(int index)
{
    // Index 0 gives "Sheet1".
    return QStringLiteral("Sheet%1").arg(index + 1);
}

// Writes the sheets one after another into a temporary file as the rows
// arrive; each sheet's size is patched in when it ends.
class SheetWriter
{
public:
    // Keeps references, so `source` and `strings` must outlive the writer.
    SheetWriter(const GridExportSource& source, StringTable& strings) : m_source(source), m_strings(strings)
    {
    }

    bool open() { return m_file.open(); }
    QString errorString() const { return m_file.errorString(); }
    const QList<qint64>& sheetSizes() const { return m_sizes; }
    QFile& file() { return m_file; }

    // Per sheet the calls run begin, then row for each data row, then end; exportXls starts a new
    // sheet only after ending the previous one.
    void begin(const QList<int>& widths)
    {
        const int columns = m_source.columnCount();
        m_sheetStart = m_file.pos();
        m_rows = 0;
        Bytes s;
        s.record(kBof, bof(0x0010));
        for (int c = 0; c < columns; ++c) {
            Bytes col;
            col.u16(quint16(c));
            col.u16(quint16(c));
            // Width in 1/256 of a character, capped at 255 characters so it fits 16 bits; `widths`
            // needs an entry for every column.
            col.u16(quint16(qMin(255, widths.at(c)) * 256));
            col.u16(kXfDefault);
            col.u16(0);
            col.u16(0);
            s.record(kColInfo, col);
        }
        // Absolute file offset of the DIMENSIONS record, written now with 1 row and rewritten in
        // end() with the real count; both versions are the same size, so nothing after it moves.
        m_dimensions = m_sheetStart + s.size();
        s.record(kDimensions, dimensions(1));
        for (int c = 0; c < columns; ++c) {
            QString caption = m_source.caption(c);
            caption.truncate(kMaxCellText);
            // Empty captions leave their header cell out.
            if (!caption.isEmpty())
                label(s, 0, c, kXfHeader, caption);
        }
        write(s);
    }

    void row(const QVariantList& cells)
    {
        // Row 0 is the header, so the first data row is 1.
        const int row = ++m_rows;
        Bytes s;
        // Loops over the cells given, not over columnCount; Empty cells produce no record.
        for (int c = 0; c < cells.size(); ++c) {
            const Cell cell = classify(cells.at(c));
            switch (cell.kind) {
            case CellKind::Empty:
                break;
            case CellKind::Text:
                label(s, row, c, kXfDefault, cell.text);
                break;
            case CellKind::Number:
                number(s, row, c, kXfDefault, cell.number);
                break;
            case CellKind::Date:
                number(s, row, c, kXfDate, cell.number);
                break;
            case CellKind::DateTime:
                number(s, row, c, kXfDateTime, cell.number);
                break;
            case CellKind::Time:
                number(s, row, c, kXfTime, cell.number);
                break;
            }
        }
        write(s);
    }

    int rows() const { return m_rows; }

    void end()
    {
        const bool firstSheet = m_sizes.isEmpty();
        Bytes s;
        Bytes w2;
        // Only the first sheet carries the selected flag.
        w2.u16(firstSheet ? 0x06B6 : 0x00B6); // grid, headers, zeros, outline; the first sheet selected
        w2.u16(0);
        w2.u16(0);
        w2.u16(64);
        w2.u16(0);
        w2.u16(0);
        w2.u16(0);
        w2.u32(0);
        s.record(kWindow2, w2);
        s.record(kEof, Bytes());
        write(s);
        const qint64 endPos = m_file.pos();
        Bytes dim;
        // The row bound counts the header: 10 data rows give 11.
        dim.record(kDimensions, dimensions(m_rows + 1));
        m_file.seek(m_dimensions);
        m_file.write(dim.data);
        m_file.seek(endPos);
        // The sheet sizes feed buildGlobals, which places each sheet by adding up the sizes before
        // it.
        m_sizes.append(endPos - m_sheetStart);
    }

    bool failed() const { return m_failed; }

private:
    Bytes dimensions(int rows) const
    {
        Bytes dim;
        // First row 0, row bound, first column 0, column bound, then a reserved word.
        dim.u32(0);
        dim.u32(quint32(rows));
        dim.u16(0);
        dim.u16(quint16(m_source.columnCount()));
        dim.u16(0);
        return dim;
    }
    // Short texts go into the cell record itself; longer ones into the shared string table.
    void label(Bytes& s, int row, int col, quint16 xfIndex, const QString& text)
    {
        Bytes b;
        b.u16(quint16(row));
        b.u16(quint16(col));
        b.u16(xfIndex);
        // Up to 255 characters go into a LABEL record; longer texts go to the shared string table,
        // so a 300-character text gives a LABELSST holding the string's index.
        if (text.size() <= 255) {
            b.string16(text);
            s.record(kLabel, b);
        } else {
            b.u32(m_strings.index(text));
            s.record(kLabelSst, b);
        }
    }
    static void number(Bytes& s, int row, int col, quint16 xfIndex, double v)
    {
        Bytes b;
        b.u16(quint16(row));
        b.u16(quint16(col));
        b.u16(xfIndex);
        b.f64(v);
        s.record(kNumber, b);
    }
    void write(const Bytes& b)
    {
        // A short write only sets the flag; exportXls checks it after each row and stops reading.
        if (m_file.write(b.data) != b.data.size())
            m_failed = true;
    }

    const GridExportSource& m_source;
    StringTable& m_strings;
    QTemporaryFile m_file;
    QList<qint64> m_sizes;
    qint64 m_sheetStart = 0;
    qint64 m_dimensions = 0;
    int m_rows = 0;
    bool m_failed = false;
};

// The workbook globals: everything before the first sheet.
QByteArray buildGlobals(const QList<qint64>& sheetSizes, const StringTable& strings)
{
    Bytes head;
    head.record(kBof, bof(0x0005));
    Bytes cp;
    // Code page 1200 marks the texts as UTF-16.
    cp.u16(1200); // UTF-16
    head.record(kCodepage, cp);
    Bytes w1;
    w1.u16(0);
    w1.u16(0);
    w1.u16(0x4000);
    w1.u16(0x2000);
    w1.u16(0x0038);
    w1.u16(0);
    w1.u16(0);
    w1.u16(1);
    w1.u16(0x0258);
    head.record(kWindow1, w1);
    Bytes zero;
    zero.u16(0);
    // DATEMODE 0 selects the 1900 date system, which matches the serial numbers classify computes.
    head.record(kDateMode, zero);
    Bytes one;
    one.u16(1);
    head.record(kPrecision, one);
    // Fonts 0-3 plain; index 4 is never used by Excel, so the bold font is number 5.
    for (int i = 0; i < 4; ++i)
        head.record(kFont, font(false));
    head.record(kFont, font(true));
    const auto format = [&](quint16 index, const QString& text) {
        Bytes b;
        b.u16(index);
        b.string16(text);
        head.record(kFormat, b);
    };
    // Number formats 164-166 are referenced by the cell XFs 17-19 below.
    format(164, QStringLiteral("yyyy/mm/dd"));
    format(165, QStringLiteral("yyyy/mm/dd hh:mm:ss"));
    format(166, QStringLiteral("hh:mm:ss"));
    // XF 0 and the style XFs 1-14 come first, so the cell XFs land at 15-19, the kXf indexes.
    head.record(kXf, xf(0, 0, true, 0x00));
    for (int i = 1; i < 15; ++i)
        head.record(kXf, xf(0, 0, true, 0xF4));
    head.record(kXf, xf(0, 0, false, 0x00));   // 15 default
    head.record(kXf, xf(5, 0, false, 0x08));   // 16 header: bold font
    head.record(kXf, xf(0, 164, false, 0x04)); // 17 date
    head.record(kXf, xf(0, 165, false, 0x04)); // 18 date and time
    head.record(kXf, xf(0, 166, false, 0x04)); // 19 time
    Bytes normal;
    normal.u16(0x8000); // built-in style on format 0
    normal.u8(0);       // "Normal"
    normal.u8(0xFF);
    head.record(kStyle, normal);

    // Each BOUNDSHEET record is 4 header bytes, 8 fixed bytes and 2 bytes per name character, e.g.
    // 24 for "Sheet1". The size is needed before the records exist, because the SST offsets and
    // the sheet positions come after them.
    int boundSheetsSize = 0;
    for (int i = 0; i < sheetSizes.size(); ++i)
        boundSheetsSize += 4 + 8 + 2 * int(sheetName(i).size());
    Bytes tail;
    // The string table starts right after the BOUNDSHEET records, the offset its EXTSST positions
    // count from.
    strings.write(tail, head.size() + boundSheetsSize);
    tail.record(kEof, Bytes());

    Bytes book;
    book.data = head.data;
    // The first sheet follows the whole globals block, and each next sheet follows the previous
    // one, in the order the temporary file holds them.
    quint32 position = quint32(head.size() + boundSheetsSize + tail.size());
    for (int i = 0; i < sheetSizes.size(); ++i) {
        Bytes b;
        b.u32(position);
        b.u8(0); // visible
        b.u8(0); // worksheet
        b.string8(sheetName(i));
        book.record(kBoundSheet, b);
        position += quint32(sheetSizes.at(i));
    }
    book.data.append(tail.data);
    return book.data;
}

bool writeCompoundDocument(const QString& path, const QByteArray& globals, QFile& sheets, QString* reason)
{
    static std::once_flag initialised;
    // libgsf is initialised once per process, on first use.
    std::call_once(initialised, [] { gsf_init(); });

    GError* err = nullptr;
    GsfOutput* file = gsf_output_stdio_new(QFile::encodeName(path).constData(), &err);
    // `reason` must not be null; it is written on every failure.
    if (!file) {
        *reason = err ? QString::fromUtf8(err->message) : QString();
        if (err)
            g_error_free(err);
        return false;
    }
    GsfOutfile* ole = gsf_outfile_msole_new(file);
    g_object_unref(file);
    // BIFF8 workbooks live in a stream named "Workbook".
    GsfOutput* stream = gsf_outfile_new_child(ole, "Workbook", FALSE);
    bool ok = gsf_output_write(stream, gsf_off_t(globals.size()),
                               reinterpret_cast<const guint8*>(globals.constData()));
    // The temporary file is read from its start in 1 MiB chunks after the globals, so the sheets
    // follow them as buildGlobals assumed.
    sheets.seek(0);
    QByteArray chunk;
    while (ok && !(chunk = sheets.read(1 << 20)).isEmpty())
        ok = gsf_output_write(stream, gsf_off_t(chunk.size()),
                              reinterpret_cast<const guint8*>(chunk.constData()));
    // Stream and container are closed even after a failed write, and a failed close also makes the
    // result false.
    ok = gsf_output_close(stream) && ok;
    g_object_unref(stream);
    ok = gsf_output_close(GSF_OUTPUT(ole)) && ok;
    if (!ok) {
        const GError* e = gsf_output_error(GSF_OUTPUT(ole));
        *reason = e ? QString::fromUtf8(e->message) : QStringLiteral("写入失败。");
    }
    g_object_unref(ole);
    return ok;
}

} // namespace

bool exportXls(const GridExportSource& source, const QString& path, QString* error)
{
    QString reason;
    // More than 256 columns is refused before any file is made.
    if (source.columnCount() > kMaxColumns) {
        reason = QStringLiteral("Excel 97-2003 格式最多 %1 列。").arg(kMaxColumns);
    } else {
        StringTable strings;
        SheetWriter sheets(source, strings);
        if (!sheets.open()) {
            reason = sheets.errorString();
        } else {
            QList<int> widths;
            bool begun = false;
            forEachRowSized(
                source, [&](const QList<int>& w) { widths = w; },
                [&](const QVariantList& cells) {
                    // A sheet begins with the first row, when the widths are already known, and
                    // again once a sheet holds 65535 data rows; e.g. 70000 rows give Sheet1 with
                    // 65535 and Sheet2 with 4465.
                    if (!begun || sheets.rows() == kRowsPerSheet - 1) {
                        if (begun)
                            sheets.end();
                        sheets.begin(widths);
                        begun = true;
                    }
                    sheets.row(cells);
                    // A failed write stops reading rows.
                    return !sheets.failed();
                });
            if (!begun)
                sheets.begin(widths); // an empty list still gives its header row
            // The last sheet is always ended, which patches its DIMENSIONS and records its size.
            sheets.end();
            // The globals are built only now, since they need every sheet's size and the full
            // string table.
            if (sheets.failed())
                reason = sheets.errorString();
            else if (writeCompoundDocument(path, buildGlobals(sheets.sheetSizes(), strings), sheets.file(),
                                           &reason))
                return true;
        }
    }
    if (error)
        *error = QStringLiteral("无法写入文件 %1：%2").arg(path, reason);
    return false;
}

} // namespace dedizo
