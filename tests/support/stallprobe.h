#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

// How long the calling thread's event loop could not answer: a precise
// timer ticks every few milliseconds on it, and the worst lateness of a tick
// is the longest the window could not repaint or take input. For the
// benchmarks and for the tests' generous bounds alike.
class StallProbe : public QObject
{
public:
    explicit StallProbe(int intervalMs = 2);

    // Starts ticking, or measures afresh from now when it ticks already.
    void start();
    void stop();

    // The worst lateness since start(), in milliseconds.
    double worstMs() const { return m_worstMs; }

    // Called on each tick, after the lateness is noted.
    std::function<void()> onTick;

private:
    void tick();

    const int m_intervalMs;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastNs = 0;
    double m_worstMs = 0;
};
