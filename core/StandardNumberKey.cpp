/*
 * Builds duplicate keys for standard numbers and checks ISBN check digits. Both work on
 * bareNumber's text, which is upper-cased with hyphens and spaces removed, so "0-306-40615-2" and
 * "0306406152" are treated alike.
 */
#include "core/StandardNumberKey.h"

namespace dedizo {

namespace {

QString bareNumber(const QString& text)
{
    QString s = text.toUpper();
    s.remove(QLatin1Char('-'));
    s.remove(QLatin1Char(' '));
    return s;
}

bool digitsOnly(QStringView s)
{
    for (const QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return !s.isEmpty();
}

} // namespace

QString standardNumberKey(const QString& text)
{
    const QString s = bareNumber(text);
    // Any ten characters count as an ISBN-10, whether or not they are digits: "0306406152" gives
    // "978030640615#", the same key as its ISBN-13 "9780306406157".
    if (s.size() == 10)
        return QStringLiteral("978") + s.left(9) + QLatin1Char('#');
    if (s.size() == 13 && (s.startsWith(QLatin1String("978")) || s.startsWith(QLatin1String("979"))))
        return s.left(12) + QLatin1Char('#');
    return s;
}

QString isbnCheckDigitWarning(const QString& text)
{
    const QString s = bareNumber(text.trimmed());
    QChar expected;
    if (s.size() == 10 && digitsOnly(QStringView(s).left(9)) &&
        (s.at(9).isDigit() || s.at(9) == QLatin1Char('X'))) {
        // The weights run from 10 down to 2. For 030640615 the sum is 130 and 130 % 11 = 9, so the
        // check is 2; a result of 10 is written X.
        int sum = 0;
        for (int i = 0; i < 9; ++i)
            sum += (10 - i) * s.at(i).digitValue();
        const int check = (11 - sum % 11) % 11;
        expected = check == 10 ? QLatin1Char('X') : QChar(QLatin1Char(char('0' + check)));
    } else if (s.size() == 13 && digitsOnly(s) &&
               (s.startsWith(QLatin1String("978")) || s.startsWith(QLatin1String("979")))) {
        int sum = 0;
        for (int i = 0; i < 12; ++i)
            sum += s.at(i).digitValue() * (i % 2 == 0 ? 1 : 3);
        // The weights alternate 1 and 3. For 978030640615 the sum is 93, so the check is (10 − 3)
        // % 10 = 7.
        expected = QLatin1Char(char('0' + (10 - sum % 10) % 10));
    } else {
        return {};
    }
    if (s.back() == expected)
        return {};
    return QStringLiteral("ISBN 校验位不正确，应为 %1。").arg(expected);
}

} // namespace dedizo
