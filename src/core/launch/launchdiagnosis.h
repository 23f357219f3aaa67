#pragma once

#include "core/system/systemerror.h"
#include "core/install/toolinstaller.h"

#include <QString>

// Why a model's tool could not be started, told from what the file work or
// the start reported (its outcome and the system's code) and from what is
// found on the disk afterwards. The place and the kind of the obstacle are
// read here, when a click has failed, so the click's usual road costs
// nothing.
class LaunchDiagnosis
{
public:
    enum class Cause {
        FolderIsFile,         // something other than a folder stands at the folder's place
        FolderDenied,         // the folder is missing: creating it was refused
        FolderNameUnreadable, // the Documents path came with bytes that name no character
        CopyDenied,           // the folder takes no new file
        CopyNoSpace,          // the disk has less room than the tool needs
        CopyNameInUse,        // the copy's name is taken by something that cannot be replaced
        CopyFailed,           // the copy could not be written, for no reason found afterwards
        ReadOnlyDisk,         // the folder's disk is mounted read-only or write-protected
        RansomwareProtection, // Windows' controlled folder access keeps the launcher out
        CloudUnavailable,     // a cloud folder whose sync program is not running
        ShareOffline,         // a network share that cannot be reached
        FolderUnreachable,    // the folder's drive is not there, or a link on its way leads nowhere
        FolderShared,         // another account can change the folder or the copy in it
        NoExecDisk,           // the folder's volume does not let programs run from it
        ToolInUse,            // the old copy runs, so the new one cannot replace it
        ToolMissing,          // nothing at the copy's place
        ToolNotExecutable,    // the copy is there, but this user may not start it
        Antivirus,            // an antivirus program blocked or removed the copy
        Policy,               // a system policy does not let the copy run
        ToolDamaged,          // the copy is no program this system can run
        StartFailed,          // the copy looks fine; the system refused to start it
        StartOverdue,         // the system has not answered the start in time
    };

    struct Finding
    {
        Cause cause;
        QString path; // the folder or the copy, as the cause concerns one or the other
    };

    static Finding diagnose(const QString &folder, const QString &targetPath,
                            const QString &bundlePath, ToolInstaller::Outcome outcome,
                            const SystemError &error = {});

    // Whether the cause says that the folder's place refuses the launcher
    // (rights, protection, a volume that is read-only or not reachable),
    // rather than something of the user's standing in the way: then the
    // copy may go to another folder.
    static bool placeRefused(Cause cause);

    // Whether the cause says that the place refuses to run programs (a
    // policy, a volume mounted noexec) rather than to hold the copy: then
    // the installation's own tools may serve.
    static bool runRefused(Cause cause);

    // Whether the cause is something of the user's standing in the way (a
    // file or a folder at the place of the folder or of the copy), which the
    // user can clear.
    static bool userObstacle(Cause cause);

    // Whether this user may create files in the folder, by its rights.
    static bool takesNewFiles(const QString &folder);
};
