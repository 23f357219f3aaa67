#pragma once

#include "core/system/stopflag.h"

#include <QDeadlineTimer>
#include <QString>

#include <functional>
#include <memory>

class QObject;
class QThread;

// A thread of its own that runs jobs one at a time, in the order given, and
// hands each job's answer back to a receiver on the receiver's thread.
//
// Its end never waits without bound. finish() asks the job under way to
// stop at its next safe point (the stop flag each job is given), drops the
// jobs still waiting, and waits for the thread until a deadline. A job still
// blocked in the system then (a process creation that does not come back, a
// file on a share that hangs) is left to end on its own with its thread:
// nothing it answers afterwards reaches the receiver, and nothing it uses
// goes away under it. The thread is not joined: a process that has such a
// lane ends without waiting for it (ProcessEnd).
class WorkerLane
{
public:
    // What a job hands back: runs on the receiver's thread; may be empty.
    using Answer = std::function<void()>;
    using Job = std::function<Answer(const StopFlag *stop)>;

    WorkerLane(QObject *receiver, const QString &name);
    // finish() with kEndWaitMs, unless it was called before.
    ~WorkerLane();
    WorkerLane(const WorkerLane &) = delete;
    WorkerLane &operator=(const WorkerLane &) = delete;

    static constexpr int kEndWaitMs = 500;

    // Runs job after those given before; after finish(), nothing.
    void run(Job job);

    // True when the thread has ended by the deadline; false when a job is
    // still under way, which is then left to the system. Later calls
    // return the same.
    bool finish(QDeadlineTimer deadline);

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    QThread *m_thread = nullptr;
    QObject *m_context = nullptr; // lives on m_thread: the jobs' context
    bool m_finished = false;
    bool m_ended = false;
};
