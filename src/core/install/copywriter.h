#pragma once

#include "core/system/stopflag.h"
#include "core/system/systemerror.h"

#include <QString>

// Writes a copy of a bundle entry under a name, whole or not at all: into a
// temporary file of its own in the same folder, synced to disk, given its
// final rights, then renamed over whatever stands at the name (an old copy
// included), so that the name holds a complete copy, old or new, at every
// instant; not even a power cut leaves it partly written or empty.
//
// The temporary file is created exclusively (never an existing file of the
// user's) under a name that carries the launcher's mark, which is what the
// sweep of a killed launcher's leftovers goes by.
class CopyWriter
{
public:
    // Failed: no complete copy could be written; NameRefused: one was, but
    // the copy's place refused it.
    enum class Result { Done, Failed, NameRefused, Stopped };

    // When the system refused a step, *error holds its code.
    static Result write(const QString &bundlePath, const QString &targetPath, const StopFlag *stop,
                        SystemError *error);

    // Whether temporary files for this target are in its folder: a copy
    // being written by another launcher, or one left by a killed launcher.
    static bool hasLeftovers(const QString &targetPath);

    // Removes those left by a killed launcher: call only while holding the
    // folder's lock, when no other launcher can be writing one. Only single
    // regular files of this user's that carry the mark go; none is changed
    // before it goes.
    static void removeLeftovers(const QString &targetPath);

    // The name pattern of the temporary files for a target's file name
    // (six letters or digits in place of the X's).
    static QString temporaryName(const QString &targetName);
};
