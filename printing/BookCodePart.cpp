/*
 * Splits a call number into parts by scanning it once from the left. At each position it reads
 * either a quoted part, where a doubled quote stands for one quote and a missing closing quote
 * runs to the end, or a bare run up to a blank or '/'. Then it skips blanks and at most one '/'.
 * Example: `TP312 / "A ""B""" /` gives "TP312", `A "B"` and an empty last part, and "A//B" gives
 * "A", "" and "B". `getBookCodePart` picks one part from that list by a 1-based number.
 */
#include "printing/BookCodePart.h"

namespace dedizo::printing {

namespace {
bool isBlank(QChar c)
{
    // Code 0 is not counted as blank.
    return c.unicode() >= 1 && c.unicode() <= 32;
}
} // namespace

QStringList bookCodeParts(const QString& bookCode)
{
    QStringList parts;
    const qsizetype n = bookCode.size();
    qsizetype p = 0;
    auto skipBlanks = [&] {
        while (p < n && isBlank(bookCode[p]))
            ++p;
    };
    skipBlanks();
    while (p < n) {
        QString part;
        if (bookCode[p] == u'"') {
            ++p;
            while (p < n) {
                if (bookCode[p] == u'"') {
                    if (p + 1 < n && bookCode[p + 1] == u'"') {
                        part += u'"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                part += bookCode[p++];
            }
        } else {
            const qsizetype start = p;
            while (p < n && !isBlank(bookCode[p]) && bookCode[p] != u'/' && bookCode[p].unicode() != 0)
                ++p;
            part = bookCode.mid(start, p - start);
        }
        parts << part;
        skipBlanks();
        if (p < n && bookCode[p] == u'/') {
            // Only a '/' that ends the text adds the empty part here; a '/' followed by another
            // '/' yields its empty part on the next pass.
            if (p + 1 == n)
                parts << QString();
            ++p;
            skipBlanks();
        }
    }
    return parts;
}

QString getBookCodePart(const QString& bookCode, int partIndex)
{
    const QStringList parts = bookCodeParts(bookCode);
    // Numbers below 1, including the negative ones a label expression may give, and numbers past
    // the last part give an empty text.
    if (partIndex < 1 || partIndex > parts.size())
        return {};
    return parts.at(partIndex - 1);
}

} // namespace dedizo::printing
