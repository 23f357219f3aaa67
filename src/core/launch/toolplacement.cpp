#include "core/launch/toolplacement.h"

#include "core/system/foldertrust.h"

#include <QDir>

InstallResult ToolPlacement::place(const QString &model, const StopFlag *stop, int lockWaitMs)
{
    InstallResult documents =
        installInto(model, ToolInstaller::extractionFolder(), stop, lockWaitMs);
    if (!ToolInstaller::failed(documents.outcome) || stopRequested(stop))
        return documents;
    if (!mayFallBack(documents, diagnose(documents, documents.error)))
        return documents;
    InstallResult fallback = installInto(model, ToolInstaller::fallbackFolder(), stop, lockWaitMs);
    if (!ToolInstaller::failed(fallback.outcome)
        || fallbackToTell(diagnose(fallback, fallback.error))) {
        fallback.refused = {documents.folder, documents.outcome, documents.error};
        return fallback;
    }
    return documents;
}

InstallResult ToolPlacement::installInto(const QString &model, const QString &folder,
                                         const StopFlag *stop, int lockWaitMs)
{
    InstallResult result;
    result.model = model;
    result.folder = folder;
    result.exePath = ToolInstaller::targetPath(folder, model);
    result.bundlePath = ToolInstaller::bundlePath(model);
    result.held = std::make_shared<HeldFile>();
    // A folder another account can change is not even created in.
    if (FolderTrust::judge(folder) != FolderTrust::Verdict::Trusted) {
        result.outcome = ToolInstaller::Outcome::Untrusted;
        return result;
    }
    ToolInstaller::ensureFolder(folder, &result.error);
    if (QDir::cleanPath(folder) == QDir::cleanPath(ToolInstaller::fallbackFolder()))
        FolderTrust::narrow(folder, FolderTrust::Openness::OwnerOnly);
    // A refused folder's code explains the copy's failure that follows it.
    SystemError copyError;
    result.outcome = ToolInstaller::bringUpToDate(result.bundlePath, result.exePath, stop,
                                                  lockWaitMs, &copyError, result.held.get());
    if (!result.error.isSet())
        result.error = copyError;
    return result;
}

bool ToolPlacement::mayFallBack(const InstallResult &result,
                                const LaunchDiagnosis::Finding &finding)
{
    return LaunchDiagnosis::placeRefused(finding.cause)
           && QDir::cleanPath(result.folder) != QDir::cleanPath(ToolInstaller::fallbackFolder());
}

bool ToolPlacement::fallbackToTell(const LaunchDiagnosis::Finding &fallback)
{
    return LaunchDiagnosis::userObstacle(fallback.cause);
}

LaunchDiagnosis::Finding ToolPlacement::diagnose(const InstallResult &result,
                                                 const SystemError &error)
{
    return LaunchDiagnosis::diagnose(result.folder, result.exePath, result.bundlePath,
                                     result.outcome, error);
}
