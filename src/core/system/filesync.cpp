#include "core/system/filesync.h"

#include <QFile>

// The toolkit syncs only inside QSaveFile::commit, so the two calls are made
// here directly: fsync on POSIX, _commit (FlushFileBuffers) on Windows.
#ifdef Q_OS_WIN
#include <io.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

bool FileSync::syncFile(QFileDevice &file)
{
    if (!file.flush())
        return false;
    const int fd = file.handle();
    if (fd < 0)
        return false;
#ifdef Q_OS_WIN
    return ::_commit(fd) == 0;
#else
    int rc;
    do {
        rc = ::fsync(fd);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
#endif
}

bool FileSync::syncFolder(const QString &folder)
{
#ifdef Q_OS_WIN
    // NTFS writes a rename to its journal itself, and Windows offers no
    // flush of a folder to an ordinary process.
    Q_UNUSED(folder)
    return true;
#else
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int rc;
    do {
        rc = ::fsync(fd);
    } while (rc != 0 && errno == EINTR);
    ::close(fd);
    return rc == 0;
#endif
}
