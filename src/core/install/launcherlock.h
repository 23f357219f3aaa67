#pragma once

#include "core/system/stopflag.h"

#include <QLockFile>
#include <QString>

// Turns between launchers that write into the same extraction folder: a lock
// file in the folder, held while one of them writes a copy. Only a regular
// file may stand at its place (the toolkit reads a held lock file to see
// whether its owner still lives, and a FIFO there would block that read);
// anything else is removed unread, and when that fails the caller works
// without the lock rather than wait on it.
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
    bool clearPlace() const;

    QString m_path;
    int m_waitMs;
    QLockFile m_lock;
};
