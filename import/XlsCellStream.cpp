/*
 * Writes a workbook's cells through freexl into the compact stream, then reads that stream back.
 * In the child, writeWorkbook opens the file and writes the header. For each sheet it then writes
 * writeCells's status byte and cell records, through a Writer that fills a fixed array and writes
 * it to the descriptor. In the parent, parse walks the whole stream once with a Reader, rejecting
 * any cut-short or malformed record, and keeps each sheet's byte range. forEachCell later decodes
 * only that range, so it relies on parse having accepted the same stream.
 */
#include "import/XlsCellStream.h"

#include <freexl.h>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace dedizo::XlsCellStream {

namespace {

// A buffered writer on a file descriptor, with no allocation (the child of a forked
// program may hold locks of other threads).
class Writer
{
public:
    explicit Writer(int fd) : m_fd(fd) {}

    // Copies into the buffer in chunks no larger than the free room and flushes each time the
    // buffer fills: a 100000-byte put copies 65536 bytes, flushes, then copies 34464. Once a write
    // has failed, everything after it is dropped.
    void put(const void* data, size_t size)
    {
        const char* bytes = static_cast<const char*>(data);
        while (size > 0 && m_ok) {
            const size_t room = sizeof m_buffer - m_used;
            const size_t n = size < room ? size : room;
            std::memcpy(m_buffer + m_used, bytes, n);
            m_used += n;
            bytes += n;
            size -= n;
            if (m_used == sizeof m_buffer)
                flush();
        }
    }
    template <typename T> void value(T v) { put(&v, sizeof v); }
    void tag(char t) { put(&t, 1); }
    void text(const char* s)
    {
        // A null string goes out as length 0, the same as an empty one.
        const quint32 length = s ? quint32(std::strlen(s)) : 0;
        value(length);
        put(s, length);
    }
    // Retries a write interrupted by a signal and carries on after a partial write. An error or a
    // zero-byte write marks the writer failed for good. The buffer is emptied either way, so a
    // failed writer keeps taking puts without growing.
    bool flush()
    {
        size_t done = 0;
        while (done < m_used && m_ok) {
            const ssize_t n = ::write(m_fd, m_buffer + done, m_used - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                m_ok = false;
            else
                done += size_t(n);
        }
        m_used = 0;
        return m_ok;
    }

private:
    int m_fd;
    bool m_ok = true;
    size_t m_used = 0;
    char m_buffer[1 << 16];
};

// Writes status byte 0 for the selected sheet, then one 'C' record for each cell whose value
// freexl returns with a known type, rows outer and columns inner.
void writeCells(const void* handle, Writer& out)
{
    unsigned rows = 0;
    unsigned short columns = 0;
    // Status 1 and no cells: parse reads this back as an unreadable sheet.
    if (freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK) {
        out.value(quint8(1));
        return;
    }
    out.value(quint8(0));
    for (unsigned r = 0; r < rows; ++r)
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue v;
            // Cells freexl cannot read are left out of the stream rather than written as empty.
            if (freexl_get_cell_value(handle, r, c, &v) != FREEXL_OK)
                continue;
            CellType type;
            switch (v.type) {
            case FREEXL_CELL_INT:
                type = Int;
                break;
            case FREEXL_CELL_DOUBLE:
                type = Double;
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            // freexl gives times as text, so they travel as Text.
            case FREEXL_CELL_TIME:
                type = Text;
                break;
            case FREEXL_CELL_DATE:
                type = Date;
                break;
            case FREEXL_CELL_DATETIME:
                type = DateTime;
                break;
            // Any other kind, such as an empty cell, is not written at all.
            default:
                continue;
            }
            out.tag('C');
            out.value(quint32(r));
            out.value(quint16(c));
            out.value(quint8(type));
            if (type == Int)
                out.value(qint32(v.value.int_value));
            else if (type == Double)
                out.value(v.value.double_value);
            else
                out.text(v.value.text_value);
        }
}

// Reads values off a stream, failing for good at its end.
class Reader
{
public:
    // Keeps a reference to the stream, which must outlive the Reader.
    Reader(const QByteArray& stream, qsizetype at) : m_data(stream), m_at(at) {}

