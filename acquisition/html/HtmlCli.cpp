/*
 * Turns raw HTML bytes into text and runs the html CLI command on the result. decodeHtmlPage
 * chooses the encoding from a byte order mark, then from a charset declaration in the first 4096
 * bytes, then from a UTF-8 validity check. GB2312/GBK-family names and non-UTF-8 bytes go to an
 * iconv-based GB18030 decoder. htmlCliCommand reads a file, decodes it this way, parses it and
 * prints the text of every element the selector matches.
 */
#include "acquisition/html/HtmlCli.h"
#include "acquisition/html/HtmlParser.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <cerrno>
#include <iconv.h>

namespace dedizo {

namespace {

// GB18030 (the superset of GB2312 and GBK); bytes that start no character become U+FFFD.
QString decodeGb18030(const QByteArray& bytes)
{
    // Without an iconv GB18030 converter, the bytes are read as UTF-8 instead.
    iconv_t cd = iconv_open("UTF-8", "GB18030");
    if (cd == iconv_t(-1))
        return QString::fromUtf8(bytes);
    QByteArray out;
    out.reserve(bytes.size() * 3 / 2 + 16);
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char buffer[4096];
    while (inLeft > 0) {
        char* dst = buffer;
        size_t outLeft = sizeof buffer;
        const size_t rc = iconv(cd, &in, &inLeft, &dst, &outLeft);
        out.append(buffer, dst - buffer);
        // A full output buffer (E2BIG) only needs another pass with a fresh buffer. Any other
        // error, an invalid or incomplete sequence, gets one U+FFFD, skips a single input byte and
        // resets the converter's state before going on.
        if (rc != size_t(-1) || errno == E2BIG)
            continue;
        out.append("\xEF\xBF\xBD");
        ++in;
        --inLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return QString::fromUtf8(out);
}

bool isChineseCharsetName(const QByteArray& name)
{
    // Names are compared exactly, so the name must already be lower-case, as declaredCharset
    // returns it.
    static const char* const kNames[] = {"gb2312",      "gbk",    "gb18030",  "x-gbk",     "cp936",
                                         "windows-936", "euc-cn", "csgb2312", "gb_2312-80"};
    for (const char* n : kNames) {
        if (name == n)
            return true;
    }
    return false;
}

// The charset a page declares in its head ("charset=..."), lower-cased; empty for none.
QByteArray declaredCharset(const QByteArray& bytes)
{
    static const QRegularExpression re(QStringLiteral("charset\\s*=\\s*[\"']?\\s*([A-Za-z0-9_.:-]+)"),
                                       QRegularExpression::CaseInsensitiveOption);
    // The bytes are read as Latin-1 so the scan works before the encoding is known. For example,
    // content="text/html; charset=GBK" gives "gbk".
    const QRegularExpressionMatch m = re.match(QString::fromLatin1(bytes.left(4096)));
    return m.hasMatch() ? m.captured(1).toLatin1().toLower() : QByteArray();
}

} // namespace

QString decodeHtmlPage(const QByteArray& bytes)
{
    // A byte order mark decides first, then the page's declaration.
    if (bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder = QStringDecoder::decoderForHtml(bytes);
        if (decoder.isValid())
            return decoder.decode(bytes);
    }
    const QByteArray declared = declaredCharset(bytes);
    if (isChineseCharsetName(declared))
        return decodeGb18030(bytes);
    if (!declared.isEmpty()) {
        // An unknown name makes the decoder invalid, and the page falls through to the UTF-8 check
        // below.
        QStringDecoder decoder(declared.constData());
        if (decoder.isValid())
            return decoder.decode(bytes);
    }
    // Undeclared (or unknown): UTF-8 when the bytes are UTF-8, else the GBK family that
    // Chinese catalogue pages are written in.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? decodeGb18030(bytes) : text;
}

int htmlCliCommand(const QStringList& args, cli::CliStreams& io)
{
    // Wrong arguments exit with 2; an unreadable file or an HtmlError from parsing or from the
    // selector exits with 1.
    if (args.size() != 2) {
        io.err << "usage: dedizo-cli html FILE SELECTOR\n";
        return 2;
    }
    QFile file(args.at(0));
    if (!file.open(QIODevice::ReadOnly)) {
        io.err << "dedizo-cli html: cannot read " << args.at(0) << ": " << file.errorString() << '\n';
        return 1;
    }
    const QString page = decodeHtmlPage(file.readAll());
    try {
        const HtmlElement doc = ParseHtml(page);
        for (const HtmlElement& e : doc.find(args.at(1)))
            io.out << e.text() << '\n';
    } catch (const HtmlError& e) {
        io.err << "dedizo-cli html: " << e.message() << '\n';
        return 1;
    }
    return 0;
}

} // namespace dedizo
