#include "core/launch/installqueue.h"

#include "core/launch/launchdiagnosis.h"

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
    InstallResult result = install(model, ToolInstaller::extractionFolder());
    if (ToolInstaller::failed(result.outcome) && !m_stop) {
        const LaunchDiagnosis::Finding finding =
            LaunchDiagnosis::diagnose(result.folder, result.exePath, result.bundlePath,
                                      result.outcome, result.error);
        if (LaunchDiagnosis::placeRefused(finding.cause)) {
            InstallResult fallback = install(model, ToolInstaller::fallbackFolder());
            if (!ToolInstaller::failed(fallback.outcome))
                result = fallback;
        }
    }
    emit workDone(result, QPrivateSignal());
}

InstallResult InstallQueue::install(const QString &model, const QString &folder)
{
    InstallResult result;
    result.model = model;
    result.folder = folder;
    ToolInstaller::ensureFolder(folder, &result.error);
    result.exePath = ToolInstaller::targetPath(folder, model);
    result.bundlePath = ToolInstaller::bundlePath(model);
    // A refused folder's code explains the copy's failure that follows it.
    SystemError copyError;
    result.outcome = ToolInstaller::bringUpToDate(result.bundlePath, result.exePath, &m_stop,
                                                  m_lockWaitMs, &copyError);
    if (!result.error.isSet())
        result.error = copyError;
    return result;
}

void InstallQueue::onWorkDone(const InstallResult &result)
{
    --m_pending;
    emit finished(result);
}
