#include "core/launch/launchdiagnosis.h"

#include "core/system/fileentry.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <optional>

#include <cerrno>

#ifndef Q_OS_WIN
#include <QFile>

#include <sys/statvfs.h>
#endif

#ifdef Q_OS_WIN
// Windows differs here: the toolkit reads a folder's access rights only while
// this counter is above zero (otherwise only the read-only attribute, which
// does not keep files out of a folder).
extern Q_CORE_EXPORT int qt_ntfs_permission_lookup;
#endif

namespace {

using Cause = LaunchDiagnosis::Cause;
using Step = SystemError::Step;

// The copy could not be written and the system gave no code that says why:
// a folder that refuses new files, then a disk without room for the tool,
// explain it.
Cause writeFailure(const QString &folder, const QString &bundlePath)
{
    if (!LaunchDiagnosis::takesNewFiles(folder))
        return Cause::CopyDenied;
    const QStorageInfo storage(folder);
    if (storage.isValid() && storage.bytesAvailable() < QFileInfo(bundlePath).size())
        return Cause::CopyNoSpace;
    return Cause::CopyFailed;
}

Cause denied(Step step)
{
    switch (step) {
    case Step::Folder: return Cause::FolderDenied;
    case Step::Start: return Cause::ToolNotExecutable;
    default: return Cause::CopyDenied;
    }
}

// The cause a Win32 error code names at a step, where it names one.
std::optional<Cause> causeOfWindowsCode(const SystemError &error)
{
    switch (error.code) {
    case 2: // ERROR_FILE_NOT_FOUND
    case 3: // ERROR_PATH_NOT_FOUND
        // Creating in a folder that is there: controlled folder access
        // reports its refusal this way, not as a denial (a drive that is not
        // there is told by the folder's absence, see diagnose()).
        if (error.step == Step::Folder || error.step == Step::TempFile)
            return Cause::RansomwareProtection;
        // The copy was there when it was checked: a path that is gone now
        // lost its drive or a folder on its way.
        if (error.step == Step::Start)
            return error.code == 3 ? Cause::FolderUnreachable : Cause::ToolMissing;
        return std::nullopt;
    case 21: // ERROR_NOT_READY: a drive without its medium, a disk unplugged
        return Cause::FolderUnreachable;
    case 5:  // ERROR_ACCESS_DENIED
    case 32: // ERROR_SHARING_VIOLATION
    case 33: // ERROR_LOCK_VIOLATION
        // The temporary file was created in the folder, so the folder takes
        // new files: the old copy's name refuses because the copy runs.
        if (error.step == Step::Replace)
            return Cause::ToolInUse;
        return error.code == 5 ? std::optional<Cause>(denied(error.step)) : std::nullopt;
    case 19: // ERROR_WRITE_PROTECT
        return Cause::ReadOnlyDisk;
    case 39:  // ERROR_HANDLE_DISK_FULL
    case 112: // ERROR_DISK_FULL
        return Cause::CopyNoSpace;
    case 51:   // ERROR_REM_NOT_LIST
    case 53:   // ERROR_BAD_NETPATH
    case 59:   // ERROR_UNEXP_NET_ERR
    case 64:   // ERROR_NETNAME_DELETED
    case 67:   // ERROR_BAD_NET_NAME
    case 1222: // ERROR_NO_NETWORK
    case 1231: // ERROR_NETWORK_UNREACHABLE
        return Cause::ShareOffline;
    case 362: // ERROR_CLOUD_FILE_PROVIDER_NOT_RUNNING
    case 388: // ERROR_CLOUD_FILE_NETWORK_UNAVAILABLE
        return Cause::CloudUnavailable;
    case 193: // ERROR_BAD_EXE_FORMAT
    case 216: // ERROR_EXE_MACHINE_TYPE_MISMATCH
        return Cause::ToolDamaged;
    case 225: // ERROR_VIRUS_INFECTED
    case 226: // ERROR_VIRUS_DELETED
        return Cause::Antivirus;
    case 1260: // ERROR_ACCESS_DISABLED_BY_POLICY
    case 4551: // ERROR_SYSTEM_INTEGRITY_POLICY_VIOLATION
        return Cause::Policy;
    default: return std::nullopt;
    }
}

// Whether the folder's volume is mounted so that no program runs from it
// (noexec): then the system refuses every start there with EACCES. Windows
// tells a policy's refusal by codes of its own.
bool refusesPrograms(const QString &folder)
{
#ifdef Q_OS_WIN
    Q_UNUSED(folder)
    return false;
#else
    struct statvfs volume;
    return ::statvfs(QFile::encodeName(folder).constData(), &volume) == 0
           && (volume.f_flag & ST_NOEXEC);
#endif
}

// The cause an errno value names at a step, where it names one. Windows'
// C library has no errno values of its own file work to map.
std::optional<Cause> causeOfErrno(const SystemError &error)
{
#ifdef Q_OS_WIN
    Q_UNUSED(error)
    return std::nullopt;
#else
    switch (error.code) {
    case EACCES:
    case EPERM: return denied(error.step);
    case EROFS: return Cause::ReadOnlyDisk;
    case ENOSPC:
    case EDQUOT: return Cause::CopyNoSpace;
    case ETXTBSY: return Cause::ToolInUse;
    case ENOEXEC: return Cause::ToolDamaged;
    case ENOENT:
        return error.step == Step::Start ? std::optional<Cause>(Cause::ToolMissing) : std::nullopt;
    case ESTALE:
    case ENOTCONN:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETDOWN:
    case ENETUNREACH: return Cause::ShareOffline;
    default: return std::nullopt;
    }
#endif
}

std::optional<Cause> causeOf(const SystemError &error)
{
    if (!error.isSet())
        return std::nullopt;
    return error.domain == SystemError::Domain::Windows ? causeOfWindowsCode(error)
                                                        : causeOfErrno(error);
}

} // namespace

