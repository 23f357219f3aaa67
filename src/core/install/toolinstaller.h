#pragma once

#include "core/install/launcherlock.h"
#include "core/system/heldfile.h"
#include "core/system/stopflag.h"
#include "core/system/systemerror.h"

#include <QMetaType>
#include <QString>

// The file work behind a click on a model: the extraction folder under
// Documents, and keeping the extracted copy of a model's tool identical to
// the one carried in the bundle.
//
// A copy is written only when it is missing, its MD5 digest differs from
// the bundle entry's (a copy of another size differs unread), or it is not
// as the launcher writes it (another owner, other rights, a second name);
// CopyWriter writes it whole or not at all. The launcher never changes the
// rights of a file it finds. Launchers running at the same time take turns
// through a lock file in the folder (LauncherLock). Only regular files are
// ever opened: anything else at the copy's place is replaced unread, so no
// call can wait on a FIFO or a device. The digests come from BundleDigests.
// Nothing happens in a folder another account can change (FolderTrust).
//
// Everything here may run on any thread; the functions share no state.
class ToolInstaller
{
public:
    enum class Outcome {
        Copied,        // there was no copy; a fresh one was written
        CopyFailed,    // there was no copy and writing one failed
        UpToDate,      // the copy matched the bundle entry; nothing was written
        Replaced,      // the copy differed (or was no regular file) and was replaced
        ReplaceFailed, // the copy differed; a new one was written but its place refused it
                       // (a folder there, a running tool on Windows): the old one stays as it was
        RewriteFailed, // the copy differed and no new one could be written: the old one stays as it was
        Untrusted,     // the folder or the copy can be changed by another account: left alone
        Cancelled,     // stopped on request before anything was published
    };

    // The user's Documents folder as the system names it. A path that is
    // not absolute (an edited user-dirs file: "Docs") would put the copies
    // under whatever folder the launcher was started from: it counts as
    // unset, and the system's default stands.
    static QString documentsFolder();
    // Documents folder + "/VXR_APP/" (the trailing slash belongs to it), or
    // the folder the ExtractionFolder policy sets, with its trailing slash.
    static QString extractionFolder();
    // The per-user local application data folder + "/VXR_APP/": where the
    // copy goes when the Documents folder refuses the launcher.
    static QString fallbackFolder();
    static QString targetPath(const QString &folder, const QString &model);
    static QString bundlePath(const QString &model);

    // Creates the folder with its missing parents when nothing exists at its
    // place, writing one debug line with the result. Returns true when it
    // had to be created (whether or not that succeeded); a refusal's code
    // goes to *error. A folder whose name could not be read (unreadableName)
    // is never created.
    static bool ensureFolder(const QString &folder, SystemError *error = nullptr);

    // Whether the folder's path lost bytes on its way in: a Documents path
    // that is not valid UTF-8 (Linux) reaches the program with replacement
    // characters, and names another folder than the user's, which must not
    // be created. A path that exists as it reads is the user's own.
    static bool unreadableName(const QString &folder);

    // Brings the copy at targetPath up to date with the bundle entry;
    // lockWaitMs bounds the wait for another launcher that holds the lock.
    // When the system refused a step of a write, *error holds its code.
    // When the outcome leaves an up-to-date copy, *held holds it (Windows),
    // so that it stays the file checked until it is started.
    static Outcome bringUpToDate(const QString &bundlePath, const QString &targetPath,
                                 const StopFlag *stop = nullptr,
                                 int lockWaitMs = LauncherLock::kDefaultWaitMs,
                                 SystemError *error = nullptr, HeldFile *held = nullptr);

    // Whether the outcome leaves no up-to-date copy to start.
    static bool failed(Outcome outcome);
};

Q_DECLARE_METATYPE(ToolInstaller::Outcome)
