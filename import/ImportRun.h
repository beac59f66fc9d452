#pragma once

#include "import/ImportTarget.h"

#include <QList>
#include <QStringList>

#include <functional>

namespace dedizo {

class Connection;

// A run of rows into a target, shared by the import window and dedizo-cli.
//
// Rows are written in transactions on the main connection, each row inside a
// savepoint of its own (its book and copy together or nothing). The
// transaction is committed every `batchSize` rows, at the end and when the
// run stops, so a stop or a crash loses no finished row and leaves no half
// row behind, without paying one disk sync per row.
//
//   ImportRun run(target);
//   run.begin();
//   for (row …) { state = run.importRow(pairs); if (stopped) break; }
//   run.finish();          // commits what was done
class ImportRun
{
public:
    explicit ImportRun(ImportTarget& target, int batchSize = 500);
    ~ImportRun(); // commits a run that was not finished

    void begin();
    // Imports one row in its own savepoint; the target's lastImportMsgs()
    // holds the row's messages. A database error is caught, the row undone,
    // reported as Error with the error text in the messages.
    ImportRecordState importRow(const ImportPairs& pairs);
    // Counts a row whose cells could not be read (ImportRowFaults) as Error
    // with those messages, without writing anything.
    ImportRecordState refuseRow(const QStringList& messages);
    // Commits the rows done since the last commit (also after a stop).
    void finish();

    ImportTarget& target() const { return m_target; }
    int count(ImportRecordState state) const;
    // Called after each commit with the number of rows committed so far; a
    // window marks the rows that are now safe.
    void setCommitObserver(std::function<void(int committedRows)> f) { m_onCommit = std::move(f); }

private:
    void commitBatch();

    ImportTarget& m_target;
    Connection* m_conn = nullptr;
    int m_batchSize;
    int m_inBatch = 0;
    int m_done = 0;
    int m_counts[4] = {0, 0, 0, 0};
    bool m_open = false;
    std::function<void(int)> m_onCommit;
};

} // namespace dedizo
