#pragma once

#include <QString>

// Keeps a checked file what it was until the system has started it.
//
// On Windows the file is held open for reading while letting others only
// read it: a write, a rename or a removal of the file (or of a folder above
// it) by anyone then fails, and the process can still be created from its
// path. POSIX has no such lock; there the folder that holds the file is one
// only this user can change (FolderTrust), and holding does nothing.
class HeldFile
{
public:
    // Whether holding keeps others from changing the file on this system.
#ifdef Q_OS_WIN
    static constexpr bool kLocks = true;
#else
    static constexpr bool kLocks = false;
#endif

    HeldFile() = default;
    ~HeldFile();
    HeldFile(const HeldFile &) = delete;
    HeldFile &operator=(const HeldFile &) = delete;

    // Holds the regular file at path, letting go of any held before; false
    // when it cannot be held (missing, a link or a folder, opened for
    // writing by someone). Always true where holding does nothing.
    bool hold(const QString &path);
    // The number of names the held file has (Windows; elsewhere 1).
    int links() const;
    bool isHeld() const;
    void release();

private:
#ifdef Q_OS_WIN
    void *m_handle = nullptr; // a HANDLE
#endif
};
