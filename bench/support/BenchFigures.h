#pragma once

#include <QList>
#include <algorithm>

namespace dedizo::bench {

// Timings of several runs of one measure, in milliseconds.
struct Figures
{
    QList<double> ms;
    double min() const { return ms.isEmpty() ? 0 : *std::min_element(ms.begin(), ms.end()); }
    double median() const
    {
        QList<double> s = ms;
        std::sort(s.begin(), s.end());
        return s.isEmpty() ? 0 : s[s.size() / 2];
    }
};

} // namespace dedizo::bench
