/*
 * Splits a barcode around its last run of ASCII digits and counts that run up to make consecutive
 * barcodes. Parse scans from the end, so "A12B034C" gives prefix "A12B", digits "034" and suffix
 * "C". Inc adds an offset to that run and keeps its width. BarCodeSeries parses once and then
 * calls Inc with 0 … count-1.
 */
#include "catalogue/books/BarCode.h"

#include <limits>

namespace dedizo {

namespace {
// Only ASCII 0–9 count, so any other character ends a digit run.
bool isDecimalDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}
} // namespace

bool BarCode::Parse(const QString& text, BarCode& barCode)
{
    // Resets first so that no field from an earlier parse survives a failed or shorter one.
    barCode = BarCode();
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        const QChar c = text.at(i);
        if (isDecimalDigit(c)) {
            if (barCode.Digits.isEmpty())
                barCode.Suffix = text.mid(i + 1);
            barCode.Digits.prepend(c);
        } else if (!barCode.Digits.isEmpty()) {
            barCode.Prefix = text.left(i + 1);
            break;
        }
    }
    return !barCode.Digits.isEmpty();
}

QString BarCode::Inc(qint64 value) const
{
    bool ok = false;
    // A run past the signed 64-bit range, such as twenty 9s, fails to convert.
    const qint64 base = Digits.toLongLong(&ok);
    if (!ok)
        throw BarCodeError(QStringLiteral("“%1”不是有效的整数值，条码中的数字部分过长。").arg(Digits));
    // Checks before adding, so the sum never overflows. For example, base 9223372036854775800 plus
    // 10 throws.
    if (value > 0 && base > std::numeric_limits<qint64>::max() - value)
        throw BarCodeError(
            QStringLiteral("条码“%1”递增 %2 后超出数值范围。").arg(Prefix + Digits + Suffix).arg(value));
    const QString number = QString::number(base + value);
    // Padding never cuts digits: 0998+5 gives 1003, and 999+1 gives 1000, one wider than the run.
    return Prefix + number.rightJustified(Digits.size(), QLatin1Char('0')) + Suffix;
}

QStringList BarCodeSeries(const QString& start, int count)
{
    QStringList series;
    BarCode barCode;
    if (!BarCode::Parse(start, barCode))
        return series;
    // A count of zero or less gives an empty list, and a throw from Inc loses the barcodes made so
    // far.
    for (int k = 0; k < count; ++k)
        series << barCode.Inc(k);
    return series;
}

} // namespace dedizo
