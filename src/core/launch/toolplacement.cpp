/*
 * Settles where a model's tool is to be started from, trying one place after another until one
 * serves. place() asks fromInstallation() first when the policy is set, then has installInto()
 * prepare the extraction folder, and the fallback folder only if diagnose() finds a cause that
 * mayFallBack() accepts. Each try fills an InstallResult of its own, so the one returned describes
 * a single place; what the earlier tries met is added to it afterwards.
 */
#include "core/launch/toolplacement.h"

#include "core/policy/policies.h"
#include "core/system/foldertrust.h"

#include <QDir>

InstallResult ToolPlacement::place(const QString &model, const StopFlag *stop, int lockWaitMs)
{
    // Stays NotTried without the policy, which tells a click that never asked the installation
    // from one it turned away.
    InstalledTools::Check installed = InstalledTools::Check::NotTried;
    if (Policies::inForce().useInstalledTools) {
        InstallResult result = fromInstallation(model, stop);
        // A stop returns here as well, with the outcome Cancelled, before any folder is written
        // to.
        if (result.installed == InstalledTools::Check::Usable || stopRequested(stop))
            return result;
        // Not to be used: the click goes on as without the policy, and its
        // line says why.
        installed = result.installed;
    }
    InstallResult documents =
        installInto(model, ToolInstaller::extractionFolder(), stop, lockWaitMs);
    documents.installed = installed;
    // A stop also ends the search after a failed copy, so the fallback folder is not touched for a
    // click that was called off.
    if (!ToolInstaller::failed(documents.outcome) || stopRequested(stop))
        return documents;
    if (!mayFallBack(documents, diagnose(documents, documents.error)))
        return documents;
    InstallResult fallback = installInto(model, ToolInstaller::fallbackFolder(), stop, lockWaitMs);
    fallback.installed = installed;
    if (!ToolInstaller::failed(fallback.outcome)
        || fallbackToTell(diagnose(fallback, fallback.error))) {
        // The Documents result is dropped here, so its folder, outcome and error travel on in the
        // fallback's. If Documents refuses and the fallback works, the caller gets a success that
        // still names the refused folder.
        fallback.refused = {documents.folder, documents.outcome, documents.error};
        return fallback;
    }
    return documents;
}

InstallResult ToolPlacement::fromInstallation(const QString &model, const StopFlag *stop)
{
    InstallResult result;
    result.place = ToolPlace::Installation;
    result.model = model;
    result.folder = InstalledTools::folder();
    result.exePath = InstalledTools::toolPath(model);
    result.bundlePath = ToolInstaller::bundlePath(model);
    // Copies of the result share this one HeldFile; the check fills it through the plain pointer.
    result.held = std::make_shared<HeldFile>();
    result.installed = InstalledTools::check(model, stop, result.held.get());
    // Every answer but these two becomes Untrusted; the exact one stays readable in installed.
    switch (result.installed) {
    case InstalledTools::Check::Usable: result.outcome = ToolInstaller::Outcome::UpToDate; break;
    case InstalledTools::Check::Stopped: result.outcome = ToolInstaller::Outcome::Cancelled; break;
    default: result.outcome = ToolInstaller::Outcome::Untrusted; break;
    }
    return result;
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
    // Both paths are cleaned, so that "/a/b/" and "/a/b" count as the same folder.
    const bool fallback =
        QDir::cleanPath(folder) == QDir::cleanPath(ToolInstaller::fallbackFolder());
    result.place = fallback ? ToolPlace::Fallback : ToolPlace::Documents;
    // A folder another account can change is not even created in.
    if (FolderTrust::judge(folder) != FolderTrust::Verdict::Trusted) {
        result.outcome = ToolInstaller::Outcome::Untrusted;
        return result;
    }
    // An error here does not end the work: the copy is tried all the same and its outcome decides.
    ToolInstaller::ensureFolder(folder, &result.error);
    // Only the launcher's own fallback folder has its rights changed, never the extraction folder.
    if (fallback)
        FolderTrust::narrow(folder, FolderTrust::Openness::OwnerOnly);
    // A refused folder's code explains the copy's failure that follows it.
    SystemError copyError;
    result.outcome = ToolInstaller::bringUpToDate(result.bundlePath, result.exePath, stop,
                                                  lockWaitMs, &copyError, result.held.get());
    if (!result.error.isSet())
        result.error = copyError;
    return result;
}

// The cause must lie with the place, and the place must not be the fallback folder already, or the
// same folder would be tried twice.
bool ToolPlacement::mayFallBack(const InstallResult &result,
                                const LaunchDiagnosis::Finding &finding)
{
    // An installation's tool is started as it is: its refusal is the
    // administrator's to clear, not a reason to write copies.
    return LaunchDiagnosis::placeRefused(finding.cause) && result.place == ToolPlace::Documents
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
