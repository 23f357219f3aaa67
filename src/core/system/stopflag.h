#pragma once

#include <atomic>

// Set by a caller to stop file work under way at its next safe point; read
// by the work between its steps and blocks, on any thread.
using StopFlag = std::atomic<bool>;

inline bool stopRequested(const StopFlag *stop)
{
    return stop && stop->load(std::memory_order_relaxed);
}
