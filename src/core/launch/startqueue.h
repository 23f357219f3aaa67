#pragma once

#include "core/launch/launchattempt.h"
#include "core/system/stopflag.h"

#include <QObject>
#include <QThread>

// Runs the starts of tools on a thread of its own. Creating the process
// blocks its caller: here a fork, and a wait until the process between has
// forked the tool and the tool's exec has gone through; on Windows
// CreateProcess, with the scan of the new executable by the antivirus. On a
// busy machine that is tens of milliseconds in which the window asking for
// the start would neither draw nor take input.
//
// Starts run one at a time in the order they were asked for, and each
// attempt is reported back on the requester's thread by finished(), in the
// same order.
class StartQueue : public QObject
{
    Q_OBJECT

public:
    explicit StartQueue(QObject *parent = nullptr);
    // Returns once the start under way (if any) has run; the starts still
    // waiting are dropped unstarted, and no finished() comes after.
    ~StartQueue() override;

    // Queues the start of the copy a click's file work left (see
    // LaunchAttempt::run).
    void start(const InstallResult &result);

    // Starts queued or under way.
    int pending() const { return m_pending; }

signals:
    // On the start thread, as soon as the attempt has run and before
    // finished() is posted: for work that belongs off the requester's
    // thread (a direct connection runs it there).
    void attempted(const InstallResult &result, const LaunchAttempt &attempt);
    void finished(const InstallResult &result, const LaunchAttempt &attempt);

private:
    QThread m_thread;
    QObject m_worker; // lives on m_thread: the context of the starts
    StopFlag m_stop{false};
    int m_pending = 0;
};
