#include "core/launch/startqueue.h"

StartQueue::StartQueue(QObject *parent)
    : QObject(parent)
{
    m_thread.setObjectName(QStringLiteral("VXRTUNE tool start"));
    m_worker.moveToThread(&m_thread);
    m_thread.start();
}

StartQueue::~StartQueue()
{
    m_stop = true;
    m_thread.quit();
    m_thread.wait();
}

void StartQueue::start(const InstallResult &result)
{
    ++m_pending;
    // Out to the worker's thread and back, each by a queued call: a call
    // posted to this object is dropped with it.
    QMetaObject::invokeMethod(
        &m_worker,
        [this, result] {
            if (stopRequested(&m_stop))
                return;
            const LaunchAttempt attempt = LaunchAttempt::run(result);
            emit attempted(result, attempt);
            QMetaObject::invokeMethod(
                this,
                [this, result, attempt] {
                    --m_pending;
                    emit finished(result, attempt);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}
