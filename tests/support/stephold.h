#pragma once

#include "core/system/systemerror.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QString>

// Holds one step of a click in the refusal seam, for the paths that end in
// a given text, as a system that does not answer that call would: until let
// go, or for good. Set while no work runs; the seam is cleared on the way
// out of the test, and a held step is let go first.
class StepHold
{
public:
    StepHold(SystemError::Step step, const QString &pathEnd)
        : m_step(step)
        , m_pathEnd(pathEnd)
    {
        SystemSteps::setRefusal([this](SystemError::Step asked, const QString &path) {
            if (asked == m_step && path.endsWith(m_pathEnd)) {
                m_held.release();
                m_letGo.acquire();
            }
            return 0;
        });
    }
    ~StepHold() { SystemSteps::setRefusal({}); }
    StepHold(const StepHold &) = delete;
    StepHold &operator=(const StepHold &) = delete;

    // Waits until a held call has come into the seam.
    bool waitHeld() { return m_held.tryAcquire(1, 10000); }
    void letGo() { m_letGo.release(1000); }

    // Whether work held here (a queue) gives up on it at finish()'s deadline
    // of 200 ms, well within a second, instead of waiting for it.
    template<typename Work>
    static bool givenUpOn(Work &work)
    {
        QElapsedTimer ending;
        ending.start();
        return !work.finish(QDeadlineTimer(200)) && ending.elapsed() < 1000;
    }

private:
    SystemError::Step m_step;
    QString m_pathEnd;
    QSemaphore m_held;
    QSemaphore m_letGo;
};
