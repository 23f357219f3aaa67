#include "core/install/launcherlock.h"

#include "core/system/fileentry.h"

#include <QDir>
#include <QElapsedTimer>

namespace {

// The wait for the lock is taken in steps of this length, each ending with a
// look at the stop flag.
constexpr int kStepMs = 100;

} // namespace

LauncherLock::LauncherLock(const QString &folder, int waitMs)
    : m_waitMs(waitMs)
    , m_lock(QDir(folder).absoluteFilePath(QStringLiteral(".vxrtune.lock")))
{}

bool LauncherLock::takeOverLeftover()
{
    return isPresent(m_lock.path()) && m_lock.clearPlace() && m_lock.takeOver();
}

LauncherLock::Result LauncherLock::take(const StopFlag *stop, bool *waited)
{
    *waited = false;
    if (m_lock.isLocked())
        return Result::Locked;
    if (!m_lock.clearPlace())
        return Result::NotLocked;
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (m_lock.tryLock(0))
            return Result::Locked;
        // A folder that refuses the file, say: the work goes on alone.
        if (m_lock.error() != QLockFile::LockFailedError)
            return Result::NotLocked;
        // A lock file no living launcher holds goes at once; one that can be
        // neither tested nor removed is worked around.
        const SafeLockFile::Leftover leftover = m_lock.removeLeftover();
        // Another launcher may take the place between removal and retry.
        if (leftover == SafeLockFile::Leftover::Gone && !timer.hasExpired(m_waitMs))
            continue;
        if (leftover != SafeLockFile::Leftover::Held)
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
