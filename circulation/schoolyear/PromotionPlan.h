#pragma once

#include "circulation/schoolyear/ClassNames.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace dedizo {

class Connection;

// One line of a promotion plan: a class and what it becomes. Readers are
// grouped by their unit and class (CorpName, DeptName) as stored.
struct PromotionLine
{
    // The class (DeptName), or the unit (CorpName) when the grade is written
    // there and the class name has none ("初一" / "1班").
    QString from;
    QString to; // the new name; graduatedClassText() for leavers
    bool byUnit = false;
    ClassStepKind proposed = ClassStepKind::Unknown;
    int grade = 0;
    int pupils = 0;
    QList<QPair<QString, QString>> groups; // (unit, class) as stored, with their readers

    bool graduates() const { return to.trimmed() == graduatedClassText(); }
    bool moves() const { return !graduates() && to.trimmed() != from; }
    // "初一(1)班", or "初一（工作单位）" for a line by unit.
    QString label() const;
    // "初一(1)班 → 初二(1)班：45 人".
    QString previewText() const;
};

// What to do with each class at the end of the school year. Proposed from
// the class names of the readers, every line editable before it is applied.
class PromotionPlan
{
public:
    // Every class of the library's readers with its number of readers, each
    // with its proposed next class: lines moving up first (by grade), then
    // the graduating ones, then the cohorts and the names without a grade
    // (which stay).
    static PromotionPlan propose(Connection& c);

    QList<PromotionLine>& lines() { return m_lines; }
    const QList<PromotionLine>& lines() const { return m_lines; }
    // The line of a class (or unit); nullptr when the plan has none.
    PromotionLine* line(const QString& from);
    // Changes the new name of a line; false when the plan has no such class.
    bool setTo(const QString& from, const QString& to);
    // Reads "旧班级,新班级" lines (comma or tab; a header line and empty lines
    // are skipped) over the proposed plan; false with the line's problem in
    // `error` (a class the library has not).
    bool applyCsv(const QByteArray& text, QString* error);

    int pupilsMoving() const;
    int pupilsGraduating() const;
    QStringList previewLines() const;

private:
    QList<PromotionLine> m_lines;
};

} // namespace dedizo
