#pragma once

#include <QString>
#include <QStringList>

namespace dedizo::printing {

// One generated line: prefix + number + suffix, the number being
// start + k * step written with leading zeros to the length of the typed start.
struct SeriesLine
{
    QString prefix;
    QString suffix;
    QString start; // digits only; empty gives an empty number
    QString step;  // unreadable counts as 1
};

struct SeriesResult
{
    QStringList values;
    QString error; // empty on success; values is empty then
    bool ok() const { return error.isEmpty(); }
};

inline constexpr qint64 kMaxSeriesCount = 999999999;

// The custom barcode series: count values of line.
SeriesResult barcodeSeries(const SeriesLine& line, qint64 count);

// The label series: count values, line one and line two joined by "/".
SeriesResult labelSeries(const SeriesLine& lineOne, const SeriesLine& lineTwo, qint64 count);

// Text input: one record per line, blank lines included; a final line break
// does not start another record.
QStringList textRecords(const QString& text);

} // namespace dedizo::printing
