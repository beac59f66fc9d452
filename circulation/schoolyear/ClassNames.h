#pragma once

#include <QString>

namespace dedizo {

// What becomes of a class at the end of the school year, read from its name.
enum class ClassStepKind
{
    Up,       // moves up one grade: "初一(1)班" -> "初二(1)班", "三年级2班" -> "四年级2班"
    Graduate, // the last grade: "初三(1)班", "高三2班", "六年级1班", "九年级3班"
    Stays,    // a cohort keeps its name: "2023级5班", "2024届3班"
    Unknown,  // no grade in the name ("语文组", "1班" without a grade)
};

struct ClassStep
{
    ClassStepKind kind = ClassStepKind::Unknown;
    QString next;  // the new name (Up); the name itself (Stays, Unknown); empty (Graduate)
    int grade = 0; // 1..12 counted from 一年级 (初一 = 7, 高一 = 10); 0 without one
};

// The text a plan gives a graduating class.
QString graduatedClassText();

// The next class of `name`. The grade is written as a Chinese numeral or a
// digit (half- or full-width) and kept so; parentheses and the rest of the
// name are kept as typed. `nineYearSchool`: 六年级 moves up to 七年级 (a
// school whose classes run on to 九年级) instead of graduating.
ClassStep nextClass(const QString& name, bool nineYearSchool = false);

// Full-width digits, letters and parentheses as their half-width forms, spaces dropped.
QString normalizedClassName(const QString& name);

} // namespace dedizo
