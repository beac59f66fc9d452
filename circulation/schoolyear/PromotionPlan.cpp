/*
 * Builds an editable end-of-year plan from the readers table. propose groups readers by their
 * stored unit and class and turns each group into a PromotionLine keyed by (byUnit, from), then
 * sorts the lines. line, setTo and applyCsv change the new names in place, and the counting and
 * preview methods read the lines back. One line's pupils and groups can gather several stored
 * (CorpName, DeptName) pairs that trim to the same name.
 */
#include "circulation/schoolyear/PromotionPlan.h"

#include "core/Connection.h"

#include <QMap>
#include <QSqlQuery>
#include <algorithm>

namespace dedizo {

QString PromotionLine::label() const
{
    // The unit marker is appended only for lines taken from the unit column, so they can be told
    // apart from a class with the same text.
    return byUnit ? from + QStringLiteral("（工作单位）") : from;
}

QString PromotionLine::previewText() const
{
    // propose stores from already trimmed, so only to is trimmed here; a line whose new name
    // equals its old one shows the unchanged word instead of the name.
    const QString target = to.trimmed() == from ? QStringLiteral("不变") : to.trimmed();
    return QStringLiteral("%1 → %2：%3 人").arg(label(), target).arg(pupils);
}

PromotionPlan PromotionPlan::propose(Connection& c)
{
    // One row of the GROUP BY. The trimmed names are used for matching; the stored names are kept
    // so the rows can later be found exactly as written.
    struct Group
    {
        QString unit, cls; // trimmed
        int readers = 0;
        QString storedUnit, storedClass; // as stored (NULL as empty)
    };
    QList<Group> groups;
    bool nineYearSchool = false;
    QSqlQuery q = c.select(QStringLiteral("SELECT CorpName, DeptName, COUNT(*) FROM Readers_tab GROUP BY "
                                          "CorpName, DeptName"));
    while (q.next()) {
        Group g{q.value(0).toString().trimmed(), q.value(1).toString().trimmed(), q.value(2).toInt(),
                q.value(0).toString(), q.value(1).toString()};
        // Readers with neither a unit nor a class cannot be placed in any line.
        if (g.unit.isEmpty() && g.cls.isEmpty())
            continue;
        groups << g;
    }
    q.finish();
    // The nine-year flag is decided over every class and unit name before any line is built,
    // because it is passed to each nextClass call below. One name with grade 7 or more that
    // contains 年级 is enough to set it.
    for (const Group& g : groups)
        for (const QString& name : {g.cls, g.unit})
            if (nextClass(name).grade >= 7 && name.contains(QStringLiteral("年级")))
                nineYearSchool = true;

    PromotionPlan plan;
    // Maps (byUnit, from) to the line's position in m_lines, so groups trimming to the same name
    // merge. A class and a unit with equal text stay on separate lines.
    QMap<QPair<bool, QString>, int> index;
    for (const Group& g : groups) {
        ClassStep step = nextClass(g.cls, nineYearSchool);
        bool byUnit = false;
        // The unit is used only when the class gives no step and the unit does give one.
        if (step.kind == ClassStepKind::Unknown && !g.unit.isEmpty()) {
            const ClassStep unitStep = nextClass(g.unit, nineYearSchool);
            if (unitStep.kind != ClassStepKind::Unknown) {
                step = unitStep;
                byUnit = true;
            }
        }
        const QString from = byUnit ? g.unit : g.cls;
        // A group with an empty class and an unparsable unit ends up with an empty from, and its
        // readers appear in no line.
        if (from.isEmpty())
            continue;
        const auto key = qMakePair(byUnit, from);
        auto it = index.find(key);
        if (it == index.end()) {
            PromotionLine line;
            line.from = from;
            line.byUnit = byUnit;
            line.proposed = step.kind;
            line.grade = step.grade;
            line.to = step.kind == ClassStepKind::Graduate ? graduatedClassText() : step.next;
            plan.m_lines << line;
            // Only the first group for a key creates the line; later groups only add their readers
            // and stored names.
            it = index.insert(key, int(plan.m_lines.size() - 1));
        }
        PromotionLine& line = plan.m_lines[*it];
        line.pupils += g.readers;
        line.groups << qMakePair(g.storedUnit, g.storedClass);
    }
    auto order = [](const PromotionLine& l) {
        switch (l.proposed) {
        case ClassStepKind::Up:
            return 0;
        case ClassStepKind::Graduate:
            return 1;
        case ClassStepKind::Stays:
            return 2;
        case ClassStepKind::Unknown:
            break;
        }
        return 3;
    };
    // The sort is stable, so lines equal in rank, grade and normalized name keep the query's
    // order.
    std::stable_sort(plan.m_lines.begin(), plan.m_lines.end(),
                     [&](const PromotionLine& a, const PromotionLine& b) {
                         if (order(a) != order(b))
                             return order(a) < order(b);
                         if (a.grade != b.grade)
                             return a.grade < b.grade;
                         return normalizedClassName(a.from) < normalizedClassName(b.from);
                     });
    return plan;
}

PromotionLine* PromotionPlan::line(const QString& from)
{
    // The exact name is tried first, so when two lines normalize alike the exact match wins.
    // Otherwise the first normalized match in sorted order is returned.
    const QString wanted = normalizedClassName(from);
    for (PromotionLine& l : m_lines)
        if (l.from == from)
            return &l;
    for (PromotionLine& l : m_lines)
        if (normalizedClassName(l.from) == wanted)
            return &l;
    return nullptr;
}

bool PromotionPlan::setTo(const QString& from, const QString& to)
{
    PromotionLine* l = line(from);
    if (!l)
        return false;
    // A blank new name resets the line to its own class, which makes it unchanged.
    l->to = to.trimmed().isEmpty() ? l->from : to.trimmed();
    return true;
}

bool PromotionPlan::applyCsv(const QByteArray& text, QString* error)
{
    // Splitting on '\n' alone works for CRLF files because trimmed() drops the '\r'.
    const QStringList rows = QString::fromUtf8(text).split(QLatin1Char('\n'));
    // Rows are applied one by one, so when a later row fails, the earlier rows stay applied to
    // this plan.
    for (int i = 0; i < rows.size(); ++i) {
        QString row = rows[i].trimmed();
        if (row.startsWith(QChar(0xFEFF)))
            row.remove(0, 1);
        if (row.isEmpty())
            continue;
        const QChar separator = row.contains(QLatin1Char('\t')) ? QLatin1Char('\t') : QLatin1Char(',');
        QStringList cells = row.split(separator);
        for (QString& cell : cells) {
            cell = cell.trimmed();
            if (cell.size() >= 2 && cell.startsWith(QLatin1Char('"')) && cell.endsWith(QLatin1Char('"')))
                cell = cell.mid(1, cell.size() - 2);
        }
        // The header is recognised only on the first raw line of the file.
        if (i == 0 && cells.first() == QStringLiteral("旧班级"))
            continue;
        if (cells.size() < 2) {
            *error = QStringLiteral("第 %1 行：应为“旧班级,新班级”。").arg(i + 1);
            return false;
        }
        if (!setTo(cells[0], cells[1])) {
            *error = QStringLiteral("第 %1 行：没有读者在班级“%2”。").arg(i + 1).arg(cells[0]);
            return false;
        }
    }
    return true;
}

int PromotionPlan::pupilsMoving() const
{
    int n = 0;
    // moves() excludes graduating lines, so a line never counts toward both totals.
    for (const PromotionLine& l : m_lines)
        if (l.moves())
            n += l.pupils;
    return n;
}

int PromotionPlan::pupilsGraduating() const
{
    int n = 0;
    for (const PromotionLine& l : m_lines)
        if (l.graduates())
            n += l.pupils;
    return n;
}

QStringList PromotionPlan::previewLines() const
{
    QStringList out;
    for (const PromotionLine& l : m_lines)
        out << l.previewText();
    return out;
}

} // namespace dedizo
