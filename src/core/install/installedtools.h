#pragma once

#include "core/system/heldfile.h"
#include "core/system/stopflag.h"

#include <QString>

// The installation's own tools: "tools/<model>.exe" beside the launcher's
// executable, put there by its setup. The launcher starts one from there
// only when no account but the user's and the administrators' can change
// the folder or the file (FolderTrust::judgeInstalled) and the file is the
// bundled tool byte for byte. Nothing is ever written there: no copy, no
// change of rights, no lock file.
class InstalledTools
{
public:
    enum class Check {
        NotTried,
        Usable,    // trusted and identical: held until it is started
        Missing,   // no file under the tool's name there
        Shared,    // another account can change the folder or the file
        Different, // not the bundled tool
        Stopped,   // the click's work was asked to stop
    };

    // The folder the launcher was installed in: the executable's own.
    static QString installationFolder();
    // Tests put "the executable's folder" elsewhere; empty returns to the
    // executable's own. Set before any work starts, as it is read from the
    // work's own threads.
    static void setInstallationFolder(const QString &folder);

    // installationFolder() + "/tools/" (the trailing slash belongs to it).
    static QString folder();
    static QString toolPath(const QString &model);

    // Whether the model's installed tool may be started; when Usable it is
    // held (*held) until the start, as a copy is.
    static Check check(const QString &model, const StopFlag *stop, HeldFile *held);
};
