#include "installqueue.h"

InstallQueue::InstallQueue(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<ToolInstaller::Outcome>();
    m_thread.setObjectName(QStringLiteral("VXRTUNE file work"));
    m_worker.moveToThread(&m_thread);
    // Queued both ways, whatever the threads: work() runs on the worker
    // thread, onWorkDone() on the thread of this object.
    connect(this, &InstallQueue::workRequested, &m_worker,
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
    const QString folder = ToolInstaller::extractionFolder();
    ToolInstaller::ensureFolder(folder);
    const QString exePath = ToolInstaller::targetPath(folder, model);
    const ToolInstaller::Outcome outcome =
        ToolInstaller::bringUpToDate(ToolInstaller::bundlePath(model), exePath, &m_stop);
    emit workDone(model, exePath, outcome, QPrivateSignal());
}

void InstallQueue::onWorkDone(const QString &model, const QString &exePath,
                              ToolInstaller::Outcome outcome)
{
    --m_pending;
    emit finished(model, exePath, outcome);
}
