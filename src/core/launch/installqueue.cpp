#include "core/launch/installqueue.h"

#include "core/launch/toolplacement.h"

InstallQueue::InstallQueue(QObject *parent, int lockWaitMs)
    : QObject(parent)
    , m_lockWaitMs(lockWaitMs)
{
    qRegisterMetaType<ToolInstaller::Outcome>();
    qRegisterMetaType<InstallResult>();
    m_thread.setObjectName(QStringLiteral("VXRTUNE file work"));
    m_worker.moveToThread(&m_thread);
    // Queued both ways, whatever the threads: work() runs on the worker
    // thread, onWorkDone() on the thread of this object.
    connect(
        this, &InstallQueue::workRequested, &m_worker,
        [this](const QString &model) { work(model); }, Qt::QueuedConnection);
    connect(this, &InstallQueue::workDone, this, &InstallQueue::onWorkDone, Qt::QueuedConnection);
    m_thread.start();
}

InstallQueue::~InstallQueue()
{
    m_stop = true;
    // The loop ends after the request under way; those still queued are
    // dropped with the worker object.
    m_thread.quit();
    m_thread.wait();
}

void InstallQueue::enqueue(const QString &model)
{
    ++m_pending;
    emit workRequested(model, QPrivateSignal());
}

void InstallQueue::work(const QString &model)
{
    if (m_stop)
        return;
    emit workDone(ToolPlacement::place(model, &m_stop, m_lockWaitMs), QPrivateSignal());
}

void InstallQueue::onWorkDone(const InstallResult &result)
{
    --m_pending;
    emit finished(result);
}
