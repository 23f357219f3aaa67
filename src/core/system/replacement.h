#pragma once

#include "core/system/systemerror.h"

#include <QString>

class QFileDevice;

// The system's side of putting a new copy of a program in place whole: its
// rights, the replacing rename, and the removal of the launcher's own
// temporary files. The platforms differ in each.
namespace Replacement {

// Gives the open temporary file the rights of a copy (readable and
// startable by everyone, writable by nobody) before it has a name anyone
// could reach.
bool makeReadOnlyProgram(QFileDevice &part);

// Removes a temporary file of the launcher's by name. POSIX removes a
// read-only file from a folder the user may write; Windows first needs the
// attribute off, which is set on the file itself, shared by all its names:
// only a file with one name gets it cleared.
void removeOwn(const QString &path);

// Whether an entry with a temporary file's name may go: a link (removed as
// it is, nothing changes where it leads), or a regular file of this user's
// with no other name (a file with another name is not a leftover of ours).
bool isOwnLeftover(const QString &path);

// Puts the complete temporary file in the copy's place in one step, so that
// the name holds the old copy or the new one at every instant, never none.
// A refused replace leaves the old copy as it was and returns the system's
// refusal (asking SystemSteps first); success returns none.
SystemError replaceByRename(const QString &partPath, const QString &targetPath);

} // namespace Replacement
