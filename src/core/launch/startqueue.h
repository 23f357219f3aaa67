#pragma once

#include "core/launch/launchattempt.h"
#include "core/system/workerlane.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QQueue>

#include <functional>
#include <memory>
#include <vector>

class QTimer;

// Runs the starts of tools off the requester's thread. Creating the process
// blocks its caller: here a fork, and a wait until the process between has
// forked the tool and the tool's exec has gone through; on Windows
// CreateProcess, which returns only once the new process has come up, after
// the antivirus or application control has checked the new executable. That
// is tens of milliseconds on a quiet machine, and may be many seconds on a
// loaded one, in which the window asking for the start would neither draw
// nor take input.
//
// Starts run one at a time in the order they were asked for, and each
// attempt is reported back on the requester's thread by finished(), in the
// same order. A start the system has not answered within overdueMs is
// reported by overdue() instead; the starts behind it go on at once on a
// thread of their own, and the late answer, should it come, is reported by
// finished() then.
class StartQueue : public QObject
{
    Q_OBJECT

public:
    static constexpr int kOverdueMs = 10000;

    // Runs on the start thread after each attempt, before finished() is
    // posted, and for each overdue start: for work that belongs off the
    // requester's thread (the event log).
    using AttemptHook = std::function<void(const LaunchAttempt &attempt)>;

    explicit StartQueue(QObject *parent = nullptr, int overdueMs = kOverdueMs);
    // finish() with a short deadline, unless it was called.
    ~StartQueue() override;

    // Set before the first start.
    void setAttemptHook(AttemptHook hook) { m_hook = std::move(hook); }

    // Queues the start of the copy a click's file work left (see
    // LaunchAttempt::run); after finish(), nothing.
    void start(const InstallResult &result);

    // Starts queued or under way, an overdue one included until it answers.
    int pending() const { return m_pending; }

    // Drops the starts still waiting; true once every start thread has
    // ended, by the deadline at the latest; false when a start is blocked in
    // the system and was left to it. No signal comes after.
    bool finish(QDeadlineTimer deadline);

signals:
    void finished(const InstallResult &result, const LaunchAttempt &attempt);
    // attempt: not started, its cause LaunchDiagnosis::Cause::StartOverdue.
    void overdue(const InstallResult &result, const LaunchAttempt &attempt);

private:
    struct Lane
    {
        quint64 ticket = 0; // the start it runs, 0 when idle
        std::unique_ptr<WorkerLane> lane;
    };

    std::unique_ptr<WorkerLane> newLane();
    void dispatch();
    void onAnswered(quint64 ticket, const InstallResult &result, const LaunchAttempt &attempt);
    void onOverdue();

    AttemptHook m_hook;
    Lane m_current;
    InstallResult m_currentResult;
    // Lanes whose start is overdue, each until its start answers.
    std::vector<Lane> m_overdue;
    QQueue<InstallResult> m_waiting;
    QTimer *m_overdueTimer = nullptr;
    quint64 m_lastTicket = 0;
    int m_pending = 0;
    bool m_finished = false; // finish() was called: no more starts
};
