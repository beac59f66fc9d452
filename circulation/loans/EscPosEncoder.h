#pragma once

#include <QByteArray>
#include <QString>

namespace dedizo {

// The bytes a thermal receipt printer (58 mm or 80 mm) is spoken to in:
// ESC/POS commands and text in GB18030, the encoding such printers expect for
// Chinese. Builds the stream only; where it goes is the caller's business.
class EscPosEncoder
{
public:
    // ESC @ (reset the printer) and FS & (Chinese character mode).
    EscPosEncoder& initialise();
    // ESC E n: emphasised text on or off.
    EscPosEncoder& bold(bool on);
    // The text in GB18030 and LF.
    EscPosEncoder& line(const QString& text);
    // ESC d n: prints and feeds n lines.
    EscPosEncoder& feed(int lines);
    // GS V 66 0: feeds the paper to the cutter and cuts it (partial cut).
    EscPosEncoder& cut();

    const QByteArray& bytes() const { return m_bytes; }

    // `text` in GB18030 (through iconv); every Unicode character has a code there.
    static QByteArray gb18030(const QString& text);

private:
    QByteArray m_bytes;
};

} // namespace dedizo
