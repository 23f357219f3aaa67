#pragma once

#include "core/launch/installresult.h"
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
    SystemError error;                // when not: the refusal behind it, if one came
    // The file work behind the start, or behind the failure told: the
    // click's own, or the fallback folder's where the start moved there.
    InstallResult placed;

    static LaunchAttempt run(const InstallResult &result);
    // What is known of a start the system has not answered yet.
    static LaunchAttempt overdue(const InstallResult &result);
};

Q_DECLARE_METATYPE(LaunchAttempt)
