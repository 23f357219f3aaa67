#pragma once

#include <QString>

// A folder of the launcher's own under the user's profile (the event log's,
// the one-window lock's): created with the user's rights only, not a link,
// the user's own and closed to everyone else, under folders no other
// account can change (FolderTrust).
class PrivateFolder
{
public:
    // Makes the folder so: created with its parents when missing, a folder
    // of the user's narrowed to the user. False when something else stands
    // there (a file, a link), when it is another account's, or when a
    // folder above it can be changed by another account: the caller then
    // leaves its files out.
    static bool prepare(const QString &folder);
};
