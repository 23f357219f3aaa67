#pragma once

#include <QLockFile>
#include <QString>

// A lock file of the launcher's, with the rules every one of them follows:
// - only a regular file may stand at its place (the toolkit reads a lock
//   file it cannot take, to see whether its owner lives, and a FIFO there
//   would block that read); a link, a FIFO or the like is removed unread,
//   never followed;
// - a file left by a launcher that ended without removing it goes at once:
//   the system's lock on it (flock on Unix, the open handle on Windows)
//   tells a living owner from a dead one, whatever the file says or its age;
// - one without a process id (a launcher killed between creating the file
//   and writing into it) would count as held for the toolkit's default 30 s;
//   it goes once it is kStaleMs old.
// (Not "LockFile": Windows' headers name a function so.)
class SafeLockFile
{
public:
    static constexpr int kStaleMs = 1000;

    enum class Leftover {
        Gone, // nobody held it, and it is removed (or was never there)
        Held, // a living launcher holds it
        Stuck // it can be neither tested nor removed
    };

    explicit SafeLockFile(const QString &path);

    QString path() const { return m_path; }

    // Takes the lock, waiting up to timeoutMs for a holder to let go.
    bool tryLock(int timeoutMs = 0) { return m_lock.tryLock(timeoutMs); }

    // Takes the lock at once, taking over a leftover at its place; never
    // waits. Call clearPlace() first.
    bool takeOver();
    QLockFile::LockError error() const { return m_lock.error(); }
    bool isLocked() const { return m_lock.isLocked(); }
    void unlock() { m_lock.unlock(); }

    // Makes the lock's place fit for it: see clearPlace(path).
    bool clearPlace() const { return clearPlace(m_path); }

    // Removes the file unless a living launcher holds it.
    Leftover removeLeftover() const { return removeLeftover(m_path); }

    // The process id written in the file; 0 when none can be read. The file
    // is opened only when it is a regular file, never through a link, and
    // never waits.
    qint64 holderPid() const;

    // True when nothing stands at path, or a regular file (not a link): the
    // place is fit for one of the launcher's own files. Anything else (a
    // link, dangling or not, a FIFO, a socket) is removed; false when that
    // fails or a folder stands there.
    static bool clearPlace(const QString &path);

    static Leftover removeLeftover(const QString &path);

private:
    QString m_path;
    QLockFile m_lock;
};