LaunchDiagnosis::Finding LaunchDiagnosis::diagnose(const QString &folder, const QString &targetPath,
                                                   const QString &bundlePath,
                                                   ToolInstaller::Outcome outcome,
                                                   const SystemError &error)
{
    // Without the trailing slash: on POSIX it makes a file look absent.
    const QString folderPath = QDir::cleanPath(folder);
    const QFileInfo folderInfo(folderPath);
    if (ToolInstaller::unreadableName(folder))
        return {Cause::FolderNameUnreadable, folderPath};
    if (outcome == ToolInstaller::Outcome::Untrusted)
        return {Cause::FolderShared, folderPath};
    std::optional<Cause> named = causeOf(error);
    if (named == Cause::ToolNotExecutable && refusesPrograms(folderPath))
        named = Cause::NoExecDisk;
    if (!isPresent(folderInfo)) {
        // Creating it failed: a link on its way that leads nowhere (a
        // Documents folder on a disk that is not there), a drive that is not
        // there, a file where it or one of its parents should be (the
        // Documents folder itself, say), or a parent refusing it.
        QFileInfo level(folderInfo.absolutePath());
        for (; !level.isRoot(); level.setFile(level.absolutePath())) {
            if (level.isSymLink() && !level.exists())
                return {Cause::FolderUnreachable, level.absoluteFilePath()};
            if (isPresent(level)) {
                if (!level.isDir())
                    return {Cause::FolderIsFile, level.absoluteFilePath()};
                break;
            }
        }
        if (level.isRoot() && !level.exists())
            return {Cause::FolderUnreachable, level.absoluteFilePath()};
        const bool folderStep = named && error.step == Step::Folder;
        return {folderStep ? *named : Cause::FolderDenied, folderPath};
    }
    if (!folderInfo.isDir())
        return {Cause::FolderIsFile, folderPath};

    // Something of the user's at the copy's place comes first: whatever the
    // system said about it, that is what to clear.
    const QFileInfo target(targetPath);
    if (target.isDir())
        return {Cause::CopyNameInUse, targetPath};
    // Without an old copy, nothing runs under the copy's name: the folder
    // refused the new one.
    if (named == Cause::ToolInUse && !isPresent(target))
        return {Cause::CopyDenied, targetPath};
    if (named)
        return {*named, targetPath};

    switch (outcome) {
    case ToolInstaller::Outcome::CopyFailed:
    case ToolInstaller::Outcome::RewriteFailed:
        return {writeFailure(folderPath, bundlePath), targetPath};
    case ToolInstaller::Outcome::ReplaceFailed: return {Cause::CopyNameInUse, targetPath};
    default: break;
    }

    if (!isPresent(target))
        return {Cause::ToolMissing, targetPath};
    if (!target.isExecutable())
        return {Cause::ToolNotExecutable, targetPath};
    return {Cause::StartFailed, targetPath};
}

bool LaunchDiagnosis::placeRefused(Cause cause)
{
    switch (cause) {
    case Cause::FolderDenied:
    case Cause::CopyDenied:
    case Cause::ReadOnlyDisk:
    case Cause::RansomwareProtection:
    case Cause::CloudUnavailable:
    case Cause::ShareOffline:
    case Cause::FolderUnreachable:
    case Cause::FolderShared:
    case Cause::NoExecDisk:
    case Cause::Policy: return true;
    default: return false;
    }
}

bool LaunchDiagnosis::runRefused(Cause cause)
{
    return cause == Cause::Policy || cause == Cause::NoExecDisk;
}

bool LaunchDiagnosis::userObstacle(Cause cause)
{
    return cause == Cause::FolderIsFile || cause == Cause::CopyNameInUse;
}

bool LaunchDiagnosis::takesNewFiles(const QString &folder)
{
#ifdef Q_OS_WIN
    ++qt_ntfs_permission_lookup;
    const bool writable = QFileInfo(folder).isWritable();
    --qt_ntfs_permission_lookup;
    return writable;
#else
    return QFileInfo(folder).isWritable();
#endif
}
