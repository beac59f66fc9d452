#pragma once

#include <QString>

namespace dedizo {

// Who is using a file database, across processes. Every open connection to
// the file holds a shared lock on "<file>.lock" beside it; replacing the file
// (a restore) needs the exclusive lock, which it gets only when no program,
// this one included, has the database open. The locks are flock(2) locks on
// the side file, so they never touch the byte-range locks SQLite keeps on the
// database file itself, and the system drops them when a process dies.
class FileDatabaseLock
{
public:
    enum class Mode
    {
        Shared,
        Exclusive
    };

    FileDatabaseLock() = default;
    ~FileDatabaseLock();
    FileDatabaseLock(const FileDatabaseLock&) = delete;
    FileDatabaseLock& operator=(const FileDatabaseLock&) = delete;

    // Takes the lock for `databaseFile` without waiting longer than
    // `waitMs`; false when another holder is in the way (or the side file
    // cannot be created, which only an exclusive request treats as failure).
    bool acquire(const QString& databaseFile, Mode mode, int waitMs = 0);
    void release();

    static QString lockFileName(const QString& databaseFile);

private:
    int m_fd = -1;
};

} // namespace dedizo
