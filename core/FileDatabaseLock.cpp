/*
 * Holds a cross-process flock lock, shared or exclusive, on a side file next to a database,
 * polling until it is granted or the wait runs out. While held, the descriptor stays open in m_fd;
 * release() unlocks and closes it, and runs from the destructor and at the start of each
 * acquire().
 */
#include "core/FileDatabaseLock.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace dedizo {

FileDatabaseLock::~FileDatabaseLock()
{
    release();
}

QString FileDatabaseLock::lockFileName(const QString& databaseFile)
{
    return databaseFile + QStringLiteral(".lock");
}

bool FileDatabaseLock::acquire(const QString& databaseFile, Mode mode, int waitMs)
{
    // A lock already held is dropped first, so one object never holds two.
    release();
    const QByteArray path = QFile::encodeName(lockFileName(databaseFile));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // LOCK_NB makes the loop poll every 20 ms instead of blocking, so waitMs bounds the wait; a
    // waitMs of 0 tries only once.
    const int operation = (mode == Mode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (::flock(fd, operation) == 0) {
            m_fd = fd;
            return true;
        }
        // Any error other than a held lock or an interrupted call ends the attempt at once.
        if (errno != EWOULDBLOCK && errno != EINTR)
            break;
        if (clock.elapsed() >= waitMs)
            break;
        QThread::msleep(20);
    }
    ::close(fd);
    return false;
}

void FileDatabaseLock::release()
{
    if (m_fd < 0)
        return;
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
}

} // namespace dedizo
