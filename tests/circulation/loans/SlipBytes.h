#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QStringList>

#include <iconv.h>

namespace dedizo::test {

// The slips a receipt printer got in the file `path`, each as its text lines
// (GB18030 decoded); none when nothing was written.
inline QList<QStringList> slipsIn(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<QStringList> slips;
    const QByteArray bytes = f.readAll();
    // Each slip: ESC @ FS &, the lines, ESC d n, GS V 66 0.
    for (qsizetype at = bytes.indexOf("\x1b@\x1c&"); at >= 0; at = bytes.indexOf("\x1b@\x1c&", at + 1)) {
        const qsizetype end = bytes.indexOf("\x1dV\x42", at);
        if (end < 0)
            break;
        QByteArray slip = bytes.mid(at + 4, end - at - 4);
        slip.replace("\x1b\x45\x01", "").replace(QByteArray("\x1b\x45\x00", 3), "");
        slip.truncate(slip.indexOf("\x1b"
                                   "d"));
        iconv_t cd = iconv_open("UTF-8", "GB18030");
        QByteArray out(slip.size() * 3 + 4, '\0');
        char* src = slip.data();
        size_t srcLeft = size_t(slip.size());
        char* dst = out.data();
        size_t dstLeft = size_t(out.size());
        iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        iconv_close(cd);
        slips << QString::fromUtf8(out.constData(), dst - out.data())
                     .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    return slips;
}

} // namespace dedizo::test
