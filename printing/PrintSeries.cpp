/*
 * Turns the typed prefix, start, step and suffix of one or two lines into numbered strings. A plan
 * is validated first and then holds a function that builds value k on demand. That function
 * captures the parsed lines by value, so it outlives its arguments. barcodeSeries and labelSeries
 * run it for every k into a list. textRecords separately splits pasted text into records.
 */
#include "printing/PrintSeries.h"

#include <limits>

namespace dedizo::printing {

namespace {

// Parsed form of one SeriesLine; width is the number of typed start characters, so "007" keeps
// three places.
struct ParsedLine
{
    bool hasNumber = false;
    qint64 start = 0;
    qint64 step = 1;
    int width = 0;
};

QString checkLine(const SeriesLine& line, ParsedLine& out, const QString& label)
{
    out = {};
    const QString start = line.start.trimmed();
    if (!start.isEmpty()) {
        // isDigit also accepts non-ASCII digits such as full-width ones; the code-point check
        // limits start to 0–9.
        for (QChar c : start)
            if (!c.isDigit() || c.unicode() > 127)
                return QStringLiteral("%1“起始”只能输入数字。").arg(label);
        bool ok = false;
        const qint64 value = start.toLongLong(&ok);
        // With start capped at qint32 max, count at most kMaxSeriesCount and a step that fits an
        // int, start + k * step stays far inside qint64.
        if (!ok || value > std::numeric_limits<qint32>::max())
            return QStringLiteral("%1“起始”超出范围（最大 %2）。")
                .arg(label)
                .arg(std::numeric_limits<qint32>::max());
        out.hasNumber = true;
        out.start = value;
        out.width = int(start.size());
    }
    bool ok = false;
    // The step may be zero or negative; text toInt cannot read becomes 1.
    const int step = line.step.trimmed().toInt(&ok);
    out.step = ok ? step : 1;
    return {};
}

QString formatNumber(const ParsedLine& p, qint64 k)
{
    if (!p.hasNumber)
        return {};
    // Example: start "0098", step 1, k 3 gives 101, written "0101". For start "05", step -3, k 2,
    // n is -1 and the minus sign takes one of the two places: "-1".
    const qint64 n = p.start + k * p.step;
    if (n < 0)
        return u'-' + QStringLiteral("%1").arg(-n, p.width - 1, 10, QLatin1Char('0'));
    return QStringLiteral("%1").arg(n, p.width, 10, QLatin1Char('0'));
}

QString checkCount(qint64 count)
{
    if (count < 1 || count > kMaxSeriesCount)
        return QStringLiteral("“数量”应在 1 到 %1 之间。").arg(kMaxSeriesCount);
    return {};
}

} // namespace

SeriesPlan planBarcodeSeries(const SeriesLine& line, qint64 count)
{
    SeriesPlan plan;
    ParsedLine p;
    // The count is checked before the line, so a bad count is the error reported even when the
    // line is also bad.
    plan.error = checkCount(count);
    if (plan.error.isEmpty())
        plan.error = checkLine(line, p, QString());
    if (!plan.ok())
        return plan;
    plan.count = count;
    plan.value = [line, p](qint64 k) -> QString { return line.prefix + formatNumber(p, k) + line.suffix; };
    return plan;
}

SeriesPlan planLabelSeries(const SeriesLine& lineOne, const SeriesLine& lineTwo, qint64 count)
{
    SeriesPlan plan;
    ParsedLine p1, p2;
    plan.error = checkCount(count);
    // Only the first failure is reported; line two is not checked when line one fails.
    if (plan.error.isEmpty())
        plan.error = checkLine(lineOne, p1, QStringLiteral("行一"));
    if (plan.error.isEmpty())
        plan.error = checkLine(lineTwo, p2, QStringLiteral("行二"));
    if (!plan.ok())
        return plan;
    plan.count = count;
    plan.value = [lineOne, lineTwo, p1, p2](qint64 k) -> QString {
        return lineOne.prefix + formatNumber(p1, k) + lineOne.suffix + u'/' + lineTwo.prefix +
               formatNumber(p2, k) + lineTwo.suffix;
    };
    return plan;
}

namespace {

SeriesResult allValues(const SeriesPlan& plan)
{
    SeriesResult r;
    r.error = plan.error;
    if (!plan.ok())
        return r;
    // Every value is built here at once, unlike with the plan.
    r.values.reserve(plan.count);
    for (qint64 k = 0; k < plan.count; ++k)
        r.values << plan.value(k);
    return r;
}

} // namespace

SeriesResult barcodeSeries(const SeriesLine& line, qint64 count)
{
    return allValues(planBarcodeSeries(line, count));
}

SeriesResult labelSeries(const SeriesLine& lineOne, const SeriesLine& lineTwo, qint64 count)
{
    return allValues(planLabelSeries(lineOne, lineTwo, count));
}

QStringList textRecords(const QString& text)
{
    if (text.isEmpty())
        return {};
    QStringList lines = text.split(u'\n');
    // "a\nb\n" gives ["a", "b"]; only one trailing empty piece is dropped, so "a\n\n" gives ["a",
    // ""] and "\n" gives one blank record.
    if (lines.last().isEmpty())
        lines.removeLast();
    // Removes the carriage return of a CR LF line end.
    for (QString& l : lines)
        if (l.endsWith(u'\r'))
            l.chop(1);
    return lines;
}

} // namespace dedizo::printing
