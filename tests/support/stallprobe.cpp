/*
 * Measures event loop stalls from the gaps between timer ticks.
 */
#include "stallprobe.h"

#include <algorithm>

StallProbe::StallProbe(int intervalMs)
    : m_intervalMs(intervalMs)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &StallProbe::tick);
}

void StallProbe::start()
{
    m_clock.start();
    m_lastNs = 0;
    m_worstMs = 0;
    m_timer.start(m_intervalMs);
}

void StallProbe::stop()
{
    m_timer.stop();
}

void StallProbe::tick()
{
    const qint64 now = m_clock.nsecsElapsed();
    // At a 2 ms interval, ticks 9 ms apart count as 7 ms late; an early tick goes negative and
    // max() drops it.
    m_worstMs = std::max(m_worstMs, (now - m_lastNs) / 1e6 - m_intervalMs);
    m_lastNs = now;
    if (onTick)
        onTick();
}
