#include "core/system/replacement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include "core/system/heldfile.h"

#include <QElapsedTimer>
#include <QThread>

#include <qt_windows.h>
#else
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Readable and startable by everyone, writable by nobody. Windows maps the
// missing write bits to the read-only attribute and ignores the others.
constexpr QFileDevice::Permissions kCopyPermissions =
    QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser | QFileDevice::ExeUser
    | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
    | QFileDevice::ExeOther;

// A Windows scanner or indexer can hold the old copy open for a moment; the
// replacing rename is tried again for about this long.
constexpr int kReplaceRetryMs = 2000;
constexpr int kReplaceStepMs = 50;

} // namespace

bool Replacement::makeReadOnlyProgram(QFileDevice &part)
{
#ifdef Q_OS_WIN
    // Windows applies the read-only attribute by name; the file is still
    // under its temporary name here.
    return part.setPermissions(kCopyPermissions);
#else
    return ::fchmod(part.handle(), 0555) == 0;
#endif
}

void Replacement::removeOwn(const QString &path)
{
#ifdef Q_OS_WIN
    if (QFileInfo(path).isSymLink()) {
        QFile::remove(path);
        return;
    }
    HeldFile file;
    if (!file.hold(path) || file.links() != 1)
        return;
    file.release();
    QFile::setPermissions(path, kCopyPermissions | QFileDevice::WriteOwner);
#endif
    QFile::remove(path);
}

bool Replacement::isOwnLeftover(const QString &path)
{
#ifdef Q_OS_WIN
    const QFileInfo info(path);
    return info.isSymLink() || info.isFile();
#else
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return S_ISLNK(st.st_mode)
           || (S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == ::geteuid());
#endif
}

SystemError Replacement::replaceByRename(const QString &partPath, const QString &targetPath)
{
#ifdef Q_OS_WIN
    // The platforms differ here: POSIX rename replaces a file whatever its
    // mode; Windows refuses to replace a read-only file, and a scanner or an
    // indexer may hold the old copy open for a moment (errors 5 and 32). So
    // the attribute is cleared first, the replacing move is retried for a
    // while, and a final refusal (a copy that runs) puts the attribute back.
    const std::wstring from = QDir::toNativeSeparators(partPath).toStdWString();
    const std::wstring to = QDir::toNativeSeparators(targetPath).toStdWString();
    const DWORD attributes = ::GetFileAttributesW(to.c_str());
    const bool readOnly =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
    if (readOnly)
        ::SetFileAttributesW(to.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    QElapsedTimer timer;
    timer.start();
    SystemError error;
    for (;;) {
        error = SystemSteps::refusal(SystemError::Step::Replace, targetPath);
        if (!error.isSet()
            && ::MoveFileExW(from.c_str(), to.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return {};
        if (!error.isSet())
            error = SystemError::last(SystemError::Step::Replace);
        const bool held =
            error.domain == SystemError::Domain::Windows
            && (error.code == ERROR_ACCESS_DENIED || error.code == ERROR_SHARING_VIOLATION);
        if (!held || timer.hasExpired(kReplaceRetryMs))
            break;
        QThread::msleep(kReplaceStepMs);
    }
    if (readOnly)
        ::SetFileAttributesW(to.c_str(), attributes);
    return error;
#else
    // A folder at the copy's place refuses; anything else is replaced
    // without being opened.
    if (const SystemError refusal = SystemSteps::refusal(SystemError::Step::Replace, targetPath);
        refusal.isSet())
        return refusal;
    if (::rename(QFile::encodeName(partPath).constData(), QFile::encodeName(targetPath).constData())
        == 0)
        return {};
    return SystemError::last(SystemError::Step::Replace);
#endif
}

