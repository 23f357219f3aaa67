#pragma once

#include "core/install/launcherlock.h"
#include "core/launch/installresult.h"
#include "core/system/workerlane.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QString>

// Runs the file work of clicks (the folder step, the digests, the copy and
// the wait for another launcher's lock) on a thread of its own, so that the
// window that asks for it keeps drawing and taking input. Requests are
// worked off one at a time in the order they came, and each is reported back
// on the requester's thread by finished(), in the same order.
//
// Work crosses threads through WorkerLane only, by queued calls alone.
class InstallQueue : public QObject
{
    Q_OBJECT

public:
    // lockWaitMs bounds the wait for another launcher's lock.
    explicit InstallQueue(QObject *parent = nullptr, int lockWaitMs = LauncherLock::kDefaultWaitMs);
    // finish() with a short deadline, unless it was called.
    ~InstallQueue() override;

    // Asks the work under way to stop at its next safe point (a copy's
    // temporary file goes, nothing half-written is published) and drops the
    // requests still waiting. True once the thread has ended, by the
    // deadline at the latest; false when the work is blocked in the system
    // and was left to it. No finished() comes after.
    bool finish(QDeadlineTimer deadline);

    // Queues the file work for a model: ensure the extraction folder, then
    // bring the model's copy up to date, in Documents or, where Documents
    // refuses the launcher, in the fallback folder (ToolPlacement).
    void enqueue(const QString &model);

    // Requests queued or under way.
    int pending() const { return m_pending; }

signals:
    // The work for a model is done.
    void finished(const InstallResult &result);

private:
    WorkerLane m_lane;
    int m_pending = 0;
    const int m_lockWaitMs;
};
