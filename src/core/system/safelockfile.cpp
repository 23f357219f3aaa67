#include "core/system/safelockfile.h"

#include "core/system/fileentry.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#ifndef Q_OS_WIN
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

SafeLockFile::SafeLockFile(const QString &path)
    : m_path(path)
    , m_lock(path)
{
    m_lock.setStaleLockTime(kStaleMs);
}

bool SafeLockFile::takeOver()
{
    if (m_lock.tryLock(0))
        return true;
    // A file no living launcher holds goes at once, whatever the toolkit
    // makes of it (it cannot take over a file it may not write).
    return m_lock.error() == QLockFile::LockFailedError && removeLeftover() == Leftover::Gone
           && m_lock.tryLock(0);
}

bool SafeLockFile::clearPlace(const QString &path)
{
    const QFileInfo place(path);
    if (!place.isSymLink() && (!place.exists() || place.isFile()))
        return true;
    if (!place.isSymLink() && place.isDir())
        return false;
    return QFile::remove(path);
}

qint64 SafeLockFile::holderPid() const
{
    QByteArray head;
#ifdef Q_OS_WIN
    // The holder lets others read its file; there are no FIFOs to fear.
    if (!clearPlace())
        return 0;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    head = file.read(64);
#else
    const int fd = ::open(QFile::encodeName(m_path).constData(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return 0;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        head.resize(64);
        const ssize_t got = ::read(fd, head.data(), size_t(head.size()));
        head.resize(got > 0 ? int(got) : 0);
    }
    ::close(fd);
#endif
    bool ok = false;
    const qint64 pid = head.split('\n').value(0).trimmed().toLongLong(&ok);
    return ok && pid > 0 ? pid : 0;
}

// Removes a lock file that no living launcher holds, whatever its mode or
// owner, where the folder lets this user remove it. The toolkit's lock keeps
// a system lock on the file for as long as it is held: flock on Unix, which
// any open handle can test whatever the file's mode; on Windows an open
// handle that refuses deletion, which the removal itself tests.
SafeLockFile::Leftover SafeLockFile::removeLeftover(const QString &path)
{
    if (!isPresent(path))
        return Leftover::Gone;
#ifdef Q_OS_WIN
    // Windows refuses to delete a read-only file.
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner);
    return QFile::remove(path) || !isPresent(path) ? Leftover::Gone : Leftover::Held;
#else
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // A file this user cannot open (mode 000, another user's) cannot be
    // tested; a launcher's own lock file is always open to its user. Should
    // another user's launcher hold it after all, the two only do the same
    // work twice: a copy takes its name by a rename, whole.
    if (fd >= 0) {
        bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        if (!held) {
            ::flock(fd, LOCK_UN);
            // A launcher creates the file, then locks it, then writes its
            // process id: an empty file a moment old may be between the two.
            struct stat st;
            if (::fstat(fd, &st) == 0 && st.st_size == 0) {
                const qint64 modifiedMs =
                    qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
                held = QDateTime::currentMSecsSinceEpoch() - modifiedMs < kStaleMs;
            }
        }
        ::close(fd);
        if (held)
            return Leftover::Held;
    }
    return QFile::remove(path) || !isPresent(path) ? Leftover::Gone : Leftover::Stuck;
#endif
}
