#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace dedizo {

// freexl reads past its buffers on some damaged workbooks, silently or with a crash. The
// workbook is therefore read whole by freexl in a child process, which writes every cell
// that holds a value to a pipe in this compact form; the program itself never runs freexl
// on the file, it only reads the stream back.
//
// The stream (native byte order, both ends are the same program):
//   'O' i32 freexl_open's result, u8 obfuscated (password) flag, u32 sheet count,
//   then per sheet 'S' u32 name length (0xFFFFFFFF: none) + UTF-8 name,
//     u8 0 when its cells could be read (then 'C' u32 row u16 column u8 type + value
//     …) or 1 when not, and 'F' after its last cell;
//   'E' at the end. A value is an i32 (int), an f64 (double) or u32 length + UTF-8.
namespace XlsCellStream {

// Cell kinds as the stream carries them (freexl's, narrowed to what the import shows).
enum CellType : quint8
{
    Int = 1,
    Double = 2,
    Text = 3, // text and times as freexl writes them
    Date = 4,
    DateTime = 5,
};

// In the child: opens the workbook with freexl and writes the stream to `fd`. Allocates
// nothing of Qt; returns false when a write failed.
bool writeWorkbook(const char* path, int fd);

// One sheet of a read stream.
struct Sheet
{
    QString name; // empty when freexl gave none
    bool readable = false;
    qsizetype cellsFrom = 0; // offset of its first 'C' record in the stream
    qsizetype cellsTo = 0;   // offset of its 'F'
};

struct Workbook
{
    int openResult = -1; // freexl_open's result (FREEXL_OK = 0)
    bool obfuscated = false;
    QList<Sheet> sheets;
};

// Checks a whole stream and lists its sheets; false when it is cut short or malformed.
bool parse(const QByteArray& stream, Workbook* book);

// A sheet's cells in stream order (rows rising, columns rising within a row).
struct Cell
{
    quint32 row = 0;
    quint16 column = 0;
    CellType type = Text;
    qint32 intValue = 0;
    double doubleValue = 0;
    QString text;
};
// Calls `visit` for each cell of a sheet of a stream `parse` accepted.
void forEachCell(const QByteArray& stream, const Sheet& sheet, const std::function<void(const Cell&)>& visit);

} // namespace XlsCellStream

} // namespace dedizo
