#pragma once

#include <QString>

// Whether a folder may hold the copy that is started as this user: only
// when no other account can put another file under the copy's name.
//
// POSIX: the folder must be the user's own and writable by no one else
// (neither group nor others); every folder above it, on the path as given
// and on the path its links lead to, must belong to the user or to root and
// be writable by others only with the sticky bit (else another account
// could rename the whole folder away and put its own in its place); and a
// copy already there must be the user's. Levels not there yet are created
// by the launcher itself, so only the levels present are judged.
//
// Windows: the copy is held open against change from its check to its
// start (HeldFile), which does not depend on the folder's rights; every
// folder is trusted. An installation's folder, which the launcher does not
// write, has a rule of its own (judgeInstalled).
class FolderTrust
{
public:
    enum class Verdict {
        Trusted,
        SharedFolder, // the folder, or a folder above it, can be changed by another account
        ForeignCopy,  // the copy in it belongs to another account
    };

    static Verdict judge(const QString &folder, const QString &copyPath = QString());

    // Whether an installation's folder and a file in it, which the launcher
    // starts from but never writes, can be changed, replaced or removed by
    // no account but the user's and the system's administrators'.
    // SharedFolder: the folder fails; ForeignCopy: the file does (or is no
    // regular file). POSIX: as judge(), but the folder and the file may be
    // root's as well as the user's, and the file must be writable by no
    // group or others. Windows: the folder's and the file's security
    // descriptors, since the hold keeps only the held file as it is: their
    // owner and every entry that grants a right to change them must be the
    // user, SYSTEM, Administrators or TrustedInstaller. The caller holds the
    // file first (HeldFile), so no folder above it can be renamed meanwhile.
    static Verdict judgeInstalled(const QString &folder, const QString &file);

    enum class Openness {
        OthersRead, // others may read and enter it, only the user changes it
        OwnerOnly   // the user's alone
    };

    // Takes the rights beyond openness off the user's own folder. Links are
    // not followed and another account's folder is left as it is.
    static void narrow(const QString &folder, Openness openness);
};
