#include "printing/PrintSeries.h"

#include <limits>

namespace dedizo::printing {

namespace {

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
        for (QChar c : start)
            if (!c.isDigit() || c.unicode() > 127)
                return QStringLiteral("%1“起始”只能输入数字。").arg(label);
        bool ok = false;
        const qint64 value = start.toLongLong(&ok);
        if (!ok || value > std::numeric_limits<qint32>::max())
            return QStringLiteral("%1“起始”超出范围（最大 %2）。")
                .arg(label)
                .arg(std::numeric_limits<qint32>::max());
        out.hasNumber = true;
        out.start = value;
        out.width = int(start.size());
    }
    bool ok = false;
    const int step = line.step.trimmed().toInt(&ok);
    out.step = ok ? step : 1;
    return {};
}

QString formatNumber(const ParsedLine& p, qint64 k)
{
    if (!p.hasNumber)
        return {};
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

SeriesResult barcodeSeries(const SeriesLine& line, qint64 count)
{
    SeriesResult r;
    ParsedLine p;
    r.error = checkCount(count);
    if (r.error.isEmpty())
        r.error = checkLine(line, p, QString());
    if (!r.ok())
        return r;
    r.values.reserve(count);
    for (qint64 k = 0; k < count; ++k)
        r.values << line.prefix + formatNumber(p, k) + line.suffix;
    return r;
}

SeriesResult labelSeries(const SeriesLine& lineOne, const SeriesLine& lineTwo, qint64 count)
{
    SeriesResult r;
    ParsedLine p1, p2;
    r.error = checkCount(count);
    if (r.error.isEmpty())
        r.error = checkLine(lineOne, p1, QStringLiteral("行一"));
    if (r.error.isEmpty())
        r.error = checkLine(lineTwo, p2, QStringLiteral("行二"));
    if (!r.ok())
        return r;
    r.values.reserve(count);
    for (qint64 k = 0; k < count; ++k)
        r.values << lineOne.prefix + formatNumber(p1, k) + lineOne.suffix + u'/' + lineTwo.prefix +
                        formatNumber(p2, k) + lineTwo.suffix;
    return r;
}

QStringList textRecords(const QString& text)
{
    if (text.isEmpty())
        return {};
    QStringList lines = text.split(u'\n');
    if (lines.last().isEmpty())
        lines.removeLast();
    for (QString& l : lines)
        if (l.endsWith(u'\r'))
            l.chop(1);
    return lines;
}

} // namespace dedizo::printing
