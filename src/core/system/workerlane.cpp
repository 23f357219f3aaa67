#include "core/system/workerlane.h"

#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QThread>

// What the lane and its jobs share; a job keeps it alive for as long as it
// runs, so a job left to end on its own never reads freed memory.
struct WorkerLane::Shared
{
    QMutex mutex;
    bool open = true; // answers still go to the receiver
    QObject *receiver = nullptr;
    StopFlag stop{false};
};

WorkerLane::WorkerLane(QObject *receiver, const QString &name)
    : m_shared(std::make_shared<Shared>())
    , m_thread(new QThread)
    , m_context(new QObject)
{
    m_shared->receiver = receiver;
    m_thread->setObjectName(name);
    m_context->moveToThread(m_thread);
    // The context goes with its thread's end, on that thread.
    QObject::connect(m_thread, &QThread::finished, m_context, &QObject::deleteLater);
    m_thread->start();
}

WorkerLane::~WorkerLane()
{
    finish(QDeadlineTimer(kEndWaitMs));
}

void WorkerLane::run(Job job)
{
    if (m_finished)
        return;
    const std::shared_ptr<Shared> shared = m_shared;
    QMetaObject::invokeMethod(
        m_context,
        [shared, job = std::move(job)] {
            if (stopRequested(&shared->stop))
                return;
            Answer answer = job(&shared->stop);
            if (!answer)
                return;
            // Under the lock: finish() closes the way back before its
            // receiver can go, and the receiver drops an answer posted to it
            // when it goes.
            QMutexLocker lock(&shared->mutex);
            if (shared->open)
                QMetaObject::invokeMethod(shared->receiver, std::move(answer),
                                          Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

bool WorkerLane::finish(QDeadlineTimer deadline)
{
    if (m_finished)
        return m_ended;
    m_finished = true;
    {
        QMutexLocker lock(&m_shared->mutex);
        m_shared->open = false;
    }
    m_shared->stop = true;
    // The loop ends after the job under way; those still waiting are
    // dropped with the context.
    m_thread->quit();
    m_ended = m_thread->wait(deadline);
    if (m_ended) {
        delete m_thread;
    } else {
        // Left to the system: a thread object destroyed while its thread
        // runs would end the process. It deletes itself should the job
        // ever come back while an event loop still runs here.
        QObject::connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    }
    m_thread = nullptr;
    return m_ended;
}
