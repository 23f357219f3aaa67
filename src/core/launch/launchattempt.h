#pragma once

#include "core/launch/installqueue.h"
#include "core/launch/launchdiagnosis.h"

// The start that follows the file work of a click: the copy it left is
// started, unless it could not be brought up to date (an old copy would run
// the wrong version, a missing one cannot run); otherwise why not. A start
// that the copy's place refuses is tried once more from the fallback
// folder, whose copy is brought up to date right then.
struct LaunchAttempt
{
    bool started = false;
    qint64 pid = 0;                   // when started
    LaunchDiagnosis::Finding finding; // when not

    static LaunchAttempt run(const InstallResult &result);
};
