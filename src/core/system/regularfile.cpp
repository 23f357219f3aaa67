#include "core/system/regularfile.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include "core/system/heldfile.h"
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

RegularFile::Opened RegularFile::openRead(QFile &file, const QString &path, Facts *facts)
{
    Facts found;
#ifdef Q_OS_WIN
    // Windows has no FIFOs in the file system, and a link is told by its
    // name's own attributes; the number of names comes from a handle.
    const QFileInfo info(path);
    if (!info.isSymLink() && !info.exists())
        return Opened::Absent;
    if (info.isSymLink() || !info.isFile())
        return Opened::NotRegular;
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly))
        return Opened::Refused;
    found.size = file.size();
    HeldFile names;
    if (names.hold(path))
        found.links = names.links();
#else
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT                   ? Opened::Absent
               : errno == ELOOP || errno == ENXIO ? Opened::NotRegular
                                                  : Opened::Refused;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Opened::NotRegular;
    }
    // The file owns the descriptor from here on.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return Opened::Refused;
    }
    found.size = qint64(st.st_size);
    found.links = int(st.st_nlink);
    found.usersOwn = st.st_uid == ::geteuid();
    found.mode = int(st.st_mode & 07777);
#endif
    if (facts)
        *facts = found;
    return Opened::File;
}