    template <typename T> bool value(T* v)
    {
        // Compares the size with the bytes left instead of adding to m_at, so a large size cannot
        // overflow the test.
        if (m_data.size() - m_at < qsizetype(sizeof(T)))
            return false;
        std::memcpy(v, m_data.constData() + m_at, sizeof(T));
        m_at += sizeof(T);
        return true;
    }
    bool tag(char expected)
    {
        char t = 0;
        return value(&t) && t == expected;
    }
    // Returns '\0' at the end, and that ends the cell loop in parse.
    char peek() const { return m_at < m_data.size() ? m_data.at(m_at) : '\0'; }
    // A length-prefixed text; `none` for the length that stands for no text.
    bool text(QString* s, bool allowNone = false)
    {
        quint32 length = 0;
        if (!value(&length))
            return false;
        // Only sheet names use this marker; a cell's text is read with allowNone false.
        if (allowNone && length == 0xFFFFFFFFu) {
            s->clear();
            return true;
        }
        if (qsizetype(length) > m_data.size() - m_at)
            return false;
        *s = QString::fromUtf8(m_data.constData() + m_at, qsizetype(length));
        m_at += qsizetype(length);
        return true;
    }
    bool skip(qsizetype n)
    {
        if (n > m_data.size() - m_at)
            return false;
        m_at += n;
        return true;
    }
    qsizetype at() const { return m_at; }
    bool atEnd() const { return m_at == m_data.size(); }

private:
    const QByteArray& m_data;
    qsizetype m_at;
};

// Reads one 'C' record after its tag; false when malformed.
bool readCell(Reader& in, Cell* cell)
{
    quint8 type = 0;
    if (!in.value(&cell->row) || !in.value(&cell->column) || !in.value(&type))
        return false;
    // An unknown type byte falls out of the switch and makes the record malformed.
    cell->type = CellType(type);
    switch (cell->type) {
    case Int:
        return in.value(&cell->intValue);
    case Double:
        return in.value(&cell->doubleValue);
    case Text:
    case Date:
    case DateTime:
        return in.text(&cell->text);
    }
    return false;
}

} // namespace

bool writeWorkbook(const char* path, int fd)
{
    Writer out(fd);
    const void* handle = nullptr;
    // The open result is written whatever it is. On failure a flag of 0 and a sheet count of 0
    // follow, so parse still accepts the stream and the caller learns the error from openResult.
    const int rc = freexl_open(path, &handle);
    out.tag('O');
    out.value(qint32(rc));
    if (rc != FREEXL_OK) {
        if (handle)
            freexl_close(handle);
        out.value(quint8(0));
        out.value(quint32(0));
        out.tag('E');
        return out.flush();
    }
    unsigned password = 0;
    out.value(quint8(freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &password) == FREEXL_OK &&
                     password == FREEXL_BIFF_OBFUSCATED));
    unsigned sheets = 0;
    // If the count cannot be read, sheets stays 0 and the stream lists no sheets.
    freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets);
    out.value(quint32(sheets));
    for (unsigned s = 0; s < sheets; ++s) {
        out.tag('S');
        const char* name = nullptr;
        if (freexl_get_worksheet_name(handle, quint16(s), &name) == FREEXL_OK && name)
            out.text(name);
        else
            out.value(quint32(0xFFFFFFFFu));
        if (freexl_select_active_worksheet(handle, quint16(s)) == FREEXL_OK)
            writeCells(handle, out);
        else
            out.value(quint8(1));
        out.tag('F');
    }
    freexl_close(handle);
    out.tag('E');
    return out.flush();
}

bool parse(const QByteArray& stream, Workbook* book)
{
    Reader in(stream, 0);
    qint32 rc = 0;
    quint8 obfuscated = 0;
    quint32 sheets = 0;
    if (!in.tag('O') || !in.value(&rc) || !in.value(&obfuscated) || !in.value(&sheets))
        return false;
    book->openResult = rc;
    book->obfuscated = obfuscated != 0;
    book->sheets.clear();
    // Each sheet must be 'S', a name, a status of 0 or 1, its cells, then 'F'; any other sequence
    // fails the whole parse.
    for (quint32 s = 0; s < sheets; ++s) {
        Sheet sheet;
        quint8 status = 0;
        if (!in.tag('S') || !in.text(&sheet.name, true) || !in.value(&status) || status > 1)
            return false;
        sheet.readable = status == 0;
        sheet.cellsFrom = in.at();
        Cell cell;
        // Every cell is decoded once here, so forEachCell can later read the range without
        // checking for errors. A cell under an unreadable sheet is taken as malformed. The skip
        // cannot fail, because peek has just seen the tag.
        while (in.peek() == 'C') {
            in.skip(1);
            if (!sheet.readable || !readCell(in, &cell))
                return false;
        }
        sheet.cellsTo = in.at();
        if (!in.tag('F'))
            return false;
        book->sheets.append(sheet);
    }
    // Bytes left after 'E' also reject the stream.
    return in.tag('E') && in.atEnd();
}

void forEachCell(const QByteArray& stream, const Sheet& sheet, const std::function<void(const Cell&)>& visit)
{
    // Starts at the sheet's first 'C' and stops at the offset of its 'F', so cells of later sheets
    // are never visited.
    Reader in(stream, sheet.cellsFrom);
    Cell cell;
    while (in.at() < sheet.cellsTo && in.tag('C') && readCell(in, &cell))
        visit(cell);
}

} // namespace dedizo::XlsCellStream
