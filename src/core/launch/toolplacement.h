#pragma once

#include "core/launch/installresult.h"
#include "core/launch/launchdiagnosis.h"

// Where a model's copy is kept and brought up to date: the extraction folder
// under Documents, or, when that place refuses the launcher (its rights, a
// protection, a volume that is read-only, out of reach or refuses to run
// programs, another account able to change it), the per-user fallback
// folder, whose rights the launcher sets. When both fail, the result told is
// the one whose obstacle the user can clear: something of the user's
// standing in the fallback copy's place, else Documents' own.
//
// The installation's own tools (InstalledTools) serve where both places
// refuse to run the tool (LaunchAttempt), and first of all under the
// UseInstalledTools policy; they are started as they are, never copied.
class ToolPlacement
{
public:
    // Documents first, then the fallback folder where Documents refuses;
    // under the UseInstalledTools policy the installation's tools before
    // both.
    static InstallResult place(const QString &model, const StopFlag *stop, int lockWaitMs);

    // The installation's tool, held when it may be started (its outcome then
    // UpToDate); otherwise why not, in installed.
    static InstallResult fromInstallation(const QString &model, const StopFlag *stop);

    // The copy in one folder, brought up to date and held (see HeldFile).
    static InstallResult installInto(const QString &model, const QString &folder,
                                     const StopFlag *stop, int lockWaitMs);

    // Whether a click that failed in this place may try the fallback folder.
    static bool mayFallBack(const InstallResult &result, const LaunchDiagnosis::Finding &finding);

    // Of Documents' failure and the fallback folder's, the one to tell.
    static bool fallbackToTell(const LaunchDiagnosis::Finding &fallback);

    static LaunchDiagnosis::Finding diagnose(const InstallResult &result, const SystemError &error);
};
