#pragma once
// Shared pieces of the libFuzzer targets: a scratch file for readers that take a file
// name, and the invariants every import table keeps.

#include "import/ImportSource.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdlib>
#include <unistd.h>

namespace dedizo::fuzz {

// Writes the input to a file of this process (in /dev/shm when there is one, so the
// runs do not wear a disk) and returns its name; the same name each time.
inline QString scratchFile(const QByteArray& bytes, const char* suffix)
{
    static const QString dir =
        QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    const QString name =
        QStringLiteral("%1/dedizo-fuzz-%2.%3").arg(dir).arg(::getpid()).arg(QLatin1String(suffix));
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
    return name;
}

#define DEDIZO_FUZZ_CHECK(condition)                                                                         \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            fprintf(stderr, "invariant failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__);               \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (0)

// What ImportTable promises: no row wider than the column list, sheet row numbers (when
// given) one per row, rising, from 1, and faults only on rows that exist.
inline void checkTable(const ImportTable& table)
{
    for (const QStringList& row : table.rows)
        DEDIZO_FUZZ_CHECK(row.size() <= table.columns.size());
    if (!table.rowNumbers.isEmpty()) {
        DEDIZO_FUZZ_CHECK(table.rowNumbers.size() == table.rows.size());
        int previous = 0;
        for (int number : table.rowNumbers) {
            DEDIZO_FUZZ_CHECK(number > previous);
            previous = number;
        }
    }
    for (auto it = table.cellFaults.cbegin(); it != table.cellFaults.cend(); ++it) {
        DEDIZO_FUZZ_CHECK(it.key() >= 0 && it.key() < table.rows.size());
        for (auto c = it.value().cbegin(); c != it.value().cend(); ++c)
            DEDIZO_FUZZ_CHECK(c.key() >= 0 && !c.value().isEmpty());
    }
    for (qsizetype i = 0; i < table.rows.size(); ++i)
        DEDIZO_FUZZ_CHECK(!table.rowName(i).isEmpty());
}

} // namespace dedizo::fuzz
