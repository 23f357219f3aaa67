#include "core/install/launcherlock.h"

#include "core/system/fileentry.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#ifndef Q_OS_WIN
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// The wait for the lock is taken in steps of this length, each ending with a
// look at the stop flag.
constexpr int kStepMs = 100;

// A lock file left by a launcher killed before it wrote its process id into
// it cannot be checked for a living owner and would count as held for the
// toolkit's default 30 s, so the next click would wait out the whole wait. A
// living owner's file is never taken however old: the system's own lock on
// it (flock on Unix, the open handle on Windows) keeps it from removal.
constexpr int kStaleMs = 1000;

enum class Leftover { Gone, Held, Stuck };

// Removes a lock file that no living launcher holds, whatever its mode or
// owner, where the folder lets this user remove it. The toolkit's lock keeps
// a system lock on the file for as long as it is held: flock on Unix, which
// any open handle can test whatever the file's mode; on Windows an open
// handle that refuses deletion, which the removal itself tests.
Leftover removeLeftover(const QString &path)
{
#ifdef Q_OS_WIN
    // Windows refuses to delete a read-only file.
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner);
    return QFile::remove(path) || !isPresent(path) ? Leftover::Gone : Leftover::Held;
#else
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // A file this user cannot open (mode 000, another user's) cannot be
    // tested; a launcher's own lock file is always open to its user. Should
    // another user's launcher hold it after all, the two only do the same
    // work twice: a copy takes its name by a rename, whole.
    if (fd >= 0) {
        bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        if (!held) {
            ::flock(fd, LOCK_UN);
            // A launcher creates the file, then locks it, then writes its
            // process id: an empty file a moment old may be between the two.
            struct stat st;
            if (::fstat(fd, &st) == 0 && st.st_size == 0) {
                const qint64 modifiedMs =
                    qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
                held = QDateTime::currentMSecsSinceEpoch() - modifiedMs < kStaleMs;
            }
        }
        ::close(fd);
        if (held)
            return Leftover::Held;
    }
    return QFile::remove(path) || !isPresent(path) ? Leftover::Gone : Leftover::Stuck;
#endif
}

} // namespace

LauncherLock::LauncherLock(const QString &folder, int waitMs)
    : m_path(QDir(folder).absoluteFilePath(QStringLiteral(".vxrtune.lock")))
    , m_waitMs(waitMs)
    , m_lock(m_path)
{
    m_lock.setStaleLockTime(kStaleMs);
}

bool LauncherLock::clearPlace() const
{
    const QFileInfo place(m_path);
    if (!place.isSymLink() && (!place.exists() || place.isFile()))
        return true;
    return QFile::remove(m_path);
}

bool LauncherLock::takeOverLeftover()
{
    if (!isPresent(m_path) || !clearPlace())
        return false;
    if (m_lock.tryLock(0))
        return true;
    return m_lock.error() == QLockFile::LockFailedError && removeLeftover(m_path) == Leftover::Gone
        && m_lock.tryLock(0);
}

LauncherLock::Result LauncherLock::take(const StopFlag *stop, bool *waited)
{
    *waited = false;
    if (m_lock.isLocked())
        return Result::Locked;
    if (!clearPlace())
        return Result::NotLocked;
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (m_lock.tryLock(0))
            return Result::Locked;
        // A folder that refuses the file, say: the work goes on alone.
        if (m_lock.error() != QLockFile::LockFailedError)
            return Result::NotLocked;
        // A lock file no living launcher holds goes at once, whatever the
        // toolkit makes of it (it cannot take over a file it may not write);
        // one that can be neither tested nor removed is worked around.
        const Leftover leftover = removeLeftover(m_path);
        // Another launcher may take the place between removal and retry.
        if (leftover == Leftover::Gone && !timer.hasExpired(m_waitMs))
            continue;
        if (leftover != Leftover::Held)
            return Result::NotLocked;
        *waited = true;
        if (timer.hasExpired(m_waitMs))
            return Result::NotLocked;
        if (stopRequested(stop))
            return Result::Stopped;
        if (m_lock.tryLock(kStepMs))
            return Result::Locked;
    }
}
