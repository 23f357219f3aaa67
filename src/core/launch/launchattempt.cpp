#include "core/launch/launchattempt.h"

#include "core/launch/toolstarter.h"

LaunchAttempt LaunchAttempt::run(const InstallResult &result)
{
    LaunchAttempt attempt;
    SystemError error = result.error;
    if (!ToolInstaller::failed(result.outcome)) {
        const ToolStarter::Started started = ToolStarter::start(result.exePath);
        if (started.ok) {
            attempt.started = true;
            attempt.pid = started.pid;
            return attempt;
        }
        error = started.error;
    }
    attempt.finding = LaunchDiagnosis::diagnose(result.folder, result.exePath, result.bundlePath,
                                                result.outcome, error);
    return attempt;
}
