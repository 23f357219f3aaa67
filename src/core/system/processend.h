#pragma once

// The way out when a worker thread is still blocked in the system (a
// process creation that does not come back, a file on a share that hangs):
// the process ends at once with the given code instead of waiting for it.
// Nothing is flushed (a full pipe would hold the way out): what the launcher
// prints it flushes as it goes. Locks and handles go with the process (the
// lock files' system locks tell the next start that nobody holds them).
namespace ProcessEnd {

// How long the way out gives work under way to end: with the window gone
// and the process ended, the whole stays within a second.
constexpr int kWorkEndMs = 700;

[[noreturn]] void now(int code);

} // namespace ProcessEnd
