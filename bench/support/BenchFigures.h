#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>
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

// A whole-number setting of a benchmark from the environment.
inline int envInt(const char* name, int fallback)
{
    return qEnvironmentVariableIsSet(name) ? qEnvironmentVariableIntValue(name) : fallback;
}

// A text setting (a program's path) from the environment.
inline QString envText(const char* name, const QString& fallback)
{
    return qEnvironmentVariableIsSet(name) ? qEnvironmentVariable(name) : fallback;
}

} // namespace dedizo::bench
