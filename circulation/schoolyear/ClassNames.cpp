#include "circulation/schoolyear/ClassNames.h"

#include <QRegularExpression>

namespace dedizo {

namespace {

const QString kNumerals = QStringLiteral("〇一二三四五六七八九");

// Same length as the name: positions found in it are positions in the name.
QString halfWidth(const QString& name)
{
    QString out = name;
    for (QChar& ch : out) {
        const char16_t u = ch.unicode();
        if (u >= 0xFF01 && u <= 0xFF5E)
            ch = QChar(char16_t(u - 0xFEE0));
        else if (u == 0x3000)
            ch = QLatin1Char(' ');
    }
    return out;
}

// The digit of a grade read from a numeral or a (half-width) digit; 0 when none.
int gradeDigit(QChar ch)
{
    if (ch.isDigit())
        return ch.digitValue();
    const qsizetype at = kNumerals.indexOf(ch);
    return at > 0 ? int(at) : 0;
}

// `digit` written as the original character was: numeral, half- or full-width digit.
QString writtenAs(QChar original, int digit)
{
    if (kNumerals.contains(original))
        return kNumerals.at(digit);
    if (original.unicode() >= 0xFF10 && original.unicode() <= 0xFF19)
        return QChar(char16_t(0xFF10 + digit));
    return QString::number(digit);
}

ClassStep replaced(const QString& name, qsizetype at, int digit, int grade)
{
    ClassStep step;
    step.kind = ClassStepKind::Up;
    step.grade = grade;
    step.next = name;
    step.next.replace(at, 1, writtenAs(name.at(at), digit));
    return step;
}

ClassStep graduates(int grade)
{
    ClassStep step;
    step.kind = ClassStepKind::Graduate;
    step.grade = grade;
    return step;
}

} // namespace

QString graduatedClassText()
{
    return QStringLiteral("毕业");
}

QString normalizedClassName(const QString& name)
{
    QString out = halfWidth(name);
    out.remove(QLatin1Char(' '));
    return out;
}

ClassStep nextClass(const QString& name, bool nineYearSchool)
{
    const QString half = halfWidth(name);
    ClassStep same;
    same.next = name;
    // A cohort is named by its year of entry (or leaving) and keeps its name.
    static const QRegularExpression cohort(QStringLiteral("(?<![0-9])[0-9]{2,4}\\s*(级|届)"));
    if (cohort.match(half).hasMatch()) {
        same.kind = ClassStepKind::Stays;
        return same;
    }
    // 初一..初三, 高一..高三 (the numeral may be a digit).
    static const QRegularExpression school(QStringLiteral("(初|高)\\s*([一二三]|[1-3](?![0-9]))"));
    if (const QRegularExpressionMatch m = school.match(half); m.hasMatch()) {
        const qsizetype at = m.capturedStart(2);
        const int year = gradeDigit(half.at(at));
        const int grade = (m.captured(1) == QStringLiteral("初") ? 6 : 9) + year;
        if (year == 3)
            return graduates(grade);
        return replaced(name, at, year + 1, grade);
    }
    // 一年级..九年级, "3年级", "３年级".
    static const QRegularExpression years(QStringLiteral("(?<![0-9])([一二三四五六七八九1-9])\\s*年级"));
    if (const QRegularExpressionMatch m = years.match(half); m.hasMatch()) {
        const qsizetype at = m.capturedStart(1);
        const int grade = gradeDigit(half.at(at));
        if (grade == 9 || (grade == 6 && !nineYearSchool))
            return graduates(grade);
        return replaced(name, at, grade + 1, grade);
    }
    return same;
}

} // namespace dedizo
