#pragma once

#include <QString>

class QFileDevice;

// Forcing written data to the disk, so that a power cut cannot leave an
// empty or partial file under a name that was published by a rename.
namespace FileSync {

// Writes the file's data and size to the disk; false when the system
// refused (some file systems cannot sync, which callers may accept).
bool syncFile(QFileDevice &file);

// Writes the folder's entries (a rename into it) to the disk.
bool syncFolder(const QString &folder);

} // namespace FileSync
