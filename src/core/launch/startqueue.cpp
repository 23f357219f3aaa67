/*
 * Feeds starts one at a time to a worker lane and turns each answer into a signal, while a timer
 * watches the start under way. start() queues, dispatch() hands the head of the queue to the lane
 * when it is idle, and the lane's answer ends in onAnswered(), which dispatches again. When the
 * timer fires first, onOverdue() sets the busy lane aside and goes on with a new one. The ticket
 * tells an answer of the current start from a late one.
 */
#include "core/launch/startqueue.h"

#include <QTimer>

#include <algorithm>

StartQueue::StartQueue(QObject *parent, int overdueMs)
    : QObject(parent)
    , m_overdueTimer(new QTimer(this))
{
    // A queued signal can only carry types the toolkit's type system knows.
    qRegisterMetaType<InstallResult>();
    qRegisterMetaType<LaunchAttempt>();
    m_current.lane = newLane();
    m_overdueTimer->setSingleShot(true);
    // A coarse timer may fire up to 5 % early: the box would speak of 10 s
    // after 9.5.
    m_overdueTimer->setTimerType(Qt::PreciseTimer);
    m_overdueTimer->setInterval(overdueMs);
    connect(m_overdueTimer, &QTimer::timeout, this, &StartQueue::onOverdue);
}

StartQueue::~StartQueue()
{
    finish(QDeadlineTimer(WorkerLane::kEndWaitMs));
}

std::unique_ptr<WorkerLane> StartQueue::newLane()
{
    return std::make_unique<WorkerLane>(this, QStringLiteral("VXRTUNE tool start"));
}

void StartQueue::start(const InstallResult &result)
{
    if (m_finished)
        return;
    ++m_pending;
    m_waiting.enqueue(result);
    dispatch();
}

void StartQueue::dispatch()
{
    // Ticket 0 means idle. This test keeps starts one at a time, so every caller may call
    // dispatch() without looking at the state first.
    if (m_current.ticket != 0 || m_waiting.isEmpty() || !m_current.lane)
        return;
    const InstallResult result = m_waiting.dequeue();
    const quint64 ticket = ++m_lastTicket;
    m_current.ticket = ticket;
    m_currentResult = result;
    m_overdueTimer->start();
    // The job gets copies: by the time it runs or answers, the members may belong to a later
    // start.
    const AttemptHook hook = m_hook;
    m_current.lane->run([this, ticket, result, hook](const StopFlag *) -> WorkerLane::Answer {
        const LaunchAttempt attempt = LaunchAttempt::run(result);
        if (hook)
            hook(attempt);
        return [this, ticket, result, attempt] { onAnswered(ticket, result, attempt); };
    });
}

void StartQueue::onAnswered(quint64 ticket, const InstallResult &result,
                            const LaunchAttempt &attempt)
{
    // Only an answer lowers the count, so with two starts pending and the first overdue it stays
    // at 2 until that one answers.
    --m_pending;
    if (ticket == m_current.ticket) {
        m_overdueTimer->stop();
        m_current.ticket = 0;
    } else {
        // A late answer: its lane has nothing more to do.
        const auto late =
            std::find_if(m_overdue.begin(), m_overdue.end(),
                         [ticket](const Lane &lane) { return lane.ticket == ticket; });
        if (late != m_overdue.end()) {
            late->lane->finish(QDeadlineTimer(WorkerLane::kEndWaitMs));
            m_overdue.erase(late);
        }
    }
    // The next start first: the receiver may open a box and wait in it.
    dispatch();
    emit finished(result, attempt);
}

void StartQueue::onOverdue()
{
    if (m_current.ticket == 0)
        return;
    // The start stays with its lane, which may still answer; the next ones
    // go on a new lane.
    m_overdue.push_back(std::move(m_current));
    // Moving the lane out leaves its ticket number behind; without the reset to 0, dispatch()
    // would take the new lane for busy.
    m_current = Lane{0, newLane()};
    const LaunchAttempt attempt = LaunchAttempt::overdue(m_currentResult);
    // The old lane is still held by its start, so the hook runs on the new one, handed over before
    // the next start.
    if (m_hook) {
        const AttemptHook hook = m_hook;
        m_current.lane->run([hook, attempt](const StopFlag *) -> WorkerLane::Answer {
            hook(attempt);
            return {};
        });
    }
    // Copied first, as dispatch() overwrites m_currentResult with the next start.
    const InstallResult result = m_currentResult;
    dispatch();
    emit overdue(result, attempt);
}

bool StartQueue::finish(QDeadlineTimer deadline)
{
    m_finished = true;
    m_overdueTimer->stop();
    m_waiting.clear();
    bool ended = !m_current.lane || m_current.lane->finish(deadline);
    // finish() stands left of the && so that every lane is told to end, even after one has failed
    // to. All share the one deadline.
    for (Lane &late : m_overdue)
        ended = late.lane->finish(deadline) && ended;
    return ended;
}
