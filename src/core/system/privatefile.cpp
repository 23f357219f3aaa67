#include "core/system/privatefile.h"

#include "core/system/fileentry.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#ifdef Q_OS_WIN
#include <QDir>

#include <fcntl.h>
#include <io.h>
#include <qt_windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_WIN
// Opens the file at path for appending as it stands (a link as itself);
// nullptr when what stands there is no regular file of one name.
HANDLE openOwn(const QString &path, DWORD disposition)
{
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    HANDLE handle = ::CreateFileW(native.c_str(), GENERIC_READ | FILE_APPEND_DATA,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return INVALID_HANDLE_VALUE;
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(handle, &info) || info.nNumberOfLinks != 1
        || (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
        ::CloseHandle(handle);
        return nullptr;
    }
    return handle;
}
#else
// Opens the file at path for appending as it stands; -2 when what stands
// there is not the user's regular file of one name (it is left unchanged).
int openOwn(const QString &path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDWR | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | flags, 0600);
    if (fd < 0)
        return errno == ELOOP || errno == ENXIO || errno == EEXIST ? -2 : -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1
        || st.st_uid != ::geteuid()) {
        ::close(fd);
        return -2;
    }
    // A file of the user's own with this one name: an earlier version may
    // have made it with the default rights.
    if ((st.st_mode & 077) != 0)
        ::fchmod(fd, st.st_mode & 0700);
    return fd;
}
#endif

} // namespace

bool PrivateFile::openAppend(QFile &file, const QString &path)
{
#ifdef Q_OS_WIN
    HANDLE handle = openOwn(path, OPEN_ALWAYS);
    if (handle == nullptr) {
        // Another file's second name, or a link: the name goes, the file
        // behind it stays as it is.
        if (!QFile::remove(path))
            return false;
        handle = openOwn(path, CREATE_NEW);
    }
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return false;
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_APPEND);
    if (fd < 0) {
        ::CloseHandle(handle);
        return false;
    }
    if (!file.open(fd, QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered,
                   QFileDevice::AutoCloseHandle)) {
        ::_close(fd);
        return false;
    }
    return true;
#else
    int fd = openOwn(path, O_CREAT);
    if (fd == -2) {
        // Another file's second name, another account's file, a link, a
        // FIFO: the name goes, the file behind it stays as it is.
        if (::unlink(QFile::encodeName(path).constData()) != 0)
            return false;
        fd = openOwn(path, O_CREAT | O_EXCL);
    }
    if (fd < 0)
        return false;
    if (!file.open(fd, QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered,
                   QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
#endif
}

bool PrivateFile::replace(const QString &path, const QByteArray &content)
{
    // The toolkit's save file writes to a link's target: a link goes first.
    // Anything else is replaced by the rename, nothing is written through
    // it; a folder at the place would take the rename.
    const QFileInfo place(path);
    if (place.isSymLink() ? !QFile::remove(path) : place.isDir())
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(kOwnerOnlyFile))
        return false;
    file.write(content);
    return file.commit();
}
