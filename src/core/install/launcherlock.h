#pragma once

#include "core/system/safelockfile.h"
#include "core/system/stopflag.h"

#include <QString>

// Turns between launchers that write into the same extraction folder: a lock
// file in the folder, held while one of them writes a copy. The lock file
// follows the rules of SafeLockFile; when its place cannot be cleared the
// caller works without the lock rather than wait on it.
class LauncherLock
{
public:
    // Another launcher holds the lock only while it copies a tool.
    static constexpr int kDefaultWaitMs = 20000;

    enum class Result { Locked, NotLocked, Stopped };

    // waitMs: how long take() waits for a launcher that holds the lock.
    explicit LauncherLock(const QString &folder, int waitMs = kDefaultWaitMs);

    // When a lock file is present, takes it over at once if no living
    // launcher holds it (one left by a killed launcher), never waiting.
    bool takeOverLeftover();

    // Takes the lock, waiting for a launcher that holds it up to the wait,
    // in steps that each end with a look at the stop flag. *waited tells
    // whether another launcher held it at first.
    Result take(const StopFlag *stop, bool *waited);

private:
    int m_waitMs;
    SafeLockFile m_lock;
};
