#pragma once

#include <QString>
#include <QStringList>

#include <functional>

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

// A series whose values are made when asked for: value(k) for k from 0 to count - 1. It holds
// no list, so a series of millions costs no memory.
struct SeriesPlan
{
    QString error; // empty on success; count is 0 then
    qint64 count = 0;
    std::function<QString(qint64)> value;
    bool ok() const { return error.isEmpty(); }
};

SeriesPlan planBarcodeSeries(const SeriesLine& line, qint64 count);
SeriesPlan planLabelSeries(const SeriesLine& lineOne, const SeriesLine& lineTwo, qint64 count);

// The custom barcode series: count values of line.
SeriesResult barcodeSeries(const SeriesLine& line, qint64 count);

// The label series: count values, line one and line two joined by "/".
SeriesResult labelSeries(const SeriesLine& lineOne, const SeriesLine& lineTwo, qint64 count);

// Text input: one record per line, blank lines included; a final line break
// does not start another record.
QStringList textRecords(const QString& text);

} // namespace dedizo::printing
