#include "core/launch/launchattempt.h"

#include "core/launch/toolplacement.h"
#include "core/launch/toolstarter.h"

namespace {

// The wait for another launcher's lock on the fallback folder when a start
// is refused: short, as this runs where the user waits for the tool.
constexpr int kFallbackLockWaitMs = 2000;

// Starts the copy the file work left up to date, then lets go of it; the
// system's refusal otherwise.
SystemError startCopy(const InstallResult &result, LaunchAttempt *attempt)
{
    if (ToolInstaller::failed(result.outcome))
        return result.error;
    const ToolStarter::Started started = ToolStarter::start(result.exePath);
    if (result.held)
        result.held->release();
    if (!started.ok)
        return started.error;
    attempt->started = true;
    attempt->pid = started.pid;
    return {};
}

} // namespace

LaunchAttempt LaunchAttempt::overdue(const InstallResult &result)
{
    LaunchAttempt attempt;
    attempt.placed = result;
    attempt.finding = {LaunchDiagnosis::Cause::StartOverdue, result.exePath};
    return attempt;
}

LaunchAttempt LaunchAttempt::run(const InstallResult &result)
{
    LaunchAttempt attempt;
    attempt.placed = result;
    const SystemError error = startCopy(result, &attempt);
    if (attempt.started)
        return attempt;
    attempt.error = error;
    attempt.finding = ToolPlacement::diagnose(result, error);
    bool runRefused = LaunchDiagnosis::runRefused(attempt.finding.cause);
    // A place that would not run the tool (a policy, a volume that runs no
    // programs or is gone since the copy was written) sends it to the
    // fallback folder, as a place that refused the copy does.
    if (ToolPlacement::mayFallBack(result, attempt.finding)) {
        InstallResult fallback = ToolPlacement::installInto(
            result.model, ToolInstaller::fallbackFolder(), nullptr, kFallbackLockWaitMs);
        fallback.refused = {result.folder, result.outcome, error};
        fallback.installed = result.installed;
        const SystemError fallbackError = startCopy(fallback, &attempt);
        if (attempt.started) {
            attempt.placed = fallback;
            attempt.error = {};
            return attempt;
        }
        const LaunchDiagnosis::Finding finding = ToolPlacement::diagnose(fallback, fallbackError);
        runRefused = runRefused || LaunchDiagnosis::runRefused(finding.cause);
        if (ToolPlacement::fallbackToTell(finding)) {
            attempt.finding = finding;
            attempt.error = fallbackError;
            attempt.placed = fallback;
        }
    }
    // Where the user's places would not run the tool, the installation's
    // own may, unless it was tried already (the policy) or is the place
    // refused. Otherwise the box tells the earlier refusal, and the line
    // why the installation's tool was not used.
    if (!runRefused || result.installed != InstalledTools::Check::NotTried)
        return attempt;
    InstallResult installed = ToolPlacement::fromInstallation(result.model, nullptr);
    installed.refused = {result.folder, result.outcome, error};
    startCopy(installed, &attempt);
    if (!attempt.started) {
        attempt.placed.installed = installed.installed;
        return attempt;
    }
    attempt.placed = installed;
    attempt.error = {};
    return attempt;
}
