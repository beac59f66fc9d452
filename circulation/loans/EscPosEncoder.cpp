/*
 * Builds ESC/POS byte streams for receipt printers. Each chaining method appends either one
 * command or one encoded text line to the buffer. Text goes through a per-thread iconv converter
 * from UTF-8 to GB18030.
 */
#include "circulation/loans/EscPosEncoder.h"

#include <QtGlobal>

#include <cerrno>
#include <iconv.h>

namespace dedizo {

namespace {

const char ESC = 0x1b;
const char FS = 0x1c;
const char GS = 0x1d;
const char LF = 0x0a;

// One converter for the run: opening one costs more than a slip's text.
class Gb18030Converter
{
public:
    // iconv_open returns iconv_t(-1) on failure; both convert and the destructor test for that
    // value.
    Gb18030Converter() : m_cd(iconv_open("GB18030", "UTF-8")) {}
    ~Gb18030Converter()
    {
        if (m_cd != iconv_t(-1))
            iconv_close(m_cd);
    }
    QByteArray convert(const QString& text)
    {
        QByteArray in = text.toUtf8();
        // Without a converter every UTF-8 byte becomes a question mark, so a three-byte character
        // prints as three of them. Empty text gives an empty array.
        if (m_cd == iconv_t(-1) || in.isEmpty())
            return in.isEmpty() ? QByteArray() : QByteArray(in.size(), '?');
        // Twice the UTF-8 size plus a little covers most text; the loop doubles the buffer
        // whenever iconv reports it full.
        QByteArray out(in.size() * 2 + 8, Qt::Uninitialized);
        char* src = in.data();
        size_t srcLeft = size_t(in.size());
        char* dst = out.data();
        size_t dstLeft = size_t(out.size());
        // Resets the converter's shift state, which the shared per-thread converter could
        // otherwise carry over from the previous call.
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        while (srcLeft > 0) {
            if (iconv(m_cd, &src, &srcLeft, &dst, &dstLeft) != size_t(-1))
                break;
            if (errno == E2BIG || dstLeft == 0) {
                const qsizetype used = dst - out.data();
                out.resize(out.size() * 2);
                dst = out.data() + used;
                dstLeft = size_t(out.size() - used);
                continue;
            }
            {
                // Not UTF-8 a QString gives (a lone surrogate): a question mark in its place.
                *dst++ = '?';
                --dstLeft;
                ++src;
                --srcLeft;
            }
        }
        out.truncate(dst - out.data());
        return out;
    }

private:
    iconv_t m_cd;
};

} // namespace

QByteArray EscPosEncoder::gb18030(const QString& text)
{
    thread_local Gb18030Converter converter;
    return converter.convert(text);
}

EscPosEncoder& EscPosEncoder::initialise()
{
    m_bytes.append(ESC).append('@');
    m_bytes.append(FS).append('&');
    return *this;
}

EscPosEncoder& EscPosEncoder::bold(bool on)
{
    m_bytes.append(ESC).append('E').append(char(on ? 1 : 0));
    return *this;
}

EscPosEncoder& EscPosEncoder::line(const QString& text)
{
    m_bytes.append(gb18030(text)).append(LF);
    return *this;
}

EscPosEncoder& EscPosEncoder::feed(int lines)
{
    // Clamped to one byte: feed(300) sends 255 and a negative count sends 0.
    m_bytes.append(ESC).append('d').append(char(qBound(0, lines, 255)));
    return *this;
}

EscPosEncoder& EscPosEncoder::cut()
{
    m_bytes.append(GS).append('V').append(char(66)).append(char(0));
    return *this;
}

} // namespace dedizo
