#pragma once

#include "toolinstaller.h"

#include <QString>

// Why a model's tool could not be started, told from what the file work
// reported and from what is found on the disk afterwards. The file work
// only reports its outcome; the place and the kind of the obstacle are read
// here, when a start has failed, so the click's usual road costs nothing.
class LaunchDiagnosis
{
public:
    enum class Cause {
        FolderIsFile,      // something other than a folder stands at the folder's place
        FolderDenied,      // the folder is missing: creating it was refused
        FolderNameUnreadable, // the Documents path came with bytes that name no character
        CopyDenied,        // the folder takes no new file
        CopyNoSpace,       // the disk has less room than the tool needs
        CopyNameInUse,     // the copy's name is taken by something that cannot be replaced
        CopyFailed,        // the copy could not be written, for no reason found afterwards
        ToolMissing,       // nothing at the copy's place
        ToolNotExecutable, // the copy is there, but this user may not start it
        StartFailed,       // the copy looks fine; the system refused to start it
    };

    struct Finding
    {
        Cause cause;
        QString path; // the folder or the copy, as the cause concerns one or the other
    };

    static Finding diagnose(const QString &folder, const QString &targetPath,
                            const QString &bundlePath, ToolInstaller::Outcome outcome);
};
