#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace dedizo {

// One table of a migration: rows in the source, rows written, rows the
// target holds afterwards.
struct MigratedTable
{
    QString table;
    qint64 sourceRows = 0;
    qint64 written = 0;
    qint64 targetRows = -1; // -1 until counted
    qint64 milliseconds = 0;
};

// A rule of the library's data that the migrated rows break, with the rows
// that break it ("书刊序号 12《三体》：总册数 3，副本 2 册").
struct InvariantBreach
{
    QString rule;
    QStringList rows; // the first ones
    qint64 count = 0;
};

struct MigrationReport
{
    QString from;
    QString to;
    bool ok = false;
    bool dryRun = false;
    QString error; // why it failed; the target was left as it was
    QList<MigratedTable> tables;
    QList<InvariantBreach> breaches;
    QStringList notes; // what the librarian should know (tables or columns the source lacks)

    // The report for the terminal, one fact a line.
    QString text() const;
};

} // namespace dedizo
