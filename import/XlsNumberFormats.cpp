/*
 * Recovers, for each worksheet cell, the number of digits its number format pads whole numbers to,
 * working straight from the BIFF8 records. read takes the workbook stream out of the OLE2 file. It
 * scans the globals for FORMAT, XF and BOUNDSHEET records to build a list from XF index to padding
 * and a list of worksheet offsets. readSheet then scans each worksheet from its offset and keeps
 * only the cells whose XF pads. zeroPadding looks the cells up afterwards.
 */
#include "import/XlsNumberFormats.h"

#include "import/ImportSource.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-utils.h>

#include <QFile>

#include <mutex>

namespace dedizo {

namespace {

// Workbook streams beyond this are not searched for formats (freexl reads
// them all the same); a damaged size cannot make us allocate without end.
constexpr gsf_off_t kMostStreamBytes = gsf_off_t(512) << 20;

// Reads 1 to 4 bytes little-endian, with no bounds check of its own; callers check first. Bytes
// 0x34 0x12 give 0x1234.
quint32 le(const QByteArray& data, qsizetype at, int bytes)
{
    quint32 value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | quint8(data.at(at + i));
    return value;
}

QByteArray workbookStream(const QString& fileName)
{
    static std::once_flag initialised;
    // libgsf is set up once per process, even when callers arrive concurrently.
    std::call_once(initialised, [] { gsf_init(); });
    QByteArray data;
    GError* error = nullptr;
    GsfInput* input = gsf_input_stdio_new(QFile::encodeName(fileName).constData(), &error);
    if (!input) {
        g_clear_error(&error);
        return data;
    }
    GsfInfile* ole = gsf_infile_msole_new(input, &error);
    g_object_unref(input);
    if (!ole) {
        g_clear_error(&error);
        return data;
    }
    GsfInput* stream = gsf_infile_child_by_name(ole, "Workbook");
    // Falls back to the other stream name when the first is absent.
    if (!stream)
        stream = gsf_infile_child_by_name(ole, "Book");
    if (stream) {
        const gsf_off_t size = gsf_input_size(stream);
        // An empty, oversized or unreadable stream gives an empty array, which read treats as
        // failure.
        if (size > 0 && size <= kMostStreamBytes) {
            data.resize(qsizetype(size));
            if (!gsf_input_read(stream, size_t(size), reinterpret_cast<guint8*>(data.data())))
                data.clear();
        }
        g_object_unref(stream);
    }
    g_object_unref(ole);
    return data;
}

// A FORMAT record's text (XLUnicodeString after the format's number).
QString formatCode(const QByteArray& record)
{
    // The layout is: format number (2 bytes), character count (2), flags (1), then optional fields
    // and the characters. Bits 0x08 and 0x04 each add a fixed-size field that is skipped before
    // the characters; bit 0x01 means two bytes per character. A count of 6 with flags 0 reads
    // Latin-1 bytes 5 to 10.
    if (record.size() < 5)
        return {};
    const int count = int(le(record, 2, 2));
    const quint8 flags = quint8(record.at(4));
    qsizetype at = 5 + ((flags & 0x08) ? 2 : 0) + ((flags & 0x04) ? 4 : 0);
    if (flags & 0x01) {
        if (at + 2 * count > record.size())
            return {};
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(record.constData() + at), count);
    }
    if (at + count > record.size())
        return {};
    return QString::fromLatin1(record.constData() + at, count);
}

} // namespace

bool XlsNumberFormats::read(const QString& fileName)
{
    m_sheets.clear();
    const QByteArray stream = workbookStream(fileName);
    if (stream.isEmpty())
        return false;
    QHash<int, int> padOfFormat;
    QList<int> padOfXf;
    QList<qsizetype> sheetStarts;
    // Each record is a 2-byte type and a 2-byte length before its data; a record that runs past
    // the end of the stream stops the scan.
    for (qsizetype at = 0; at + 4 <= stream.size();) {
        const quint32 type = le(stream, at, 2);
        const qsizetype length = le(stream, at + 2, 2);
        if (at + 4 + length > stream.size())
            break;
        const QByteArray record = stream.mid(at + 4, length);
        at += 4 + length;
        if (type == 0x041E && length >= 2) { // FORMAT
            if (const int pad = SpreadsheetZeroPadding(formatCode(record)); pad > 0)
                padOfFormat.insert(int(le(record, 0, 2)), pad);
        } else if (type == 0x00E0 && length >= 4) { // XF
            // XF records are numbered by their order, so the list index is the XF index a cell
            // refers to. A format without padding gives 0.
            padOfXf.append(padOfFormat.value(int(le(record, 2, 2))));
        } else if (type == 0x0085 && length >= 6) { // BOUNDSHEET: worksheets only
            // The first four bytes are the stream offset of the sheet's BOF.
            if (quint8(record.at(5)) == 0)
                sheetStarts.append(qsizetype(le(record, 0, 4)));
        } else if (type == 0x000A) { // EOF of the globals
            break;
        }
    }
    for (const qsizetype start : std::as_const(sheetStarts))
        readSheet(stream, start, padOfXf);
    return true;
}

void XlsNumberFormats::readSheet(const QByteArray& stream, qsizetype at, const QList<int>& padOfXf)
{
    // Every worksheet gets an entry, even one that is never scanned, so indexes stay in line with
    // sheet order.
    QHash<quint32, quint8>& cells = m_sheets.emplace_back();
    const bool anyPadding = std::any_of(padOfXf.cbegin(), padOfXf.cend(), [](int p) { return p > 0; });
    // Nothing can be found when no XF pads.
    if (!anyPadding || at < 0)
        return;
    auto keep = [&](quint32 row, quint32 column, int xf) {
        // An unknown XF index gives 0 and is not kept.
        if (const int pad = padOfXf.value(xf); pad > 0)
            cells.insert(row << 16 | column, quint8(qMin(pad, 255)));
    };
    bool first = true;
    while (at + 4 <= stream.size()) {
        const quint32 type = le(stream, at, 2);
        const qsizetype length = le(stream, at + 2, 2);
        if (at + 4 + length > stream.size())
            return;
        const qsizetype data = at + 4;
        at += 4 + length;
        // An offset that does not land on a BOF is treated as a sheet with no padded cells.
        if (first && type != 0x0809) // a sheet starts with its BOF
            return;
        first = false;
        switch (type) {
        case 0x0203: // NUMBER
        case 0x027E: // RK
        case 0x0006: // FORMULA
            if (length >= 6)
                keep(le(stream, data, 2), le(stream, data + 2, 2), int(le(stream, data + 4, 2)));
            break;
        case 0x00BD: // MULRK: row, first column, (xf, rk)…, last column
            if (length >= 6) {
                const quint32 row = le(stream, data, 2);
                const quint32 firstColumn = le(stream, data + 2, 2);
                // Each entry is an xf (2 bytes) followed by an rk (4 bytes), and a 2-byte last
                // column closes the record. With length 18, entries i=0 and i=1 fit; i=2 does not
                // (22 > 18).
                for (qsizetype i = 0; 4 + 6 * i + 6 <= length; ++i)
                    keep(row, firstColumn + quint32(i), int(le(stream, data + 4 + 6 * i, 2)));
            }
            break;
        case 0x000A: // EOF
            return;
        default:
            break;
        }
    }
}

int XlsNumberFormats::zeroPadding(int sheet, int row, int column) const
{
    if (sheet < 0 || sheet >= m_sheets.size())
        return 0;
    // Uses the same key as readSheet; a cell that is not present gives 0.
    return m_sheets.at(sheet).value(quint32(row) << 16 | quint32(column));
}

} // namespace dedizo
