/*
 * Runs ToolPlacement::place() on the lane's thread and returns a closure that settles the count
 * and reports on this object's thread, so m_pending needs no lock.
 */
#include "core/launch/installqueue.h"

#include "core/launch/toolplacement.h"

InstallQueue::InstallQueue(QObject *parent, int lockWaitMs)
    : QObject(parent)
    , m_lane(this, QStringLiteral("VXRTUNE file work"))
    , m_lockWaitMs(lockWaitMs)
{
    qRegisterMetaType<ToolInstaller::Outcome>();
    qRegisterMetaType<InstallResult>();
}

InstallQueue::~InstallQueue() = default;

bool InstallQueue::finish(QDeadlineTimer deadline)
{
    return m_lane.finish(deadline);
}

void InstallQueue::enqueue(const QString &model)
{
    ++m_pending;
    // Copied so that the work reads no member from the lane's thread.
    const int lockWaitMs = m_lockWaitMs;
    m_lane.run([this, model, lockWaitMs](const StopFlag *stop) -> WorkerLane::Answer {
        const InstallResult result = ToolPlacement::place(model, stop, lockWaitMs);
        // Back on this object's thread; dropped should this object go first.
        return [this, result] {
            // Lowered before the signal: after a sole request, a directly connected slot reads
            // pending() as 0.
            --m_pending;
            emit finished(result);
        };
    });
}
