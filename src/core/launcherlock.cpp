#include "launcherlock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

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

bool isPresent(const QString &path)
{
    const QFileInfo info(path);
    return info.isSymLink() || info.exists();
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
    return isPresent(m_path) && clearPlace() && m_lock.tryLock(0);
}

LauncherLock::Result LauncherLock::take(const StopFlag *stop, bool *waited)
{
    *waited = false;
    if (m_lock.isLocked())
        return Result::Locked;
    if (!clearPlace())
        return Result::NotLocked;
    if (m_lock.tryLock(0))
        return Result::Locked;
    if (m_lock.error() != QLockFile::LockFailedError)
        return Result::NotLocked;
    *waited = true;
    QElapsedTimer timer;
    timer.start();
    while (!m_lock.tryLock(kStepMs)) {
        if (m_lock.error() != QLockFile::LockFailedError || timer.hasExpired(m_waitMs))
            return Result::NotLocked;
        if (stopRequested(stop))
            return Result::Stopped;
    }
    return Result::Locked;
}
